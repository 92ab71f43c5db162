// Running tools through the executor: resolution order, argument files, the #, keep and verbose
// echoes, and failures. The tools are the recording stub under the names the tests give it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>

#include "../rows.hpp"
#include "../stub/stub_protocol.hpp"
#include "host/report.hpp"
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
    bool dot = platform::dot_ends_extensionless_names && argfile.find('.') == std::string::npos;
    return dot ? argfile + "." : argfile;
}

// Why a file that is not a program cannot start: access denied on POSIX, a bad format on Windows.
#ifdef _WIN32
constexpr int NOT_A_PROGRAM_ERROR = 8;
#else
constexpr int NOT_A_PROGRAM_ERROR = 13;
#endif

VList list_of(std::initializer_list<const char*> items) {
    VList list;
    for (const char* item : items)
        list.add_copy(item);
    return list;
}

class ToolRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        home = dir.make_dir("home") + "/";
        path_dir = dir.make_dir("path");
        work = dir.make_dir("work");
        opts::keep.value = 0;
        opts::verbose.value = 0;
        opts::co.value = 0;
    }
    void TearDown() override { opts::keep.value = opts::verbose.value = 0; }

    void install(const std::string& in_dir, const std::string& name) const {
        test_support::install_stub(KOVRA_STUB_BIN, in_dir + "/" + name);
    }
    void set_actions(const std::vector<stub::ToolAction>& actions) const {
        dir.write("scenario", stub::encode_actions(actions));
    }
    std::vector<stub::Call> calls() const { return stub::read_log(dir / "log"); }

    // Runs the command with standard output captured, by a running or a show-only executor.
    Outcome<ToolResult> outcome(const ToolCommand& command, Execution execution = Execution::Run) {
        Executor executor(home, temp_files, execution);
        ::testing::internal::CaptureStdout();
        Outcome<ToolResult> result = executor.run(command);
        out = ::testing::internal::GetCapturedStdout();
        return result;
    }
    // The same for a command that cannot end the run.
    ToolResult execute(const ToolCommand& command, Execution execution = Execution::Run) {
        Outcome<ToolResult> result = outcome(command, execution);
        EXPECT_FALSE(result.ended()) << out;
        return result.ended() ? ToolResult::Failed : *result;
    }
    ToolResult execute(const std::string& tool, const VList& arguments) {
        return execute(ToolCommand(tool, arguments));
    }

    ScratchDir dir;
    std::string home, path_dir, work, out;
    VList temp_files;
    CurrentDirGuard cwd{dir.make_dir("work")};
    EnvGuard path{"PATH", dir / "path"};
    EnvGuard tmp{"TMP", dir.path()};
    EnvGuard log{stub::LOG_VARIABLE, dir / "log"};
    EnvGuard scenario{stub::SCENARIO_VARIABLE, dir / "scenario"};
};

} // namespace

// A tool is looked for beside the driver, then along PATH, never in the working directory; the
// user's own program (-zfd_run) is looked for as named first.
TEST_F(ToolRuns, ResolvesBesideTheDriverThenAlongPathButNeverInTheWorkingDirectory) {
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
    for_each_row(cases, [&](const Case& c) {
        for (const std::string& d : {work, home, path_dir})
            std::filesystem::remove(d + "/tool.exe");
        std::filesystem::remove(dir / "log");
        if (c.in_work) install(work, "tool.exe");
        if (c.in_home) install(home, "tool.exe");
        if (c.in_path) install(path_dir, "tool.exe");

        ToolCommand command("tool.exe", list_of({"-x"}));
        command.user_program = c.user_program;
        ToolResult result = execute(command);
        if (c.started_as.empty()) {
            EXPECT_EQ(result, ToolResult::Failed);
            EXPECT_EQ(out, "Error calling tool.exe: Program not found\n");
            EXPECT_TRUE(calls().empty());
            return;
        }
        EXPECT_EQ(result, ToolResult::Succeeded);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_THAT(calls()[0].argv, ElementsAre(c.started_as, "-x")) << c.started_as;
    });

    // A name with a directory part is taken as named.
    EXPECT_EQ(execute("./tool.exe", list_of({})), ToolResult::Succeeded);
}

TEST_F(ToolRuns, ArgumentFileHoldsOneArgumentPerLineAndIsRegisteredFirst) {
    install(home, "386link.exe");
    VList args = list_of({"-exe \"my prog.exe\"", "\"a.obj\"", "-lib kovra.lib", "100%s"});
    ASSERT_EQ(execute(ToolCommand("386link.exe", args, ArgumentPassing::PrefixedArgumentFile)),
              ToolResult::Succeeded);
    ASSERT_EQ(calls().size(), 1u);
    ASSERT_EQ(temp_files.count(), 1);
    const std::string argfile = temp_files.at(0);
    EXPECT_EQ(argfile.substr(0, argfile.find_last_of("\\/")), dir.path());
    EXPECT_THAT(calls()[0].argv, ElementsAre(home + "386link.exe", "@" + on_command_line(argfile)));
    EXPECT_EQ(calls()[0].argfile_text, "-exe \"my prog.exe\"\n\"a.obj\"\n-lib kovra.lib\n100%s\n");
    EXPECT_EQ(out, "");

    // No prefix: the name alone (on POSIX no dot is added to a name without an extension).
    install(home, "kovra_1.exe");
    ASSERT_EQ(execute(ToolCommand("kovra_1.exe", list_of({"-filenames a.f90*a.obj*"}),
                                  ArgumentPassing::ArgumentFile)),
              ToolResult::Succeeded);
    EXPECT_THAT(calls()[1].argv,
                ElementsAre(home + "kovra_1.exe", on_command_line(temp_files.at(1))));
    EXPECT_EQ(calls()[1].argfile_text, "-filenames a.f90*a.obj*\n");

    // A tool that cannot be found still has its argument file registered for deletion.
    temp_files.clear();
    EXPECT_EQ(execute(ToolCommand("absent.exe", args, ArgumentPassing::PrefixedArgumentFile)),
              ToolResult::Failed);
    EXPECT_EQ(temp_files.count(), 1);
    EXPECT_EQ(out, "Error calling absent.exe: Program not found\n");
}

TEST_F(ToolRuns, CommandLineArgumentsAreSplitAtBlanksAndRegroupedByQuotes) {
    install(home, "rc.exe");
    VList args = list_of({"-r", "\"my  res.rc\"", "-fo", "a\\\"b", "dir\\x y\\", "", "  padded  "});
    ASSERT_EQ(execute("rc.exe", args), ToolResult::Succeeded);
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_THAT(calls()[0].argv, ElementsAre(home + "rc.exe", "-r", "my res.rc", "-fo", "a\"b",
                                             "dir\\x", "y\\", "padded"));
    EXPECT_TRUE(temp_files.empty());

    // No limit on the number or length of words.
    VList many;
    for (int i = 0; i < 60; ++i)
        many.add("w" + std::to_string(i) + std::string(300, 'x'));
    ASSERT_EQ(execute("rc.exe", many), ToolResult::Succeeded);
    ASSERT_EQ(calls()[1].argv.size(), 61u);
    EXPECT_EQ(calls()[1].argv[60], "w59" + std::string(300, 'x'));
}

TEST_F(ToolRuns, ShowOnlyPrintsTheCommandAndArgumentFileAndRunsNothing) {
    install(home, "lm.exe");
    EXPECT_EQ(execute(ToolCommand("lm.exe", list_of({"\"m.lib\"", "+\"a.obj\" &", ",;"}),
                                  ArgumentPassing::PrefixedArgumentFile),
                      Execution::ShowOnly),
              ToolResult::Shown);
    ASSERT_EQ(temp_files.count(), 1);
    const std::string argfile = temp_files.at(0);
    EXPECT_EQ(out, "INVOKING: " + home + "lm.exe @" + on_command_line(argfile) + "\n" + "ARGFILE " +
                       argfile +
                       " contains:\n"
                       "    \"m.lib\"\n"
                       "    +\"a.obj\" &\n"
                       "    ,;\n"
                       "\n");
    EXPECT_TRUE(calls().empty());

    // Under the debugger the resolved path is shown first, then the words after "mdb.exe".
    install(home, "kovra_1.exe");
    ToolCommand front_end("kovra_1.exe", list_of({"-x"}), ArgumentPassing::ArgumentFile);
    front_end.under_debugger = true;
    EXPECT_EQ(execute(front_end, Execution::ShowOnly), ToolResult::Shown);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "INVOKING: " + home + "kovra_1.exe " + home +
                                                     "kovra_1.exe " +
                                                     on_command_line(temp_files.at(1)) + "\n");

    // A tool that cannot be found is not shown: it fails as in a real run.
    EXPECT_EQ(execute(ToolCommand("absent.exe"), Execution::ShowOnly), ToolResult::Failed);
    EXPECT_EQ(out, "Error calling absent.exe: Program not found\n");
}

TEST_F(ToolRuns, KeepAndVerboseEchoTheCommandBeforeTheToolsOutput) {
    install(home, "res2obj.exe");
    stub::ToolAction says;
    says.tool = "res2obj.exe";
    says.print = "tool output\n";
    says.exit_status = 5;
    set_actions({says});

    opts::keep.value = 1;
    EXPECT_EQ(execute("res2obj.exe", list_of({"a.res", "a.obj"})), ToolResult::Failed);
    EXPECT_EQ(out, "CALLING: " + home + "res2obj.exe a.res a.obj\ntool output\n");

    opts::keep.value = 0;
    opts::verbose.value = 1;
    ToolCommand noticed("res2obj.exe", list_of({"a.res"}));
    noticed.notice = "converting\n";
    EXPECT_EQ(execute(noticed), ToolResult::Failed);
    EXPECT_EQ(out, "INVOKING: res2obj.exe\n"
                   "Arguments:\n"
                   "    a.res\n"
                   "converting\n"
                   "CALLING: " +
                       home +
                       "res2obj.exe a.res\ntool output\n"
                       "callsys status: 5 errno:0 " +
                       home + "res2obj.exe\n");
}

TEST_F(ToolRuns, DebuggerIsFoundAlongPathAndGetsTheToolAndItsArgumentFile) {
    install(home, "kovra_1.exe");
    install(path_dir, "mdb.exe");
    opts::keep.value = 1;
    ToolCommand front_end("kovra_1.exe", list_of({"-g"}), ArgumentPassing::ArgumentFile);
    front_end.under_debugger = true;
    EXPECT_EQ(execute(front_end), ToolResult::Succeeded);
    const std::string argfile = temp_files.at(0);
    EXPECT_EQ(out, "CALLING: mdb.exe " + home + "kovra_1.exe " + on_command_line(argfile) + "\n");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].tool, "mdb.exe");
    EXPECT_THAT(calls()[0].argv,
                ElementsAre("mdb.exe", home + "kovra_1.exe", on_command_line(argfile)));
    EXPECT_EQ(calls()[0].argfile_text, "-g\n");
}

TEST_F(ToolRuns, PathWithBlanksStaysOneWord) {
    home = dir.make_dir("my tools") + "/";
    install(home, "lib.exe");
    ASSERT_EQ(execute("lib.exe", list_of({"/def:x.def"})), ToolResult::Succeeded);
    EXPECT_THAT(calls()[0].argv, ElementsAre(home + "lib.exe", "/def:x.def"));
}

TEST_F(ToolRuns, FailuresAreExplained) {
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
    dir.write("home/plain.exe", "not a program");

    struct Case {
        const char* tool;
        std::string status_line; // under -verbose ("" when the tool is not found)
        std::string explanation;
    };
    const std::vector<Case> cases = {
        {"fails.exe", "callsys status: 3 errno:0", ""},
#ifndef _WIN32 // no signals on Windows
        {"killed.exe", "callsys status: 137 errno:0",
         "killed.exe was killed by signal 9 (Killed)\n"},
        {"crashes.exe", "callsys status: 143 errno:0",
         "crashes.exe was killed by signal 15 (Terminated)\n"},
#endif
        {"absent.exe", "", "Error calling absent.exe: Program not found\n"},
        {"plain.exe", "callsys status: -1 errno:" + std::to_string(NOT_A_PROGRAM_ERROR),
         "Error calling plain.exe: execution failed (errno=" + std::to_string(NOT_A_PROGRAM_ERROR) +
             ")\n"},
    };
    for (const Case& c : cases) {
        opts::verbose.value = 0;
        EXPECT_EQ(execute(c.tool, list_of({"x"})), ToolResult::Failed) << c.tool;
        EXPECT_EQ(out, c.explanation) << c.tool;

        opts::verbose.value = 1;
        EXPECT_EQ(execute(c.tool, list_of({"x"})), ToolResult::Failed) << c.tool;
        const std::size_t status = out.find("callsys status: ");
        if (c.status_line.empty()) {
            EXPECT_EQ(status, std::string::npos) << out;
        } else {
            ASSERT_NE(status, std::string::npos) << out;
            EXPECT_EQ(out.substr(status, c.status_line.size()), c.status_line) << out;
        }
        EXPECT_TRUE(out.ends_with(c.explanation)) << out;
    }
}

#ifndef _WIN32 // a file-size limit stands in for a full disk
// A full disk ends the run (status 4) with the file's name and the system's reason, and the tool
// never starts.
TEST_F(ToolRuns, ArgumentFileThatCannotBeWrittenEndsTheRun) {
    install(home, "lm.exe");
    // Files may grow to 16 KiB: enough for the messages, not for the argument file.
    VList long_arguments;
    long_arguments.add(std::string(100000, 'x'));
    struct rlimit saved_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_limit), 0);
    auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {16384, saved_limit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    Outcome<ToolResult> result =
        outcome(ToolCommand("lm.exe", long_arguments, ArgumentPassing::PrefixedArgumentFile));
    setrlimit(RLIMIT_FSIZE, &saved_limit);
    std::signal(SIGXFSZ, saved_handler);

    ASSERT_TRUE(result.ended());
    EXPECT_EQ(result.end().status, ExitStatus::Failed);
    EXPECT_THAT(out, ::testing::ContainsRegex("\nERROR --  Error opening .*/ZFT[0-9]+ \\(File too "
                                              "large\\)\\.\n"));
    EXPECT_TRUE(calls().empty());
}
#endif

// An argument file holds one argument a line: an argument holding a line break (from a directory
// whose name holds one) ends the run before any file is written, shown or not.
TEST_F(ToolRuns, AnArgumentWithALineBreakIsNeverCutIntoLines) {
    install(home, "kovra_1.exe");
    for (Execution execution : {Execution::Run, Execution::ShowOnly}) {
        for (const char* broken : {"-base=/opt/a\nb/", "-base=/opt/a\rb/"}) {
            ToolCommand front_end("kovra_1.exe", list_of({"-g", broken}),
                                  ArgumentPassing::ArgumentFile);
            Outcome<ToolResult> result = outcome(front_end, execution);
            ASSERT_TRUE(result.ended()) << out;
            EXPECT_EQ(result.end().status, ExitStatus::Failed);
            const std::string marked = std::string(broken).find('\n') != std::string::npos
                                           ? "-base=/opt/a<LF>b/"
                                           : "-base=/opt/a<CR>b/";
            EXPECT_TRUE(out.ends_with("ERROR --  Line break in \"" + marked +
                                      "\", an argument of kovra_1.exe: an argument file holds "
                                      "one argument a line.\n"))
                << out;
        }
    }
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(temp_files.empty());
}

// A tool under the debugger needs the debugger: without one the run ends (status 4).
TEST_F(ToolRuns, MissingDebuggerEndsTheRun) {
    ToolCommand front_end("kovra_1.exe", list_of({"-g"}), ArgumentPassing::ArgumentFile);
    front_end.under_debugger = true;
    Outcome<ToolResult> result = outcome(front_end);
    ASSERT_TRUE(result.ended());
    EXPECT_EQ(result.end().status, ExitStatus::Failed);
    EXPECT_TRUE(out.ends_with("ERROR --  Cannot find debugger program mdb.exe.\n")) << out;
}

// A file written for a tool is shown whole, each line indented, then a blank line; only by the
// show-only executor.
TEST_F(ToolRuns, ShowsToolInputOnlyUnderShowOnly) {
    const std::string long_line(600, 'L');
    const std::string file =
        dir.write("be.fig", "-mA=1\n" + long_line + "\n\nlast without newline");
    Executor running(home, temp_files, Execution::Run);
    Executor showing(home, temp_files, Execution::ShowOnly);
    ::testing::internal::CaptureStdout();
    running.show_tool_input("BACKEND FILE", file);
    showing.show_tool_input("BACKEND FILE", file);
    showing.show_tool_input("ARGFILE", dir / "missing");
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

// Stale working files and the old target go before a real run; show-only removes nothing of the
// user's, though the -verbose lines still name the working files.
TEST_F(ToolRuns, OnlyARunningExecutorRemovesTheUsersFiles) {
    opts::verbose.value = 1;
    for (Execution execution : {Execution::ShowOnly, Execution::Run}) {
        const std::string stale = dir.write("work/a.obj", "old");
        const std::string target = dir.write("work/a.exe", "old");
        VList working;
        working.add_copy(stale);
        Executor executor(home, temp_files, execution);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(executor.remove_working_files(working).ended());
        EXPECT_EQ(executor.remove_user_file(target), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "  pre-deleting working file " + stale + "...\n");
        const bool removed = execution == Execution::Run;
        EXPECT_EQ(std::filesystem::exists(stale), !removed);
        EXPECT_EQ(std::filesystem::exists(target), !removed);
    }
}
