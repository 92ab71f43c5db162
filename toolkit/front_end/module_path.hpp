#pragma once
// Where gfortran writes the module files of a compile and where it looks for those a source
// reads, as the front end's settings have it pass -J and -I.
#include <string>
#include <vector>

#include "front_end/compile_settings.hpp"
#include "front_end/input_files.hpp"
#include "front_end/source_scanner.hpp"

namespace toolkit {

// Where module files are written: the first -mod directory, else the current directory.
std::string module_output_dir(const CompileSettings& settings);

// Every directory gfortran reads module files from for the source, in its order: the current
// directory, the source's own directory, the -I directories (the other -mod directories, then
// the -i directories), and last the -J directory.
std::vector<std::string> module_search_dirs(const CompileSettings& settings,
                                            const std::string& source);

// The name of a module's file ("m" -> "m.mod") and of a submodule's ("p:s" -> "p@s.smod"); the
// ".smod" of a module holds its separate module procedures' interfaces.
std::string module_file_name(const std::string& module);
std::string module_smod_file_name(const std::string& module);
std::string submodule_file_name(const std::string& parent_and_submodule);

// The module files the source may read, wherever gfortran may look for them: those of every
// module it uses but does not define, and of the ancestor submodules it extends.
std::vector<std::string> module_files_read(const CompileSettings& settings,
                                           const std::string& source, const SourceScan& scan);

// Whether "<module>.mod" is in a directory gfortran looks in when it compiles the source (looked
// for through files when given).
bool module_file_on_path(const CompileSettings& settings, const std::string& source,
                         const std::string& module, InputFiles* files = nullptr);

} // namespace toolkit
