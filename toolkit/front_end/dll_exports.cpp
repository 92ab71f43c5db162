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
    std::string nm = find_program("nm");
    std::string listing = make_temp_file("symbols");
    if (nm.empty() || listing.empty()) return std::nullopt;
    int status = run_process({nm, "-g", "--defined-only", "-P", object}, listing);
    std::optional<std::vector<std::string>> lines = read_lines(listing);
    std::remove(listing.c_str());
    if (status != 0 || !lines) return std::nullopt;
    std::vector<std::string> symbols;
    for (const std::string& line : *lines) {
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
