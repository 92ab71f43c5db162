// The linker's response file, line by line, and the fixed switches of each target kind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::concat;
using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;

// Segment-order lines that end a Windows executable's response file. The -staticlink -ml msvc rows
// leave them out.
const Lines CLASS_LINES = {
    "-order class CODE",  "-order class DATA", "-order class CONST", "-order class BSS",
    "-order class STACK", "-order class RSRC", "-empty class BSS",
};

// The full expected response for "kovra prog.f90" as a Windows program; console and windows
// targets differ only in the subsystem and start lines. The debugging switches come in two groups,
// before and after those two lines.
Lines windows_response(const std::string& subsystem, const std::string& start) {
    return concat(concat(Lines{"\"$BIN/kovinitw.obj\"", "\"prog.obj\"",
                               "-lib import1.lib import2.lib import3.lib", "-lib kovraw.lib",
                               "-lib kovrawio.lib", "-stack 20000h", "\"$BIN/zfsold.obj\"",
                               "-cvsym", "-nocvpack", "-publist byvalue", "-exeformat portexe",
                               subsystem, start, "-cvsym", "-cv4lines", "-nocvpack",
                               "-exeformat portexe", "-stub zfdummy.exe", "-offset 10000h"},
                         CLASS_LINES),
                  Lines{"-exe \"prog.exe\"", "-twocase"});
}

// A run's result together with the linker's response lines; the lines stay empty when the linker
// was never called.
struct Link {
    Result result;
    Lines response;
};

// When there is no linker call, call_of gives null and the response stays empty, so a test
// comparing responses fails on the comparison instead of dereferencing null.
Link link(Scenario& s, const Lines& args) {
    Link l{s.run(args), {}};
    if (const scenario::ToolCall* linker = scenario::call_of(l.result, "386link.exe"))
        l.response = linker->argfile_lines;
    return l;
}

} // namespace

// `kovra prog.f90` for the three target kinds of this edition.
TEST(Link, ResponseFileByTarget) {
    struct Case {
        Lines args;
        Lines response;
    };
    // The -nwin target uses kovinit.obj with kovra.lib and dosx.lib, has no class-order lines, and
    // ends with the real-mode limits after "-stub gotntvm".
    const Case cases[] = {
        {{"prog.f90"}, windows_response("-subsystem console", "-start mainCRTStartup")},
        {{"prog.f90", "-win"}, windows_response("-subsystem windows", "-start WinMainCRTStartup")},
        {{"prog.f90", "-nwin"},
         {"\"$BIN/kovinit.obj\"",
          "\"prog.obj\"",
          "-lib kovra.lib",
          "-lib dosx.lib",
          "-stack 20000h",
          "-subsystem dosstyle",
          "-offset 8192",
          "\"$BIN/zfsold.obj\"",
          "-cvsym",
          "-nocvpack",
          "-publist byvalue",
          "-exeformat portexe",
          "-cvsym",
          "-cv4lines",
          "-nocvpack",
          "-markphar",
          "-pebias 5000h",
          "-exeformat portexe",
          "-exe \"prog.exe\"",
          "-stub gotntvm",
          "-minreal 0h",
          "-maxreal ffffh"}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s;
        s.write_file("prog.f90");
        Link l = link(s, c.args);
        std::string context = ::testing::PrintToString(c.args) + "\n" + l.result.out;
        ASSERT_EQ(l.result.status, 0) << context;
        ASSERT_EQ(l.result.tools(), (Lines{"kovra_1.exe", "386link.exe"})) << context;
        // The response file is the fourth distinct temporary name in order of first appearance
        // across the normalised calls. ARGFILE_END adds a trailing '.' on Windows.
        EXPECT_THAT(l.result.calls[1].argv,
                    ElementsAre("$BIN/386link.exe", "@$T4" + scenario::ARGFILE_END))
            << context;
        EXPECT_EQ(l.response, c.response) << context;
        EXPECT_TRUE(s.exists("prog.exe")) << context;
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    });
}

// Without debugging information and trace support (free only in kovra-unlocked).
TEST(Link, FixedSwitchesWithoutDebuggingInformation) {
    struct Case {
        Lines args;
        Lines after_stack; // the response lines after "-stack ..." up to the end
    };
    // With -nwin alone there are no debugging lines and the format becomes "-exeformat exp".
    // -trace adds zfsold.obj and the CodeView lines but not -cv4lines. -g with user values
    // replaces the defaults of 0, 0h and ffffh. The Windows rows show the tail without any symbol
    // lines.
    const Case cases[] = {
        {{"-nwin"},
         {"-offset 8192", "-exeformat exp", "-exe \"prog.exe\"", "-stub gotntvm", "-maxdata 0",
          "-minreal 0h", "-maxreal ffffh"}},
        {{"-nwin", "-trace"},
         {"-offset 8192", "\"$BIN/zfsold.obj\"", "-cvsym", "-nocvpack", "-publist byvalue",
          "-exeformat portexe", "-subsystem dosstyle", "-markphar", "-exe \"prog.exe\"",
          "-stub gotntvm", "-maxdata 0", "-minreal 0h", "-maxreal ffffh"}},
        {{"-nwin", "-g", "-maxdata", "7", "-minreal", "1h", "-maxreal", "2h", "-stack", "4000h"},
         {"-subsystem dosstyle", "-offset 8192", "-cvsym", "-cv4lines", "-nocvpack", "-markphar",
          "-pebias 5000h", "-exeformat portexe", "-exe \"prog.exe\"", "-stub gotntvm", "-maxdata 7",
          "-minreal 1h", "-maxreal 2h"}},
        {{"-winconsole"},
         concat(Lines{"-subsystem console", "-start mainCRTStartup", "-exeformat portexe",
                      "-stub zfdummy.exe", "-offset 10000h"},
                concat(CLASS_LINES, {"-exe \"prog.exe\"", "-twocase"}))},
        {{"-win", "-staticlink", "-ml", "msvc"},
         {"-subsystem windows", "-start CWinMainCRTStartup", "-exeformat portexe",
          "-stub zfdummy.exe", "-offset 10000h", "-exe \"prog.exe\"", "-twocase"}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(Edition::unlocked);
        s.write_file("prog.f90");
        // The installation gets mlmsvcw.obj for the row that uses -staticlink -ml msvc.
        s.write_file(s.bin() + "/mlmsvcw.obj");
        Lines args = concat({"prog.f90"}, c.args);
        Link l = link(s, args);
        std::string context = ::testing::PrintToString(args) + "\n" + l.result.out;
        ASSERT_EQ(l.result.status, 0) << context;
        EXPECT_EQ(scenario::lines_after(l.response, "-stack "), c.after_stack) << context;
    });
}

// The front end learns the stack size; a user's value is kept.
TEST(Link, StackSizeReachesFrontEndAndLinker) {
    Scenario s;
    s.write_file("prog.f90");
    Link l = link(s, {"prog.f90", "-s", "40000h"});
    ASSERT_EQ(l.result.status, 0) << l.result.out;
    // The stack size given with -s reaches the front end through its argument file as well as the
    // linker.
    EXPECT_THAT(l.result.calls[0].argfile_lines, ::testing::Contains("-stack 40000h"));
    EXPECT_THAT(l.response, ::testing::Contains("-stack 40000h"));
    EXPECT_THAT(l.response, ::testing::Not(::testing::Contains("-stack 20000h")));
}

// What the command line adds: objects, libraries, import definitions, unknown switches and the
// linker options, each in its place.
TEST(Link, CommandLineInputsAndLinkerOptions) {
    struct Case {
        Edition edition;
        Lines files;
        Lines args;
        Lines expected;      // the response lines after "-twocase" (or "-stub gotntvm")
        Lines objects;       // the quoted object lines after the start-up object
        std::string warning; // expected in the output, when not empty
    };
    // A library on the command line becomes "-lib  my.lib" with two blanks. -mapw 132 becomes
    // "-mapwidth 132" and -map's file is quoted. In the locked edition's default Windows target,
    // -maxdata and -pack are ignored with warnings; with -nwin both are kept after the real-mode
    // limits.
    const Case cases[] = {
        {Edition::locked, {"prog.f90", "my.lib"}, {}, {"-lib  my.lib"}, {"\"prog.obj\""}, ""},
        {Edition::locked,
         {"prog.f90"},
         {"-foo", "-map", "prog.map", "-publist", "x", "-banner", "-nowarn"},
         {"-foo ", "-banner", "-map \"prog.map\"", "-publist x",
          "-nowarn"}, // "-foo" keeps its blank
         {"\"prog.obj\""},
         ""},
        {Edition::locked,
         {"prog.f90", "lib.obj"},
         {"-maxdata", "100", "-pack", "-mapw", "132"},
         {"-mapwidth 132"},
         {"\"prog.obj\"", "\"lib.obj\""},
         "WARNING --  -maxdata switch incompatible with -win switch, ignoring.\n"
         "WARNING --  -pack switch incompatible with -win switch, ignoring.\n"},
        {Edition::locked,
         {"prog.f90"},
         {"-nwin", "-pack", "-nozuninit", "-maxdata", "9"},
         {"-maxdata 9", "-minreal 0h", "-maxreal ffffh", "-pack", "-nozuninit"},
         {"\"prog.obj\""},
         ""},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(c.edition);
        for (const std::string& file : c.files)
            s.write_file(file);
        Lines args = concat(c.files, c.args);
        Link l = link(s, args);
        std::string context = ::testing::PrintToString(args) + "\n" + l.result.out;
        ASSERT_EQ(l.result.status, 0) << context;
        // DOS responses end with "-stub gotntvm" and the real-mode lines rather than "-twocase",
        // so the added lines are looked for after a different marker.
        bool dos = std::find(c.args.begin(), c.args.end(), "-nwin") != c.args.end();
        EXPECT_EQ(scenario::lines_after(l.response, dos ? "-stub gotntvm" : "-twocase"), c.expected)
            << context;
        // Index 0 is the start-up object, so the objects of the row start at index 1.
        Lines objects(l.response.begin() + 1,
                      l.response.begin() + 1 + static_cast<long>(c.objects.size()));
        EXPECT_EQ(objects, c.objects) << context;
        if (!c.warning.empty()) {
            EXPECT_THAT(l.result.out, ::testing::EndsWith(c.warning)) << context;
        }
    });
}

// An import definition file names its DLL for the linker and selects the DLL-aware I/O library.
TEST(Link, ImportDefinitions) {
    Scenario s;
    s.write_file("prog.f90");
    s.write_file("k.imp");
    Link l = link(s, {"prog.f90", "k.imp"});
    ASSERT_EQ(l.result.status, 0) << l.result.out;
    EXPECT_THAT(l.response, ::testing::Contains("-lib zf90wiod.lib"));
    EXPECT_THAT(l.response, ::testing::Not(::testing::Contains("-lib kovrawio.lib")));
    // The DLL name for -implib comes from the .imp file's base name (k.imp gives "k.dll"), and the
    // file itself is included with "@" as the very last line.
    Lines tail(l.response.end() - 3, l.response.end());
    EXPECT_EQ(tail, (Lines{"-twocase", "-implib \"k.dll\"", "@\"k.imp\""}));
}

// Objects alone: the front end does not run and the objects are linked.
TEST(Link, ObjectsOnly) {
    Scenario s;
    s.write_file("a.obj");
    s.write_file("b.obj");
    // -verbose makes the driver print its messages and the linker's arguments, which are checked
    // as they appear in the output.
    Link l = link(s, {"a.obj", "b.obj", "-verbose"});
    ASSERT_EQ(l.result.status, 0) << l.result.out;
    EXPECT_EQ(l.result.tools(), Lines{"386link.exe"});
    EXPECT_THAT(l.result.out,
                HasSubstr("No source files specified, going on directly to linker\n"));
    // Without sources, the executable is named after the first object (a.exe), and any old one is
    // deleted first.
    EXPECT_THAT(l.result.out, HasSubstr("Deleting target exe file:  a.exe\n"));
    EXPECT_THAT(l.result.out,
                HasSubstr("INVOKING: 386link.exe\nArguments:\n    \"$BIN/kovinitw.obj\"\n"
                          "    \"a.obj\"\n    \"b.obj\"\n"));
    EXPECT_EQ(l.response[1], "\"a.obj\"");
    EXPECT_EQ(l.response[2], "\"b.obj\"");
    EXPECT_THAT(l.response, ::testing::Contains("-exe \"a.exe\""));
}

// DLLs, static linking and the starter kits (kovra-unlocked).
TEST(Link, DllsStaticLinkingAndKits) {
    struct Case {
        Lines args;
        Lines head;     // the first response lines
        Lines contains; // further lines somewhere in the response
        Lines absent;   // lines that must not be there
    };
    // A DLL has no start-up object, so the response opens with the objects, uses "-dll" instead of
    // "-exe" and starts at _DLLUserEntry. Static msvc linking puts mlmsvcwc.obj and the
    // "@$BIN/msvc" file before the program. The -zisk kits add an object and a library per target.
    // -wisk places the user's -lib before the import libraries and adds winter.lib.
    const Case cases[] = {
        {{"new.f90", "old.obj", "-win", "-dll"},
         {"\"new.obj\"", "\"old.obj\"", "-lib import1.lib import2.lib import3.lib",
          "-lib kovraw.lib", "-lib zf90wiod.lib"},
         {"-start _DLLUserEntry", "-dll \"new.dll\""},
         {"-exe \"new.dll\""}},
        {{"prog.f90", "-winconsole", "-staticlink", "-ml", "msvc"},
         {"\"$BIN/mlmsvcwc.obj\"", "@\"$BIN/msvc\"", "\"prog.obj\""},
         {"-start CmainCRTStartup"},
         {"-order class CODE", "-empty class BSS"}},
        {{"prog.f90", "-win", "-staticlink", "-dll", "-ml", "msvc"},
         {"\"prog.obj\""},
         {"-start _DLLUserEntry"},
         {"-order class CODE"}},
        {{"prog.f90", "-win", "-zisk"},
         {"\"$BIN/kovinitw.obj\"", "\"prog.obj\"", "\"$BIN/ziskw.obj\"",
          "-lib import1.lib import2.lib import3.lib", "-lib kovraw.lib", "-lib kovrawio.lib",
          "-lib ziskw.lib"},
         {},
         {}},
        {{"prog.f90", "-nwin", "-zisk"},
         {"\"$BIN/kovinit.obj\"", "\"prog.obj\"", "-lib kovra.lib", "-lib dosx.lib",
          "-lib zisk.lib"},
         {},
         {}},
        {{"prog.f90", "-wisk", "-lib", "a.lib", "-libp", "c:\\libs"},
         {"\"$BIN/kovinitw.obj\"", "\"prog.obj\"", "-lib a.lib",
          "-lib import1.lib import2.lib import3.lib", "-lib kovraw.lib", "-lib kovrawio.lib",
          "-lib winter.lib"},
         {"-subsystem windows"},
         {}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(Edition::unlocked);
        s.write_file("new.f90");
        s.write_file("prog.f90");
        s.write_file("old.obj");
        s.write_file(s.bin() + "/mlmsvcw.obj");
        Link l = link(s, c.args);
        std::string context = ::testing::PrintToString(c.args) + "\n" + l.result.out;
        ASSERT_EQ(l.result.status, 0) << context;
        // Checked first so that taking the first head.size() lines stays within the response.
        ASSERT_GE(l.response.size(), c.head.size()) << context;
        EXPECT_EQ(Lines(l.response.begin(), l.response.begin() + static_cast<long>(c.head.size())),
                  c.head)
            << context;
        for (const std::string& line : c.contains)
            EXPECT_THAT(l.response, ::testing::Contains(line)) << context;
        for (const std::string& line : c.absent)
            EXPECT_THAT(l.response, ::testing::Not(::testing::Contains(line))) << context;
    });
}

// A DLL's export lists: one "@" line per existing export list, command-line objects first.
TEST(Link, DllExportLists) {
    Scenario s(Edition::unlocked);
    s.write_file("new.f90");
    s.write_file("old.obj");
    // old.obj has an export list beside it and gone.obj has none, so only old's list appears. It
    // comes before new.xp$, the list the stub front end writes for the compiled source.
    s.write_file("old.xp$");
    s.write_file("gone.obj");
    Link l = link(s, {"new.f90", "old.obj", "gone.obj", "-win", "-dll"});
    ASSERT_EQ(l.result.status, 0) << l.result.out;
    EXPECT_EQ(scenario::lines_after(l.response, "-twocase"),
              (Lines{"@\"old.xp$\"", "@\"new.xp$\""}));
    EXPECT_TRUE(s.exists("new.dll"));
    // Without -ml, the DLL build also leaves the import definition file new.imp.
    EXPECT_TRUE(s.exists("new.imp"));
}

// A failing, crashing or missing linker ends the run with status 3.
TEST(Link, FailingLinker) {
    // The fault is printed as its number, since the enum has no printer of its own. Signal 11
    // makes the stub die before it writes anything.
    enum class Fault { Fails, Crashes, Missing };
    for (Fault fault : {Fault::Fails, Fault::Crashes, Fault::Missing}) {
        Scenario s;
        s.write_file("prog.f90");
        if (fault == Fault::Fails) s.tool("386link.exe").exits(1);
        if (fault == Fault::Crashes) s.tool("386link.exe").dies_by_signal(11);
        if (fault == Fault::Missing) s.remove_tool("386link.exe");
        Result r = s.run({"prog.f90"});
        std::string context = std::to_string(static_cast<int>(fault)) + "\n" + r.out;
        EXPECT_EQ(r.status, 3) << context;
        // Only a missing linker produces the "Program not found" message; a failing or crashing
        // one is shown by the status alone.
        if (fault == Fault::Missing) {

            EXPECT_THAT(r.out, HasSubstr("Error calling 386link.exe: Program not found\n"))
                << context;
        }
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    }
}
