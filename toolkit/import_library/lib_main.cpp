// The import-library tool of the other convention: "lib.exe /def:file /out:file /machine:x"
// writes, from the module-definition file, an import library GNU ld accepts.
#include <string>

#include "common/file_names.hpp"
#include "common/import_library.hpp"
#include "common/messages.hpp"
#include "common/tool_main.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "lib";
constexpr int STATUS_FAILED = 1;

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    std::string definition, output;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string lower = lower_ascii(arg);
        if (lower.starts_with("/def:") || lower.starts_with("-def:"))
            definition = file_argument(arg.substr(5));
        else if (lower.starts_with("/out:") || lower.starts_with("-out:"))
            output = file_argument(arg.substr(5));
        // "/machine:" and other switches have no meaning for an ELF import library.
    }
    if (definition.empty()) {
        print_error("usage: lib.exe /def:module.def [/out:library.lib] [/machine:x]");
        return STATUS_FAILED;
    }
    if (output.empty()) output = replace_extension(definition, "lib");
    std::string error = write_import_library(definition, output);
    if (!error.empty()) {
        print_error(error);
        return STATUS_FAILED;
    }
    return 0;
}
