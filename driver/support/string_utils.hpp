#pragma once
// Small string helpers shared by every step. Letters are compared and converted the plain ASCII
// way; white space is blank, tab, newline, vertical tab, form feed and carriage return.
#include <string>
#include <string_view>

// True for the six white-space characters; never for bytes of 128 and above.
bool is_space(char c);

char to_lower(char c);

// True if the text holds a wildcard character, '*' or '?'.
bool holds_wildcard(std::string_view s);

// True if the text holds a newline or a carriage return, which no line of a tool's file can carry.
bool holds_line_break(std::string_view s);

// The text with each newline written as <LF> and each carriage return as <CR>, for a message.
std::string line_breaks_marked(std::string_view s);

// Joins every piece in order with nothing between them.
template <class... Pieces>
std::string concat_strings(std::string_view first, const Pieces&... rest) {
    std::string out(first);
    (out.append(std::string_view(rest)), ...);
    return out;
}

void lower_case(std::string& s);

// The text without leading and trailing white space.
std::string trim_space(std::string_view s);

// The first character that is not white space (the terminator if there is none).
const char* skip_space(const char* s);

// A name enclosed in double quotes, as tools' argument lines carry file names.
inline std::string quoted(std::string_view name) {
    return concat_strings("\"", name, "\"");
}
