// A Windows program's resources: the script compiled into a resource file, and the resource file
// turned into an object for the link.
#include <optional>

#include "core/globals.hpp"
#include "core/invocation_echo.hpp"
#include "core/names.hpp"
#include "core/steps.hpp"
#include "host/callsys.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "support/file_names.hpp"

namespace {

constexpr const char* MSG_RUNNING_RC = "running RC\n";
constexpr const char* INCLUDE_SWITCH = "/i";
constexpr const char* INCLUDE_DIR_NAME = "SRC";
constexpr int CONVERSION_FAILED_STATUS = 8;

// The directory "SRC" beside the driver's own: home_dir cut after its second-to-last separator.
// Nothing when home_dir has fewer than two separators.
std::optional<std::string> include_dir() {
    std::size_t last = home_dir.size();
    while (last > 0 && !is_dir_separator(home_dir[last - 1]))
        --last;
    if (last == 0) return std::nullopt;
    std::size_t previous = last - 1;
    while (previous > 0 && !is_dir_separator(home_dir[previous - 1]))
        --previous;
    if (previous == 0) return std::nullopt;
    return concat_strings(std::string_view(home_dir).substr(0, previous), INCLUDE_DIR_NAME);
}

} // namespace

int compile_resources() {
    VList arguments;
    if (auto dir = include_dir()) {
        arguments.add_copy(INCLUDE_SWITCH);
        arguments.add(quoted(*dir));
    }
    arguments.add_all(rc_scripts);
    echo_invocation(RESOURCE_COMPILER, arguments);
    print_out(MSG_RUNNING_RC);
    int status = callsys(RESOURCE_COMPILER, arguments, ARGFILE_PREFIX, nullptr, false);
    if (status == 0) return 1;
    report_tool_failure(RESOURCE_COMPILER, status);
    return 0;
}

std::string convert_resources() {
    std::string placeholder = make_temp_file();
    std::string object = change_extension(placeholder, EXT_OBJ, false);
    temp_files.add_copy(placeholder);
    temp_files.add_copy(object);

    VList arguments;
    arguments.add(quoted(res_files.at(0)));
    arguments.add(quoted(object));
    echo_invocation(RESOURCE_CONVERTER, arguments);
    int status = callsys(RESOURCE_CONVERTER, arguments, nullptr, nullptr, false);
    if (status != 0) {
        report_tool_failure(RESOURCE_CONVERTER, status);
        driver_exit(CONVERSION_FAILED_STATUS);
    }
    return quoted(object);
}
