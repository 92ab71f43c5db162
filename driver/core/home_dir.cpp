// Finding home_dir, the driver's own directory, where its tools and run-time files live.
#include <optional>

#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "platform/path_search.hpp"
#include "platform/platform.hpp"

namespace {

constexpr const char* MSG_NO_FULL_PATH = "Cannot find compiler's full path";

bool holds_front_end(const std::string& dir) {
    return file_exists(dir + FRONT_END);
}

// The directory of the real executable, when it holds the front end: an installation linked
// into a directory of PATH still finds its tools.
std::optional<std::string> executable_dir_with_tools() {
    if (!platform::home_from_executable_dir) return std::nullopt;
    std::optional<std::string> dir = platform::executable_dir();
    if (dir && holds_front_end(*dir)) return dir;
    return std::nullopt;
}

// The driver's own file name: a name without a '.' gets the platform's executable suffix.
std::string executable_name(const std::string& program) {
    if (program.find('.') != std::string::npos) return program;
    return program + platform::executable_suffix;
}

// Started through a path: its directory, else the PATH directory that holds the front end.
std::string home_from_path(const std::string& program) {
    std::string dir = program.substr(0, program.find_last_of("\\/") + 1);
    if (holds_front_end(dir)) return dir;
    if (std::optional<std::string> found = find_on_path(FRONT_END)) return *found;
    return executable_dir_with_tools().value_or(dir);
}

// Started by a bare name: the PATH directory that holds the front end, else the one that holds
// the driver itself.
std::optional<std::string> home_from_bare_name(const std::string& program) {
    if (std::optional<std::string> found = find_on_path(FRONT_END)) return found;
    std::optional<std::string> driver_dir = find_on_path(executable_name(program));
    if (std::optional<std::string> exe_dir = executable_dir_with_tools()) return exe_dir;
    return driver_dir;
}

} // namespace

std::string find_home_dir(const std::string& program) {
    if (program.find_first_of("\\/") != std::string::npos) return home_from_path(program);
    std::optional<std::string> found = home_from_bare_name(program);
    if (!found) fatal(MSG_NO_FULL_PATH);
    return *found;
}
