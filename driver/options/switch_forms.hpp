#pragma once
// The two written forms of a switch: "-name" and the negated "-nname"; an on/off switch is written
// plainly only when its value is 1.
#include <string>

inline constexpr const char* SWITCH_PREFIX = "-";
inline constexpr char NEGATION_LETTER = 'n';

inline std::string plain_switch(const char* name) {
    return std::string(SWITCH_PREFIX) + name;
}

inline std::string negated_switch(const char* name) {
    return std::string(SWITCH_PREFIX) + NEGATION_LETTER + name;
}

inline std::string flag_switch(const char* name, int value) {
    return value == 1 ? plain_switch(name) : negated_switch(name);
}
