// The tools under conditions a build meets in the wild: interrupted by a signal, a temporary
// directory with no room, names planted where they write, unusual source names and extensions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/text_file.hpp"
#include "tool_runner.hpp"

extern char** environ;

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* BACKEND_FILE = "-mGLOB_opt_level=0\n-O0\n";

std::string front_end_args(const std::vector<std::string>& records,
                           const std::string& switches = "-nfix\n") {
    std::string text = switches + "-backend_fig=be.fig\n-compiler_to_driver report\n";
    for (std::size_t i = 0; i < records.size(); ++i)
        text += (i == 0 ? "-filenames " : "") + records[i] + "\n";
    return text;
}

// Runs a shell command line in the workspace, so that a test can set a limit, plant a name that
// depends on the tool's process id ($$ survives exec) or keep the output out of a limit.
RunResult shell(const Workspace& ws, const std::string& command) {
    return ws.run("/bin/sh", {"-c", command});
}

std::string tool_path(const std::string& name) {
    return "'" + bin(name) + "'";
}

constexpr const char* BUILD_LOCK = ".kovra-build.lock";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::vector<std::string> leftovers(const Workspace& ws) {
    std::vector<std::string> found;
    for (const std::string& name : ws.files())
        if (contains(name, ".kovtmp") || contains(name, "kovra-")) found.push_back(name);
    return found;
}

// ---------------------------------------------------------------------------------------------
// Interruption

// Stands in for gfortran: notes its process id and that of the child it starts (as gfortran
// starts f951 and as), starts writing the output it was asked for (directly or in a response
// file) and notes its name, then works for a long time.
// The shell starts its child with SIGINT ignored, like a tool that will not stop when asked.
constexpr const char* SLOW_GFORTRAN = R"(#!/bin/sh
for arg in "$@"; do
  shift
  case "$arg" in
    @*) while IFS= read word; do set -- "$@" "$word"; done < "${arg#@}" ;;
    *) set -- "$@" "$arg" ;;
  esac
done
out=
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out="$2"; shift ;;
    -o*) out="${1#-o}" ;;
  esac
  shift
done
[ -n "$out" ] && echo partial > "$out" && echo "$out" >> "$WRITING"
[ -n "$TMPDIR" ] && echo "$TMPDIR" >> "$STARTED.tmpdir"
sleep 60 &
echo "$$ $!" >> "$STARTED"
wait
)";

bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

template <class Condition> bool eventually(Condition condition, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::istringstream lines(text);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);)
        found.push_back(line);
    return found;
}

std::vector<pid_t> started_processes(const Workspace& ws) {
    std::istringstream text(ws.read("started"));
    std::vector<pid_t> pids;
    for (pid_t pid; text >> pid;)
        pids.push_back(pid);
    return pids;
}

// Starts a tool in the workspace with the slow gfortran first on PATH; its output is discarded.
pid_t start_tool(const Workspace& ws, const std::string& tool, const std::string& argument) {
    std::vector<std::string> env{"PATH=" + ws.path("fakebin") + ":/usr/bin:/bin",
                                 "STARTED=" + ws.path("started"), "WRITING=" + ws.path("writing"),
                                 "TMP=" + ws.path("tmp"), "KOVRA_CACHE=off"};
    std::vector<std::string> words{bin(tool), argument};
    std::vector<char*> argv, envp;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, ws.dir().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct InterruptCase {
    const char* tool;
    const char* argument;
    int signal;
};

// A workspace whose gfortran compiles slowly, with the back-end file and the main source.
void write_slow_compile(Workspace& ws) {
    ws.write("fakebin/gfortran", SLOW_GFORTRAN);
    fs::permissions(ws.path("fakebin/gfortran"), fs::perms::owner_all);
    fs::create_directory(ws.path("tmp"));
    ws.write("be.fig", BACKEND_FILE);
    ws.write("a.f90", "program a\nend program\n");
}

TEST(Interruption, ATerminatedToolStopsWhatItRunsAndLeavesNothing) {
    const InterruptCase cases[] = {
        {"kovra_1.exe", "fe.args", SIGTERM},
        {"kovra_1.exe", "fe.args", SIGINT},
        {"kovra_1.exe", "fe.args", SIGHUP},
        {"386link.exe", "@link.rsp", SIGTERM},
    };
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(std::string(c.tool) + " signal " + std::to_string(c.signal));
        Workspace ws;
        write_slow_compile(ws);
        ws.write("b.f90", "subroutine b\nend subroutine\n");
        ws.write("fe.args", front_end_args({"a.f90*a.obj*", "b.f90*b.obj*"}));
        ws.write("a.obj", "");
        ws.write("link.rsp", "\"a.obj\"\n-exe \"prog.exe\"\n-map \"prog.map\"\n");

        pid_t tool = start_tool(ws, c.tool, c.argument);
        ASSERT_GT(tool, 0);
        bool compiling = eventually([&] { return started_processes(ws).size() >= 2; }, 20);
        kill(tool, c.signal);
        int status = 0;
        waitpid(tool, &status, 0);
        ASSERT_TRUE(compiling);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        for (pid_t pid : started_processes(ws))
            EXPECT_TRUE(eventually([pid] { return process_gone(pid); }, 5))
                << "process " << pid << " still runs";
        EXPECT_EQ(leftovers(ws), std::vector<std::string>{}) << "the run's TMPDIR is gone too";
        // Whatever gfortran was writing is gone, wherever the tool had it written.
        const std::vector<std::string> half_written = lines_of(ws.read("writing"));
        EXPECT_FALSE(half_written.empty());
        for (const std::string& name : half_written)
            EXPECT_FALSE(fs::exists(fs::path(ws.dir()) / name)) << name;
        EXPECT_FALSE(ws.exists("report"));
        EXPECT_FALSE(ws.exists("prog.exe"));
    }
}

// A tool killed outright (SIGKILL: no handler runs) still takes with it everything it started,
// gfortran and what gfortran started in turn, and its private temporary directory, which
// gfortran was given as TMPDIR, mode 0700, inside TMP.
TEST(Interruption, AToolKilledOutrightLeavesNoProcessAndNoTemporaryDirectory) {
    const InterruptCase cases[] = {
        {"kovra_1.exe", "fe.args", SIGKILL},
        {"386link.exe", "@link.rsp", SIGKILL},
    };
    for (const InterruptCase& c : cases) {
        SCOPED_TRACE(c.tool);
        Workspace ws;
        write_slow_compile(ws);
        ws.write("fe.args", front_end_args({"a.f90*a.obj*"}));
        ws.write("a.obj", "");
        ws.write("link.rsp", "\"a.obj\"\n-exe \"prog.exe\"\n");

        pid_t tool = start_tool(ws, c.tool, c.argument);
        ASSERT_GT(tool, 0);
        bool compiling = eventually([&] { return started_processes(ws).size() >= 2; }, 20);
        std::string tmpdir = ws.exists("started.tmpdir") ? ws.read("started.tmpdir") : "";
        if (!tmpdir.empty()) tmpdir.pop_back();
        struct stat info {};
        bool private_dir = stat(tmpdir.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                           (info.st_mode & 0777) == 0700;
        kill(tool, SIGKILL);
        waitpid(tool, nullptr, 0);
        ASSERT_TRUE(compiling);
        EXPECT_TRUE(tmpdir.starts_with(ws.path("tmp") + "/")) << tmpdir;
        EXPECT_TRUE(private_dir) << tmpdir;
        for (pid_t pid : started_processes(ws))
            EXPECT_TRUE(eventually([pid] { return process_gone(pid); }, 10))
                << "process " << pid << " still runs";
        EXPECT_TRUE(eventually([&] { return !fs::exists(tmpdir); }, 10)) << tmpdir;
    }
}

// The hidden temporary object a killed run left is removed by the next run that writes that
// object; one of a process that still runs, or of another object, is left alone.
TEST(Interruption, TheNextRunRemovesTheTemporaryOutputsOfAKilledRun) {
    Workspace ws;
    ws.write("be.fig", BACKEND_FILE);
    ws.write("a.f90", "program a\nend program\n");
    ws.write("fe.args", front_end_args({"a.f90*a.obj*"}));
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string stale = ".a.obj.kovtmp" + std::to_string(dead) + "_0";
    const std::string live = ".a.obj.kovtmp" + std::to_string(getpid()) + "_0";
    const std::string other = ".b.obj.kovtmp" + std::to_string(dead) + "_0";
    const std::string not_ours = ".a.obj.kovtmp" + std::to_string(dead) + "_0x";
    for (const std::string& name : {stale, live, other, not_ours})
        ws.write(name, "partial");
    RunResult r = ws.tool("kovra_1.exe", {"fe.args"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_FALSE(ws.exists(stale));
    EXPECT_TRUE(ws.exists(live));
    EXPECT_TRUE(ws.exists(other));
    EXPECT_TRUE(ws.exists(not_ours));
}

// ---------------------------------------------------------------------------------------------
// Two builds in one directory

// Stands in for gfortran: writes the object and the module file slowly, as gfortran writes
// m.mod0 and renames it, so that two builds at once would meet.
constexpr const char* SLOW_MODULE_GFORTRAN = R"(#!/bin/sh
out=
while [ $# -gt 0 ]; do
  case "$1" in
    -o) out="$2"; shift ;;
  esac
  shift
done
echo mod > m.mod0
sleep 1
mv m.mod0 m.mod || exit 1
echo obj > "$out"
)";

TEST(TwoBuilds, TheSecondWaitsForTheFirstAndSaysSoOnce) {
    Workspace ws;
    ws.write("fakebin/gfortran", SLOW_MODULE_GFORTRAN);
    fs::permissions(ws.path("fakebin/gfortran"), fs::perms::owner_all);
    ws.write("be.fig", BACKEND_FILE);
    ws.write("m.f90", "module m\nend module\n");
    ws.write("fe.args", front_end_args({"m.f90*m.obj*"}));
    const std::string fe = tool_path("kovra_1.exe");
    RunResult r = shell(ws, "export KOVRA_CACHE=off PATH=" + ws.path("fakebin") +
                                ":/usr/bin:/bin; " + fe + " fe.args > one 2>&1 & sleep 0.3; " + fe +
                                " fe.args > two 2>&1; two=$?; wait $!; echo $? $two");
    EXPECT_EQ(r.output, "0 0\n") << ws.read("one") << ws.read("two");
    std::string said = ws.read("one") + ws.read("two");
    std::size_t first = said.find("waiting for another build in .");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("waiting", first + 1), std::string::npos) << said;
    EXPECT_FALSE(ws.exists(BUILD_LOCK)) << "the lock file goes with the build";
}

// Real builds of one module project started together, several times: each succeeds.
TEST(TwoBuilds, BuildsOfOneModuleProjectAtOnceBothSucceed) {
    Workspace ws;
    ws.write("be.fig", BACKEND_FILE);
    ws.write("shapes.f90", "module shapes\n  integer, parameter :: sides = 4\nend module\n");
    ws.write("geometry.f90", "module geometry\n  use shapes\n  integer :: n = sides\nend module\n");
    ws.write("main.f90", "program main\n  use geometry\n  print *, n\nend program\n");
    const std::vector<std::string> records{"shapes.f90*shapes.obj*", "geometry.f90*geometry.obj*",
                                           "main.f90*main.obj*"};
    ws.write("one.args", front_end_args(records));
    std::string second = front_end_args(records);
    second.replace(second.find("report"), 6, "report2");
    ws.write("two.args", second);
    const std::string fe = tool_path("kovra_1.exe");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RunResult r = shell(ws, "export KOVRA_CACHE=off; rm -f *.mod *.obj; " + fe +
                                    " one.args > one 2>&1 & " + fe +
                                    " two.args > two 2>&1; two=$?; wait $!; echo $? $two");
        EXPECT_EQ(r.output, "0 0\n") << ws.read("one") << ws.read("two");
    }
}

// ---------------------------------------------------------------------------------------------
// Files the tools create

// A tool whose output's temporary name has a symbolic link to a victim planted on it (the name
// is predictable from the process id) writes its output anyway, and never through the link.
struct PlantedLinkCase {
    const char* what;
    std::string command; // plants the link for the tool's own process id, then becomes the tool
    const char* output;
};

TEST(CreatedFiles, ALinkPlantedOnATemporaryNameIsNeverWrittenThrough) {
    Workspace ws;
    ws.write("be.fig", BACKEND_FILE);
    ws.write("a.f90", "program a\n  print *, 'a'\nend program\n");
    ws.write("fe.args", front_end_args({"a.f90*a.obj*"}));
    ws.write("victim", "precious\n");
    auto plant = [](const std::string& output) {
        std::string links;
        for (int n = 0; n < 4; ++n)
            links += "ln -s victim ." + output + ".kovtmp$$_" + std::to_string(n) + "; ";
        return links;
    };
    const PlantedLinkCase cases[] = {
        {"front end", plant("a.obj") + "exec " + tool_path("kovra_1.exe") + " fe.args", "a.obj"},
        {"linker",
         plant("prog.exe") + "exec " + tool_path("386link.exe") + " '@" + ws.path("link.rsp") + "'",
         "prog.exe"},
        {"library manager",
         plant("m.lib") + "exec " + tool_path("lm.exe") + " '@" + ws.path("lib.rsp") + "'",
         "m.lib"},
    };
    ws.write("link.rsp", "\"a.obj\"\n-exe \"prog.exe\"\n");
    ws.write("lib.rsp", "\"m.lib\"\n-+\"a.obj\"&\n,;\n");
    ws.write("m.lib", "!<arch>\n"); // an update starts from a copy of the library
    for (const PlantedLinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = shell(ws, c.command);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(ws.read("victim"), "precious\n");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ws.path(c.output))));
        for (const std::string& name : ws.files()) // the planted links are left as they were
            EXPECT_FALSE(contains(name, ".kovtmp") && fs::is_regular_file(ws.path(name))) << name;
    }
}

// A later run tells the temporary files of a killed one by the process id in their names: a
// child forked after its parent made one names its own.
TEST(CreatedFiles, ATemporaryNameNamesTheProcessThatMadeIt) {
    auto names_process = [](pid_t pid) {
        const std::string id = std::to_string(pid);
        return contains(toolkit::temporary_name("a.obj", toolkit::TempScope::machine),
                        ".kovtmp" + id + "_") &&
               contains(toolkit::temporary_name("a.obj", toolkit::TempScope::shared),
                        "-" + id + "-");
    };
    ASSERT_TRUE(names_process(getpid()));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(names_process(getpid()) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(CreatedFiles, AFailedWriteIsAnErrorWithTheSystemsReasonAndLeavesNoFile) {
    Workspace ws;
    ws.write("big.bin", std::string(64 * 1024, 'x'));
    ws.write("big.rc", "data RCDATA \"big.bin\"\n");
    ws.write("big.def", "LIBRARY big\n");
    // At most 512 bytes per file, and no signal for writing more: each write then fails.
    const std::string limit = "ulimit -f 1; trap '' XFSZ; ";
    struct {
        const char* what;
        std::string command;
        const char* output;
    } const cases[] = {
        {"resource compiler", "exec " + tool_path("rc.exe") + " big.rc", "big.res"},
        {"library manager", "exec " + tool_path("lm.exe") + " '@" + ws.path("lib.rsp") + "'",
         "m.lib"},
    };
    // The library starts as a copy of the existing one, which is larger than the limit.
    ws.write("m.lib", "!<arch>\n" + std::string(4096, '\n'));
    ws.write("lib.rsp", "\"m.lib\"\n-+\"big.bin\"&\n,;\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string before = ws.exists(c.output) ? ws.read(c.output) : "";
        RunResult r = shell(ws, "(" + limit + c.command + ") 2>&1 | cat");
        EXPECT_TRUE(
            contains(r.output, "cannot write " + std::string(c.output) + ": File too large"))
            << r.output;
        EXPECT_EQ(ws.exists(c.output) ? ws.read(c.output) : "", before);
        EXPECT_EQ(leftovers(ws), std::vector<std::string>{});
    }
}

// ---------------------------------------------------------------------------------------------
// gfortran's messages

TEST(Capture, GfortransMessagesAppearWhenTemporaryFilesCannotBeWritten) {
    Workspace ws;
    ws.write("be.fig", BACKEND_FILE);
    ws.write("bad.f90", "program bad\n  call\nend program\n");
    ws.write("fe.args", front_end_args({"bad.f90*bad.obj*"}));
    const std::string front_end = tool_path("kovra_1.exe") + " fe.args";
    const std::string conditions[] = {
        // No file of any size can be written, in TMP or anywhere else.
        "(ulimit -f 0; trap '' XFSZ; exec " + front_end + ") 2>&1 | cat",
        // TMP names a file.
        "TMP=" + ws.path("bad.f90") + " exec " + front_end,
    };
    for (const std::string& command : conditions) {
        SCOPED_TRACE(command);
        RunResult r = shell(ws, "export KOVRA_CACHE=off; " + command);
        EXPECT_TRUE(contains(r.output, "bad.f90:2")) << r.output;
        EXPECT_TRUE(contains(r.output, "Error:")) << r.output;
    }
}

// ---------------------------------------------------------------------------------------------
// Source names and extensions

struct SourceCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> records;
    std::string switches;
    std::vector<std::string> objects; // written by a successful run
};

constexpr const char* FIXED_PROGRAM = "      PROGRAM OLD\n      X = 1.0\n"
                                      "     &    + 2.0\n      PRINT *, X\n      END\n";
constexpr const char* FREE_PROGRAM = "program new\n  real :: x = 1.0 + &\n    2.0\n"
                                     "  print *, x\nend program\n";
constexpr const char* FIXED_ROUTINE = "      SUBROUTINE OLD\n      X = 1.0\n"
                                      "     &    + 2.0\n      END\n";

TEST(SourceNames, EachSourceCompilesAsItsNameAndExtensionSay) {
    const SourceCase cases[] = {
        {"a name beginning with a blank",
         {{" lead.f90", FREE_PROGRAM}},
         {" lead.f90*lead.obj*"},
         "-nfix\n",
         {"lead.obj"}},
        {"fixed form by extension: .f77",
         {{"old.f77", FIXED_PROGRAM}},
         {"old.f77*old.obj*"},
         "-nfix\n",
         {"old.obj"}},
        {"an extension gfortran does not know is free form",
         {{"prog.src", FREE_PROGRAM}},
         {"prog.src*prog.obj*"},
         "-nfix\n",
         {"prog.obj"}},
        {"-nfix: each file's form follows its extension",
         {{"a.f90", FREE_PROGRAM}, {"b.f", FIXED_ROUTINE}, {"c.FOR", FIXED_ROUTINE}},
         {"a.f90*a.obj*", "b.f*b.obj*", "c.FOR*c.obj*"},
         "-nfix\n",
         {"a.obj", "b.obj", "c.obj"}},
        {"no form switch: the same",
         {{"a.f90", FREE_PROGRAM}, {"b.f", FIXED_ROUTINE}},
         {"a.f90*a.obj*", "b.f*b.obj*"},
         "",
         {"a.obj", "b.obj"}},
        {"-fix: every file fixed form",
         {{"a.f90", FIXED_PROGRAM}, {"b.src", FIXED_ROUTINE}},
         {"a.f90*a.obj*", "b.src*b.obj*"},
         "-fix\n",
         {"a.obj", "b.obj"}},
        {"-nfix after -fix",
         {{"a.f90", FREE_PROGRAM}},
         {"a.f90*a.obj*"},
         "-fix\n-nfix\n",
         {"a.obj"}},
    };
    for (const SourceCase& c : cases) {
        SCOPED_TRACE(c.what);
        Workspace ws;
        ws.write("be.fig", BACKEND_FILE);
        for (const auto& [name, text] : c.files)
            ws.write(name, text);
        ws.write("fe.args", front_end_args(c.records, c.switches));
        RunResult r = ws.tool("kovra_1.exe", {"fe.args"});
        EXPECT_EQ(r.status, 0) << r.output;
        for (const std::string& object : c.objects)
            EXPECT_TRUE(ws.exists(object)) << object;
        EXPECT_FALSE(contains(ws.read("report"), "unsuccessful")) << ws.read("report");
    }
}

TEST(SourceNames, TwoSourcesWritingOneObjectAreNamedInAWarning) {
    Workspace ws;
    ws.write("be.fig", BACKEND_FILE);
    ws.write("a.f90", FREE_PROGRAM);
    ws.write("a.for", FIXED_ROUTINE);
    ws.write("fe.args", front_end_args({"a.f90*a.obj*", "a.for*a.obj*"}));
    RunResult r = ws.tool("kovra_1.exe", {"fe.args"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "warning: object file a.obj is written by both a.f90 and a.for"))
        << r.output;
}

TEST(SourceNames, AModuleDirectoryIsMadeOrNamedOnce) {
    constexpr const char* MODULE_M = "module m\ncontains\n  subroutine s\n  end subroutine\n"
                                     "end module\n";
    constexpr const char* USES_M = "program p\n  use m\n  call s\nend program\n";
    Workspace ws;
    ws.write("be.fig", BACKEND_FILE);
    ws.write("m.f90", MODULE_M);
    ws.write("p.f90", USES_M);
    ws.write("afile", "");

    ws.write("fe.args", front_end_args({"p.f90*p.obj*", "m.f90*m.obj*"}, "-mod out\\mods\n"));
    RunResult r = ws.tool("kovra_1.exe", {"fe.args"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ws.exists("out/mods/m.mod"));

    ws.write("fe.args", front_end_args({"p.f90*p.obj*", "m.f90*m.obj*"}, "-mod afile/mods\n"));
    r = ws.tool("kovra_1.exe", {"fe.args"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.output, "error: cannot create the module directory afile/mods: "))
        << r.output;
    EXPECT_EQ(r.output.find("afile/mods"), r.output.rfind("afile/mods")) << r.output;
    EXPECT_EQ(ws.read("report"), "p.f90*p.obj*unsuccessful*-\nm.f90*m.obj*unsuccessful*-\n"
                                 "(end of compilation: 0 of 2 sources compiled)\n");
}

// ---------------------------------------------------------------------------------------------
// Files the tools follow as instructions

// An argument, back-end switch or response file that another account could have written (or
// swapped for a link or a FIFO) is refused with status 4 before anything is built; the same file
// as the user's own, 0600, is followed.
struct ForeignFileCase {
    const char* what;
    const char* tool;
    const char* argument;
    const char* file; // the file under attack
    const char* refusal;
};

bool give_to_nobody(const std::string& path) {
    const passwd* nobody = getpwnam("nobody");
    return nobody != nullptr && chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
}

TEST(ForeignFiles, InstructionsAnotherAccountCouldWriteAreRefused) {
    const ForeignFileCase targets[] = {
        {"front end argument file", "kovra_1.exe", "fe.args", "fe.args", "argument file fe.args"},
        {"back-end switch file", "kovra_1.exe", "fe.args", "be.fig", "back-end switch file be.fig"},
        {"linker response file", "386link.exe", "@link.rsp", "link.rsp", "response file link.rsp"},
        {"nested response file", "386link.exe", "@outer.rsp", "link.rsp", "response file link.rsp"},
        {"librarian response file", "lm.exe", "@lm.rsp", "lm.rsp", "response file lm.rsp"},
    };
    enum class Kind { other_owner, world_writable, group_writable, symlink, fifo };
    const std::pair<Kind, const char*> attacks[] = {
        {Kind::other_owner, "is owned by another user"},
        {Kind::world_writable, "is writable by other users"},
        {Kind::group_writable, "is writable by other users"},
        {Kind::symlink, "is a symbolic link"},
        {Kind::fifo, "is not a regular file"},
    };
    for (const ForeignFileCase& target : targets) {
        for (const auto& [kind, reason] : attacks) {
            SCOPED_TRACE(std::string(target.what) + ": " + reason);
            Workspace ws;
            ws.write("a.f90", "program a\nend program\n");
            ws.write("be.fig", BACKEND_FILE);
            ws.write("fe.args", front_end_args({"a.f90*a.obj*"}));
            ws.write("link.rsp", "\"a.obj\"\n-exe \"prog.exe\"\n");
            ws.write("outer.rsp", "@link.rsp\n");
            ws.write("lm.rsp", "\"my.lib\"\n+\"a.obj\"\n,;\n");
            ws.write("a.obj", "");
            for (const char* name : {"fe.args", "be.fig", "link.rsp", "outer.rsp", "lm.rsp"})
                fs::permissions(ws.path(name), fs::perms::owner_read | fs::perms::owner_write);
            std::string path = ws.path(target.file);
            switch (kind) {
            case Kind::other_owner:
                if (!give_to_nobody(path)) {
                    std::printf("skipped: cannot give a file to another user here\n");
                    continue;
                }
                break;
            case Kind::world_writable:
                chmod(path.c_str(), 0666);
                break;
            case Kind::group_writable:
                chmod(path.c_str(), 0620);
                break;
            case Kind::symlink:
                fs::rename(path, path + ".real");
                fs::create_symlink(path + ".real", path);
                break;
            case Kind::fifo:
                fs::remove(path);
                ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
                break;
            }
            RunResult r = ws.tool(target.tool, {target.argument});
            EXPECT_EQ(r.status, 4) << r.output;
            EXPECT_TRUE(
                contains(r.output, std::string("refusing ") + target.refusal + ": it " + reason))
                << r.output;
            EXPECT_FALSE(ws.exists("report") || ws.exists("prog.exe") || ws.exists("my.lib"));
        }
    }
}

TEST(ForeignFiles, TheUsersOwnInstructionsAreFollowed) {
    Workspace ws;
    ws.write("a.f90", "program a\nend program\n");
    ws.write("be.fig", BACKEND_FILE);
    ws.write("fe.args", front_end_args({"a.f90*a.obj*"}));
    for (const char* name : {"fe.args", "be.fig"})
        fs::permissions(ws.path(name), fs::perms::owner_read | fs::perms::owner_write);
    RunResult r = ws.tool("kovra_1.exe", {"fe.args"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ws.exists("a.obj"));
}

} // namespace
} // namespace toolkit_test
