/*
 * Builds and prints the echo of a tool's command line: the tool's name and its arguments on one
 * line, then the indented lines of each response file that an argument names with '@'. Whether the
 * echo is on is read from the environment once.
 */
#include "common/command_echo.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/messages.hpp"
#include "protocol/tool_protocol.hpp"

namespace toolkit {

namespace {
constexpr const char* RESPONSE_LINE_INDENT = "    ";

void append_response_file(std::string& text, const std::string& name) {
    // A response file that cannot be opened adds no lines and no error to the echo.
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);)
        text += RESPONSE_LINE_INDENT + line + '\n';
}
} // namespace

bool command_echo_on() {
    // The variable is read at the first call only; a later change to it in the process is not
    // seen.
    static const bool on = [] {
        const char* value = std::getenv(protocol::TOOLS_VERBOSE_VARIABLE);
        return value != nullptr && *value != '\0' && std::string(value) != "0";
    }();
    return on;
}

std::string command_echo_text(const std::vector<std::string>& argv) {
    std::string text = tool_name() + ":";
    for (const std::string& argument : argv)
        text += ' ' + argument;
    text += '\n';
    // Long lists travel in response files; the command alone would hide them.
    for (const std::string& argument : argv)
        if (argument.size() > 1 && argument.front() == '@')
            append_response_file(text, argument.substr(1));
    return text;
}

void echo_command(const std::vector<std::string>& argv) {
    if (!command_echo_on()) return;
    std::fputs(command_echo_text(argv).c_str(), stdout);
    std::fflush(stdout);
}

} // namespace toolkit
