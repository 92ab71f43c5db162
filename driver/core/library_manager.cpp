/*
 * Builds the library manager's first argument line and runs the library manager through an
 * argument file named after a prefix. The result is a bool, with an ended outcome passed on
 * unchanged.
 */
#include "core/library_manager.hpp"

#include "host/names.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"
#include "support/string_utils.hpp"

namespace {
constexpr const char* PAGESIZE_SWITCH = "/PAGESIZE:";
} // namespace

std::string library_manager_first_line(const std::string& library) {
    std::string line = quoted(library);
    // Without -pagesize the first line is the quoted library name alone.
    if (opts::pagesize.given)
        line += concat_strings(PAGESIZE_SWITCH, opts::pagesize.effective_text());
    return line;
}

Outcome<bool> run_library_manager(Executor& executor, VList lines) {
    Outcome<ToolResult> ran = executor.run(
        ToolCommand(LIBRARY_MANAGER, std::move(lines), ArgumentPassing::PrefixedArgumentFile));
    // Only a run that finished is judged by succeeded.
    if (ran.ended()) return ran.end();
    return succeeded(*ran);
}
