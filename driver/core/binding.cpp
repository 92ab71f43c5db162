// Binding a DOS-extended or console program to the DOS extender after the link.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"

namespace {
// The trailing blank is part of the argument as stored.
constexpr const char* NO_FILE_SYSTEM_SWITCH = "-nofs ";
} // namespace

// No list means no binding, either because -bind is off or because the target is a Windows program
// that is not a console one, which also gives a warning. Otherwise there are three arguments: the
// no-file-system switch, the program name and the binder file.
std::optional<VList> binder_arguments(const DerivedOptions& derived) {
    if (!opts::bind.value) return std::nullopt;
    if (derived.windows_target() && derived.window_type() != WINDOWS_CONSOLE) {
        warning(MSG_WINDOWS_INCOMPATIBLE, opts::bind.name);
        return std::nullopt;
    }
    VList arguments;
    arguments.add_copy(NO_FILE_SYSTEM_SWITCH);
    const std::string& output = derived.target_name();
    // Without the extender present, the short form of the program's path is passed.
    arguments.add(platform::extender_present() ? output : platform::short_path(output));
    arguments.add_copy(BINDER_FILE);
    return arguments;
}

// An outcome that ends the run while starting the tool is passed up unchanged; otherwise the
// tool's result decides through succeeded.
Outcome<bool> bind_extender(Executor& executor, const VList& arguments) {
    Outcome<ToolResult> bound = executor.run(ToolCommand(BINDER, arguments));
    if (bound.ended()) return bound.end();
    return succeeded(*bound);
}
