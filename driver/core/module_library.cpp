// A module library: the module objects the front end reported for it, put into one library.
#include "core/library_manager.hpp"
#include "core/steps.hpp"
#include "support/string_utils.hpp"

namespace {
constexpr const char* MEMBER_PREFIX = "+\"";
constexpr const char* MEMBER_SUFFIX = "\" &";
} // namespace

Outcome<bool> make_module_library(Executor& executor, const std::string& library,
                                  const VList& objects) {
    executor.remove_user_file(library);

    VList lines;
    lines.add(library_manager_first_line(library));
    objects.for_each([&lines](const std::string& object) {
        lines.add(concat_strings(MEMBER_PREFIX, object, MEMBER_SUFFIX));
    });
    lines.add_copy(LIBRARY_MANAGER_LAST_LINE);
    return run_library_manager(executor, std::move(lines));
}
