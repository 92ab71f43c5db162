#pragma once
// For a DLL run: the export list and export fragment of each compiled object, naming its global
// symbols. On Linux a shared object exports them all and the files keep the driver's contract; for
// Windows they are the DLL's exports, by their C names, data marked as such.
#include <string>
#include <string_view>
#include <vector>

#include "common/target.hpp"
#include "front_end/front_end_args.hpp"

namespace toolkit {

struct ExportedSymbol {
    std::string name; // the C name, as a module-definition file names it
    bool data = false;
};

// The symbols an object exports, from nm's portable listing ("name type ..." per line) of an
// object made for the target: for Windows without the leading underscore of 32-bit names and
// without the compiler's local helpers (".refptr.x"), anything but code marked as data.
std::vector<ExportedSymbol> exported_symbols(std::string_view nm_listing, const Target& chosen);

// The export list ("-export name" lines, with " DATA" after data for Windows) and the fragment:
// for "de$" fragments the lines of a module-definition file's EXPORTS part ("    name", and
// "    name DATA" for Windows), for "im$" fragments "-import name" lines.
std::string export_list_text(const std::vector<ExportedSymbol>& symbols, const Target& chosen);
std::string export_fragment_text(const std::vector<ExportedSymbol>& symbols, bool definition_lines,
                                 const Target& chosen);

// Writes the record's export list and fragment for the object the front end compiled.
bool write_export_files(const SourceRecord& record);

} // namespace toolkit
