// The recording stub and the harness around it, run directly: what every other scenario test
// relies on when it reads tool calls and sets what tools do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <csignal>
#include <filesystem>

#include "harness.hpp"

using scenario::Result;
using scenario::Scenario;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// With no actions set, the stub front end reads the report name from -compiler_to_driver and each
// -filenames record, whether on the switch line or on lines of its own. It writes one "successful"
// line per record, giving only the record's first two names, then a closing line. It also creates
// every output name the record lists.
TEST(Stub, FrontEndCompilesEveryRecordByDefault) {
    Scenario s;
    // Writing the source also makes the src directory, the one that src/b.obj and src/b.lst are
    // checked in.
    s.write_file("src/b.f90");
    // The last record has four names. The report line for it still keeps just d.f90*d.obj, but
    // d.obj, d.xp$ and d.im$ are all expected as files.
    s.write_file("fe.args", "-base=/opt/kovra/\n"
                            "-compiler_to_driver rep.c2d\n"
                            "-filenames a.f90*a.obj*\n"
                            "src\\b.f90*src\\b.obj*src\\b.lst*\n"
                            "d.f90*d.obj*d.xp$*d.im$\n");
    // run_program starts the stub without the driver, so the argument file is passed as a plain
    // name, not as @fe.args, and is still recorded as the call's argfile.
    Result r = s.run_program(s.bin() + "/kovra_1.exe", {"fe.args"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.read_file("rep.c2d"), "a.f90*a.obj*successful*-\n"
                                      "src\\b.f90*src\\b.obj*successful*-\n"
                                      "d.f90*d.obj*successful*-\n"
                                      "(stub front end: compilation complete)\n");
    for (const char* made : {"a.obj", "src/b.obj", "src/b.lst", "d.obj", "d.xp$", "d.im$"})
        EXPECT_TRUE(s.exists(made)) << made;
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_EQ(r.calls[0].tool, "kovra_1.exe");
    EXPECT_EQ(r.calls[0].argfile, "fe.args");
    EXPECT_THAT(r.calls[0].argfile_lines, ::testing::Contains("-filenames a.f90*a.obj*"));
}

TEST(Stub, ReportTextReplacesTheDefaultCompile) {
    Scenario s;
    // The report text is written exactly as given, including the lone "(" line. The status set
    // with exits() is the one the stub ends with.
    s.tool("kovra_1.exe").reports("a.f90*a.obj*unsuccessful*x\n(\n").exits(1);
    s.write_file("fe.args", "-compiler_to_driver rep.c2d\n-filenames a.f90*a.obj*\n");
    Result r = s.run_program(s.bin() + "/kovra_1.exe", {"fe.args"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(s.read_file("rep.c2d"), "a.f90*a.obj*unsuccessful*x\n(\n");
    // A report replaces the default compile completely, so the object the record names is never
    // made.
    EXPECT_FALSE(s.exists("a.obj"));
}

// The linker stub reads its @ response file. -exe gives a program that can be run, and -dll writes
// a fixed text.
TEST(Stub, LinkerWritesARunnableProgramOrADll) {
    Scenario s;
    s.write_file("link.rsp", "\"a.obj\"\n-exe \"my prog.exe\"\n");
    s.write_file("dll.rsp", "-dll \"lib\\m.dll\"\n");
    // The backslash in lib\m.dll is expected to land in the lib directory, so the directory is
    // made first.
    s.write_file("lib/.keep");
    EXPECT_EQ(s.run_program(s.bin() + "/386link.exe", {"@link.rsp"}).status, 0);
    EXPECT_EQ(s.run_program(s.bin() + "/386link.exe", {"@dll.rsp"}).status, 0);
    EXPECT_EQ(s.read_file("lib/m.dll"), "stub dll\n");

#ifndef _WIN32
    struct stat info;
    ASSERT_EQ(stat(s.absolute("my prog.exe").c_str(), &info), 0);
    // Only the owner's execute bit is checked; the rest of the mode is left open.
    EXPECT_TRUE(info.st_mode & S_IXUSR);
#endif
    // The linked program is itself a recording stub. Its call keeps argv[0] as the relative name
    // it was started by, and "y z" stays one argument.
    Result run = s.run_program("my prog.exe", {"x", "y z"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].tool, "my prog.exe");
    EXPECT_THAT(run.calls[0].argv, ElementsAre("my prog.exe", "x", "y z"));
}

TEST(Stub, ActionsPerTool) {
    Scenario s;
    s.tool("lm.exe").prints("lm says hello\n").writes("made.txt", "content\n").exits(3);
#ifndef _WIN32
    // Dying by the signal wins over the later writes() rule, which is why never.txt must not exist
    // afterwards.
    s.tool("rc.exe").dies_by_signal(SIGKILL).writes("never.txt", "");
#endif

    Result lm = s.run_program(s.bin() + "/lm.exe", {});
    EXPECT_EQ(lm.status, 3);
    EXPECT_EQ(lm.out, "lm says hello\n");
    EXPECT_EQ(s.read_file("made.txt"), "content\n");

#ifndef _WIN32
    Result rc = s.run_program(s.bin() + "/rc.exe", {"x.rc"});
    // A death by signal comes back as 128 plus the signal number.
    EXPECT_EQ(rc.status, 128 + SIGKILL);
    EXPECT_EQ(rc.calls.size(), 1u) << "a call is recorded even when the tool then dies";
    EXPECT_FALSE(s.exists("never.txt"));
#endif

    // A tool with no rules set exits with 0.
    EXPECT_EQ(s.run_program(s.bin() + "/lib.exe", {}).status, 0);
}

#ifndef _WIN32 // the stub started without the harness
// Rules for the n-th call count the calls already in the log of the run.
TEST(Stub, ActionsPerCall) {
    Scenario s;
    // The rule with a count applies only to the second call of lm.exe. The other rule covers every
    // other call, which gives the statuses 0, 3, 0.
    s.tool("lm.exe", 2).exits(3);
    s.tool("lm.exe").prints("x");
    s.run_program(s.bin() + "/lib.exe", {}); // writes the scenario file and starts a fresh log
    // These variables let a stub started by posix_spawn, with environ, find the scenario file and
    // the log that the harness would normally pass it.
    setenv(stub::SCENARIO_VARIABLE, (s.root() + "/stub-scenario").c_str(), 1);
    setenv(stub::LOG_VARIABLE, (s.root() + "/stub-log").c_str(), 1);
    std::vector<int> statuses;
    for (int call = 0; call < 3; ++call) {
        std::string program = s.bin() + "/lm.exe";
        char* argv[] = {program.data(), nullptr};
        pid_t child = 0;
        ASSERT_EQ(posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ), 0);
        int status = 0;
        waitpid(child, &status, 0);
        statuses.push_back(WEXITSTATUS(status));
    }
    // The variables are removed so they do not leak into later tests in the same process.
    unsetenv(stub::SCENARIO_VARIABLE);
    unsetenv(stub::LOG_VARIABLE);
    EXPECT_THAT(statuses, ElementsAre(0, 3, 0));
}
#endif

// $T numbers go to ZFT names in order of first appearance: argv first, then the argument-file
// lines. That gives argfile $T1, other $T2, /tmp/ZFT77 $T3 and the bare ZFT404 $T4. ZFT3x stays as
// it is because letters follow the digits. The bin directory becomes $BIN.
TEST(Harness, TemporaryNamesAndDirectoriesAreNormalised) {
    Scenario s;
    const std::string argfile = s.tmp() + "/ZFT12";
    const std::string other = s.tmp() + "/ZFT3";
    s.write_file(argfile, "-backend_fig=" + other + "\n-base=" + s.bin() +
                              "/\n-compiler_to_driver ZFT404\n");
    Result r = s.run_program(s.bin() + "/lm.exe", {"@" + argfile, other, "/tmp/ZFT77", "ZFT3x"});
    ASSERT_EQ(r.calls.size(), 1u);
    EXPECT_THAT(r.calls[0].argv, ElementsAre("$BIN/lm.exe", "@$T1", "$T2", "$T3", "ZFT3x"));
    EXPECT_EQ(r.calls[0].argfile, "$T1");
    EXPECT_THAT(r.calls[0].argfile_lines,
                ElementsAre("-backend_fig=$T2", "-base=$BIN/", "-compiler_to_driver $T4"));
    EXPECT_EQ(r.real_name("$T1"), argfile);
    EXPECT_EQ(r.real_name("$T4"), "ZFT404");
    // raw keeps the argv exactly as the tool got it, before any normalising.
    EXPECT_EQ(r.calls[0].raw.argv[1], "@" + argfile);
    EXPECT_THAT(s.files_in(s.bin()), ::testing::IsSupersetOf(std::vector<std::string>{
                                         std::filesystem::path(s.driver_path()).filename().string(),
                                         "kovra_1.exe", "mdb.exe", "kovinit.obj"}));
    // Only the argument file was written to tmp, because other is only named and never created.
    // Removing it leaves tmp empty.
    s.remove(argfile);
    EXPECT_THAT(s.tmp_files(), IsEmpty());
}
