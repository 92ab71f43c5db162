/*
 * Plain ASCII character tests and conversions on std::string_view. Bytes outside the ASCII letters
 * and the six white-space characters are neither white space nor changed by lowering.
 */
#include "support/string_utils.hpp"

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char to_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool holds_wildcard(std::string_view s) {
    return s.find_first_of("?*") != std::string_view::npos;
}

void lower_case(std::string& s) {
    for (char& c : s)
        c = to_lower(c);
}

std::string trim_space(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && is_space(s[first]))
        ++first;
    std::size_t last = s.size();
    // Stopping at first means text that is all white space comes back empty.
    while (last > first && is_space(s[last - 1]))
        --last;
    return std::string(s.substr(first, last - first));
}

const char* skip_space(const char* s) {
    // The loop ends at the terminator, because NUL is not white space, so s must be
    // NUL-terminated.
    while (is_space(*s))
        ++s;
    return s;
}

bool holds_line_break(std::string_view s) {
    return s.find_first_of("\n\r") != std::string_view::npos;
}

std::string line_breaks_marked(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\n')
            out += "<LF>";
        else if (c == '\r')
            out += "<CR>";
        else
            out += c;
    }
    return out;
}
