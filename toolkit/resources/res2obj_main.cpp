// The resource converter: "res2obj.exe file.res file.obj" writes an object that embeds the
// resource file's bytes between the symbols kovra_resources and kovra_resources_end, or for a
// Windows target the COFF object of the program's resource section.
#include <cstdio>
#include <string>

#include "common/file_names.hpp"
#include "common/messages.hpp"
#include "common/process.hpp"
#include "common/target.hpp"
#include "common/text_file.hpp"
#include "common/tool_main.hpp"
#include "resources/resource_file.hpp"
#include "resources/windows_resources.hpp"

namespace {

using namespace toolkit;

constexpr const char* TOOL = "res2obj";
constexpr int STATUS_FAILED = 1;

// The assembler's string syntax: backslashes and double quotes escaped.
std::string assembler_string(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        // A path such as a"b\c becomes "a\"b\\c", which the assembler reads back as the same name.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string embedding_source(const std::string& resource_file) {
    // The "a" flag makes the section part of the loaded image. The bytes lie between the two
    // symbols, so their size is kovra_resources_end minus kovra_resources. The path is absolute,
    // so .incbin does not depend on the assembler's directory. The empty .note.GNU-stack section
    // marks the object as not needing an executable stack.
    return "\t.section .kovra_resources,\"a\"\n"
           "\t.balign 16\n"
           "\t.globl kovra_resources\n"
           "\t.type kovra_resources, @object\n"
           "kovra_resources:\n"
           "\t.incbin " +
           assembler_string(absolute_path(resource_file)) +
           "\n"
           "\t.globl kovra_resources_end\n"
           "kovra_resources_end:\n"
           "\t.section .note.GNU-stack,\"\",@progbits\n";
}

} // namespace

int toolkit::run_tool(int argc, char** argv) {
    set_tool_name(TOOL);
    if (argc != 3) {
        print_error("usage: res2obj.exe file.res file.obj");
        return STATUS_FAILED;
    }
    std::string resource_file = file_argument(argv[1]);
    std::string object = file_argument(argv[2]);
    if (!target_is_usable()) return STATUS_FAILED;
    if (target().windows())
        return convert_resources_for_windows(resource_file, object) ? 0 : STATUS_FAILED;
    // The file is read and checked before the assembler runs, so a Windows .res or a file that is
    // no resource file fails with its own message.
    std::optional<std::string> text = read_whole_file(resource_file);
    if (!text) {
        print_error("cannot read " + resource_file);
        return STATUS_FAILED;
    }
    if (is_windows_resource_file(*text)) {
        print_error(resource_file +
                    " is a Windows resource file: it is linked only into programs "
                    "for Windows (" +
                    TARGET_VARIABLE + "=win32 or win64)");
        return STATUS_FAILED;
    }
    if (!parse_resource_file(*text)) {
        print_error(resource_file + " is not a resource file");
        return STATUS_FAILED;
    }
    // An empty name means the assembler was not found; nothing further is done in that case.
    std::string assembler = find_required_program(ASSEMBLER, "convert resources");
    if (assembler.empty()) return STATUS_FAILED;
    TemporaryFile source("resource", embedding_source(resource_file));
    if (!source.error().empty()) {
        print_error("cannot write a temporary assembler file " + source.error());
        return STATUS_FAILED;
    }
    PendingOutput output(object);
    if (!output.error().empty()) {
        print_error("cannot write " + object + ": " + output.error());
        return STATUS_FAILED;
    }
    // The assembler writes to the pending output's temporary name, and a failure returns before
    // commit, so commit is never reached.
    if (run_process({assembler, "-o", output.temp_name(), source.name()}) != 0) {
        print_error("cannot write " + object);
        return STATUS_FAILED;
    }
    if (WriteResult committed = output.commit(); !committed) {
        print_error("cannot write " + object + ": " + committed.error);
        return STATUS_FAILED;
    }
    return 0;
}
