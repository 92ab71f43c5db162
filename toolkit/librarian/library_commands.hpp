#pragma once
// The library manager's argument lines: the library, then "+name" (add), "-+name" (replace) and
// "-name" (remove) lines, each possibly ending with "&", and ",;" to close.
#include <string>
#include <vector>

namespace toolkit {

struct LibraryCommands {
    std::string library;
    std::string page_size;           // from "/PAGESIZE:", accepted and not needed by ar
    std::vector<std::string> add;    // objects to add or replace, in order
    std::vector<std::string> remove; // members to remove
    std::string error;               // "" when the lines are well formed
};

LibraryCommands parse_library_lines(const std::vector<std::string>& lines);

} // namespace toolkit
