// Running the finished program under -zfd_run.
#include "core/steps.hpp"
#include "host/run_tool.hpp"

// The program runs as a user program; an executor end passes through, otherwise its result gives
// the answer.
Outcome<bool> run_program(Executor& executor, const std::string& program_name) {
    ToolCommand program(program_name);
    program.user_program = true;
    Outcome<ToolResult> ran = executor.run(program);
    if (ran.ended()) return ran.end();
    return succeeded(*ran);
}
