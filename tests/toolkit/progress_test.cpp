// What a build shows while it runs: the front end's progress line on a terminal (and nowhere
// else), and the commands every tool runs when KOVRA_TOOLKIT_VERBOSE is set.
#include <gtest/gtest.h>

#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

// A carriage return to the first column, then the ANSI sequence that erases to the end of the
// line. Together they clear a progress line on a terminal.
constexpr const char* ERASE_LINE = "\r\033[K";

// Runs the driver in the workspace with a pseudo-terminal as its standard output and error.
RunResult run_on_terminal(const Workspace& ws, std::vector<std::string> args) {
    // The driver's path goes first, serving both as the program to run and as argv[0].
    args.insert(args.begin(), bin("kovra"));
    std::vector<char*> argv;
    // The pointers point into args, which is not changed again, so they stay valid until execv.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // A 100-by-24 window size gives the child a terminal with a known width.
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    int terminal = -1;
    // forkpty makes the pseudo-terminal the child's standard input, output and error. The parent
    // reads everything the child writes through terminal.
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        // Exit status 127 marks a child that could not start. The parent sees it as an ordinary
        // exit status.
        if (chdir(ws.dir().c_str()) != 0) _exit(127);
        setenv("TERM", "xterm", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    RunResult result;
    // If forkpty failed, the result is returned just as it was built.
    if (pid < 0) return result;
    char buffer[4096];
    for (;;) {
        // Reads until the child's side is closed, and retries a read cut short by a signal.
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0)
            result.output.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // EIO: the child closed the terminal
    }
    close(terminal);
    int status = 0;
    // The child is reaped only after all its output is read, so it never blocks on a full terminal
    // buffer while the parent waits.
    waitpid(pid, &status, 0);
    // A child ended by a signal reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Sets an environment variable for the lifetime of the object.
class ScopedVariable {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object, as string
    // literals do. The destructor removes the variable whatever value it had before. Copying is
    // deleted so the variable is removed only once.
    ScopedVariable(const char* name, const char* value) : name_(name) { setenv(name, value, 1); }
    ~ScopedVariable() { unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
};

class Progress : public ::testing::Test {
  protected:
    // main calls a subroutine from each of the other two sources, so a build compiles three
    // sources and links them into one program.
    void SetUp() override {
        ws.write("first.f90", "subroutine part_one\nend subroutine\n");
        ws.write("second.f90", "subroutine part_two\nend subroutine\n");
        ws.write("main.f90", "program main\n  call part_one\n  call part_two\nend program\n");
    }
    Workspace ws;
};

TEST_F(Progress, ATerminalSeesEverySourceCountedAndTheLineErasedAtTheEnd) {
    // The terminal must see each of the three sources named and counted out of three.
    RunResult r = run_on_terminal(ws, {"main.f90", "first.f90", "second.f90"});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"] main.f90", "] first.f90", "] second.f90"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    for (const char* count : {"[1/3] ", "[2/3] ", "[3/3] "})
        EXPECT_NE(r.output.find(count), std::string::npos) << count << "\n" << r.output;
    // The driver's lines after the front end must not land behind the last progress text.
    const std::size_t last = r.output.rfind("[3/3] ");
    // The erase is searched for after the last count, so whatever the driver prints next starts on
    // a cleared line.
    EXPECT_NE(r.output.find(ERASE_LINE, last), std::string::npos) << r.output;
    EXPECT_TRUE(ws.exists("main.exe"));
}

TEST_F(Progress, ACompilersMessageStartsOnAClearedLine) {
    ws.write("broken.f90", "program broken\n  x = 1\nend program\n");
    RunResult r = run_on_terminal(ws, {"broken.f90"});
    // Status 4 is what the driver is expected to return when a compile fails.
    EXPECT_EQ(r.status, 4);
    const std::size_t message = r.output.find("has no IMPLICIT type");
    ASSERT_NE(message, std::string::npos) << r.output;
    // Finds the last progress text before the message, then an erase between the two, so the
    // compiler's text never follows the progress line on the same row.
    const std::size_t shown = r.output.rfind("[1/1] broken.f90", message);
    ASSERT_NE(shown, std::string::npos) << r.output;
    const std::size_t erased = r.output.find(ERASE_LINE, shown);
    EXPECT_LT(erased, message) << r.output;
}

TEST_F(Progress, APipeGetsNoProgressLine) {
    // ws.run reads the output through a pipe, so neither the counts nor the erase sequence may
    // appear.
    RunResult r = ws.run(bin("kovra"), {"main.f90", "first.f90", "second.f90"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("/3] "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("\033[K"), std::string::npos) << r.output;
}

TEST_F(Progress, TheVerboseVariableShowsEveryGnuCommandAndItsResponseFile) {
    // Set in this process's environment for the whole test, so both runs below happen with it set.
    ScopedVariable verbose("KOVRA_TOOLKIT_VERBOSE", "1");
    // With "-out lib.lib" this run makes a library, so the trace must show the compile and the
    // archiver. The second run links main against that library.
    RunResult r = ws.run(bin("kovra"), {"main.f90", "first.f90", "second.f90", "-out", "lib.lib"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("kovra_1: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("gfortran -c "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("lm: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("/ar "), std::string::npos) << r.output;

    r = ws.run(bin("kovra"), {"main.f90", "lib.lib"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::size_t link = r.output.find("386link: ");
    ASSERT_NE(link, std::string::npos) << r.output;
    // The objects reach gfortran in a response file, whose lines follow the command.
    EXPECT_NE(r.output.find("\n    main.obj\n", link), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("/3] "), std::string::npos) << r.output;
}

TEST_F(Progress, WithoutTheVariableNoToolEchoesItsCommands) {
    // Both an empty value and "0" must leave the tools silent.
    for (const char* value : {"", "0"}) {
        ScopedVariable verbose("KOVRA_TOOLKIT_VERBOSE", value);
        RunResult r = ws.run(bin("kovra"), {"main.f90", "first.f90", "second.f90"});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("gfortran -c"), std::string::npos) << value << r.output;
        EXPECT_EQ(r.output.find("386link: "), std::string::npos) << value << r.output;
    }
}

// An interrupt while the line shows erases it before the front end ends.
TEST(ProgressInterrupted, AnInterruptErasesTheLine) {
    Workspace ws;
    // A fake compiler that only sleeps keeps the compile running when the interrupt comes.
    ws.write("fakebin/gfortran", "#!/bin/sh\nexec sleep 30\n");
    chmod(ws.path("fakebin/gfortran").c_str(), 0700);
    ws.write("be.fig", "-O0\n");
    ws.write("a.f90", "program a\nend program\n");
    ws.write("fe.args", "-nfix\n-backend_fig=be.fig\n-compiler_to_driver report\n"
                        "-filenames a.f90*a.obj*\n");
    chmod(ws.path("fe.args").c_str(), 0600);
    chmod(ws.path("be.fig").c_str(), 0600);
    std::string program = bin("kovra_1.exe");
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        if (chdir(ws.dir().c_str()) != 0) _exit(127);
        setenv("TERM", "xterm", 1);
        setenv("KOVRA_CACHE", "off", 1);
        // fakebin comes first on the path, so the front end starts the sleeping script as
        // gfortran.
        setenv("PATH", (ws.path("fakebin") + ":/usr/bin:/bin").c_str(), 1);
        // The front end is run directly with the argument file, not through the driver.
        execl(program.c_str(), program.c_str(), "fe.args", static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string output;
    bool interrupted = false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        output.append(buffer, static_cast<std::size_t>(n));
        // The interrupt is sent once, as soon as the progress line for a.f90 has been read.
        if (!interrupted && output.find("[1/1] a.f90") != std::string::npos) {
            kill(pid, SIGINT);
            interrupted = true;
        }
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(interrupted) << output;
    // The expected status is 128 plus the signal number, 130 for SIGINT on Linux, and it must come
    // as a normal exit, so the front end handles the interrupt rather than being killed by it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGINT) << output;
    EXPECT_NE(output.find(ERASE_LINE, output.find("[1/1] a.f90")), std::string::npos) << output;
}

} // namespace
} // namespace toolkit_test
