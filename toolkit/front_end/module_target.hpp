#pragma once
// Module files made for one target are never read or overwritten by a build for another: gfortran's
// module files do not say which target they were made for, so a directory that holds module files
// made for Windows says so in a stamp file beside them; a directory without one holds Linux module
// files, as every build before targets existed left them.
#include <string>
#include <vector>

#include "common/target.hpp"
#include "front_end/compile_settings.hpp"
#include "front_end/front_end_args.hpp"
#include "front_end/input_files.hpp"
#include "front_end/source_scanner.hpp"

namespace toolkit {

// The stamp: the name of the target its directory's module files were made for ("win64").
inline constexpr const char* MODULE_TARGET_STAMP = ".kovra-target";

// The target a directory's module files were made for: its stamp's, else Linux.
TargetKind module_directory_target(const std::string& dir);

// Why the run may not go on, one message each: a module file that a source would read (the
// first gfortran finds of a module it uses, unless the run writes it anew) made for another
// target, and a module directory the run writes into that holds module files of another target.
// Empty when the run may go on. Module files are looked for through files when given.
std::vector<std::string> module_target_conflicts(const CompileSettings& settings,
                                                 const std::vector<SourceRecord>& records,
                                                 const std::vector<SourceScan>& scans,
                                                 const Target& chosen, InputFiles* files = nullptr);

// Marks the module directory as the target's before module files are written into it: a stamp for
// Windows, none for Linux. Only when the run defines a module; false (after an error) when the
// stamp cannot be written.
bool claim_module_directory(const CompileSettings& settings, const std::vector<SourceScan>& scans,
                            const Target& chosen);

} // namespace toolkit
