// Running tools: resolution order, argument files, the #, keep and verbose echoes, and failures.
// The tools are the recording stub under the names the tests give it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include "../rows.hpp"
#include "../stub/stub_protocol.hpp"
#include "host/callsys.hpp"
#include "host/report.hpp"
#include "host/run_state.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "test_support.hpp"

using test_support::CurrentDirGuard;
using test_support::EnvGuard;
using test_support::ScratchDir;
using ::testing::ElementsAre;

namespace {

// An argument file's name as it goes on a command line: on Windows a name without a '.' gets one,
// so that no tool adds a default extension of its own.
std::string on_command_line(const std::string& argfile) {
    // The dot is added only when the platform flag is set and no '.' appears anywhere in the
    // string, so a directory part with a dot (say /tmp/a.b/ZFT3) also counts as an extension and
    // the name goes out unchanged.
    bool dot = platform::dot_ends_extensionless_names && argfile.find('.') == std::string::npos;
    return dot ? argfile + "." : argfile;
}

// Why a file that is not a program cannot start: access denied on POSIX, a bad format on Windows.
#ifdef _WIN32
constexpr int NOT_A_PROGRAM_ERROR = 8;
#else
constexpr int NOT_A_PROGRAM_ERROR = 13;
#endif

// Builds the VList a tool call takes from literals, in order; an empty initializer gives an empty
// list, as the call of ./tool.exe uses.
VList list_of(std::initializer_list<const char*> items) {
    VList list;
    for (const char* item : items)
        list.add_copy(item);
    return list;
}

// Each test gets a scratch tree with home (the driver's directory, ending in '/'), path (the only
// PATH entry) and work (the working directory); the stub writes each start to log and takes its
// behaviour from scenario.
class Callsys : public ::testing::Test {
  protected:
    // callsys reads the options and run state as globals, so each test starts from zero here
    // rather than from whatever an earlier test left.
    void SetUp() override {
        home = dir.make_dir("home") + "/";
        path_dir = dir.make_dir("path");
        work = dir.make_dir("work");
        // callsys looks beside the driver in run.home_dir; the trailing '/' on home lets the tests
        // expect home + name as the resolved path.
        run.home_dir = home;
        run.temp_files.clear();
        opts::show_only.value = 0;
        opts::keep.value = 0;
        opts::verbose.value = 0;
        opts::co.value = 0;
    }
    // The globals are cleared again so that tests in other suites do not run with keep, verbose or
    // show-only still set.
    void TearDown() override {
        run.home_dir.clear();
        run.temp_files.clear();
        opts::show_only.value = opts::keep.value = opts::verbose.value = 0;
    }

    // One stub binary serves as every tool; the name it is installed under is what a scenario
    // entry's tool field matches and what resolution must find.
    void install(const std::string& in_dir, const std::string& name) const {
        test_support::install_stub(KOVRA_STUB_BIN, in_dir + "/" + name);
    }
    // The encoded actions go to the file that SCENARIO_VARIABLE names, which the stub reads when
    // it starts.
    void set_actions(const std::vector<stub::ToolAction>& actions) const {
        dir.write("scenario", stub::encode_actions(actions));
    }
    // One entry per start of the stub, in the order the starts happened; an empty result means
    // nothing was run.
    std::vector<stub::Call> calls() const { return stub::read_log(dir / "log"); }

    // Runs callsys with standard output captured.
    int call(const std::string& tool, const VList& args, const char* prefix, const char* argfile,
             bool debugger = false, bool user_program = false) {
        ::testing::internal::CaptureStdout();
        // Capture works on standard output as a whole, so the stub's own printing lands in out as
        // well, after anything callsys echoes first.
        int status = callsys(tool, args, prefix, argfile, debugger, user_program);
        out = ::testing::internal::GetCapturedStdout();
        return status;
    }
    // Runs the executor with standard output captured.
    bool execute(const ToolCommand& command) {
        ::testing::internal::CaptureStdout();
        // run_tool reports only success or failure; the tests read the details from out, calls()
        // and run.temp_files.
        bool ok = run_tool(command);
        out = ::testing::internal::GetCapturedStdout();
        return ok;
    }

    // Members are initialized in declaration order, so dir must come before cwd and the guards,
    // whose initializers build paths inside it.
    ScratchDir dir;
    std::string home, path_dir, work, out;
    CurrentDirGuard cwd{dir.make_dir("work")};
    // PATH holds only the scratch path directory, so no system directory can supply a tool and
    // mdb.exe is found only when a test installs it there.
    EnvGuard path{"PATH", dir / "path"};
    EnvGuard log{stub::LOG_VARIABLE, dir / "log"};
    EnvGuard scenario{stub::SCENARIO_VARIABLE, dir / "scenario"};
};

} // namespace

// A tool is looked for beside the driver, then along PATH, never in the working directory; the
// user's own program (-zfd_run) is looked for as named first.
TEST_F(Callsys, ResolvesBesideTheDriverThenAlongPathButNeverInTheWorkingDirectory) {
    // Each row says where copies of tool.exe lie and what the stub must see as argv[0].
    struct Case {
        bool in_work, in_home, in_path, user_program;
        std::string started_as; // "" when nothing can be started
    };
    const Case cases[] = {
        {true, true, true, false, dir / "home/tool.exe"},
        {false, true, true, false, dir / "home/tool.exe"},
        {false, false, true, false, dir / "path" + test_support::sep + "tool.exe"},
        {true, false, false, false, ""},
        {false, false, false, false, ""},
        {true, true, true, true, "tool.exe"},
    };
    // Every row first removes all copies and the log, so one row's installs and starts never show
    // up in the next.
    for_each_row(cases, [&](const Case& c) {
        for (const std::string& d : {work, home, path_dir})
            std::filesystem::remove(d + "/tool.exe");
        std::filesystem::remove(dir / "log");
        if (c.in_work) install(work, "tool.exe");
        if (c.in_home) install(home, "tool.exe");
        if (c.in_path) install(path_dir, "tool.exe");

        // Row 4 puts the tool only in the working directory and expects -1 with no start logged;
        // row 6, a user program, expects argv[0] to be the bare name, though a copy lies beside
        // the driver.
        int status = call("tool.exe", list_of({"-x"}), nullptr, nullptr, false, c.user_program);
        if (c.started_as.empty()) {
            EXPECT_EQ(status, -1);
            EXPECT_TRUE(calls().empty());
            return;
        }
        EXPECT_EQ(status, 0);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_THAT(calls()[0].argv, ElementsAre(c.started_as, "-x")) << c.started_as;
    });

    // A name with a directory part is taken as named.
    EXPECT_EQ(call("./tool.exe", list_of({}), nullptr, nullptr), 0);
}

TEST_F(Callsys, ArgumentFileHoldsOneArgumentPerLineAndIsRegisteredFirst) {
    // TMP decides where the argument file is written, which the directory check below relies on.
    EnvGuard tmp("TMP", dir.path());
    install(home, "386link.exe");
    VList args = list_of({"-exe \"my prog.exe\"", "\"a.obj\"", "-lib kovra.lib", "100%s"});
    ASSERT_TRUE(execute(ToolCommand("386link.exe", args, ArgumentPassing::PrefixedArgumentFile)));
    ASSERT_EQ(calls().size(), 1u);
    // The argument file is registered in run.temp_files, so it is deleted later rather than left
    // behind.
    ASSERT_EQ(run.temp_files.count(), 1);
    const std::string argfile = run.temp_files.at(0);
    EXPECT_EQ(argfile.substr(0, argfile.find_last_of("\\/")), dir.path());
    // PrefixedArgumentFile puts '@' before the file's name, and that is the tool's only argument.
    EXPECT_THAT(calls()[0].argv, ElementsAre(home + "386link.exe", "@" + on_command_line(argfile)));
    // Each argument becomes one line exactly as given: blanks, quotes and "%s" are kept, and the
    // last line also ends in a newline.
    EXPECT_EQ(calls()[0].argfile_text, "-exe \"my prog.exe\"\n\"a.obj\"\n-lib kovra.lib\n100%s\n");
    EXPECT_EQ(out, "");

    // No prefix: the name alone (on POSIX no dot is added to a name without an extension).
    install(home, "kovra_1.exe");
    ASSERT_TRUE(execute(ToolCommand("kovra_1.exe", list_of({"-filenames a.f90*a.obj*"}),
                                    ArgumentPassing::ArgumentFile)));
    // temp_files was not cleared, so the second file is at index 1 after the first.
    EXPECT_THAT(calls()[1].argv,
                ElementsAre(home + "kovra_1.exe", on_command_line(run.temp_files.at(1))));
    EXPECT_EQ(calls()[1].argfile_text, "-filenames a.f90*a.obj*\n");

    // A tool that cannot be found still has its argument file registered for deletion.
    run.temp_files.clear();
    // Registration comes before resolution: after the clear, the count of 1 shows the file was
    // kept for deletion though absent.exe never ran.
    EXPECT_FALSE(execute(ToolCommand("absent.exe", args, ArgumentPassing::PrefixedArgumentFile)));
    EXPECT_EQ(run.temp_files.count(), 1);
    EXPECT_EQ(out, "Error calling absent.exe: Program not found\n");
}

TEST_F(Callsys, CommandLineArgumentsAreSplitAtBlanksAndRegroupedByQuotes) {
    install(home, "rc.exe");
    // Traced: "\"my  res.rc\"" gives the one word "my res.rc" (the pieces rejoined by one blank);
    // a\"b gives a"b; "dir\x y\" gives dir\x and y\, since a backslash not before a quote stays;
    // "" gives no word; and blanks around padded are dropped.
    VList args = list_of({"-r", "\"my  res.rc\"", "-fo", "a\\\"b", "dir\\x y\\", "", "  padded  "});
    // A prefix with no argument file puts the words straight on the command line, and no temporary
    // file is made.
    ASSERT_EQ(call("rc.exe", args, "@", nullptr), 0);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_THAT(calls()[0].argv, ElementsAre(home + "rc.exe", "-r", "my res.rc", "-fo", "a\"b",
                                             "dir\\x", "y\\", "padded"));
    EXPECT_TRUE(run.temp_files.empty());

    // No limit on the number or length of words.
    VList many;
    // Sixty words of 304 characters each, about 18,000 in all, must arrive as 60 separate
    // arguments after argv[0].
    for (int i = 0; i < 60; ++i)
        many.add("w" + std::to_string(i) + std::string(300, 'x'));
    ASSERT_EQ(call("rc.exe", many, nullptr, nullptr), 0);
    ASSERT_EQ(calls()[1].argv.size(), 61u);
    EXPECT_EQ(calls()[1].argv[60], "w59" + std::string(300, 'x'));
}

TEST_F(Callsys, ShowOnlyPrintsTheCommandAndArgumentFileAndRunsNothing) {
    install(home, "lm.exe");
    opts::show_only.value = 1;
    // Here the test writes the argument file itself and passes its name, unlike run_tool, which
    // makes one.
    const std::string argfile = dir.write("ZFT7", "\"m.lib\"\n+\"a.obj\" &\n,;\n");
    EXPECT_EQ(call("lm.exe", list_of({"\"m.lib\"", "+\"a.obj\" &", ",;"}), "@", argfile.c_str()),
              0);
    // Show-only prints an INVOKING line with the resolved path, then the file's name and each line
    // indented by four blanks, then a blank line.
    EXPECT_EQ(out, "INVOKING: " + home + "lm.exe @" + on_command_line(argfile) + "\n" + "ARGFILE " +
                       argfile +
                       " contains:\n"
                       "    \"m.lib\"\n"
                       "    +\"a.obj\" &\n"
                       "    ,;\n"
                       "\n");
    EXPECT_TRUE(calls().empty());
    // Nothing ran, yet the argument file handed in is still registered for deletion.
    EXPECT_THAT(run.temp_files.items(), ElementsAre(argfile));

    // Under the debugger the resolved path is shown first, then the words after "mdb.exe".
    install(home, "kovra_1.exe");
    // Under the debugger the first line repeats the tool's resolved path, because the words after
    // mdb.exe begin with that same path; only that first line is compared.
    EXPECT_EQ(call("kovra_1.exe", list_of({"-x"}), nullptr, argfile.c_str(), true), 0);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "INVOKING: " + home + "kovra_1.exe " + home +
                                                     "kovra_1.exe " + on_command_line(argfile) +
                                                     "\n");
}

TEST_F(Callsys, KeepAndVerboseEchoTheCommandBeforeTheToolsOutput) {
    install(home, "res2obj.exe");
    stub::ToolAction says;
    says.tool = "res2obj.exe";
    says.print = "tool output\n";
    says.exit_status = 5;
    set_actions({says});

    opts::keep.value = 1;
    // The tool's exit status 5 is callsys's result; keep adds the CALLING echo with the resolved
    // path and arguments before the tool prints.
    EXPECT_EQ(call("res2obj.exe", list_of({"a.res", "a.obj"}), nullptr, nullptr), 5);
    EXPECT_EQ(out, "CALLING: " + home + "res2obj.exe a.res a.obj\ntool output\n");

    opts::keep.value = 0;
    // verbose gives the same echo plus a status line after the tool's output, with the status,
    // errno and resolved path.
    opts::verbose.value = 1;
    EXPECT_EQ(call("res2obj.exe", list_of({"a.res"}), nullptr, nullptr), 5);
    EXPECT_EQ(out, "CALLING: " + home +
                       "res2obj.exe a.res\ntool output\n"
                       "callsys status: 5 errno:0 " +
                       home + "res2obj.exe\n");
}

TEST_F(Callsys, DebuggerIsFoundAlongPathAndGetsTheToolAndItsArgumentFile) {
    install(home, "kovra_1.exe");
    install(path_dir, "mdb.exe");
    // keep makes the CALLING echo show the debugger as named, mdb.exe, while the tool it runs
    // appears by its full path.
    opts::keep.value = 1;
    const std::string argfile = dir.write("ZFT9", "-g\n");
    EXPECT_EQ(call("kovra_1.exe", list_of({"-g"}), nullptr, argfile.c_str(), true), 0);
    EXPECT_EQ(out, "CALLING: mdb.exe " + home + "kovra_1.exe " + on_command_line(argfile) + "\n");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].tool, "mdb.exe");
    EXPECT_THAT(calls()[0].argv,
                ElementsAre("mdb.exe", home + "kovra_1.exe", on_command_line(argfile)));
    // The debugger is handed the same argument file, so its text is still the one -g line.
    EXPECT_EQ(calls()[0].argfile_text, "-g\n");
}

TEST_F(Callsys, PathWithBlanksStaysOneWord) {
    // The driver's directory holds a blank; the resolved path must stay one argv word, unlike
    // arguments, which are split at blanks.
    run.home_dir = dir.make_dir("my tools") + "/";
    install(run.home_dir, "lib.exe");
    ASSERT_EQ(call("lib.exe", list_of({"/def:x.def"}), nullptr, nullptr), 0);
    EXPECT_THAT(calls()[0].argv, ElementsAre(run.home_dir + "lib.exe", "/def:x.def"));
}

TEST_F(Callsys, FailuresAreReturnedAndExplained) {
    for (const char* name : {"fails.exe", "killed.exe", "crashes.exe"})
        install(home, name);
    stub::ToolAction fails, killed, crashes;
    fails.tool = "fails.exe";
    fails.exit_status = 3;
#ifndef _WIN32
    killed.tool = "killed.exe";
    killed.signal = SIGKILL;
    crashes.tool = "crashes.exe";
    crashes.signal = SIGTERM;
#endif
    set_actions({fails, killed, crashes});
    // A file of text under a .exe name, so resolution succeeds but starting it fails with
    // NOT_A_PROGRAM_ERROR.
    dir.write("home/plain.exe", "not a program");

    struct Case {
        const char* tool;
        int status;
        std::string explanation;
    };
    // A killed tool's status is 128 plus the signal (9 gives 137); not found and failed starts
    // both give -1 and differ only in the message; a plain nonzero exit gives no explanation.
    const std::vector<Case> cases = {
        {"fails.exe", 3, ""},
#ifndef _WIN32 // no signals on Windows
        {"killed.exe", 128 + SIGKILL, "killed.exe was killed by signal 9 (Killed)\n"},
        {"crashes.exe", 128 + SIGTERM, "crashes.exe was killed by signal 15 (Terminated)\n"},
#endif
        {"absent.exe", -1, "Error calling absent.exe: Program not found\n"},
        {"plain.exe", -1,
         "Error calling plain.exe: execution failed (errno=" + std::to_string(NOT_A_PROGRAM_ERROR) +
             ")\n"},
    };
    for (const Case& c : cases) {
        int status = call(c.tool, list_of({"x"}), nullptr, nullptr);
        EXPECT_EQ(status, c.status) << c.tool;
        ::testing::internal::CaptureStdout();
        // report_tool_failure works from the name and status alone, so it is called here apart
        // from the run.
        report_tool_failure(c.tool, status);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.explanation) << c.tool;
    }
}

#ifndef _WIN32 // a file-size limit stands in for a full disk
// A full disk is fatal with the file's name and the system's reason, and the tool never starts.
TEST_F(Callsys, ArgumentFileThatCannotBeWrittenIsFatal) {
    EnvGuard tmp("TMP", dir.path());
    install(home, "lm.exe");
    // Files may grow to 16 KiB: enough for the messages, not for the argument file.
    VList long_arguments;
    // One argument of 100,000 characters cannot fit in a file limited to 16 KiB.
    long_arguments.add(std::string(100000, 'x'));
    std::string out = test_support::output_of_exit(
        [&] {
            // With SIGXFSZ ignored, writing past the limit fails with an error (File too large)
            // instead of ending the process by the signal.
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {16384, 16384};
            setrlimit(RLIMIT_FSIZE, &limit);
            run_tool(ToolCommand("lm.exe", long_arguments, ArgumentPassing::PrefixedArgumentFile));
        },
        4);
    // Two blanks follow "ERROR --"; the file's name is matched loosely since its number varies.
    EXPECT_THAT(out, ::testing::ContainsRegex("\nERROR --  Error opening .*/ZFT[0-9]+ \\(File too "
                                              "large\\)\\.\n"));
    // The failed write stops everything before the tool's start, so the log stays empty.
    EXPECT_TRUE(calls().empty());
}
#endif

TEST(ShowFile, PrintsEveryLineWholeIndentedThenABlankLine) {
    ScratchDir dir;
    const std::string long_line(600, 'L');
    // The content has an empty line and ends without a newline, both edge cases for the indenting.
    const std::string file =
        dir.write("be.fig", "-mA=1\n" + long_line + "\n\nlast without newline");
    ::testing::internal::CaptureStdout();
    show_file("BACKEND FILE", file);
    // A missing file gives only its header line, with no lines and no closing blank line.
    show_file("ARGFILE", dir / "missing");
    // The empty line becomes the indent alone, the 600-character line is never cut, and the last
    // line gains a newline.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "BACKEND FILE " + file +
                                                            " contains:\n"
                                                            "    -mA=1\n"
                                                            "    " +
                                                            long_line +
                                                            "\n"
                                                            "    \n"
                                                            "    last without newline\n"
                                                            "ARGFILE " +
                                                            dir / "missing" + " contains:\n");
}
