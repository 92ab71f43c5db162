#include "host/run_tool.hpp"

#include "host/callsys.hpp"
#include "host/host_hooks.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"

namespace {

constexpr const char* MSG_INVOKING = "INVOKING: %s\n";
constexpr const char* MSG_ARGUMENTS = "Arguments:\n";
constexpr const char* MSG_ARGUMENT = "    %s\n";
constexpr const char* MSG_NO_DEBUGGER = "Cannot find debugger program %s";
constexpr int NOT_STARTED = -1;

void echo_invocation(const std::string& tool, const VList& arguments) {
    if (!host_hooks.verbose()) return;
    print_out(MSG_INVOKING, tool);
    print_out(MSG_ARGUMENTS);
    arguments.for_each([](const std::string& argument) { print_out(MSG_ARGUMENT, argument); });
}

} // namespace

bool run_tool(const ToolCommand& command) {
    std::string argument_file;
    if (command.passing != ArgumentPassing::CommandLine) argument_file = make_temp_file();
    if (!command.under_debugger) echo_invocation(command.tool, command.arguments);
    if (!command.notice.empty()) print_out(command.notice);

    const char* prefix =
        command.passing == ArgumentPassing::PrefixedArgumentFile ? ARGFILE_PREFIX : nullptr;
    int status =
        callsys(command.tool, command.arguments, prefix,
                argument_file.empty() ? nullptr : argument_file.c_str(), command.under_debugger);
    if (status == NOT_STARTED && command.under_debugger) fatal(MSG_NO_DEBUGGER, DEBUGGER);
    if (status != 0) report_tool_failure(command.tool, status);
    return status == 0;
}
