// Running the finished program under -zfd_run.
#include "core/steps.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"

bool run_program() {
    return run_tool(ToolCommand(opts::out.effective_text()));
}
