// A module library: the module objects the front end reported for it, put into one library.
#include "core/globals.hpp"
#include "core/invocation_echo.hpp"
#include "core/library_manager.hpp"
#include "core/steps.hpp"
#include "platform/platform.hpp"

namespace {
constexpr const char* MEMBER_PREFIX = "+\"";
constexpr const char* MEMBER_SUFFIX = "\" &";
} // namespace

int make_module_library() {
    platform::remove_file(current_module_library);

    VList lines;
    lines.add(library_manager_first_line(current_module_library));
    module_objects.for_each([&lines](const std::string& object) {
        lines.add(concat_strings(MEMBER_PREFIX, object, MEMBER_SUFFIX));
    });
    lines.add_copy(LIBRARY_MANAGER_LAST_LINE);

    int made = run_library_manager(lines);
    for (int i = module_objects.count() - 1; i >= 0; --i)
        temp_files.add_copy(module_objects.at(i));
    module_objects.clear();
    return made;
}
