// The import-library tool of one convention: "implib.exe -c -i lib def" writes, from the
// module-definition file, an import library GNU ld accepts.
#include <string>
#include <vector>

#include "common/file_names.hpp"
#include "common/import_library.hpp"
#include "common/messages.hpp"
#include "common/tool_main.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "implib";
constexpr int STATUS_FAILED = 1;

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() > 1 && (arg[0] == '-' || arg[0] == '/')) continue; // -c, -i: no meaning
        names.push_back(file_argument(arg));
    }
    if (names.size() != 2) {
        print_error("usage: implib.exe [-c] [-i] library.lib module.def");
        return STATUS_FAILED;
    }
    std::string error = write_import_library(names[1], names[0]);
    if (!error.empty()) {
        print_error(error);
        return STATUS_FAILED;
    }
    return 0;
}
