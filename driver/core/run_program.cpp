// Running the finished program under -zfd_run.
#include "core/steps.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"

Outcome<bool> run_program(Executor& executor) {
    ToolCommand program(opts::out.effective_text());
    program.user_program = true;
    Outcome<ToolResult> ran = executor.run(program);
    if (ran.ended()) return ran.end();
    return succeeded(*ran);
}
