// The command line, the FIG file and response files: words, switches, file kinds and their
// checks, as the tools finally receive them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.hpp"

using scenario::Result;
using scenario::Scenario;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) text += " [" + arg + "]";
    return text;
}

struct RefusedCase {
    Files files;
    std::vector<std::string> args;
    const char* error;
};

const RefusedCase refused_cases[] = {
    {{}, {"a.f90", "@"}, "Invalid file name"},
    {{}, {"a.f90", "@", "-c"}, "Invalid file name"},
    {{}, {"a.f90", "\"\""}, "Invalid file name"},
    {{}, {"a.f90", "-"}, "Invalid switch"},
    {{}, {"a.f90", "-(x)"}, "Invalid switch"},
    {{}, {"a.f90", "@missing.rsp"}, "Cannot find response file missing.rsp"},
    {{}, {"a.f90", "m.MOD"}, "Cannot use .mod as a source file extension"},
    {{}, {"a.f90", "gone.obj"}, "Could not find specified object file gone.obj"},
    {{}, {"a.f90", "objs\\*.obj"}, "Could not find specified object file objs\\*.obj"},
    {{}, {"a.f90", "app.rc"}, "Could not find specified resource compiler file app.rc"},
    {{}, {"a.f90", "app.res"}, "Could not find specified resource file app.res"},
    {{{"app.rc", ""}, {"app.res", ""}},
     {"app.rc", "app.res"},
     "Only one resource compiler or resource file may be specified"},
    {{{"app.rc", ""}, {"b.rc", ""}},
     {"app.rc", "b.rc"},
     "Only one resource compiler or resource file may be specified"},
    {{{"app.res", ""}, {"app.rc", ""}},
     {"app.res", "app.rc"},
     "Only one resource compiler or resource file may be specified"},
    {{{"loop.rsp", "a.f90 @loop.rsp\n"}}, {"@loop.rsp"}, "Response files nested too deeply at loop.rsp"},
    {{{"bad.rsp", "-lst (f=a.lst\n"}}, {"@bad.rsp"}, "Incomplete suboption list"},
};

} // namespace

TEST(CommandLine, RefusedWordsEndTheRunBeforeAnyTool) {
    for (const RefusedCase& c : refused_cases) {
        Scenario s;
        for (const auto& [name, content] : c.files) s.write_file(name, content);
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 4) << describe(c.args);
        ASSERT_FALSE(r.lines().empty()) << describe(c.args);
        EXPECT_EQ(r.lines().back(), std::string("ERROR --  ") + c.error + ".") << describe(c.args);
        EXPECT_THAT(r.calls, IsEmpty()) << describe(c.args);
        EXPECT_EQ(r.err, "") << describe(c.args);
    }
}

// Sixty-four levels are read; the sixty-fifth is refused with its name.
TEST(CommandLine, ResponseFilesNestSixtyFourDeep) {
    Scenario s;
    for (int level = 1; level <= 65; ++level)
        s.write_file("r" + std::to_string(level) + ".rsp",
                     level < 65 ? "@r" + std::to_string(level + 1) + ".rsp\n" : "x.mod\n");
    Result r = s.run({"@r1.rsp"});
    EXPECT_EQ(r.lines().back(), "ERROR --  Response files nested too deeply at r65.rsp.");

    s.write_file("r64.rsp", "x.mod\n");
    r = s.run({"@r1.rsp"});
    EXPECT_EQ(r.lines().back(), "ERROR --  Cannot use .mod as a source file extension.");
}

TEST(CommandLine, QuestionMarkAloneAsksForHelp) {
    Scenario s;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"?"}, {"a.f90", "?"}, {"?.f90"}}) {
        Result r = s.run(args);
        EXPECT_EQ(r.status, 5) << describe(args);
        EXPECT_THAT(r.out, HasSubstr("usage: Kovra [@RESPFILE] [FILENAMES] [SWITCHES]"));
    }
    // Followed by a letter or another '?', it begins a file name pattern.
    for (const char* pattern : {"?x.f90", "??.f90"}) {
        Result r = s.run({pattern});
        EXPECT_EQ(r.lines().back(),
                  std::string("ERROR --  Could not find specified source file ") + pattern + ".");
    }
}

// Any byte may appear in a response or FIG file; the driver reads it as words and never crashes.
TEST(CommandLine, BinaryGarbageInResponseFilesIsOnlyWords) {
    std::string garbage;
    for (int i = 0; i < 4096; ++i) garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
    for (const char* name : {"kovra.fig", "garbage.rsp"}) {
        Scenario s;
        s.write_file(name, garbage);
        Result r = s.run({"@garbage.rsp"});
        EXPECT_TRUE(r.status == 4 || r.status == 5) << name << " status " << r.status;
        EXPECT_EQ(r.err, "") << name;
    }
}
