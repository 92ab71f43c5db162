#pragma once
// Running the library manager on an argument file, for module libraries and object libraries.
#include <string>

#include "support/vlist.hpp"

// The first argument line: the library's name in double quotes, with its page size when -pagesize
// was given.
std::string library_manager_first_line(const std::string& library);

// Echoes under -verbose, runs the library manager with "@" and a new argument file; 1 when it
// returned 0, else 0 after explaining a failure to start.
bool run_library_manager(VList lines);

inline constexpr const char* LIBRARY_MANAGER_LAST_LINE = ",;";
