#pragma once
// Running the GNU tools: found along PATH, started with fork and exec (never through a shell), each
// the leader of its own process group so that an interrupt passed on reaches what it starts in
// turn, and none outliving the tool (common/run_guard.hpp). What they print comes back through a
// pipe, read while they run, so that it never depends on room in a temporary directory and a chatty
// tool never blocks.
#include <string>
#include <vector>

#include <sys/types.h>

#include "common/new_file.hpp"

namespace toolkit {

// The program's path along PATH ("" when it is not there); a name with a '/' is taken as it is.
std::string find_program(const std::string& name);

// A program a tool cannot work without, and the package that brings it ("" when the program is
// its own package).
struct RequiredProgram {
    const char* name;
    const char* package;
};
inline constexpr RequiredProgram GFORTRAN{"gfortran", "GNU Fortran"};
inline constexpr RequiredProgram AR{"ar", "GNU binutils"};
inline constexpr RequiredProgram ASSEMBLER{"as", "GNU binutils"};
inline constexpr RequiredProgram NM{"nm", "GNU binutils"};
inline constexpr RequiredProgram GDB{"gdb", ""};
inline constexpr RequiredProgram WINDRES{"windres", "GNU binutils"};
inline constexpr RequiredProgram DLLTOOL{"dlltool", "GNU binutils"};
inline constexpr RequiredProgram OBJDUMP{"objdump", "GNU binutils"};

// The path along PATH of the program that does the GNU tool's work for the target
// (common/target.hpp): "nm" itself for Linux, "x86_64-w64-mingw32-nm" for 64-bit Windows; ""
// when it is not there.
std::string find_target_program(const std::string& gnu_tool);

// The same for a program the tool cannot work without; when it is not there, an error that says
// what to install to do what (purpose: "compile", "link", ...), and "".
std::string find_required_program(const RequiredProgram& program, const std::string& purpose);

// The exit status of a waited child: its code, or 128 + signal.
int exit_status_of(int wait_status);

struct ProcessResult {
    int status = -1;    // exit status, -1 when the program could not start
    std::string output; // its standard output and error together, or its output alone
    std::string errors; // its standard error, when read apart from its output
};

// Children started together and waited for together while their output is read. Each is
// remembered for the interrupt handling until it has been waited for.
class RunningProcesses {
  public:
    RunningProcesses() = default;
    ~RunningProcesses(); // children still running are stopped and waited for
    RunningProcesses(const RunningProcesses&) = delete;
    RunningProcesses& operator=(const RunningProcesses&) = delete;

    // Starts argv[0] (a path) with the arguments, in working_dir when one is given: its id, or
    // -1 when it cannot start. Its standard error is read apart from its output when asked.
    pid_t start(const std::vector<std::string>& argv, const std::string& working_dir = "",
                bool errors_apart = false);

    struct Ended {
        pid_t pid = -1;
        ProcessResult result;
    };
    // Waits for one child to end (there must be one). When an interrupt arrives meanwhile the
    // program ends, passing it on to every child first.
    Ended wait_any();
    // Stops every child (SIGTERM to its process group) and waits for it.
    void stop_all();

  private:
    struct Child {
        pid_t pid = -1;
        UniqueFd output;
        UniqueFd errors; // when read apart
        std::string text;
        std::string error_text;
        bool exited = false;
        int status = 0;
    };
    void reap(Child& child);
    void wait_for_news();

    std::vector<Child> children_;
};

// Runs the program to its end (in working_dir when one is given) and returns what it printed.
ProcessResult run_process_capturing(const std::vector<std::string>& argv,
                                    const std::string& working_dir = "");

// Runs the program to its end and returns its standard output and its standard error apart.
ProcessResult run_process_errors_apart(const std::vector<std::string>& argv);

// Runs the program to its end, copying what it printed to standard error: its exit status, or -1
// when it cannot start.
int run_process(const std::vector<std::string>& argv);

// The number of processors this process may run on (at least 1).
unsigned processor_count();

// Writes arguments into a response file that GNU tools read with "@file": each argument quoted so
// that blanks, quotes and backslashes survive.
std::string gnu_response_text(const std::vector<std::string>& arguments);

} // namespace toolkit
