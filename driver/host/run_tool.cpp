/*
 * Runs one tool command per call. It first checks for an interrupt, then writes the arguments to a
 * temporary argument file unless they go on the command line, echoes the command and adds that
 * file to the run's temporary files. It then resolves the tool and either shows the command
 * (show-only) or runs it and waits, checking for an interrupt again before the exit status is
 * judged. The other Executor methods check the execution mode before removing or writing anything,
 * so a show-only run changes no file of the user's.
 */
#include "host/run_tool.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "host/callsys.hpp"
#include "host/host_hooks.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "platform/platform.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_INVOKING = "INVOKING: %s\n";
constexpr const char* MSG_ARGUMENTS = "Arguments:\n";
constexpr const char* MSG_ARGUMENT = "    %s\n";
constexpr const char* MSG_NO_DEBUGGER = "Cannot find debugger program %s";
constexpr const char* MSG_ERROR_OPENING = "Error opening %s";
constexpr const char* MSG_LINE_BREAK =
    "Line break in \"%s\", an argument of %s: an argument file holds one argument a line";
// Status given to a tool that was never started; run compares against it to tell a missing
// debugger apart from an ordinary failure.
constexpr int NOT_STARTED = -1;

void echo_invocation(const std::string& tool, const VList& arguments) {
    if (!host_hooks.verbose()) return;
    print_out(MSG_INVOKING, tool);
    print_out(MSG_ARGUMENTS);
    arguments.for_each([](const std::string& argument) { print_out(MSG_ARGUMENT, argument); });
}

// The arguments one per line, as the tools read their argument files.
std::string argument_file_text(const VList& arguments) {
    std::ostringstream text;
    arguments.write_to(text);
    return std::move(text).str();
}

// An argument file holds one argument a line, so one holding a newline or carriage return (from a
// temporary or installation directory that holds one) would reach the tool in pieces.
Outcome<> refuse_line_breaks(const ToolCommand& command) {
    auto broken =
        std::find_if(command.arguments.begin(), command.arguments.end(),
                     [](const std::string& argument) { return holds_line_break(argument); });
    // Only the first argument holding a line break is named in the error.
    if (broken == command.arguments.end()) return {};
    return fatal_error(MSG_LINE_BREAK, line_breaks_marked(*broken), command.tool);
}

// After an interrupt no tool starts, and the one that was running is not blamed for ending.
void stop_if_interrupted() {
    if (int signal = platform::interrupt_signal()) driver_exit(interrupted_by(signal));
}

// A tool that cannot be found ends as one that could not start for want of its file.
platform::ProgramEnd not_found() {
    platform::ProgramEnd end;
    end.status = NOT_STARTED;
    end.error_number = platform::ERROR_NO_SUCH_FILE;
    return end;
}

} // namespace

Executor::Executor(std::string home_dir, VList& temp_files, Execution execution)
    : home_dir_(std::move(home_dir)), temp_files_(temp_files), execution_(execution) {}

Outcome<ToolResult> Executor::run(const ToolCommand& command) {
    stop_if_interrupted();
    std::string argument_file;
    if (command.passing != ArgumentPassing::CommandLine) {
        // The check comes before make_temp_file, so a refused command leaves no argument file
        // behind.
        if (Outcome<> whole = refuse_line_breaks(command); whole.ended()) return whole.end();
        Outcome<std::string> made =
            make_temp_file(argument_file_text(command.arguments), MSG_ERROR_OPENING);
        if (made.ended()) return made.end();
        argument_file = *made;
    }
    if (!command.under_debugger) echo_invocation(command.tool, command.arguments);
    if (!command.notice.empty()) print_out(command.notice);
    // Added before resolving, so the file is still listed among the temporaries when the tool is
    // not found or is only shown.
    if (!argument_file.empty()) temp_files_.add_copy(argument_file);

    std::optional<ResolvedCommand> resolved = resolve_command(command, argument_file, home_dir_);
    // Show-only needs a resolved command: an unresolved one falls through to not_found, gets
    // status -1, is reported and yields Failed even under show-only.
    if (resolved && execution_ == Execution::ShowOnly) {
        show_command(*resolved, argument_file);
        return ToolResult::Shown;
    }
    platform::ProgramEnd end = resolved ? callsys(*resolved) : not_found();
    // An interrupt during the tool ends the driver here, before the tool's nonzero status could be
    // reported as its own failure.
    stop_if_interrupted();
    if (end.status == NOT_STARTED && command.under_debugger)
        return fatal_error(MSG_NO_DEBUGGER, DEBUGGER);
    if (end.status != 0) report_tool_failure(command.tool, end);
    // For example, status 0 gives Succeeded, while -1 (not started) or any other nonzero status
    // gives Failed.
    return end.status == 0 ? ToolResult::Succeeded : ToolResult::Failed;
}

Outcome<> Executor::remove_working_files(VList& names) {
    // Passing false keeps only the -verbose lines, so show-only removes no working file.
    return predelete_working_files(names, execution_ == Execution::Run);
}

int Executor::remove_user_file(const std::string& name) {
    return execution_ == Execution::Run ? platform::remove_file(name) : 0;
}

void Executor::show_tool_input(const std::string& label, const std::string& file_name) {
    if (execution_ == Execution::ShowOnly) show_file(label, file_name);
}

bool Executor::write_tool_input(const std::string& label, const std::string& file_name,
                                std::string_view text) {
    if (execution_ == Execution::ShowOnly) {
        show_text(label, file_name, text);
        return true;
    }
    std::ofstream out(platform::os_name(file_name));
    out << text;
    out.close();
    // The stream's state after close covers the open, the write and the close together: any of
    // them failing gives false.
    return static_cast<bool>(out);
}
