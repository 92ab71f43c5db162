#pragma once
// Running a tool: one record says what to run and how, one function runs it.
#include <string>
#include <string_view>
#include <utility>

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

// Echoes the command under -verbose (not under the debugger), writes the argument file, runs the
// tool and waits, and explains a tool that could not be started. Under -# nothing runs: the
// command is shown and counts as a success. True when the tool ended with status 0.
bool run_tool(const ToolCommand& command);
