#pragma once
// Shows every command a tool runs (gfortran, ar, nm, objcopy, gdb) on standard output, after the
// driver's own trace lines: on when protocol::TOOLS_VERBOSE_VARIABLE (KOVRA_TOOLKIT_VERBOSE) is
// set to anything but "" or "0".
#include <string>
#include <vector>

namespace toolkit {

bool command_echo_on();

// "<tool>: <command>", then the lines of every "@file" response file the command names, indented.
std::string command_echo_text(const std::vector<std::string>& argv);

// Prints command_echo_text when the echo is on.
void echo_command(const std::vector<std::string>& argv);

} // namespace toolkit
