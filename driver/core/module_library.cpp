// A module library: the module objects the front end reported for it, put into one library.
#include "core/library_manager.hpp"
#include "core/steps.hpp"
#include "host/run_state.hpp"
#include "platform/platform.hpp"
#include "support/string_utils.hpp"

namespace {
constexpr const char* MEMBER_PREFIX = "+\"";
constexpr const char* MEMBER_SUFFIX = "\" &";
} // namespace

bool make_module_library(Executor& executor) {
    platform::remove_file(run.current_module_library);

    VList lines;
    lines.add(library_manager_first_line(run.current_module_library));
    run.module_objects.for_each([&lines](const std::string& object) {
        lines.add(concat_strings(MEMBER_PREFIX, object, MEMBER_SUFFIX));
    });
    lines.add_copy(LIBRARY_MANAGER_LAST_LINE);

    bool made = run_library_manager(executor, std::move(lines));
    for (int i = run.module_objects.count() - 1; i >= 0; --i)
        run.temp_files.add_copy(run.module_objects.at(i));
    run.module_objects.clear();
    return made;
}
