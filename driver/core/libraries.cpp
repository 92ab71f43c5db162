// An object library as the output, and the import-side files of a DLL.
#include <fstream>
#include <sstream>

#include "core/dll_exports.hpp"
#include "core/library_manager.hpp"
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_tool.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* COMPILED_MEMBER_PREFIX = "-+";
constexpr const char* COMPILED_MEMBER_SUFFIX = "&";
constexpr const char* NAMED_MEMBER_PREFIX = "-+\"";
constexpr const char* NAMED_MEMBER_SUFFIX = "\"&";

constexpr const char* MSG_DEFINITION_FILE = "Unable to create import library definition file: %s\n";
constexpr const char* MSG_SEE_README = "(see README.DLL for more information)\n";
constexpr const char* BC_HEADER = "LIBRARY %s\n\nEXPORTS\n";
constexpr const char* MSVC_HEADER = "LIBRARY \"%s\"\n\nEXPORTS\n";
constexpr const char* LABEL_DEFINITION_FILE = "DEFINITION FILE";
constexpr const char* LABEL_IMPORT_DEFINITIONS = "IMPORT DEFINITION FILE";
constexpr const char* IMPLIB_SWITCHES[] = {"-c", "-i"};
constexpr const char* LIB_DEF_SWITCH = "/def:";
constexpr const char* LIB_OUT_SWITCH = "/out:";
constexpr const char* LIB_MACHINE = "/machine:ix86";

// Copies a fragment's text unchanged (both are text files: CR LF line ends on Windows); a last line
// without its line end gets one, so that it does not run into the next fragment's first line. A
// fragment that cannot be read is passed over.
void copy_fragment(const std::string& fragment, std::ostream& out) {
    std::ifstream in(platform::os_name(fragment));
    if (!in) return;
    std::ostringstream text;
    text << in.rdbuf();
    const std::string& lines = text.str();
    out << lines;
    if (!lines.empty() && lines.back() != '\n') out << '\n';
}

// The header naming the DLL, then every export fragment the front end wrote; a show-only run
// shows the file instead of writing it.
Outcome<> write_definition_file(const RunState& run, Executor& executor, const std::string& label,
                                const std::string& file_name, const char* header) {
    std::ostringstream text;
    if (header)
        text << format_message(header,
                               {change_extension(run.derived.target_name(), nullptr, false)});
    run.export_fragments.for_each(
        [&text](const std::string& fragment) { copy_fragment(fragment, text); });
    if (!executor.write_tool_input(label, file_name, std::move(text).str()))
        return fatal_error(MSG_DEFINITION_FILE, file_name);
    return {};
}

// The tool's failure is explained, but the run goes on.
Outcome<> run_import_library_tool(Executor& executor, const char* tool, const VList& arguments) {
    Outcome<ToolResult> ran = executor.run(ToolCommand(tool, arguments));
    if (ran.ended()) return ran.end();
    if (!succeeded(*ran)) print_out(MSG_SEE_README);
    return {};
}

} // namespace

Outcome<bool> make_library(const RunState& run, Executor& executor) {
    VList lines;
    lines.add(library_manager_first_line(run.derived.target_name()));
    run.link_objects.for_each([&lines](const std::string& object) {
        lines.add(concat_strings(COMPILED_MEMBER_PREFIX, object, COMPILED_MEMBER_SUFFIX));
    });
    run.cmdline_objects.for_each([&lines](const std::string& object) {
        lines.add(concat_strings(NAMED_MEMBER_PREFIX, object, NAMED_MEMBER_SUFFIX));
    });
    lines.add_copy(LIBRARY_MANAGER_LAST_LINE);
    return run_library_manager(executor, lines);
}

Outcome<> make_import_library(const RunState& run, Executor& executor) {
    const std::string& out = run.derived.target_name();
    const std::string& ml_convention = run.derived.ml_convention();
    std::string import_library = change_extension(out, EXT_LIB, false);
    std::string definitions = change_extension(out, EXT_DEF, false);
    VList arguments;
    if (ml_convention == ML_BC) {
        if (Outcome<> written =
                write_definition_file(run, executor, LABEL_DEFINITION_FILE, definitions, BC_HEADER);
            written.ended())
            return written;
        for (const char* s : IMPLIB_SWITCHES)
            arguments.add_copy(s);
        arguments.add(quoted(import_library));
        arguments.add(quoted(definitions));
        return run_import_library_tool(executor, IMPLIB_TOOL, arguments);
    }
    if (ml_convention == ML_MSVC) {
        if (Outcome<> written = write_definition_file(run, executor, LABEL_DEFINITION_FILE,
                                                      definitions, MSVC_HEADER);
            written.ended())
            return written;
        arguments.add(concat_strings(LIB_DEF_SWITCH, quoted(definitions)));
        arguments.add(concat_strings(LIB_OUT_SWITCH, quoted(import_library)));
        arguments.add_copy(LIB_MACHINE);
        return run_import_library_tool(executor, LIB_TOOL, arguments);
    }
    return write_definition_file(run, executor, LABEL_IMPORT_DEFINITIONS,
                                 change_extension(out, EXT_IMP, false), nullptr);
}
