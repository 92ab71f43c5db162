#pragma once
// The paths gfortran records in an object: the working directory in its debugging information,
// and the sources and include files as it found them. The working directory is mapped to ".", so
// that a checkout compiles to the same objects wherever it lives and its compiles can share
// cache entries; a debugger run from the checkout finds the sources.
#include <string>
#include <vector>

namespace toolkit {

// The working directory as gfortran names it: $PWD when that is an absolute name of the current
// directory (a checkout reached through a link keeps the link's name), else the real path.
std::string recorded_directory();

// The option that records the directory as "." and every path under it relative to it; "" when
// none can: the root (every path would lose its leading slash), a name ending in "/" or one
// with "=" (the option's own separator).
std::string directory_map_option(const std::string& directory);

// The option for the compile of source with the flags; "" also when they, or the variables that
// add include directories, name a path beside the directory that starts with its name (/a/proj2
// beside /a/proj): gfortran maps by prefix and would record it as ".2".
std::string directory_map_for(const std::string& directory, const std::vector<std::string>& flags,
                              const std::string& source);

// Whether the bytes name the directory: an output that does is the directory's own.
bool names_directory(const std::string& bytes, const std::string& directory);

} // namespace toolkit
