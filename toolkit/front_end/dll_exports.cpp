/*
 * Turns nm's portable listing of a compiled object into the symbols a DLL exports, and writes them
 * as two text files for each source record. write_export_files runs nm on the record's object.
 * exported_symbols filters and renames the listed globals for the chosen target, and the two text
 * builders render that one symbol list as the export list and as the fragment. The fragment's
 * shape is chosen by the fragment file's extension.
 */
#include "front_end/dll_exports.hpp"

#include <sstream>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// nm's letters of defined code; every other defined global is data.
bool is_code(const std::string& type) {
    // Both cases of each letter count as code. Any other type letter nm gives a defined global,
    // such as D, B or R, makes the symbol data.
    return type == "T" || type == "t" || type == "W" || type == "w" || type == "I" || type == "i";
}

std::string data_mark(const ExportedSymbol& symbol, const Target& chosen) {
    // Only Windows marks data, so on Linux both texts carry bare names.
    return symbol.data && chosen.windows() ? " DATA" : "";
}

} // namespace

std::vector<ExportedSymbol> exported_symbols(std::string_view nm_listing, const Target& chosen) {
    std::vector<ExportedSymbol> symbols;
    std::istringstream lines{std::string(nm_listing)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, type;
        // A line without at least two fields, such as a blank one, is skipped.
        if (!(fields >> name >> type) || name.empty()) continue;
        if (chosen.windows()) {
            if (name.starts_with('.')) continue;
            // With underscored symbols, "_foo_" is exported as "foo_". A name without the
            // underscore is dropped rather than exported under a wrong name.
            if (chosen.underscored_symbols()) {
                if (!name.starts_with('_')) continue; // no C name: nothing to export by
                name.erase(0, 1);
            }
        }
        symbols.push_back({name, !is_code(type)});
    }
    return symbols;
}

std::string export_list_text(const std::vector<ExportedSymbol>& symbols, const Target& chosen) {
    std::string text;
    for (const ExportedSymbol& symbol : symbols)
        text += "-export " + symbol.name + data_mark(symbol, chosen) + "\n";
    return text;
}

std::string export_fragment_text(const std::vector<ExportedSymbol>& symbols, bool definition_lines,
                                 const Target& chosen) {
    std::string text;
    for (const ExportedSymbol& symbol : symbols)
        text += definition_lines ? "    " + symbol.name + data_mark(symbol, chosen) + "\n"
                                 : "-import " + symbol.name + "\n";
    return text;
}

bool write_export_files(const SourceRecord& record) {
    std::string nm = find_target_program(NM.name);
    if (nm.empty()) return false;
    ProcessResult listing =
        run_process_capturing({nm, "-g", "--defined-only", "-P", record.object});
    if (listing.status != 0) return false;
    const Target& chosen = target();
    std::vector<ExportedSymbol> symbols = exported_symbols(listing.output, chosen);
    // "de$" gives module-definition lines; any other extension gives "-import" lines.
    bool definition_lines = extension_of(record.export_fragment) == "de$";
    // The && short-circuits: when the list cannot be written, the fragment is not attempted and
    // false is returned.
    return write_file_atomically(record.export_list, export_list_text(symbols, chosen)) &&
           write_file_atomically(record.export_fragment,
                                 export_fragment_text(symbols, definition_lines, chosen));
}

} // namespace toolkit
