/*
 * Handles the parts of a Windows link that ld does not. It tells the driver's own run-time objects
 * apart from the user's objects by file name and directory, and writes a DLL's module-definition
 * text. copy_runtime_dlls lists the imports of the output with objdump -p, and copies each one
 * found in the compiler's directories beside the output. Each copied DLL is then listed the same
 * way, until no new names turn up. Names already handled are kept lower-cased, so each DLL is
 * listed and copied once.
 */
#include "linker/windows_link.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// The driver names these in its own directory, for every kind of program.
constexpr const char* DRIVER_RUNTIME_OBJECTS[] = {"kovinit.obj", "kovinitw.obj", "zfsold.obj",
                                                  "ziskw.obj",   "mlmsvcw.obj",  "mlmsvcwc.obj"};

constexpr std::string_view DLL_NAME_MARK = "DLL Name:";

// The first directory that holds a regular file of that name wins. An empty result means the name
// is in none of them.
std::string find_in(const std::vector<std::string>& dirs, const std::string& name) {
    for (const std::string& dir : dirs) {
        std::string candidate = join_path(dir, name);
        if (file_exists(candidate) && !is_directory(candidate)) return candidate;
    }
    return std::string();
}

// Copies the DLL beside the output unless the same bytes are there already.
bool copy_beside(const std::string& dll, const std::string& output_dir) {
    std::string copy = join_path(output_dir, final_component(dll));
    std::optional<std::string> bytes = read_whole_file(dll);
    if (!bytes) {
        print_error("cannot read the run-time DLL " + dll);
        return false;
    }
    // A missing copy reads as nothing, which never equals the bytes, so the write below goes
    // ahead.
    if (read_whole_file(copy) == bytes) return true;
    if (WriteResult written = write_file_atomically(copy, *bytes); !written) {
        print_error("cannot copy the run-time DLL " + dll + " to " + copy + ": " + written.error);
        return false;
    }
    return true;
}

} // namespace

bool is_driver_runtime_object(const std::string& object, const std::string& own_dir) {
    // Only the lower-cased file name is matched, so "KOVINIT.OBJ" counts too. The directory must
    // also be the linker's own.
    std::string name = lower_ascii(final_component(object));
    if (std::find(std::begin(DRIVER_RUNTIME_OBJECTS), std::end(DRIVER_RUNTIME_OBJECTS), name) ==
        std::end(DRIVER_RUNTIME_OBJECTS))
        return false;
    // The driver may name its directory through a link; the linker knows its real one.
    std::filesystem::path dir = directory_part(object).empty() ? "." : directory_part(object);
    std::filesystem::path own = own_dir.empty() ? "." : own_dir;
    std::error_code error;
    // equivalent fails when a path does not exist. In that case the absolute, normalised paths
    // with a trailing separator are compared instead, so "dir" and "dir/" still match.
    bool same = std::filesystem::equivalent(dir, own, error);
    if (!error) return same;
    auto normal = [](const std::filesystem::path& path) {
        return (std::filesystem::absolute(path) / "").lexically_normal();
    };
    return normal(dir) == normal(own);
}

std::string dll_definition_text(const std::string& dll_file_name,
                                const std::vector<std::string>& exports) {
    std::string text = "LIBRARY \"" + dll_file_name + "\"\nEXPORTS\n";
    for (const std::string& line : exports)
        text += "    " + line + "\n";
    return text;
}

std::vector<std::string> imported_dlls(std::string_view objdump_listing) {
    std::vector<std::string> names;
    std::istringstream lines{std::string(objdump_listing)};
    for (std::string line; std::getline(lines, line);) {
        std::size_t mark = line.find(DLL_NAME_MARK);
        if (mark == std::string::npos) continue;
        // The text after the mark is trimmed. A repeated name keeps only its first place.
        std::string name = trim(line.substr(mark + DLL_NAME_MARK.size()));
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

bool copy_runtime_dlls(const std::string& output, const std::string& objdump,
                       const std::vector<std::string>& compiler_dirs) {
    std::string output_dir = directory_part(output).empty() ? "." : directory_part(output);
    // to_read is a stack, so the DLLs are walked depth first. seen stops a cycle of imports from
    // repeating.
    std::vector<std::string> to_read{output};
    std::vector<std::string> seen;
    while (!to_read.empty()) {
        std::string file = to_read.back();
        to_read.pop_back();
        ProcessResult listing = run_process_capturing({objdump, "-p", file});
        if (listing.status != 0) {
            // A listing that fails stops the whole copy; DLLs copied before it stay in place.
            print_error("cannot list the DLLs " + file + " imports: " + objdump + " failed");
            return false;
        }
        for (const std::string& name : imported_dlls(listing.output)) {
            if (std::find(seen.begin(), seen.end(), lower_ascii(name)) != seen.end()) continue;
            seen.push_back(lower_ascii(name));
            std::string dll = find_in(compiler_dirs, name);
            // A DLL in none of the compiler's directories is neither copied nor listed further.
            if (dll.empty()) continue; // the system's, or the user's own
            if (!copy_beside(dll, output_dir)) return false;
            // Queued so that the DLLs it imports are copied too.
            to_read.push_back(dll);
        }
    }
    return true;
}

} // namespace toolkit
