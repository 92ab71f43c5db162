/*
 * Drives the cross windres for Windows targets. compile_script_for_windows turns a script into a
 * resource file, and convert_resources_for_windows turns a resource file into a COFF object. Both
 * go through run_windres, which has windres write to the pending output's temporary name and
 * commits it only after windres exits with status 0. A missing windres, an unwritable output or a
 * failed run is reported with print_error and returns false.
 */
#include "resources/windows_resources.hpp"

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "resources/resource_file.hpp"

namespace toolkit {

namespace {

// Runs windres with the arguments, writing `output` only when it succeeds.
bool run_windres(std::vector<std::string> arguments, const std::string& output) {
    std::string windres = find_required_program(WINDRES, "compile resources");
    if (windres.empty()) return false;
    PendingOutput pending(output);
    if (!pending.error().empty()) {
        print_error("cannot write " + output + ": " + pending.error());
        return false;
    }
    // The windres path found goes in front of the arguments, and the output option comes last.
    arguments.insert(arguments.begin(), windres);
    arguments.push_back("-o");
    arguments.push_back(pending.temp_name());
    if (run_process(arguments) != 0) {
        print_error("cannot write " + output);
        return false;
    }
    if (WriteResult committed = pending.commit(); !committed) {
        print_error("cannot write " + output + ": " + committed.error);
        return false;
    }
    return true;
}

} // namespace

bool compile_script_for_windows(const std::string& script,
                                const std::vector<std::string>& include_dirs,
                                const std::string& resource_file) {
    if (!file_exists(script)) {
        print_error("cannot read " + script);
        return false;
    }
    // Files the script names are looked for beside it first, as the Windows resource compiler
    // does.
    std::vector<std::string> arguments{"--input-format=rc", "--output-format=res", "-I",
                                       directory_part(script).empty() ? "."
                                                                      : directory_part(script)};
    // Extra directories follow the script's own directory in the argument list.
    for (const std::string& dir : include_dirs) {
        arguments.push_back("-I");
        arguments.push_back(dir);
    }
    arguments.push_back("-i");
    arguments.push_back(script);
    return run_windres(arguments, resource_file);
}

bool convert_resources_for_windows(const std::string& resource_file, const std::string& object) {
    std::optional<std::string> bytes = read_whole_file(resource_file);
    if (!bytes) {
        print_error("cannot read " + resource_file);
        return false;
    }
    // A resource file in this toolkit's Linux format is refused with a hint to compile its script
    // again for the current target. Any other bytes go to windres as a resource file, whichever
    // compiler made them.
    if (is_linux_resource_file(*bytes)) {
        print_error(resource_file + " was made for Linux, not for " + target().description +
                    ": compile its script again with " + TARGET_VARIABLE + "=" + target().name);
        return false;
    }
    return run_windres({"--input-format=res", "--output-format=coff", "-i", resource_file}, object);
}

} // namespace toolkit
