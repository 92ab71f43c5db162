// Every exit status of a build, and the broken output removed under -zfe_no_bad_exe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "harness.hpp"

using scenario::Result;
using scenario::Scenario;

namespace {

using Lines = std::vector<std::string>;
using Setup = void (*)(Scenario&);

// Each row gives a label, the arguments, a setup run before the old output is written, the
// expected status, and the tools called.
struct Case {
    std::string what;
    Lines args;
    Setup setup;
    int status;
    Lines tools;
    bool output_left; // prog.exe (written before the run) is still there afterwards
};

// This is the setup for rows that change no tool.
void nothing(Scenario&) {}

// The statuses are: 1 for a report without its closing line, 2 for the library manager, 3 for the
// link, 4 for the front end or the program run, 7 for the binder, 8 for resource conversion and 9
// for the resource compiler. When output is my.lib, prog.exe is not the target.
const Case CASES[] = {
    {"success", {"prog.f90"}, nothing, 0, {"kovra_1.exe", "386link.exe"}, true},
    {"report without closing line",
     {"prog.f90"},
     [](Scenario& s) { s.tool("kovra_1.exe").reports("prog.f90*prog.obj*successful*-\n"); },
     1,
     {"kovra_1.exe"},
     true},
    {"library manager fails",
     {"prog.f90", "-out", "my.lib", "-zfe_no_bad_exe"},
     [](Scenario& s) { s.tool("lm.exe").exits(1); },
     2,
     {"kovra_1.exe", "lm.exe"},
     true},
    {"link fails",
     {"prog.f90"},
     [](Scenario& s) { s.tool("386link.exe").exits(1); },
     3,
     {"kovra_1.exe", "386link.exe"},
     true},
    {"link fails, broken output removed",
     {"prog.f90", "-zfe_no_bad_exe"},
     [](Scenario& s) { s.tool("386link.exe").exits(1); },
     3,
     {"kovra_1.exe", "386link.exe"},
     false},
    {"front end fails",
     {"prog.f90", "-zfe_no_bad_exe"},
     [](Scenario& s) { s.tool("kovra_1.exe").exits(2); },
     4,
     {"kovra_1.exe"},
     true},
    {"compile only", {"prog.f90", "-c"}, nothing, 0, {"kovra_1.exe"}, true},
    {"compile only, front end fails",
     {"prog.f90", "-c"},
     [](Scenario& s) { s.tool("kovra_1.exe").exits(2); },
     4,
     {"kovra_1.exe"},
     true},
    {"program run fails",
     {"prog.f90", "-zfd_run", "-zfe_no_bad_exe"},
     [](Scenario& s) { s.tool("prog.exe").exits(1); },
     4,
     {"kovra_1.exe", "386link.exe", "prog.exe"},
     true},
    {"binder fails",
     {"prog.f90", "-nwin", "-bind"},
     [](Scenario& s) { s.tool("rebindb.exe").exits(1); },
     7,
     {"kovra_1.exe", "386link.exe", "rebindb.exe"},
     true},
    {"binder fails, broken output removed",
     {"prog.f90", "-nwin", "-bind", "-zfe_no_bad_exe"},
     [](Scenario& s) { s.tool("rebindb.exe").exits(1); },
     7,
     {"kovra_1.exe", "386link.exe", "rebindb.exe"},
     false},
    {"resource conversion fails",
     {"prog.f90", "app.res"},
     [](Scenario& s) { s.tool("res2obj.exe").exits(1); },
     8,
     {"kovra_1.exe", "res2obj.exe"},
     false}, // the old output went just before the link
    {"resource compiler fails",
     {"prog.f90", "app.rc"},
     [](Scenario& s) { s.tool("rc.exe").exits(1); },
     9,
     {"kovra_1.exe", "rc.exe"},
     true},
    {"resource compiler fails, output removed",
     {"prog.f90", "app.rc", "-zfe_no_bad_exe"},
     [](Scenario& s) { s.tool("rc.exe").exits(1); },
     9,
     {"kovra_1.exe", "rc.exe"},
     false},
    {"resource compiler missing",
     {"prog.f90", "app.rc"},
     [](Scenario& s) { s.remove_tool("rc.exe"); },
     9,
     {"kovra_1.exe"},
     true},
};

} // namespace

TEST(ExitStatus, EveryStatus) {
    for (const Case& c : CASES) {
        Scenario s;
        for (const char* file : {"prog.f90", "app.rc", "app.res"})
            s.write_file(file);
        c.setup(s);
        // The old prog.exe is written after setup, so every row begins with an existing output for
        // output_left to judge.
        s.write_file("prog.exe", "old program");
        Result r = s.run(c.args);
        std::string context = c.what + "\n" + r.out;
        EXPECT_EQ(r.status, c.status) << context;
        EXPECT_EQ(r.tools(), c.tools) << context;
        EXPECT_EQ(s.exists("prog.exe"), c.output_left) << context;
        // Whether the run succeeds or fails, no temporary file may be left behind.
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
        EXPECT_EQ(r.err, "") << context;
    }
}

// A syntax check keeps nothing: the object (or the assembly file) is deleted at exit.
TEST(ExitStatus, SyntaxCheckDeletesItsOutput) {
    struct Case {
        Lines args;
        Lines gone;
        Lines kept;
    };
    // With -syn the object goes and the assembly stays. With -syn -asm the assembly goes and the
    // object stays. Under -c both stay.
    const Case cases[] = {
        {{"prog.f90", "-syn"}, {"prog.obj"}, {"prog.asm"}},
        {{"prog.f90", "-syn", "-asm"}, {"prog.asm"}, {"prog.obj"}},
        {{"prog.f90", "-c"}, {}, {"prog.obj", "prog.asm"}},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.write_file("prog.f90");
        // The front end also writes prog.asm, so each row has both files to check.
        s.tool("kovra_1.exe").writes("prog.asm", "assembly");
        Result r = s.run(c.args);
        std::string context = ::testing::PrintToString(c.args) + "\n" + r.out;
        EXPECT_EQ(r.status, 0) << context;
        EXPECT_EQ(r.tools(), Lines{"kovra_1.exe"}) << context;
        for (const std::string& file : c.gone)
            EXPECT_FALSE(s.exists(file)) << file << ": " << context;
        for (const std::string& file : c.kept)
            EXPECT_TRUE(s.exists(file)) << file << ": " << context;
    }
}

#ifndef _WIN32 // file modes
// An output that cannot be removed before the link stops the run. Its directory is read-only,
// and the driver runs without root's privilege over file modes, so that this holds for root too.
TEST(ExitStatus, LockedOutput) {
    Scenario s;
    s.without_file_mode_privilege();
    s.write_file("prog.f90");
    s.write_file("locked/prog.exe", "old program");
    // Mode 0555 takes write permission off the directory, so prog.exe cannot be removed; 0755 is
    // put back before any check, so that a failing check does not leave the directory locked.
    chmod(s.absolute("locked").c_str(), 0555);
    Result r = s.run({"prog.f90", "-out", "locked\\prog.exe"});
    chmod(s.absolute("locked").c_str(), 0755);
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_THAT(r.out,
                ::testing::EndsWith(
                    "ERROR --  Unable to remove executable target file locked\\prog.exe.\n"));
    EXPECT_EQ(r.tools(), Lines{"kovra_1.exe"});
    // The old contents are untouched, because the link never ran.
    EXPECT_EQ(s.read_file("locked/prog.exe"), "old program");
}
#endif
