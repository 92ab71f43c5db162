/*
 * Holds what both platform layers decide alike: a total order for names, where temporary files go,
 * and the sequence of temporary numbers. The only shared state is the counter inside
 * next_temp_number.
 */
#include "platform/portable.hpp"

#include <algorithm>
#include <ctime>

#include "support/string_utils.hpp"

namespace platform {

bool less_ignoring_case_then_bytes(const std::string& a, const std::string& b) {
    auto folded_less = [](char x, char y) {
        return static_cast<unsigned char>(to_lower(x)) < static_cast<unsigned char>(to_lower(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded_less))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded_less))
        return false;
    // Names equal when folded, such as "Ab" and "aB", fall back to byte order: 'A' (0x41) sorts
    // before 'a' (0x61), so "Ab" comes first.
    return a < b;
}

std::string choose_temp_directory(const std::optional<std::string>& tmp, const char* fallback,
                                  bool (*is_directory)(const std::string&)) {
    if (tmp) {
        if (is_directory(*tmp)) return *tmp;
        if (tmp->size() >= 2 && tmp->front() == '"' && tmp->back() == '"') {
            std::string unquoted = tmp->substr(1, tmp->size() - 2);
            if (is_directory(unquoted)) return unquoted;
        }
    }
    if (is_directory(fallback)) return fallback;
    return CURRENT_DIR;
}

unsigned next_temp_number(unsigned process_id) {
    // Seeded once, on the first call, so later process_id values are ignored. Unsigned wrap-around
    // is defined, and the modulus keeps results in 0..99999.
    static unsigned next = process_id * 7919u + static_cast<unsigned>(std::time(nullptr));
    return next++ % TEMP_NUMBERS;
}

} // namespace platform
