// The command line, the FIG file and response files: words, switches, file kinds and their
// checks, as the tools finally receive them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::argfile_of;
using scenario::describe;
using scenario::Result;
using scenario::Scenario;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;
using Lines = std::vector<std::string>;

// Files are (name, content) pairs written before the run; error is the message without its "ERROR
// --  " prefix and its closing period.
struct RefusedCase {
    Files files;
    std::vector<std::string> args;
    const char* error;
};

// A lone '@' or an empty quoted word is an invalid file name, and a lone '-' or "-(x)" is an
// invalid switch. A response file that names itself nests until it is refused. An unclosed '('
// leaves the suboption list incomplete.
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
    {{{"loop.rsp", "a.f90 @loop.rsp\n"}},
     {"@loop.rsp"},
     "Response files nested too deeply at loop.rsp"},
    {{{"bad.rsp", "-lst (f=a.lst\n"}}, {"@bad.rsp"}, "Incomplete suboption list"},
};

} // namespace

// Every refused row must end with status 4, with the error as the last line of output, with no
// tool called, and with nothing on standard error.
TEST(CommandLine, RefusedWordsEndTheRunBeforeAnyTool) {
    for_each_row(refused_cases, [&](const RefusedCase& c) {
        Scenario s;
        for (const auto& [name, content] : c.files)
            s.write_file(name, content);
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 4) << describe(c.args);
        // This guards the back() below against an empty output; on failure it ends only this row.
        ASSERT_FALSE(r.lines().empty()) << describe(c.args);
        EXPECT_EQ(r.lines().back(), std::string("ERROR --  ") + c.error + ".") << describe(c.args);
        EXPECT_THAT(r.calls, IsEmpty()) << describe(c.args);
        EXPECT_EQ(r.err, "") << describe(c.args);
    });
}

// Sixty-four levels are read; the sixty-fifth is refused with its name.
TEST(CommandLine, ResponseFilesNestSixtyFourDeep) {
    // r1.rsp to r64.rsp each name the next file in the chain, and r65.rsp holds x.mod. Reading r65
    // is the sixty-fifth level, so the run is refused there.
    Scenario s;
    for (int level = 1; level <= 65; ++level)
        s.write_file("r" + std::to_string(level) + ".rsp",
                     level < 65 ? "@r" + std::to_string(level + 1) + ".rsp\n" : "x.mod\n");
    Result r = s.run({"@r1.rsp"});
    EXPECT_EQ(r.lines().back(), "ERROR --  Response files nested too deeply at r65.rsp.");

    // Putting x.mod into r64.rsp stops the chain at sixty-four levels. The run then gets as far as
    // refusing x.mod as a source, which shows that sixty-four levels are read.
    s.write_file("r64.rsp", "x.mod\n");
    r = s.run({"@r1.rsp"});
    EXPECT_EQ(r.lines().back(), "ERROR --  Cannot use .mod as a source file extension.");
}

// The help exit is status 5. The same Scenario serves every run, since none of these runs needs a
// file.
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
    // Because 131 is odd, i*131+7 modulo 256 takes each of the 256 byte values once in every run
    // of 256 steps, so all 4096 bytes cover every value sixteen times.
    std::string garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.push_back(static_cast<char>((i * 131 + 7) % 256));
    // The same bytes are tried as the FIG file in the working directory and then as garbage.rsp.
    // Status 4 (an error) and status 5 (the help exit) are both accepted, but standard error must
    // stay empty.
    for (const char* name : {"kovra.fig", "garbage.rsp"}) {
        Scenario s;
        s.write_file(name, garbage);
        Result r = s.run({"@garbage.rsp"});
        EXPECT_TRUE(r.status == 4 || r.status == 5) << name << " status " << r.status;
        EXPECT_EQ(r.err, "") << name;
    }
}

namespace {

struct FigCase {
    const char* work_fig; // kovra.fig in the working directory, or none
    const char* bin_fig;  // kovra.fig beside the driver, or none
    Lines args;
    Lines tools;
    const char* out_line; // a line standard output must hold
};

// In the second row, -nc on the command line undoes the FIG file's -c. In the fourth, the FIG file
// in the working directory is used ahead of the one beside the driver. In the last row no tool
// runs at all.
const FigCase fig_cases[] = {
    {"-c\n", nullptr, {"a.f90"}, {"kovra_1.exe"}, nullptr},
    {"-c\n", nullptr, {"-nc", "a.f90"}, {"kovra_1.exe", "386link.exe"}, nullptr},
    {nullptr, "-c", {"a.f90"}, {"kovra_1.exe"}, nullptr},
    {"-nc",
     "-c",
     {"a.f90", "-verbose"},
     {"kovra_1.exe", "386link.exe"},
     "Using FIG file kovra.fig"},
    {nullptr, "-c", {"-verbose", "a.f90"}, {"kovra_1.exe"}, "Using FIG file $BIN/kovra.fig"},
    {nullptr,
     nullptr,
     {"-verbose", "a.f90"},
     {"kovra_1.exe", "386link.exe"},
     "No FIG file could be located"},
    // A switch at the end of the FIG file never takes a word of the command line.
    {"-out", nullptr, {"a.f90"}, {}, "ERROR --  The option -out requires an argument."},
};

} // namespace

TEST(CommandLine, FigFileComesFirstSoTheCommandLineWins) {
    for (const FigCase& c : fig_cases) {
        Scenario s;
        s.write_file("a.f90", "end\n");
        if (c.work_fig) s.write_file("kovra.fig", c.work_fig);
        // s.bin() is the directory the driver runs from.
        if (c.bin_fig) s.write_file(s.bin() + "/kovra.fig", c.bin_fig);
        Result r = s.run(c.args);
        EXPECT_EQ(r.tools(), c.tools) << describe(c.args) << "\n" << r.out;
        if (c.out_line) {
            EXPECT_THAT(r.lines(), Contains(c.out_line)) << describe(c.args);
        }
    }
}

TEST(CommandLine, ResponseFilesTakeThePlaceOfTheirWord) {
    Scenario s;
    s.write_file("my file.f90", "end\n");
    s.write_file("b.f90", "end\n");
    // The file uses CRLF line ends and holds a comment line, a quoted name with a blank in it, and
    // a nested response file named with a backslash path.
    s.write_file("build.rsp", "# a comment naming gone.f90\r\n"
                              "\"my file.f90\" @sub\\more.rsp\r\n"
                              "-out \"my prog\"\r\n");
    // The "#-c" line is a comment, so the link still runs.
    s.write_file("sub/more.rsp", "b.f90\n#-c\n");
    Result r = s.run({"-verbose", "@build.rsp"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.lines(), Contains("Reading response file build.rsp"));
    EXPECT_THAT(r.lines(), Contains("Reading response file sub\\more.rsp"));
    Lines front_end = argfile_of(r, "kovra_1.exe");
    // The last two front-end lines are the file entries, each written as source*object*. The
    // quoted name keeps its blank, and b.f90 from the nested file takes the place of its @ word.
    EXPECT_THAT(Lines(front_end.end() - 2, front_end.end()),
                ElementsAre("-filenames my file.f90*my file.obj*", "b.f90*b.obj*"));
    // The linker gets the output name quoted, with .exe added.
    EXPECT_THAT(argfile_of(r, "386link.exe"), Contains("-exe \"my prog.exe\""));
}

TEST(CommandLine, ResponseFilesAreAlsoLookedForBesideTheDriver) {
    Scenario s;
    s.write_file("a.f90", "end\n");
    s.write_file(s.bin() + "/compile.rsp", "-c\n");
    // compile.rsp is not in the working directory. It is found beside the driver, and its -c stops
    // the run after the front end.
    Result r = s.run({"@compile.rsp", "a.f90"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.tools(), (Lines{"kovra_1.exe"}));
}

// Line ends are blanks in a response file: an unknown switch runs on over the next line up to
// the next switch, whichever line ends the file was written with.
TEST(CommandLine, UnknownSwitchRunsOnAcrossResponseFileLines) {
    for (const char* text : {"a.f90 -unknown\nmore words\n", "a.f90 -unknown\r\nmore words\r\n"}) {
        Scenario s;
        s.write_file("a.f90", "end\n");
        s.write_file("link.rsp", text);
        Result r = s.run({"@link.rsp"});
        EXPECT_EQ(r.status, 0) << r.out;
        // The same line, trailing blanks included, is expected whether the file uses LF or CRLF
        // line ends.
        EXPECT_EQ(argfile_of(r, "386link.exe").back(), "-unknown more words  ");
    }
}

// A '#' starts a comment only as the first character of a line.
TEST(CommandLine, HashAfterBlanksIsAWord) {
    Scenario s;
    // The first line is a comment. On the second line the '#' comes after blanks, so it is read as
    // a source name without an extension, and .f90 is added to it.
    s.write_file("c.rsp", "#comment\n  # x\n");
    Result r = s.run({"@c.rsp"});
    EXPECT_EQ(r.lines().back(), "ERROR --  Could not find specified source file #.f90.");
}

TEST(CommandLine, EachFileKindGoesToItsList) {
    Scenario s;
    // notes.txt sits in objs so that the wildcard objs\*.obj has a file it must pass over.
    for (const char* file :
         {"a.f90", "objs/x.obj", "objs/y.obj", "objs/notes.txt", "util.obj", "my.LIB", "user.imp"})
        s.write_file(file, "");
    Result r = s.run(
        {"a.f90", "objs\\*.obj", "util.obj", "my.LIB", "gone.lib", "user.imp", "-out", "prog"});
    EXPECT_EQ(r.status, 0) << r.out;
    Lines link = argfile_of(r, "386link.exe");
    // Objects are passed quoted: the compiled a.obj comes first, then the wildcard's x.obj and
    // y.obj, then util.obj.
    auto first_object = std::find(link.begin(), link.end(), "\"a.obj\"");
    ASSERT_NE(first_object, link.end());
    EXPECT_THAT(Lines(first_object, first_object + 4),
                ElementsAre("\"a.obj\"", "\"objs\\x.obj\"", "\"objs\\y.obj\"", "\"util.obj\""));
    EXPECT_THAT(link, Contains("-lib  my.LIB"));
    // A library that does not exist only draws a warning and is left out of the argument file
    // altogether.
    EXPECT_THAT(link, Not(Contains(HasSubstr("gone.lib"))));
    // user.imp gives both an -implib line naming user.dll and an @ line that reads the file
    // itself.
    EXPECT_THAT(link, Contains("-implib \"user.dll\""));
    EXPECT_THAT(link, Contains("@\"user.imp\""));
    EXPECT_THAT(r.lines(), Contains("WARNING --  Could not find specified library file gone.lib."));
}

TEST(CommandLine, ResourceScriptIsCompiledOnce) {
    Scenario s;
    s.write_file("a.f90", "end\n");
    s.write_file("res/app.rc", "");
    Result r = s.run({"a.f90", "res\\app.rc"});
    ASSERT_THAT(r.tools(), Contains("rc.exe"));
    // rc.exe is the second call, right after the front end, and it gets the script's path last,
    // exactly as typed.
    EXPECT_EQ(r.calls[1].argv.back(), "res\\app.rc");
}

TEST(CommandLine, UnknownSwitchesGoToTheLinker) {
    Scenario s;
    s.write_file("a.f90", "end\n");
    // -foo takes the non-switch word bar after it. "-foo bar " and "-g " end in a blank, but
    // "-Zork(1)" does not.
    Result r = s.run({"a.f90", "-foo", "bar", "-g", "-Zork(1)"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.lines(), Contains("Sending unknown switch \"-foo bar \" to the linker."));
    EXPECT_THAT(r.lines(), Contains("Sending unknown switch \"-g \" to the linker."));
    EXPECT_THAT(r.lines(), Contains("Sending unknown switch \"-Zork(1)\" to the linker."));
    Lines link = argfile_of(r, "386link.exe");
    ASSERT_GE(link.size(), 3u);
    // The unknown switches are the last three lines of the linker's argument file, in command-line
    // order.
    EXPECT_THAT(Lines(link.end() - 3, link.end()), ElementsAre("-foo bar ", "-g ", "-Zork(1)"));
}

#ifndef _WIN32 // a POSIX shell
// From a real shell: quoted arguments with blanks mean what the same words meant typed on the
// Windows command line.
TEST(CommandLine, QuotedArgumentsFromAShell) {
    Scenario s;
    s.write_file("my prog.f90", "end\n");
    // The shell passes "(f=my list.lst, w=132)" as one argument. The expected -lst,132,57,n
    // carries w=132 and values for the two keywords that were not given.
    Result r =
        s.run_program("/bin/sh", {"-c", "kovra -lst '(f=my list.lst, w=132)' 'my prog.f90'"});
    EXPECT_EQ(r.status, 0) << r.out;
    Lines front_end = argfile_of(r, "kovra_1.exe");
    EXPECT_THAT(front_end, Contains("-lst,132,57,n"));
    EXPECT_THAT(front_end, Contains("-filenames my prog.f90*my prog.obj*my list.lst*"));
    EXPECT_THAT(argfile_of(r, "386link.exe"), Contains("-exe \"my prog.exe\""));
}
#endif
