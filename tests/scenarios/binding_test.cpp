// Binding the DOS extender after the link, and running the finished program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::HasSubstr;

namespace {
using Lines = std::vector<std::string>;
// The whole warning line, newline included, is searched for anywhere in standard output; only the
// row that gives -win and -bind together expects to find it.
const std::string BIND_WARNING =
    "WARNING --  -bind switch incompatible with -win switch, ignoring.\n";
} // namespace

// Each row compiles prog.f90 with the row's switches and checks three things: whether the linker's
// argument file holds the stub switch, what argv the binder got, and whether the warning was
// printed.
TEST(Binding, WhenTheBinderRuns) {
    struct Case {
        Edition edition;
        Lines args;
        bool stub_switch;
        Lines binder_argv; // empty: the binder does not run
        bool warning;
    };
    const Case cases[] = {
        {Edition::locked, {"-nwin"}, true, {}, false},
        {Edition::locked,
         {"-nwin", "-bind"},
         false,
         {"$BIN/rebindb.exe", "-nofs", "prog.exe", "vmmdrvb.exp"},
         false},
        {Edition::locked,
         {"-bind"},
         false,
         {"$BIN/rebindb.exe", "-nofs", "prog.exe", "vmmdrvb.exp"},
         false},
        {Edition::locked, {"-win", "-bind"}, false, {}, true},
        {Edition::locked, {"-win"}, false, {}, false},
        {Edition::unlocked, {"-win", "-dll", "-bind"}, false, {}, false},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(c.edition);
        s.write_file("prog.f90");
        // The source file always comes first and the row's switches follow it.
        Lines args = {"prog.f90"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.run(args);
        // The full argument list and the driver's output go with every failure message, so a
        // failing row can be told apart from the others.
        std::string context = ::testing::PrintToString(args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        // call_of gives null when the tool was never called. Every row expects a link, so a null
        // linker ends the row before it is dereferenced.
        const scenario::ToolCall* linker = scenario::call_of(r, "386link.exe");
        ASSERT_NE(linker, nullptr) << context;
        // The stub switch must be a whole line of the linker's argument file. Only the row with
        // -nwin and no -bind expects it.
        bool stub_switch = std::find(linker->argfile_lines.begin(), linker->argfile_lines.end(),
                                     "-stub gotntvm") != linker->argfile_lines.end();
        EXPECT_EQ(stub_switch, c.stub_switch) << context;
        const scenario::ToolCall* binder = scenario::call_of(r, "rebindb.exe");
        // When there was no binder call, an empty list stands in for its argv, so rows with an
        // empty binder_argv match.
        EXPECT_EQ(binder ? binder->argv : Lines{}, c.binder_argv) << context;
        if (binder) {
            // The binder must be the last tool called, after the link that it works on.
            EXPECT_EQ(r.calls.back().tool, "rebindb.exe") << context;
        }
        EXPECT_EQ(r.out.find(BIND_WARNING) != std::string::npos, c.warning) << context;
    });
}

// Under -verbose the driver prints the tool's name and then each argument on its own indented
// line; the blank after -nofs is part of the expected text.
TEST(Binding, VerboseShowsTheBinderCall) {
    Scenario s;
    s.write_file("prog.f90");
    Result r = s.run({"prog.f90", "-nwin", "-bind", "-verbose"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(
        r.out,
        HasSubstr(
            "INVOKING: rebindb.exe\nArguments:\n    -nofs \n    prog.exe\n    vmmdrvb.exp\n"));
}

// -zfd_run runs the program after the link; its failure fails the run.
TEST(RunProgram, RunsTheFinishedProgram) {
    // Each row gives the arguments, the status the program returns when run, the driver's expected
    // status, and the tools called in order.
    struct Case {
        Lines args;
        int program_status;
        int status;
        Lines tools;
    };
    // A program exit of 3 makes the driver exit with 4. Under -c there is no link, so nothing is
    // run. With -out sub\p the program that runs is p.exe.
    const Case cases[] = {
        {{"prog.f90", "-zfd_run"}, 0, 0, {"kovra_1.exe", "386link.exe", "prog.exe"}},
        {{"prog.f90", "-zfd_run"}, 3, 4, {"kovra_1.exe", "386link.exe", "prog.exe"}},
        {{"prog.f90", "-zfd_run", "-nwin", "-bind"},
         0,
         0,
         {"kovra_1.exe", "386link.exe", "rebindb.exe", "prog.exe"}},
        {{"prog.f90", "-zfd_run", "-c"}, 0, 0, {"kovra_1.exe"}},
        {{"prog.f90", "-zfd_run", "-out", "sub\\p"}, 0, 0, {"kovra_1.exe", "386link.exe", "p.exe"}},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.write_file("prog.f90");
        // The sub directory is needed only by the -out sub\p row, but it is made for every row.
        s.make_dir("work/sub");
        // Both possible output names are set to the row's exit status, so whichever one the row
        // runs returns it.
        s.tool("prog.exe").exits(c.program_status);
        s.tool("p.exe").exits(c.program_status);
        Result r = s.run(c.args);
        std::string context = ::testing::PrintToString(c.args) + "\n" + r.out;
        EXPECT_EQ(r.status, c.status) << context;
        EXPECT_EQ(r.tools(), c.tools) << context;
        // If the last tool is not the front end, it is the program itself; it must get only its
        // own name, with no arguments.
        if (c.tools.back() != "kovra_1.exe") {
            EXPECT_EQ(r.calls.back().argv.size(), 1u) << context;
        }
    }
}

// The linker is set to no_default, and the program call must then fail with "Program not found"
// and make the run exit with 4.
TEST(RunProgram, ProgramThatCannotBeStarted) {
    Scenario s;
    s.write_file("prog.f90");
    s.tool("386link.exe").no_default();
    Result r = s.run({"prog.f90", "-zfd_run", "-verbose"});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_THAT(
        r.out,
        HasSubstr("INVOKING: prog.exe\nArguments:\nError calling prog.exe: Program not found\n"));
}
