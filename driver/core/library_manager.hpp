#pragma once
// Running the library manager on an argument file, for module libraries and object libraries.
#include <string>

#include "host/run_tool.hpp"
#include "support/vlist.hpp"

// The first argument line: the library's name in double quotes, with its page size when -pagesize
// was given.
std::string library_manager_first_line(const std::string& library);

// Runs the library manager with "@" and a new argument file; true when it succeeded (or was only
// shown).
Outcome<bool> run_library_manager(Executor& executor, VList lines);

inline constexpr const char* LIBRARY_MANAGER_LAST_LINE = ",;";
