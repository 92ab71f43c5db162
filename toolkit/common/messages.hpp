#pragma once
// The one way a tool speaks: "<tool>: <text>" on standard error.
#include <string>

namespace toolkit {

void set_tool_name(const char* name);
const std::string& tool_name();

void print_error(const std::string& text);
void print_warning(const std::string& text);

} // namespace toolkit
