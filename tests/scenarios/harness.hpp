#pragma once
// Scenario harness: black-box tests of the real driver. A test is a command line in, and out the
// exit status, standard output, what every tool received, and the files left behind.
//
//   scenario::Scenario s;                         // fresh directory; kovra-unlocked: Scenario
//   s(Edition::unlocked) s.write_file("prog.f90", "end\n");            // input files (relative to
//   the working directory) s.tool("386link.exe").exits(3);               // what a tool does
//   (default: succeed) scenario::Result r = s.run({"prog.f90", "-verbose"}); EXPECT_EQ(r.status,
//   3); EXPECT_EQ(r.tools(), (std::vector<std::string>{"kovra_1.exe", "386link.exe"}));
//   EXPECT_THAT(r.calls[0].argfile_lines, testing::Contains("-filenames prog.f90*prog.obj*"));
//   EXPECT_THAT(r.calls[1].argv, testing::ElementsAre("$BIN/386link.exe", "@$T3"));
//   EXPECT_THAT(s.tmp_files(), testing::IsEmpty());
//
// Directory of a scenario (removed afterwards unless KOVRA_KEEP_SCENARIOS is set):
//   bin()   the installation: a link to the driver (named "kovra" or "kovra-unlocked"), the stub
//           under every tool name, and the run-time objects; the driver is started as
//           "<bin>/kovra" unless set_argv0 says otherwise
//   work()  the working directory of the run (set_cwd changes it)
//   tmp()   the value of TMP
// Environment of the run: PATH=<bin>, TMP=<tmp>, the stub's own variables and the sanitizers'
// options; change it with set_env / unset_env.
// On Windows the harness is a Windows program too: the driver and the stub are copies, the
// driver's command line is the arguments as a user would type them (quoted where they hold
// blanks), its output is read as text, and runs cannot be interrupted or timed out.
//
// Tools. The stub records every call, then does what tool(name) (every call) and tool(name, n)
// (its n-th call, applied after) say, in this order: dies_by_signal(n) (first of all, nothing
// written), prints(text) on standard output, writes(file, content), then its default behaviour
// unless no_default(), then exits(status) (default 0). Defaults: the front end ("kovra_1.exe",
// "kovra_1d.exe") compiles successfully: every file record of its argument file gets its object
// (and listing, export list and fragment when named), and the compiler-to-driver file gets
// "<source>*<object>*successful*-" per record and a closing line "(..."; reports(text) replaces
// all of that with the given compiler-to-driver text (no objects are written). The linker
// ("386link.exe") writes the file of "-exe" (a runnable copy of the stub, which records its own
// calls under its name) or "-dll" in its response file. Every other tool just exits.
//
// Results. Result::calls lists the tool calls in order: tool name, argv (argv[0] included), the
// argument file ("@file" argument, or the front end's and debugger's last argument) and its lines
// as they were when the tool ran. Normalised text: in calls and in out, every temporary file name
// of the driver ("ZFT" and digits, with the TMP, /tmp or ./ directory before it) becomes $T1, $T2,
// ... numbered in the order of first appearance (calls in order: argv, argument-file name,
// argument-file text; then standard output); then the scenario's directories become $BIN, $WORK,
// $TMP and $ROOT. real_name("$T2") gives the real file name back; raw holds what the stub
// recorded, unchanged.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../stub/stub_protocol.hpp"

namespace scenario {

enum class Edition { locked, unlocked };

// How the driver writes an argument file's extension-less name on a tool's command line: on
// Windows with a trailing '.', so that no tool adds a default extension of its own ("@$T4.").
#ifdef _WIN32
inline const std::string ARGFILE_END = ".";
#else
inline const std::string ARGFILE_END = "";
#endif

// The separator the driver adds to a PATH entry, and the one between PATH entries.
#ifdef _WIN32
inline const std::string DIR_SEP = "\\";
inline const std::string PATH_SEP = ";";
#else
inline const std::string DIR_SEP = "/";
inline const std::string PATH_SEP = ":";
#endif

// The names under which the stub is installed, and the run-time files beside the driver.
extern const std::vector<std::string> TOOL_NAMES;
extern const std::vector<std::string> RUNTIME_FILES;

struct ToolCall {
    std::string tool;
    std::vector<std::string> argv;
    std::string argfile; // "" when the tool was given none
    std::vector<std::string> argfile_lines;
    stub::Call raw;
};

struct Result {
    int status = -1;     // exit status; 128 + signal when the driver was killed
    std::string out;     // standard output, normalised
    std::string raw_out; // standard output as written
    std::string err;     // standard error (empty unless something went wrong)
    std::vector<ToolCall> calls;
    std::map<std::string, std::string> temp_names; // "$T1" -> real name

    std::vector<std::string> lines() const; // out split into lines
    std::vector<std::string> tools() const; // the tool of every call, in order
    std::string real_name(const std::string& normalised) const;
};

class ToolSetup {
  public:
    explicit ToolSetup(stub::ToolAction& action) : action_(&action) {}
    ToolSetup& exits(int status);
    ToolSetup& dies_by_signal(int signal);
    ToolSetup& prints(const std::string& text);
    ToolSetup& writes(const std::string& file, const std::string& content);
    ToolSetup& reports(const std::string& compiler_to_driver_text);
    ToolSetup& no_default();

  private:
    stub::ToolAction* action_;
};

class Scenario {
  public:
    explicit Scenario(Edition edition = Edition::locked);
    ~Scenario();
    Scenario(const Scenario&) = delete;
    Scenario& operator=(const Scenario&) = delete;

    const std::string& root() const { return root_; }
    const std::string& bin() const { return bin_; }
    const std::string& work() const { return work_; }
    const std::string& tmp() const { return tmp_; }
    const std::string& driver_path() const { return driver_; }

    // Files; a relative name is taken from the working directory. Directories are created.
    void write_file(const std::string& name, const std::string& content = "");
    std::string read_file(const std::string& name) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name);
    // A new directory (relative to the root when not absolute); returns its absolute path.
    std::string make_dir(const std::string& name);
    // The names of the files and directories in a directory, sorted.
    std::vector<std::string> files_in(const std::string& dir) const;
    std::vector<std::string> tmp_files() const { return files_in(tmp_); }

    // The installation: take a tool out of bin(), or put the stub under a name in any directory.
    void remove_tool(const std::string& name);
    void install_stub(const std::string& dir, const std::string& name);

    ToolSetup tool(const std::string& name);
    ToolSetup tool(const std::string& name, int call);

    void set_env(const std::string& name, const std::string& value);
    void unset_env(const std::string& name);
    void set_argv0(const std::string& argv0) { argv0_ = argv0; }
    void set_cwd(const std::string& dir);

    // Runs the driver with the arguments (no shell) and waits, at most timeout_seconds.
    // Runs the driver. After every run the harness checks that the driver left none of its
    // temporary files in TMP or the working directory (unless -keep is among the arguments or
    // keeps_temp_files() was called) and that no tool was started from the working directory.
    Result run(const std::vector<std::string>& args, int timeout_seconds = 120);
    // For a run that keeps its temporary files by other means (a FIG or response file) or is
    // stopped before it can delete them.
    void keeps_temp_files() { keeps_temp_files_ = true; }
    // The next run gets the signal as soon as the file (relative to the working directory)
    // exists, as a user's Ctrl-C or a build system's SIGTERM would reach it.
    void interrupt_when(const std::string& file, int signal) { interrupt_ = {file, signal}; }
    // Later runs lack root's privilege to read and write files whatever their modes (POSIX),
    // so that modes stop root as they stop anyone else. Where root cannot give the privilege up,
    // such a run ends with status 126 and says why.
    void without_file_mode_privilege() { file_mode_privilege_ = false; }
    // Runs any program in the same environment and directory, with argv[0] = program.
    Result run_program(const std::string& program, const std::vector<std::string>& args,
                       int timeout_seconds = 120);

    std::string absolute(const std::string& name) const;

  private:
    Result execute(const std::string& program, const std::vector<std::string>& argv,
                   int timeout_seconds);
    std::vector<std::string> environment() const;

    std::string root_, bin_, work_, tmp_, driver_, argv0_, cwd_;
    std::string scenario_file_, log_file_;
    std::map<std::string, std::optional<std::string>> env_;
    std::deque<stub::ToolAction> actions_;
    bool keeps_temp_files_ = false;
    std::optional<std::pair<std::string, int>> interrupt_;
    bool keep_ = false;
    bool file_mode_privilege_ = true;
};

} // namespace scenario
