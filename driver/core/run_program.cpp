// Running the finished program under -zfd_run.
#include "core/invocation_echo.hpp"
#include "core/steps.hpp"
#include "host/callsys.hpp"
#include "options/option_table.hpp"

int run_program() {
    const std::string& program = opts::out.effective_text();
    VList no_arguments;
    echo_invocation(program, no_arguments);
    int status = callsys(program, no_arguments, nullptr, nullptr, false);
    if (status == 0) return 1;
    report_tool_failure(program, status);
    return 0;
}
