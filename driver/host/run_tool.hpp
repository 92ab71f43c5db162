#pragma once
// Running a tool: one record says what to run and how, one executor runs it (or, under -#, only
// shows it).
#include <string>
#include <string_view>
#include <utility>

#include "host/outcome.hpp"
#include "support/vlist.hpp"

// How the arguments reach the tool.
enum class ArgumentPassing {
    CommandLine,          // the arguments themselves, after the tool's name
    ArgumentFile,         // a new temporary file holding them, named alone after the tool's name
    PrefixedArgumentFile, // the same file named as "@file"
};

struct ToolCommand {
    explicit ToolCommand(std::string tool_name, VList tool_arguments = {},
                         ArgumentPassing how = ArgumentPassing::CommandLine)
        : tool(std::move(tool_name)), arguments(std::move(tool_arguments)), passing(how) {}

    std::string tool; // as named: resolved beside the driver, then along PATH
    VList arguments;
    ArgumentPassing passing = ArgumentPassing::CommandLine;
    bool under_debugger = false; // started by the debugger, which is looked up along PATH
    bool user_program = false;   // the user's own program, looked for as named first
    // A line printed after the -verbose echo, just before the tool starts ("" for none).
    std::string_view notice;
};

// What the executor did with a tool.
enum class ToolResult {
    Succeeded, // it ran and ended with status 0
    Failed,    // it could not start, or ended otherwise (explained already)
    Shown,     // show-only: its command and argument file were shown instead of running it
};

// A shown tool counts as a success, so that every later step is shown too.
inline bool succeeded(ToolResult result) {
    return result != ToolResult::Failed;
}

// Whether the executor runs the tools and removes stale files, or only shows what it would run.
enum class Execution { Run, ShowOnly };

// The one way a step runs a tool or removes a file that is not its own. Made once a run, when
// the switches are read; the show-only executor runs nothing and removes nothing of the user's.
class Executor {
  public:
    // Tools are looked for in home_dir (ending with a separator) first; each argument file is
    // added to temp_files.
    Executor(std::string home_dir, VList& temp_files, Execution execution);

    // Echoes the command under -verbose (not under the debugger), writes the argument file, then
    // runs the tool and waits, or under -# shows its command and argument file. A tool that could
    // not start or ended otherwise is explained. An argument file that cannot be written and a
    // debugger that cannot be found end the run; an interrupt ends the process at once.
    Outcome<ToolResult> run(const ToolCommand& command);

    // Removes the files the front end will write, so that a stale one is never taken for new (the
    // -verbose line names each; show-only removes nothing). A file that cannot be removed is fatal.
    Outcome<> remove_working_files(VList& names);

    // Removes a file of the user's: 0, or the error number. Show-only removes nothing (0).
    int remove_user_file(const std::string& name);

    // Whether tools are only shown: a show-only run compiles nothing, so no report names the
    // objects.
    bool shows_only() const { return execution_ == Execution::ShowOnly; }

    // Shows a file written for a tool the way argument files are shown; only under show-only.
    void show_tool_input(const std::string& label, const std::string& file_name);

    // Writes a file of the user's that a tool reads (a DLL's definition file), in text mode: false
    // when it cannot be written. Show-only leaves the file as it is and shows the text instead.
    bool write_tool_input(const std::string& label, const std::string& file_name,
                          std::string_view text);

  private:
    std::string home_dir_;
    VList& temp_files_;
    Execution execution_;
};
