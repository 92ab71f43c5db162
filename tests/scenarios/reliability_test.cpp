// The driver under hostile conditions: interrupts, tools that die, files that are not what they
// seem, and dry runs that must not touch the user's files. The harness itself checks after every
// run that no temporary file was left and that no tool came from the working directory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <map>

#include "../rows.hpp"
#include "harness.hpp"

using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;

#ifndef _WIN32 // signals, and a shell script standing in for the front end
// A front end that says it has started, then waits for a signal and records which one came.
constexpr const char* SLOW_FRONT_END = "#!/bin/sh\n"
                                       "/bin/sleep 60 &\n"
                                       "child=$!\n"
                                       "trap 'echo TERM > got-signal; kill $child; exit 143' TERM\n"
                                       "trap 'echo INT > got-signal; kill $child; exit 130' INT\n"
                                       "trap 'echo HUP > got-signal; kill $child; exit 129' HUP\n"
                                       ": > started\n"
                                       "wait $child\n";

// An interrupt reaches the running tool, and the driver deletes its temporary files and ends as
// the signal would have ended it.
TEST(Reliability, AnInterruptIsPassedToTheToolAndTheRunEndsWithItsStatus) {
    struct Case {
        int signal;
        std::string name;
    };
    const Case cases[] = {{SIGTERM, "TERM"}, {SIGINT, "INT"}, {SIGHUP, "HUP"}};
    for_each_row(cases, [&](const Case& c) {
        Scenario s;
        s.write_file("prog.f90");
        s.remove_tool("kovra_1.exe");
        s.write_file(s.bin() + "/kovra_1.exe", SLOW_FRONT_END);
        chmod((s.bin() + "/kovra_1.exe").c_str(), 0755);
        s.interrupt_when("started", c.signal);
        Result r = s.run({"prog.f90"}, 30);
        EXPECT_EQ(r.status, 128 + c.signal) << r.out << r.err;
        EXPECT_EQ(s.read_file("got-signal"), c.name + "\n");
        EXPECT_FALSE(s.exists("prog.exe"));
    });
}

// A tool killed by a signal is named with the signal, never passed over in silence.
TEST(Reliability, AToolKilledByASignalIsNamed) {
    struct Case {
        std::string tool;
        int status;
    };
    const Case cases[] = {{"kovra_1.exe", 1}, {"386link.exe", 3}};
    for_each_row(cases, [&](const Case& c) {
        Scenario s;
        s.write_file("prog.f90");
        s.tool(c.tool).dies_by_signal(SIGKILL);
        Result r = s.run({"prog.f90"});
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.tool + " was killed by signal 9 (Killed)\n"));
    });
}

#endif

// The first of two module libraries fails: the run fails, as it does when the last one fails.
TEST(Reliability, AnyModuleLibraryThatFailsFailsTheRun) {
    for (int failing_call : {1, 2}) {
        Scenario s;
        s.write_file("prog.f90");
        s.tool("kovra_1.exe")
            .reports("prog.f90*prog.obj*successful*-\n"
                     "prog.f90*-*library*first.lib\n"
                     "prog.f90*-*object*m1.obj\n"
                     "prog.f90*-*library*second.lib\n"
                     "prog.f90*-*object*m2.obj\n"
                     "(end\n");
        s.tool("lm.exe", failing_call).exits(1);
        Result r = s.run({"prog.f90"});
        EXPECT_EQ(r.status, 4) << "library " << failing_call << " failed\n" << r.out;
        EXPECT_THAT(r.tools(), ElementsAre("kovra_1.exe", "lm.exe", "lm.exe"));
        EXPECT_THAT(r.out, HasSubstr("module library creation error!"));
    }
}

// A listing file named for several sources is refused however its keyword is written.
TEST(Reliability, AListingFileForSeveralSourcesIsRefusedInAnySpelling) {
    const Lines lists = {"(f=x.lst)", "(F=x.lst)", "( f = x.lst )", "(w=80, F=x.lst)"};
    for (const std::string option : {"-lst", "-xref"}) {
        for (const std::string& list : lists) {
            Scenario s;
            s.write_file("a.f90");
            s.write_file("b.f90");
            Result r = s.run({option, list, "a.f90", "b.f90"});
            EXPECT_EQ(r.status, 4) << option << " " << list << "\n" << r.out;
            EXPECT_THAT(r.out, HasSubstr(option + " (f=<filename>) specified for 2 sources"))
                << list;
            EXPECT_TRUE(r.calls.empty()) << list;
        }
    }
}

// A dry run shows every step and removes nothing of the user's.
TEST(Reliability, ADryRunDeletesNothingOfTheUsers) {
    Scenario s;
    s.write_file("prog.f90");
    s.write_file("prog.obj", "old object");
    s.write_file("prog.exe", "old program");
    Result r = s.run({"-#", "-verbose", "prog.f90"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(s.read_file("prog.obj"), "old object");
    EXPECT_EQ(s.read_file("prog.exe"), "old program");
    EXPECT_THAT(r.out, HasSubstr("  pre-deleting working file prog.obj...\n"));
    EXPECT_THAT(r.out, HasSubstr("Deleting target exe file:  prog.exe\n"));
    EXPECT_THAT(r.out, HasSubstr("INVOKING: $BIN/386link.exe @$T"));
}

// Every file in the working directory, by name, with its contents.
std::map<std::string, std::string> snapshot(const Scenario& s) {
    std::map<std::string, std::string> files;
    for (const std::string& name : s.files_in(s.work()))
        files[name] = s.read_file(name);
    return files;
}

// A show-only run leaves every file as it was, whatever a real run would write, replace or delete
// (a syntax check's object, a DLL's definition files, a failed output); the files it would write
// for a tool it shows instead.
TEST(Reliability, AShowOnlyRunLeavesEveryFileAsItWas) {
    struct Case {
        Edition edition;
        Lines args;
        std::string shown; // in the output, "" for nothing in particular
    };
    const Case cases[] = {
        {Edition::locked, {"-syn"}, ""},
        {Edition::locked, {"-syn", "-verbose"}, "  deleting temp file prog.obj...\n"},
        {Edition::unlocked, {"-syn", "-asm"}, ""},
        {Edition::locked, {"-c", "-lst", "-xref"}, ""},
        {Edition::locked, {"-out", "my.lib"}, ""},
        {Edition::locked, {"-zfe_no_bad_exe", "-zfd_run", "app.res"}, ""},
        {Edition::locked, {"app.rc"}, ""},
        {Edition::unlocked,
         {"-dll", "-win", "-ml", "msvc", "-out", "d.dll"},
         "DEFINITION FILE d.def contains:\n    LIBRARY \"d\"\n    \n    EXPORTS\n\n"},
        {Edition::unlocked,
         {"-dll", "-win", "-ml", "bc", "-out", "d.dll"},
         "DEFINITION FILE d.def contains:\n    LIBRARY d\n"},
        {Edition::unlocked,
         {"-dll", "-win", "-out", "d.dll"},
         "IMPORT DEFINITION FILE d.imp contains:\n\n"},
    };
    for_each_row(cases, [](const Case& c) {
        Scenario s(c.edition);
        for (const char* name : {"prog.f90", "prog.obj", "prog.exe", "prog.asm", "prog.lst",
                                 "my.lib", "app.rc", "app.res", "d.dll", "d.def", "d.imp", "d.lib"})
            s.write_file(name, std::string("old ") + name);
        const auto before = snapshot(s);
        Lines args = {"-#", "prog.f90"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.run(args);
        const std::string context = ::testing::PrintToString(c.args) + "\n" + r.out;
        EXPECT_EQ(r.status, 0) << context;
        EXPECT_TRUE(r.calls.empty()) << context;
        EXPECT_EQ(snapshot(s), before) << context;
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
        EXPECT_THAT(r.out, HasSubstr(c.shown)) << context;
    });
}

// A directory where an output should go is named as a directory before any tool writes there;
// a file that cannot be removed is still refused as the design has it.
TEST(Reliability, AnOutputThatIsADirectoryIsNamedAsOne) {
    struct Case {
        std::string directory; // made in the output's place, "" for none
        Lines args;
        std::string error;
        Lines tools;
    };
    const Case cases[] = {
        {"prog.obj", {"prog.f90"}, "ERROR --    Cannot write to prog.obj (Is a directory).\n", {}},
        {"prog.lst",
         {"prog.f90", "-c", "-lst"},
         "ERROR --    Cannot write to prog.lst (Is a directory).\n",
         {}},
        {"prog.exe",
         {"prog.f90"},
         "ERROR --  Unable to remove executable target file prog.exe (Is a directory).\n",
         {"kovra_1.exe"}},
#ifndef _WIN32 // file modes
        {"",
         {"locked\\prog.f90"},
         "ERROR --    Cannot write to locked\\prog.obj (Permission denied).\n",
         {}},
#endif
    };
    for_each_row(cases, [](const Case& c) {
        Scenario s;
        s.write_file("prog.f90");
        if (!c.directory.empty()) s.make_dir(s.absolute(c.directory));
#ifndef _WIN32
        s.without_file_mode_privilege();
        s.write_file("locked/prog.f90");
        s.write_file("locked/prog.obj", "old object");
        chmod(s.absolute("locked").c_str(), 0555);
#endif
        Result r = s.run(c.args);
#ifndef _WIN32
        chmod(s.absolute("locked").c_str(), 0755);
#endif
        const std::string context = ::testing::PrintToString(c.args) + "\n" + r.out + r.err;
        EXPECT_EQ(r.status, 4) << context;
        EXPECT_THAT(r.out, ::testing::EndsWith(c.error)) << context;
        EXPECT_EQ(r.tools(), c.tools) << context;
        if (!c.directory.empty()) {
            EXPECT_TRUE(s.files_in(c.directory).empty()) << context;
        }
    });
}

// A newline or carriage return would cut a name in two (the command text ends a word there, and
// the tools' files hold one name a line), so a name holding one is refused before anything runs,
// however it came: typed, or found by a wildcard.
TEST(Reliability, ANameWithALineBreakIsRefused) {
    struct Case {
        Lines args;
        std::string error;
        bool line_break_files; // files whose names hold line breaks (none on Windows)
    };
    const std::string argument = "ERROR --  Line break in the argument ";
    const std::string found = "ERROR --  Line break in the file name ";
    const std::string cannot_hold =
        "no file name or switch can hold a newline or carriage return.\n";
    const Case cases[] = {
        {{"a.f90\nb.f90"}, argument + "\"a.f90<LF>b.f90\": " + cannot_hold, false},
        {{"prog.f90\r"}, argument + "\"prog.f90<CR>\": " + cannot_hold, false},
        {{"prog.f90", "-out", "new\nprog.exe"},
         argument + "\"new<LF>prog.exe\": " + cannot_hold,
         false},
        {{"@a.f90\r\nb.f90"}, argument + "\"@a.f90<CR><LF>b.f90\": " + cannot_hold, false},
#ifndef _WIN32
        {{"*.f90"},
         found + "\"x<LF>y.f90\" found for *.f90: no file name can hold a newline or carriage "
                 "return.\n",
         true},
        {{"prog.f90", "*.obj"},
         found + "\"x<CR>y.obj\" found for *.obj: no file name can hold a newline or carriage "
                 "return.\n",
         true},
#endif
    };
    for_each_row(cases, [](const Case& c) {
        Scenario s;
        for (const char* name : {"a.f90", "b.f90", "prog.f90"})
            s.write_file(name);
        if (c.line_break_files) {
            s.write_file("x\ny.f90");
            s.write_file("x\ry.obj");
        }
        Result r = s.run(c.args);
        const std::string context = ::testing::PrintToString(c.args) + "\n" + r.out;
        EXPECT_EQ(r.status, 4) << context;
        EXPECT_THAT(r.out, ::testing::EndsWith(c.error)) << context;
        EXPECT_TRUE(r.calls.empty()) << context;
    });
}

// Only a regular file is read as a response file: a device or a directory is not found, at once.
TEST(Reliability, OnlyRegularFilesAreReadAsResponseFiles) {
    for (const std::string name : {"/dev/zero", "/dev/null", "/tmp"}) {
        Scenario s;
        s.write_file("a.f90");
        Result r = s.run({"@" + name, "a.f90"}, 20);
        EXPECT_EQ(r.status, 4) << name << "\n" << r.out;
        EXPECT_THAT(r.out, HasSubstr("Cannot find response file " + name)) << name;
    }
}

} // namespace
