#pragma once
// File-name tests and changes. Names are Windows names: both '\' and '/' separate directories,
// a drive prefix ends with ':', the extension follows the last '.' of the final component.
#include <string>
#include <string_view>

bool is_dir_separator(char c);

// True if the final name component holds a '.', also as its first character.
bool has_extension(std::string_view name);

// True if the name's extension equals ext, ignoring case.
bool extension_is(std::string_view name, std::string_view ext);

// The name with its extension replaced by ext (or removed when ext is null), and with directory
// and drive removed when strip is set.
std::string change_extension(std::string_view name, const char* ext, bool strip);
