#pragma once
// Finding files and programs: whether a file can be read, and which PATH directory holds a program.
#include <optional>
#include <string>
#include <string_view>

// True if the file can be opened for reading (a directory cannot).
bool file_exists(std::string_view name);

// The directory that holds the program, with a trailing separator: on Windows the current
// directory (".\\") first, then the first PATH entry holding it; nothing when no directory holds
// it. An empty entry is "./" on POSIX and "\\", the root of the current drive, on Windows; on
// Windows candidates are tried in lower case.
std::optional<std::string> find_on_path(std::string_view program);

// The same search along PATH alone, never in the current directory first: how a tool's bare name
// is resolved, so that a file in the working directory never runs in a tool's place.
std::optional<std::string> find_along_path(std::string_view program);
