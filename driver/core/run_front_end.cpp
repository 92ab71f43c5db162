// One run of the front end for every source, or of the debugger on it under -debug.
#include "core/globals.hpp"
#include "core/invocation_echo.hpp"
#include "core/names.hpp"
#include "core/steps.hpp"
#include "host/callsys.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* MSG_NO_DEBUGGER = "Cannot find debugger program %s";
constexpr const char* MSG_DEBUG_MODE = "\nIn debug mode\n";
constexpr int NOT_STARTED = -1;
} // namespace

int run_front_end() {
    front_end_name = opts::self_check.value ? FRONT_END_DEBUG : FRONT_END;
    std::string argument_file = make_temp_file();

    if (opts::debug.value) {
        if (callsys(front_end_name, fe_args, nullptr, argument_file.c_str(), true) == NOT_STARTED)
            report(SEV_FATAL, MSG_NO_DEBUGGER, DEBUGGER);
        print_out(MSG_DEBUG_MODE);
        return 0;
    }

    echo_invocation(front_end_name, fe_args);
    int status = callsys(front_end_name, fe_args, nullptr, argument_file.c_str(), false);
    if (status == 0) return 0;
    report_tool_failure(front_end_name, status);
    return status < 0 ? 1 : status;
}
