// Early target checks: every refused combination of target kind, output names and sources ends
// the run with its message and status 4 before any tool runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::argfile_of;
using scenario::backend_lines;
using scenario::describe;
using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::IsEmpty;

namespace {

// One refused run. error is the message without the "ERROR --  " prefix and the final period,
// which the test adds.
struct RefusedCase {
    Edition edition;
    std::vector<std::string> args;
    const char* error; // the last line of standard output
};

// Later switches override earlier ones: -win then -nwin, and -ml msft then -nml, are both refused.
// Counts appear in the text ("2 sources", "3 sources"). A wildcard source is refused whether or
// not a file matches it.
const RefusedCase refused_cases[] = {
    {Edition::unlocked, {"-zisk", "-wisk", "a.f90"}, "-zisk and -wisk may not be used together"},
    {Edition::unlocked,
     {"-o", "x", "a.f90", "*.f90"},
     "-o <filename> specified for source file(s) containing wildcards"},
    {Edition::unlocked, {"-o", "x", "a.f90", "b.f90"}, "-o <filename> specified for 2 sources"},
    {Edition::locked,
     {"-lst", "(f=a.lst)", "a?.f90"},
     "-lst (f=<filename>) specified for source file(s) containing wildcards"},
    {Edition::locked,
     {"a.f90", "b.f90", "c.f90", "-lst(w=80,f=x)"},
     "-lst (f=<filename>) specified for 3 sources"},
    {Edition::locked,
     {"-xref", "(f=a.lst)", "*.f90"},
     "-xref (f=<filename>) specified for source file(s) containing wildcards"},
    {Edition::locked,
     {"-xref", "(f=a.lst)", "a.f90", "b.f90"},
     "-xref (f=<filename>) specified for 2 sources"},
    {Edition::locked, {"-asm", "a.f90", "b.f90"}, "-asm specified for 2 sources"},
    {Edition::locked,
     {"-nwin", "a.f90", "user.imp"},
     "Use of import libraries requires the -win switch"},
    {Edition::locked, {"-nwin", "a.f90", "app.rc"}, ".RC and .RES files require the -win switch"},
    {Edition::locked,
     {"a.f90", "app.res", "-win", "-nwin"},
     ".RC and .RES files require the -win switch"},
    {Edition::unlocked, {"-dll", "-nwin", "a.f90"}, "-dll switch requires the -win switch"},
    {Edition::unlocked,
     {"-staticlink", "-nwin", "a.f90"},
     "-staticlink switch requires the -win switch"},
    {Edition::unlocked, {"-staticlink", "a.f90"}, "-staticlink switch requires the -ml switch"},
    {Edition::unlocked,
     {"-staticlink", "-ml", "msft", "-nml", "a.f90"},
     "-staticlink switch requires the -ml switch"},
    {Edition::unlocked,
     {"-staticlink", "-ml", "msft", "a.f90"},
     "-staticlink switch not supported with the -ml msft switch"},
};

} // namespace

TEST(TargetChecks, RefusedCombinationsStopBeforeAnyTool) {
    for_each_row(refused_cases, [&](const RefusedCase& c) {
        Scenario s(c.edition);
        for (const char* file : {"a.f90", "b.f90", "c.f90", "a1.f90", "app.rc", "app.res"})
            s.write_file(file, "end\n");
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 4) << describe(c.args);
        ASSERT_FALSE(r.lines().empty()) << describe(c.args);
        // The error must be the very last line of standard output, with the prefix and period
        // added around the row's text.
        EXPECT_EQ(r.lines().back(), std::string("ERROR --  ") + c.error + ".") << describe(c.args);
        EXPECT_THAT(r.calls, IsEmpty()) << describe(c.args);
        // The refusal comes before any temporary file is made, so none is left in tmp.
        EXPECT_THAT(s.tmp_files(), IsEmpty()) << describe(c.args);
    });
}

namespace {

using Lines = std::vector<std::string>;

// The check is a prefix test: rfind with position 0 matches only at the start of a line.
bool has_machine_model(const Lines& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("-mGLOB_machine_model=", 0) == 0;
    });
}

// One run that must succeed. front_end lists lines that must appear anywhere in the front end's
// argument file.
struct AcceptedCase {
    Edition edition;
    Lines args;
    Lines front_end;           // lines the front-end argument file must hold
    const char* machine_model; // the machine model switch ("" none); null: not checked
    // Null skips the check. Otherwise the text must occur somewhere in standard output, and the
    // blanks around it make the match hit a whole switch.
    const char* listing;       // text the option listing must show, or none
};

// -o adds .obj only when the name has no extension: x becomes x.obj and x.o stays. The dot in
// out.d does not count as an extension. -wisk turns -winconsole into -win with -npause. A default
// locked run and -t3 give no machine model switch, while -t4, -tp and -tpp each give their own.
const AcceptedCase accepted_cases[] = {
    {Edition::unlocked, {"-o", "x", "a.f90"}, {"-filenames a.f90*x.obj*"}, nullptr, nullptr},
    {Edition::unlocked, {"-o", "x.o", "a.f90"}, {"-filenames a.f90*x.o*"}, nullptr, nullptr},
    {Edition::unlocked,
     {"-o", "out.d\\x", "a.f90"},
     {"-filenames a.f90*out.d\\x.obj*"},
     nullptr,
     nullptr},
    {Edition::locked, {"-wisk", "-winconsole", "a.f90"}, {"-npause", "-win"}, nullptr, nullptr},
    {Edition::unlocked, {"-win32s", "a.f90"}, {"-npause", "-win32s"}, nullptr, nullptr},
    {Edition::locked,
     {"-win", "-winconsole", "a.f90"},
     {"-pause", "-winconsole"},
     nullptr,
     nullptr},
    {Edition::unlocked, {"-t3", "a.f90"}, {}, "", nullptr},
    {Edition::locked, {"a.f90"}, {}, "", nullptr},
    {Edition::unlocked,
     {"-t4", "a.f90"},
     {},
     "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P4",
     nullptr},
    {Edition::unlocked,
     {"-tp", "a.f90"},
     {},
     "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P5",
     nullptr},
    {Edition::unlocked,
     {"-tpp", "a.f90"},
     {},
     "-mGLOB_machine_model=GLOB_MACHINE_MODEL_PA",
     nullptr},
    // Debugging information needs the unoptimised level.
    {Edition::unlocked, {"-g", "-o2", "a.f90"}, {}, nullptr, " -o0 "},
    {Edition::unlocked, {"-ng", "-o2", "a.f90"}, {}, nullptr, " -o2 "},
};

} // namespace

TEST(TargetChecks, AcceptedRunsSettleNamesTargetKindAndMachineModel) {
    for (const AcceptedCase& c : accepted_cases) {
        Scenario s(c.edition);
        s.write_file("a.f90", "end\n");
        // This makes the out.d directory for the row whose -o name lies inside it.
        s.write_file("out.d/.keep");
        Lines args = c.args;
        // backend_lines reads the back-end switch file after the run, so it must be kept with
        // -keep.
        args.push_back("-keep");
        Result r = s.run(args);
        EXPECT_EQ(r.status, 0) << describe(c.args) << "\n" << r.out;
        Lines front_end = argfile_of(r, "kovra_1.exe");
        for (const std::string& line : c.front_end)
            EXPECT_THAT(front_end, ::testing::Contains(line)) << describe(c.args);
        Lines back_end = backend_lines(s, r);
        // A non-empty model must appear among the back-end lines, and an empty one means no
        // machine model line at all.
        if (c.machine_model && *c.machine_model) {
            EXPECT_THAT(back_end, ::testing::Contains(c.machine_model)) << describe(c.args);
        } else if (c.machine_model) {
            EXPECT_FALSE(has_machine_model(back_end)) << describe(c.args);
        }
        if (c.listing) {
            EXPECT_THAT(r.out, ::testing::HasSubstr(c.listing)) << describe(c.args);
        }
    }
}

// The assembly file is named after the one source, in its directory.
TEST(TargetChecks, AssemblyOutputIsNamedAfterTheSource) {
    Scenario s;
    s.write_file("src/a.f90", "end\n");
    Result r = s.run({"-asm", "src\\a.f90", "-keep"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The assembly name keeps the source's backslash form and directory, with only the extension
    // swapped to .asm.
    EXPECT_THAT(backend_lines(s, r), ::testing::Contains("-mGLOB_as_output_file=src\\a.asm"));
}

TEST(TargetChecks, StaticLinkNeedsTheConventionsStartupObject) {
    Scenario s(Edition::unlocked);
    s.write_file("a.f90", "end\n");
    s.write_file(s.bin() + "/mlmsftw.obj");
    // These are the same edition and arguments as the last refused row. With mlmsftw.obj present
    // beside the driver, the run goes ahead and only the front end and the linker are called.
    Result r = s.run({"-staticlink", "-ml", "msft", "a.f90"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.tools(), (Lines{"kovra_1.exe", "386link.exe"}));
}
