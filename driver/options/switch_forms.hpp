#pragma once
// The two written forms of a switch: "-name" and the negated "-nname".
#include <string>

inline constexpr const char* SWITCH_PREFIX = "-";
inline constexpr char NEGATION_LETTER = 'n';

inline std::string plain_switch(const char* name) {
    return std::string(SWITCH_PREFIX) + name;
}

inline std::string negated_switch(const char* name) {
    return std::string(SWITCH_PREFIX) + NEGATION_LETTER + name;
}
