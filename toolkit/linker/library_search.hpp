#pragma once
// Where the linker finds what its response file names: libraries, and the DLLs that import
// libraries name.
#include <functional>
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

// Where a -lib name is looked for.
struct LibraryPlaces {
    std::vector<std::string> library_dirs;                 // -libpath
    std::string own_dir;                                   // the linker's own directory
    std::function<std::vector<std::string>()> system_dirs; // asked only when needed
};

struct LibrarySearch {
    std::string found;      // "" when nothing was found
    std::string looked_for; // what was looked for where, for the message
};

// A name with an extension ("stats.lib", "libm.a") is looked for as named, along -libpath, then
// beside the linker. A name without one ("stats", "m") is NAME.lib as named and along -libpath,
// then libNAME.so or libNAME.a (in that order in each directory, as ld has it) along -libpath and
// in the system's library directories.
LibrarySearch find_library(const std::string& name, const LibraryPlaces& places);

// The directories where gfortran's link looks for libraries: gfortran's own list and ld's
// built-in one, each directory that exists once.
std::vector<std::string> system_library_dirs(const std::string& gfortran, const std::string& ld);

// "a, b and c" of the directories tried ("the current directory" for "").
std::string list_of_places(const std::vector<std::string>& dirs);

} // namespace toolkit
