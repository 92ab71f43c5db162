#include "common/import_library.hpp"

#include <cstdio>
#include <fstream>
#include <string_view>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "common/run_guard.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {
constexpr const char* MARKER = "/* Kovra import library: the shared object to link against */";
constexpr const char* INPUT_OPEN = "INPUT(\"";
constexpr const char* INPUT_CLOSE = "\")";
} // namespace

std::optional<std::string> import_library_text(const std::string& shared_object) {
    if (shared_object.find_first_of("\"\n\r") != std::string::npos) return std::nullopt;
    return std::string(MARKER) + "\n" + INPUT_OPEN + shared_object + INPUT_CLOSE + "\n";
}

bool opens_as_import_library(std::string_view head) {
    return head.starts_with(MARKER);
}

std::optional<std::string> imported_shared_object(const std::string& library) {
    // Objects and archives are asked too, and may be large: only a file that opens with the
    // marker is read whole.
    std::ifstream in(library, std::ios::binary);
    std::string head(std::string_view(MARKER).size(), '\0');
    if (!in.read(head.data(), static_cast<std::streamsize>(head.size())) ||
        !opens_as_import_library(head))
        return std::nullopt;
    std::optional<std::vector<std::string>> lines = read_lines(library);
    if (!lines || lines->size() < 2 || (*lines)[0] != MARKER) return std::nullopt;
    std::string input = (*lines)[1];
    std::string open = INPUT_OPEN, close = INPUT_CLOSE;
    if (!input.starts_with(open) || !input.ends_with(close)) return std::nullopt;
    return input.substr(open.size(), input.size() - open.size() - close.size());
}

std::optional<std::string> definition_library_name(const std::string& definition_file) {
    std::optional<std::vector<std::string>> lines = read_lines(definition_file);
    if (!lines) return std::nullopt;
    for (const std::string& raw : *lines) {
        std::string line = trim(raw);
        if (line.empty() || line.starts_with(';')) continue;
        if (lower_ascii(line.substr(0, 8)) != "library ") return std::nullopt;
        std::string name = file_argument(line.substr(8));
        if (name.empty()) return std::nullopt;
        return extension_of(name).empty() ? name + ".dll" : name;
    }
    return std::nullopt;
}

namespace {

// A Windows import library, as every Windows toolchain reads it: dlltool's, naming the DLL.
// dlltool names the library's own symbols and members after the file it writes, so it writes the
// library under its final file name, in the run's private directory, and the bytes are then
// written to the library as any output is.
std::string write_windows_import_library(const std::string& definition_file,
                                         const std::string& library, const std::string& dll) {
    std::string dlltool = find_required_program(DLLTOOL, "write import libraries");
    if (dlltool.empty()) return "no import library written";
    guard_run();
    const std::string& private_dir = run_directory();
    if (private_dir.empty()) return "cannot write " + library + ": no temporary directory";
    std::string name = final_component(library);
    ProcessResult made =
        run_process_capturing({dlltool, "--input-def", absolute_path(definition_file), "--dllname",
                               dll, "--output-lib", name},
                              private_dir);
    std::string written = join_path(private_dir, name);
    std::optional<std::string> bytes = made.status == 0 ? read_whole_file(written) : std::nullopt;
    std::remove(written.c_str());
    if (!bytes)
        return "cannot write " + library + ": " +
               (made.output.empty() ? dlltool + " failed" : trim(made.output));
    if (WriteResult committed = write_file_atomically(library, *bytes); !committed)
        return "cannot write " + library + ": " + committed.error;
    return std::string();
}

} // namespace

std::string write_import_library(const std::string& definition_file, const std::string& library) {
    std::optional<std::string> name = definition_library_name(definition_file);
    if (!name) return "no LIBRARY line in module-definition file " + definition_file;
    if (!target_is_usable()) return "no import library written";
    if (target().windows())
        return write_windows_import_library(definition_file, library, final_component(*name));
    // The file name alone: the library and its DLL may move together; the linker finds the DLL
    // beside the library or along -libpath.
    std::optional<std::string> text = import_library_text(final_component(*name));
    if (!text) return "the library name " + *name + " cannot be written in an import library";
    if (WriteResult written = write_file_atomically(library, *text); !written)
        return "cannot write " + library + ": " + written.error;
    return std::string();
}

} // namespace toolkit
