#pragma once
// Pieces of derive_switches that depend only on their arguments.
#include <optional>
#include <string>
#include <vector>

// The starter kit's library directory: "lib" beside the driver's directory, or nothing when the
// driver's directory has no parent in its name (as "./").
std::optional<std::string> kit_library_dir(const std::string& home);

// The module path with the kit's library directory added after a ';'.
std::string module_path_with_kit(const std::string& module_path, const std::string& home);

// The pieces of a module path between its ';'s, empty ones included.
std::vector<std::string> split_module_path(const std::string& module_path);
