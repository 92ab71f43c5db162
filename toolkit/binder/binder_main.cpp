// The binder: binding a DOS extender has no meaning on Linux, so "rebindb.exe -nofs program
// vmmdrvb.exp" checks its arguments and succeeds.
#include <string>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/no_effect_notice.hpp"
#include "common/tool_main.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "rebindb";
constexpr const char* NO_FILE_SYSTEM = "-nofs";
constexpr int STATUS_FAILED = 1;

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    if (argc != 4 || lower_ascii(argv[1]) != NO_FILE_SYSTEM) {
        print_error("usage: rebindb.exe -nofs program extender-file");
        return STATUS_FAILED;
    }
    std::string program = file_argument(argv[2]);
    if (!file_exists(program)) {
        print_error("cannot find program " + program);
        return STATUS_FAILED;
    }
    // The driver runs the binder only when the user gave -bind.
    print_no_effect_notice({"-bind"});
    return 0;
}
