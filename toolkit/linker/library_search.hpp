#pragma once
// Where the linker finds what its response file names: libraries, and the DLLs that import
// libraries name.
#include <string>
#include <vector>

namespace toolkit {

struct SearchResult {
    std::string found;                  // "" when nothing was found
    std::vector<std::string> looked_in; // the directories tried, for the message
};

// A DLL named by an import library or an -implib line: as named when it is there, else by its
// file name in the directory `beside` (the import library's), then along the library path.
SearchResult find_shared_object(const std::string& name, const std::string& beside,
                                const std::vector<std::string>& library_dirs);

// "a, b and c" of the directories tried ("the current directory" for "").
std::string list_of_places(const std::vector<std::string>& dirs);

} // namespace toolkit
