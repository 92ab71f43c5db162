#pragma once
// Finding files and programs: whether a file can be read, and which PATH directory holds a program.
#include <optional>
#include <string>
#include <string_view>

// True if the file can be opened for reading (a directory cannot).
bool file_exists(std::string_view name);

// The directory that holds the program, with a trailing separator: the first PATH entry holding
// it ("./" for an empty entry), and on Windows the current directory before them; nothing when no
// directory holds it.
std::optional<std::string> find_on_path(std::string_view program);
