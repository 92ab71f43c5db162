/*
 * Only when -verbose is on, prints the tool's name and then each argument on its own indented
 * line.
 */
#include "core/invocation_echo.hpp"

#include "host/report.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* MSG_INVOKING = "INVOKING: %s\n";
constexpr const char* MSG_ARGUMENTS = "Arguments:\n";
constexpr const char* MSG_ARGUMENT = "    %s\n";
} // namespace

void echo_invocation(const std::string& tool, const VList& arguments) {
    if (!opts::verbose.value) return;
    print_out(MSG_INVOKING, tool);
    print_out(MSG_ARGUMENTS);
    arguments.for_each([](const std::string& argument) { print_out(MSG_ARGUMENT, argument); });
}
