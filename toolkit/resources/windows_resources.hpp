#pragma once
// Resources for a Windows target, with the cross windres: a script compiled into a real resource
// file, and a resource file (this one's or a Windows resource compiler's) into a COFF object the
// linker puts into the program's resource section.
#include <string>
#include <vector>

namespace toolkit {

// Compiles the script into the resource file: true, or false after an error.
bool compile_script_for_windows(const std::string& script,
                                const std::vector<std::string>& include_dirs,
                                const std::string& resource_file);

// Converts the resource file into the object: true, or false after an error.
bool convert_resources_for_windows(const std::string& resource_file, const std::string& object);

} // namespace toolkit
