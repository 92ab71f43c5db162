#include "support/string_utils.hpp"

#include <cstring>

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

void lower_case(char* s) {
    for (; s && *s; ++s)
        *s = to_lower(*s);
}

char* trim_space(char* s) {
    if (!s) return nullptr;
    while (is_space(*s))
        ++s;
    char* end = s + std::strlen(s);
    while (end > s && is_space(end[-1]))
        *--end = '\0';
    return s;
}

std::string trim_space(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && is_space(s[first]))
        ++first;
    std::size_t last = s.size();
    while (last > first && is_space(s[last - 1]))
        --last;
    return std::string(s.substr(first, last - first));
}

const char* skip_space(const char* s) {
    while (is_space(*s))
        ++s;
    return s;
}
