#pragma once
// Finding an option by switch name and capturing the switch's argument from the command text.
#include <optional>
#include <string>

#include "options/option.hpp"

// The option named (exact name or abbreviation, lower-cased; locked options are skipped), or null.
Option* find_option(const std::string& name);

// word: the switch text after its "-" (lower-cased in place when found through the zfe prefix).
// cursor: just after the word and its blanks; on return after the argument and its blanks.
// Returns the option, or null with the cursor past the white space where it was.
Option* match_switch(std::string& word, const char*& cursor, std::optional<std::string>& argument,
                     bool& negated);
