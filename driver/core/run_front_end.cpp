// One run of the front end for every source, or of the debugger on it under -debug.
#include "core/steps.hpp"
#include "host/report.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* MSG_DEBUG_MODE = "\nIn debug mode\n";
} // namespace

Outcome<bool> run_front_end(const RunState& run, Executor& executor) {
    ToolCommand front_end(run.front_end_name, run.fe_args, ArgumentPassing::ArgumentFile);
    front_end.under_debugger = opts::debug.value != 0;
    Outcome<ToolResult> ran = executor.run(front_end);
    if (ran.ended()) return ran.end();
    if (!front_end.under_debugger) return succeeded(*ran);
    // What the debugger's session did is the user's business: the run goes on as if it compiled.
    print_out(MSG_DEBUG_MODE);
    return true;
}
