#include "front_end/dll_exports.hpp"

#include <cstdio>
#include <sstream>
#include <vector>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// The global symbols an object defines, read with nm's portable output.
std::optional<std::vector<std::string>> defined_symbols(const std::string& object) {
    std::string nm = find_program(NM.name);
    if (nm.empty()) return std::nullopt;
    ProcessResult listing = run_process_capturing({nm, "-g", "--defined-only", "-P", object});
    if (listing.status != 0) return std::nullopt;
    std::vector<std::string> symbols;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string name, type;
        if (fields >> name >> type && !name.empty()) symbols.push_back(name);
    }
    return symbols;
}

} // namespace

bool write_export_files(const SourceRecord& record) {
    std::optional<std::vector<std::string>> symbols = defined_symbols(record.object);
    if (!symbols) return false;
    std::string exports, fragment;
    bool definition_lines = extension_of(record.export_fragment) == "de$";
    for (const std::string& name : *symbols) {
        exports += "-export " + name + "\n";
        fragment += definition_lines ? "    " + name + "\n" : "-import " + name + "\n";
    }
    return write_file_atomically(record.export_list, exports) &&
           write_file_atomically(record.export_fragment, fragment);
}

} // namespace toolkit
