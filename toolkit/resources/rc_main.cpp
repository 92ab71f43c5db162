// The resource compiler: "rc.exe [/i dir]... [/fo file] script.rc" writes script.res beside the
// script (or the /fo file): for Linux in the toolkit's own format, for Windows with windres.
#include <string>
#include <vector>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "common/tool_main.hpp"
#include "resources/resource_file.hpp"
#include "resources/resource_script.hpp"
#include "resources/windows_resources.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "rc";
constexpr int STATUS_FAILED = 1;

bool is_switch(const std::string& arg) {
    return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-');
}

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    std::vector<std::string> include_dirs;
    std::string script, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An existing file is the script, even when its name begins with '/'.
        std::string name = is_switch(arg) && !file_exists(file_argument(arg))
                               ? lower_ascii(arg.substr(1))
                               : std::string();
        // "/i" and "/fo" take the next argument, or the rest of the same one.
        auto value = [&](std::size_t length) -> std::string {
            if (name.size() > length) return file_argument(arg.substr(length + 1));
            return i + 1 < argc ? file_argument(argv[++i]) : std::string();
        };
        if (name.starts_with("fo")) {
            output = value(2);
        } else if (name.starts_with("i")) {
            std::string dir = value(1);
            if (!dir.empty()) include_dirs.push_back(dir);
        } else if (!name.empty()) {
            continue; // other switches of the Windows resource compiler change nothing here
        } else if (script.empty()) {
            script = file_argument(arg);
        } else {
            print_error("more than one resource script: " + script + " and " + arg);
            return STATUS_FAILED;
        }
    }
    if (script.empty()) {
        print_error("usage: rc.exe [/i dir] [/fo file.res] script.rc");
        return STATUS_FAILED;
    }
    if (output.empty()) output = replace_extension(script, "res");
    if (!target_is_usable()) return STATUS_FAILED;
    if (target().windows())
        return compile_script_for_windows(script, include_dirs, output) ? 0 : STATUS_FAILED;
    ScriptResult result = compile_resource_script(script, include_dirs);
    if (!result.error.empty()) {
        print_error(result.error);
        return STATUS_FAILED;
    }
    if (WriteResult written = write_file_atomically(output, resource_file_text(result.resources));
        !written) {
        print_error("cannot write " + output + ": " + written.error);
        return STATUS_FAILED;
    }
    return 0;
}
