#pragma once
// The one line a tool prints about the switches the user gave that change nothing on Linux.
#include <string>
#include <vector>

namespace toolkit {

// "<tool>: note: no effect on Linux: -a, -b" on standard error; nothing for an empty list.
void print_no_effect_notice(const std::vector<std::string>& switches);

} // namespace toolkit
