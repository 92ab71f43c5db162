// A Windows program's resources: the script compiled into a resource file, and the resource file
// turned into an object for the link.
#include <optional>

#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/run_tool.hpp"
#include "host/temp_files.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_RUNNING_RC = "running RC\n";
constexpr const char* INCLUDE_SWITCH = "/i";
constexpr const char* INCLUDE_DIR_NAME = "SRC";

// The directory "SRC" beside the driver's own: home_dir cut after its second-to-last separator.
// Nothing when home_dir has fewer than two separators.
std::optional<std::string> include_dir(const std::string& home_dir) {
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

Outcome<bool> compile_resources(const RunState& run, Executor& executor) {
    VList arguments;
    if (auto dir = include_dir(run.home_dir)) {
        arguments.add_copy(INCLUDE_SWITCH);
        arguments.add(quoted(*dir));
    }
    arguments.add_all(run.rc_scripts);
    ToolCommand resource_compiler(RESOURCE_COMPILER, std::move(arguments));
    resource_compiler.notice = MSG_RUNNING_RC;
    Outcome<ToolResult> compiled = executor.run(resource_compiler);
    if (compiled.ended()) return compiled.end();
    return succeeded(*compiled);
}

Outcome<std::optional<std::string>> convert_resources(RunState& run, Executor& executor) {
    Outcome<std::string> placeholder = make_temp_file();
    if (placeholder.ended()) return placeholder.end();
    std::string object = change_extension(*placeholder, EXT_OBJ, false);
    run.temp_files.add_copy(*placeholder);
    run.temp_files.add_copy(object);

    VList arguments;
    arguments.add(quoted(run.res_files.at(0)));
    arguments.add(quoted(object));
    Outcome<ToolResult> converted =
        executor.run(ToolCommand(RESOURCE_CONVERTER, std::move(arguments)));
    if (converted.ended()) return converted.end();
    if (!succeeded(*converted)) return std::optional<std::string>();
    return std::optional<std::string>(quoted(object));
}
