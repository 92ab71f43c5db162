#pragma once
// This edition's fixed settings as the driver writes them into the front end's argument file.
#include <string>
#include <vector>

namespace toolkit {

// The switch lines that are this edition's fixed settings: the lines the driver writes for every
// run for options it fixes, when all of them are there, else none. The user cannot give these
// options to this edition; a user of the unlocked driver who gives exactly these switches is
// taken, conservatively, for this edition.
std::vector<std::string> edition_fixed_lines(const std::vector<std::string>& front_end_switches);

} // namespace toolkit
