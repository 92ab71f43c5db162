#pragma once
// Splitting the text of a switch into names, and expanding "@file" response lines.
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// Splits text at any of the separator characters; double quotes group characters (and are
// removed); empty items are dropped.
std::vector<std::string> split_items(std::string_view text, std::string_view separators);

// Response files nest at most this deep.
constexpr int MAX_RESPONSE_DEPTH = 64;

struct ExpandedLines {
    std::vector<std::string> lines;
    std::string error;      // "" when every response file could be read
    bool untrusted = false; // a response file was refused as not the user's own (read_own_lines)
};

// The lines in order, where a line "@name" (name possibly quoted) is replaced by the lines of that
// file, recursively. Each response file must be the user's own (read_own_lines).
ExpandedLines expand_response_lines(const std::vector<std::string>& lines);

// A tool's command-line arguments (after the program name), "@file" arguments expanded.
ExpandedLines expand_arguments(int argc, char** argv);

} // namespace toolkit
