// Binding a DOS-extended or console program to the DOS extender after the link.
#include "core/globals.hpp"
#include "core/invocation_echo.hpp"
#include "core/names.hpp"
#include "core/steps.hpp"
#include "host/callsys.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"

namespace {
constexpr const char* NO_FILE_SYSTEM_SWITCH = "-nofs ";
} // namespace

int prepare_binding() {
    if (!opts::bind.value) return 0;
    if (opts::winflag.enabled && opts::windowstype.selected != WINDOWS_CONSOLE) {
        report(SEV_WARNING, MSG_WINDOWS_INCOMPATIBLE, opts::bind.name);
        return 0;
    }
    const std::string& output = opts::out.effective_text();
    bind_args.add_copy(NO_FILE_SYSTEM_SWITCH);
    bind_args.add(platform::extender_present() ? output : platform::short_path(output));
    bind_args.add_copy(BINDER_FILE);
    return 1;
}

int bind_extender() {
    echo_invocation(BINDER, bind_args);
    int status = callsys(BINDER, bind_args, nullptr, nullptr, false);
    if (status == 0) return 1;
    report_tool_failure(BINDER, status);
    return 0;
}
