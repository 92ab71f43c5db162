#pragma once
// Compiles a resource script: the C-style preprocessor lines (#include, #define, #if...), then the
// resource statements: files embedded by name (ICON, BITMAP, RCDATA "file", ...), STRINGTABLE
// entries, and blocks (DIALOG, MENU, VERSIONINFO, ...) kept as their statement text.
#include <string>
#include <vector>

#include "resources/resource_file.hpp"

namespace toolkit {

struct ScriptResult {
    std::vector<Resource> resources;
    std::string error; // "" when the script compiled
};

ScriptResult compile_resource_script(const std::string& script,
                                     const std::vector<std::string>& include_dirs);

// The same for script text already in memory; dir is where relative names are looked for first.
ScriptResult compile_resource_text(const std::string& text, const std::string& name,
                                   const std::string& dir,
                                   const std::vector<std::string>& include_dirs);

} // namespace toolkit
