#pragma once
// What both platform implementations decide the same way: the order of names found by a
// directory search, where temporary files go, and the numbers tried for their names.
#include <optional>
#include <string>

namespace platform {

// Temporary files are "ZFT" and at most five digits (eight characters), in the TMP directory.
constexpr const char* TEMP_PREFIX = "ZFT";
constexpr unsigned TEMP_NUMBERS = 100000;
constexpr const char* TEMP_DIR_VARIABLE = "TMP";
constexpr const char* CURRENT_DIR = ".";

// Ignoring case first, then byte order, so that every run sees the names in one order.
bool less_ignoring_case_then_bytes(const std::string& a, const std::string& b);

// TMP when it names an existing directory (a value in double quotes is tried again without
// them), else the fallback when it is a directory, else the current directory.
std::string choose_temp_directory(const std::optional<std::string>& tmp, const char* fallback,
                                  bool (*is_directory)(const std::string&));

// Where the search for a free temporary number starts: different for every process and call.
unsigned next_temp_number(unsigned process_id);

} // namespace platform
