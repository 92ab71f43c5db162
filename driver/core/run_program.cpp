// Running the finished program under -zfd_run.
#include "core/steps.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"

bool run_program(Executor& executor) {
    ToolCommand program(opts::out.effective_text());
    program.user_program = true;
    return succeeded(executor.run(program));
}
