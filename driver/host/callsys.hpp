#pragma once
// Starting a tool as a child process, for the executor (host/run_tool.hpp) alone: steps and tests
// run tools through the executor.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run_tool.hpp"
#include "platform/platform.hpp"

// A tool's command line, ready to start: the program and its words (the first word names the
// program as the child sees it).
struct ResolvedCommand {
    std::string tool_path; // the tool as found
    std::string program;   // what is started: the tool, or the debugger
    std::vector<std::string> words;
    bool under_debugger = false;
};

// Finds the tool and builds its words: the argument file's name (after the "@" when the passing
// asks for it) when there is one, else the arguments. A tool is looked for beside the driver, then
// along PATH, never in the working directory unless its name has a directory part; the user's own
// program (-zfd_run) is first looked for as named. Nothing when it cannot be found.
std::optional<ResolvedCommand> resolve_command(const ToolCommand& command,
                                               const std::string& argument_file,
                                               const std::string& home_dir);

// Prints the command as -# shows it, then the argument file when there is one.
void show_command(const ResolvedCommand& command, const std::string& argument_file);

// Echoes the command as -keep and -verbose ask, runs it and waits.
platform::ProgramEnd callsys(const ResolvedCommand& command);

// Explains a tool that could not start, or names the signal that killed it; prints nothing for any
// other end.
void report_tool_failure(const std::string& tool, const platform::ProgramEnd& end);

// Prints "<label> <name> contains:", the file's lines indented by four blanks, and a blank line.
void show_file(const std::string& label, const std::string& file_name);
// The same for a file's text that is not on disk (a file a show-only run does not write).
void show_text(const std::string& label, const std::string& file_name, std::string_view text);
