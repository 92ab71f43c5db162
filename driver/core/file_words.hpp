#pragma once
// Sorting the file words of the command text into the lists of the build, by extension.
#include <string>

#include "core/run_state.hpp"

// Sources, objects, libraries, import definitions and resources each go to their own list after
// their checks; a .mod file is refused.
void sort_file_word(RunState& run, const std::string& word);

// A source whatever its extension (the file option's text).
void add_source(RunState& run, const std::string& name);

// A name a wildcard found (an object here, a source in expand_sources.cpp) that holds a newline or
// carriage return: the tools' files hold one name a line, so it is refused.
inline constexpr const char* MSG_FOUND_LINE_BREAK =
    "Line break in the file name \"%s\" found for %s: no file name can hold a newline or "
    "carriage return";
