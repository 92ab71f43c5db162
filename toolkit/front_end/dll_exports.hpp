#pragma once
// For a DLL run: the export list and export fragment of each compiled object, naming its global
// symbols (on Linux a shared object exports them all; the files keep the driver's contract).
#include <string>

#include "front_end/front_end_args.hpp"

namespace toolkit {

// Writes the record's export list ("-export name" lines) and its fragment: "de$" fragments hold
// lines for a module-definition file's EXPORTS part, "im$" fragments "-import name" lines.
bool write_export_files(const SourceRecord& record);

} // namespace toolkit
