// Source names expanded into source files (patterns, directories, default extensions), and the
// name of the program the run builds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::argfile_of;
using scenario::describe;
using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::Contains;
using ::testing::IsEmpty;

namespace {

using Lines = std::vector<std::string>;

// The file records of the front-end argument file: the "-filenames" line and every line after it.
Lines file_records(const Result& r) {
    // If the argument file has no "-filenames " line, find_if returns the end and the result is
    // empty, which no row expects.
    Lines lines = argfile_of(r, "kovra_1.exe");
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("-filenames ", 0) == 0;
    });
    return Lines(first, lines.end());
}

struct ExpansionCase {
    Edition edition;
    Lines files;
    Lines args;
    Lines records;
};

const ExpansionCase expansion_cases[] = {
    {Edition::locked,
     {"src/b.f90", "src/a.f90", "src/c.txt", "a.f90"},
     {"src\\*.f90"},
     {"-filenames src\\a.f90*src\\a.obj*", "src\\b.f90*src\\b.obj*"}},
    {Edition::locked,
     {"src/b.f90", "src/a.f90"},
     {"src/b.f90", "src/a.f90"},
     {"-filenames src/b.f90*src/b.obj*", "src/a.f90*src/a.obj*"}},
    // Once one name holds a wildcard, a name without extension is searched as name.f*.
    {Edition::locked,
     {"prog.f90", "prog.for", "x.f90", "prog.obj"},
     {"prog", "*.f90"},
     {"-filenames prog.f90*prog.obj*", "prog.for*prog.obj*", "prog.f90*prog.obj*", "x.f90*x.obj*"}},
    {Edition::locked, {"prog.f90", "prog.for"}, {"prog"}, {"-filenames prog.f90*prog.obj*"}},
    {Edition::locked,
     {"lib.d/prog.f90"},
     {"lib.d\\prog"},
     {"-filenames lib.d\\prog.f90*lib.d\\prog.obj*"}},
    {Edition::unlocked,
     {"prog.f90", "prog.for"},
     {"-fix", "prog"},
     {"-filenames prog.for*prog.obj*"}},
    {Edition::unlocked, {"x.obj"}, {"-file", "x.obj"}, {"-filenames x.obj*x.obj*"}},
};

TEST(Sources, NamesBecomeTheSourceFilesInOrder) {
    for (const ExpansionCase& c : expansion_cases) {
        Scenario s(c.edition);
        for (const std::string& file : c.files)
            s.write_file(file, "end\n");
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 0) << describe(c.args) << "\n" << r.out;
        EXPECT_EQ(file_records(r), c.records) << describe(c.args);
    }
}

struct TargetCase {
    Edition edition;
    Lines files;
    Lines args;
    const char* link_line;    // the output switch in the linker's response file
    const char* dllname_line; // the DLL name in the front-end argument file, or none
};

// The program takes its name from the first source or object as typed: b.exe for "b.f90 a.f90",
// util.exe when util.obj comes first. With a wildcard it uses the first match after sorting, so
// *.f90 gives a.exe. -out wins over -exe and -e, as o1.exe shows. ".exe" is added only to a name
// without an extension, so prog.bin stays as it is, and out.d\prog gets one despite the dot in its
// directory. For a DLL the front end also gets "-dllname", the path and the bare name joined by
// '*'.
const TargetCase target_cases[] = {
    {Edition::locked, {"a.f90", "b.f90"}, {"b.f90", "a.f90"}, "-exe \"b.exe\"", nullptr},
    {Edition::locked, {"sub/b.f90"}, {"sub\\b.f90"}, "-exe \"sub\\b.exe\"", nullptr},
    {Edition::locked, {"b.f90", "a.f90"}, {"*.f90"}, "-exe \"a.exe\"", nullptr},
    {Edition::locked, {"src/z.f90", "src/y.f90"}, {"src\\*.f90"}, "-exe \"src\\y.exe\"", nullptr},
    {Edition::locked, {"a.f90", "util.obj"}, {"util.obj", "a.f90"}, "-exe \"util.exe\"", nullptr},
    {Edition::locked, {"util.obj"}, {"util.obj"}, "-exe \"util.exe\"", nullptr},
    {Edition::locked, {"a.f90"}, {"-out", "prog", "a.f90"}, "-exe \"prog.exe\"", nullptr},
    {Edition::locked, {"a.f90"}, {"-out", "prog.bin", "a.f90"}, "-exe \"prog.bin\"", nullptr},
    {Edition::locked,
     {"a.f90", "out.d/x"},
     {"-out", "out.d\\prog", "a.f90"},
     "-exe \"out.d\\prog.exe\"",
     nullptr},
    {Edition::locked, {"a.f90"}, {"-exe", "e1", "a.f90"}, "-exe \"e1.exe\"", nullptr},
    {Edition::locked, {"a.f90"}, {"-e", "e1", "a.f90"}, "-exe \"e1.exe\"", nullptr},
    {Edition::locked, {"a.f90"}, {"-exe", "e1", "-out", "o1", "a.f90"}, "-exe \"o1.exe\"", nullptr},
    {Edition::locked,
     {"a.f90", "objs/x.obj"},
     {"a.f90", "objs\\*.obj", "-out", "both"},
     "-exe \"both.exe\"",
     nullptr},
    {Edition::unlocked, {"a.f90"}, {"-dll", "a.f90"}, "-dll \"a.dll\"", "-dllname a*a"},
    {Edition::unlocked,
     {"a.f90", "lib/x"},
     {"-dll", "-out", "lib\\mylib", "a.f90"},
     "-dll \"lib\\mylib.dll\"",
     "-dllname lib\\mylib*mylib"},
};

TEST(Target, OutputNameRules) {
    for (const TargetCase& c : target_cases) {
        Scenario s(c.edition);
        for (const std::string& file : c.files)
            s.write_file(file, "end\n");
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 0) << describe(c.args) << "\n" << r.out;
        EXPECT_THAT(argfile_of(r, "386link.exe"), Contains(c.link_line)) << describe(c.args);
        Lines front_end = argfile_of(r, "kovra_1.exe");
        // A row with no DLL name requires that no "-dllname " line reach the front end at all.
        bool has_dllname =
            std::any_of(front_end.begin(), front_end.end(),
                        [](const std::string& l) { return l.rfind("-dllname ", 0) == 0; });
        if (c.dllname_line) {
            EXPECT_THAT(front_end, Contains(c.dllname_line)) << describe(c.args);
        } else {
            EXPECT_FALSE(has_dllname) << describe(c.args);
        }
    }
}

struct RefusedCase {
    Edition edition;
    Lines files;
    Lines args;
    const char* error;
};

// A missing name is reported with the extension it was searched under: prog.f90, or prog.for with
// -fix. Beside a wildcard, though, "b" is reported as typed. A wildcard that matches nothing is
// named as typed. A wildcard over .obj files needs -out, even beside a source.
const RefusedCase refused_cases[] = {
    {Edition::locked, {}, {"prog"}, "Could not find specified source file prog.f90"},
    {Edition::unlocked,
     {"prog.f90"},
     {"-fix", "prog"},
     "Could not find specified source file prog.for"},
    {Edition::locked,
     {"a.f90"},
     {"a.f90", "no*.f90"},
     "Could not find specified source file no*.f90"},
    {Edition::locked,
     {"a.f90", "x1.f90"},
     {"a.f90", "b", "x*.f90"},
     "Could not find specified source file b"},
    {Edition::locked,
     {"objs/x.obj"},
     {"objs\\*.obj"},
     "Use of wildcards in .obj names requires the -out switch"},
    {Edition::locked,
     {"a.f90", "objs/x.obj"},
     {"a.f90", "objs\\*.obj"},
     "Use of wildcards in .obj names requires the -out switch"},
};

TEST(SourcesAndTarget, RefusedNamesStopBeforeAnyTool) {
    for_each_row(refused_cases, [&](const RefusedCase& c) {
        Scenario s(c.edition);
        for (const std::string& file : c.files)
            s.write_file(file, "end\n");
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 4) << describe(c.args);
        // The refusal must be the last output line, "ERROR --  " then the message and a period,
        // and no tool may have been called.
        ASSERT_FALSE(r.lines().empty()) << describe(c.args);
        EXPECT_EQ(r.lines().back(), std::string("ERROR --  ") + c.error + ".") << describe(c.args);
        EXPECT_THAT(r.calls, IsEmpty()) << describe(c.args);
    });
}

} // namespace
