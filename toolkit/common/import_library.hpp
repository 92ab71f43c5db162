#pragma once
// An import library on Linux: a GNU ld script that names the shared object to link against. For a
// Windows target (common/target.hpp) a real one, written by the cross dlltool.
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// The script's text for the shared object (its file name; older import libraries hold an
// absolute path), or nothing when the name cannot be written in a linker script (it holds a
// double quote or a line end).
std::optional<std::string> import_library_text(const std::string& shared_object);

// Whether a file that begins with these bytes may be an import library written by the toolkit.
bool opens_as_import_library(std::string_view head);

// The shared object an import library written by the toolkit names, or nothing when the file is
// not such an import library.
std::optional<std::string> imported_shared_object(const std::string& library);

// The file a module-definition file's LIBRARY line names ("d" gives "d.dll"), or nothing.
std::optional<std::string> definition_library_name(const std::string& definition_file);

// Reads the module-definition file and writes the import library for it, naming the DLL by its
// file name; on failure the message.
std::string write_import_library(const std::string& definition_file, const std::string& library);

} // namespace toolkit
