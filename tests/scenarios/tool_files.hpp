#pragma once
// Small readers for the build-step scenarios: a tool's argument lines and the part of them that a
// test is about, a temporary file kept with -keep, and the front end's lines of a default run.
#include <algorithm>
#include <string>
#include <vector>

#include "harness.hpp"

namespace scenario {

// The lines of a temporary file the run kept (-keep), by its normalised name ("$T2").
inline std::vector<std::string> kept_lines(const Scenario& s, const Result& r,
                                           const std::string& label) {
    return stub::split_lines(s.read_file(r.real_name(label)));
}

// The lines after the first one that starts with prefix (all of them when none does).
inline std::vector<std::string> lines_after(const std::vector<std::string>& lines,
                                            const std::string& prefix) {
    auto found = std::find_if(lines.begin(), lines.end(),
                              [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    return found == lines.end() ? lines : std::vector<std::string>(found + 1, lines.end());
}

// The lines from first to last (exclusive) of those starting with the two prefixes.
inline std::vector<std::string> lines_between(const std::vector<std::string>& lines,
                                              const std::string& first, const std::string& last) {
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

// The argument-file lines of a tool's first call (none when it did not run).
inline std::vector<std::string> argfile_of(const Result& r, const std::string& tool) {
    const ToolCall* call = call_of(r, tool);
    return call ? call->argfile_lines : std::vector<std::string>{};
}

// The back-end switch file the front end was given, kept with -keep.
inline std::vector<std::string> backend_lines(const Scenario& s, const Result& r) {
    const std::string backend_switch = "-backend_fig=";
    for (const std::string& line : argfile_of(r, "kovra_1.exe"))
        if (line.rfind(backend_switch, 0) == 0)
            return kept_lines(s, r, line.substr(backend_switch.size()));
    return {};
}

// The arguments of a run, for failure messages.
inline std::string describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args)
        text += " [" + arg + "]";
    return text;
}

inline std::vector<std::string> concat(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The front end's argument file when this edition builds prog.f90 with its default settings.
inline const std::vector<std::string> DEFAULT_FRONT_END_LINES = {
    "-base=$BIN/",
    "-stack 20000h",
    "-g",
    "-chk",
    "-dal",
    "-hed",
    "-in",
    "-maxfatals ",
    "-pause",
    "-npca",
    "-nsav",
    "-stchk",
    "-trace",
    "-w",
    "-nwo",
    "-f90f",
    "-nf90",
    "-trap dio",
    "-winconsole",
    "-nfix",
    "-zfe_vesk",
    "-backend_fig=$T2",
    "-zfe_version_major 4",
    "-zfe_version_minor 00",
    "-zfe_version_patch b",
    "-compiler_to_driver $T3",
    "-filenames prog.f90*prog.obj*",
};

} // namespace scenario
