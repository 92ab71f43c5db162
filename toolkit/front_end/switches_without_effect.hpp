#pragma once
// The switches of a front-end run that the user gave and that change nothing on Linux.
#include <string>
#include <vector>

namespace toolkit {

// Told apart from the driver's defaults and this edition's fixed settings by what the driver
// writes: a switch it renders only when the user gave it counts; one it writes for every run
// (-pause, -winconsole) cannot be told from the user's and is never named. Each switch once, as
// "-name" or "-nname", in the order given.
std::vector<std::string> switches_without_effect(const std::vector<std::string>& front_end_switches,
                                                 const std::vector<std::string>& backend_switches);

} // namespace toolkit
