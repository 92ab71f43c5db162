#include "front_end/edition_lines.hpp"

#include <algorithm>
#include <string_view>

#include "common/file_names.hpp"

namespace toolkit {

namespace {
// The options this edition fixes whose lines only a user of the unlocked driver could write
// (and would write one at a time): their form here is the fixed one.
constexpr std::string_view FIXED_LINES[] = {"-dal", "-hed", "-npca", "-nwo", "-f90f", "-nf90"};
} // namespace

std::vector<std::string> edition_fixed_lines(const std::vector<std::string>& front_end_switches) {
    std::vector<std::string> lines;
    for (std::string_view fixed : FIXED_LINES) {
        bool present =
            std::any_of(front_end_switches.begin(), front_end_switches.end(),
                        [fixed](const std::string& line) { return trim(line) == fixed; });
        if (!present) return {};
        lines.emplace_back(fixed);
    }
    return lines;
}

} // namespace toolkit
