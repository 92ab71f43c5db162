#pragma once
// Small readers for the build-step scenarios: a temporary file kept with -keep, and the part of a
// tool's argument lines that a test is about.
#include <algorithm>
#include <string>
#include <vector>

#include "harness.hpp"

namespace scenario {

// The lines of a temporary file the run kept (-keep), by its normalised name ("$T2").
inline std::vector<std::string> kept_lines(const Scenario& s, const Result& r, const std::string& label) {
    return stub::split_lines(s.read_file(r.real_name(label)));
}

// The lines after the first one that starts with prefix (all of them when none does).
inline std::vector<std::string> lines_after(const std::vector<std::string>& lines, const std::string& prefix) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found == lines.end() ? lines : std::vector<std::string>(found + 1, lines.end());
}

// The lines from first to last (exclusive) of those starting with the two prefixes.
inline std::vector<std::string> lines_between(const std::vector<std::string>& lines, const std::string& first,
                                              const std::string& last) {
    std::vector<std::string> after = lines_after(lines, first);
    auto end = std::find_if(after.begin(), after.end(),
                            [&](const std::string& line) { return line.rfind(last, 0) == 0; });
    return std::vector<std::string>(after.begin(), end);
}

// The call of a tool, or null.
inline const ToolCall* call_of(const Result& r, const std::string& tool) {
    for (const ToolCall& call : r.calls)
        if (call.tool == tool) return &call;
    return nullptr;
}

} // namespace scenario
