// Binding a DOS-extended or console program to the DOS extender after the link.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_state.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "support/string_utils.hpp"

namespace {
constexpr const char* NO_FILE_SYSTEM_SWITCH = "-nofs ";
} // namespace

bool prepare_binding() {
    if (!opts::bind.value) return false;
    if (opts::winflag.enabled && opts::windowstype.selected != WINDOWS_CONSOLE) {
        warning(MSG_WINDOWS_INCOMPATIBLE, opts::bind.name);
        return false;
    }
    const std::string& output = opts::out.effective_text();
    run.bind_args.add_copy(NO_FILE_SYSTEM_SWITCH);
    run.bind_args.add(platform::extender_present() ? output : platform::short_path(output));
    run.bind_args.add_copy(BINDER_FILE);
    return true;
}

Outcome<bool> bind_extender(Executor& executor) {
    Outcome<ToolResult> bound = executor.run(ToolCommand(BINDER, run.bind_args));
    if (bound.ended()) return bound.end();
    return succeeded(*bound);
}
