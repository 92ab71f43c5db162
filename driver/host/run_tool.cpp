#include "host/run_tool.hpp"

#include <sstream>

#include "host/callsys.hpp"
#include "host/host_hooks.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "platform/platform.hpp"

namespace {

constexpr const char* MSG_INVOKING = "INVOKING: %s\n";
constexpr const char* MSG_ARGUMENTS = "Arguments:\n";
constexpr const char* MSG_ARGUMENT = "    %s\n";
constexpr const char* MSG_NO_DEBUGGER = "Cannot find debugger program %s";
constexpr const char* MSG_ERROR_OPENING = "Error opening %s";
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

// After an interrupt no tool starts, and the one that was running is not blamed for ending.
void stop_if_interrupted() {
    if (int signal = platform::interrupt_signal()) driver_exit(interrupted_by(signal));
}

} // namespace

bool run_tool(const ToolCommand& command) {
    stop_if_interrupted();
    std::string argument_file;
    if (command.passing != ArgumentPassing::CommandLine)
        argument_file = make_temp_file(argument_file_text(command.arguments), MSG_ERROR_OPENING);
    if (!command.under_debugger) echo_invocation(command.tool, command.arguments);
    if (!command.notice.empty()) print_out(command.notice);

    const char* prefix =
        command.passing == ArgumentPassing::PrefixedArgumentFile ? ARGFILE_PREFIX : nullptr;
    int status = callsys(command.tool, command.arguments, prefix,
                         argument_file.empty() ? nullptr : argument_file.c_str(),
                         command.under_debugger, command.user_program);
    stop_if_interrupted();
    if (status == NOT_STARTED && command.under_debugger) fatal(MSG_NO_DEBUGGER, DEBUGGER);
    if (status != 0) report_tool_failure(command.tool, status);
    return status == 0;
}
