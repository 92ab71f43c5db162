#include "core/library_manager.hpp"

#include "core/invocation_echo.hpp"
#include "core/names.hpp"
#include "host/callsys.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* PAGESIZE_SWITCH = "/PAGESIZE:";
} // namespace

std::string library_manager_first_line(const std::string& library) {
    std::string line = quoted(library);
    if (opts::pagesize.given)
        line += concat_strings(PAGESIZE_SWITCH, opts::pagesize.effective_text());
    return line;
}

int run_library_manager(const VList& lines) {
    echo_invocation(LIBRARY_MANAGER, lines);
    std::string argument_file = make_temp_file();
    int status = callsys(LIBRARY_MANAGER, lines, ARGFILE_PREFIX, argument_file.c_str(), false);
    if (status == 0) return 1;
    report_tool_failure(LIBRARY_MANAGER, status);
    return 0;
}
