// The link: one response file with the start-up objects, the objects, the run-time libraries of the
// target kind and every linker switch of the run, and one run of the linker on it.
#include "core/dll_exports.hpp"
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/run_tool.hpp"
#include "options/option_table.hpp"
#include "platform/path_search.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* TWOCASE = "-twocase";
constexpr const char* IMPLIB_SWITCH = "-implib ";
// The static start-up object's name is this prefix, then the calling-convention text, then one of
// the two endings below.
constexpr const char* STATIC_STARTUP_PREFIX = "ml";
constexpr const char* STATIC_STARTUP_WINDOWS = "w.obj";
constexpr const char* STATIC_STARTUP_CONSOLE = "wc.obj";

// A run-time file beside the driver.
std::string in_home_dir(const RunState& run, std::string_view name) {
    // The two parts are joined directly, with no separator added between them.
    return concat_strings(run.home_dir, name);
}

std::string response_file_line(std::string_view name) {
    // A line that names another argument file for the tool to read.
    return concat_strings(ARGFILE_PREFIX, quoted(name));
}

void add_startup_objects(RunState& run, VList& lines) {
    const bool windows = run.derived.windows_target();
    // A non-Windows target always gets the DOS start-up object. A Windows DLL gets no start-up
    // object at all.
    if (!windows) {
        lines.add(quoted(in_home_dir(run, DOS_STARTUP_OBJECT)));
    } else if (!opts::dll.value) {
        if (opts::staticlink.value) {
            const std::string& ml = run.derived.ml_convention();
            bool console = run.derived.window_type() == WINDOWS_CONSOLE;
            lines.add(quoted(in_home_dir(
                run, concat_strings(STATIC_STARTUP_PREFIX, ml,
                                    console ? STATIC_STARTUP_CONSOLE : STATIC_STARTUP_WINDOWS))));
            // The file named by the convention text itself, found beside the driver, is read as a
            // further argument file.
            lines.add(response_file_line(in_home_dir(run, ml)));
        } else {
            lines.add(quoted(in_home_dir(run, WINDOWS_STARTUP_OBJECT)));
        }
    }
    // Every Windows target gets -twocase, DLLs included. It lands in link_switches, which
    // link_program copies into the lines only later.
    if (windows) run.link_switches.add_copy(TWOCASE);
}

void add_objects(RunState& run, VList& lines) {
    // The objects the front end reported come first, then the objects named on the command line.
    run.link_objects.for_each([&lines](const std::string& object) { lines.add(quoted(object)); });
    run.cmdline_objects.for_each(
        [&lines](const std::string& object) { lines.add(quoted(object)); });
    // For a DLL, each command-line object's export fragment name is recorded in export_fragments.
    // Reported objects get none.
    if (opts::dll.value) {
        const char* fragment_extension = export_fragment_extension(run.derived.ml_convention());
        run.cmdline_objects.for_each([&run, fragment_extension](const std::string& object) {
            run.export_fragments.add(change_extension(object, fragment_extension, false));
        });
    }
}

void add_runtime_objects_and_libraries(const RunState& run,
                                       const std::optional<std::string>& resource_object,
                                       VList& lines) {
    const bool windows = run.derived.windows_target();
    if (windows) {
        // A resource object replaces the zisk object. It is added as given, without quoting.
        if (resource_object)
            lines.add_copy(*resource_object);
        else if (opts::zisk.value)
            lines.add(quoted(in_home_dir(run, ZISK_WINDOWS_OBJECT)));
    } else {
        lines.add(concat_strings(SWITCH_LIB, LIBRARY_KOVRA));
        lines.add(concat_strings(SWITCH_LIB, LIBRARY_DOSX));
        if (opts::zisk.value) lines.add_copy(LIB_ZISK);
    }
    // render_switch is tried only when -lib has text, and an empty render adds nothing.
    if (!opts::lib.effective_text().empty())
        if (auto rendered = opts::lib.render_switch()) lines.add(std::move(*rendered));
    if (windows) {
        lines.add_copy(LIB_IMPORTS);
        lines.add_copy(LIB_KOVRAW);
        // DLLs, and runs with import definitions, take LIB_ZF90WIOD in place of LIB_KOVRAWIO.
        lines.add_copy(opts::dll.value || !run.import_defs.empty() ? LIB_ZF90WIOD : LIB_KOVRAWIO);
        if (opts::zisk.value) lines.add_copy(LIB_ZISKW);
        if (opts::wisk.value) lines.add_copy(LIB_WINTER);
    }
    if (!run.library_path.empty()) lines.add(opts::libpath.render_text_switch(run.library_path));
    // The stack switch is added when a stack was chosen, and also whenever debugging is on.
    if (run.derived.stack_chosen() || run.derived.debug())
        if (auto rendered = run.derived.render_switch(opts::stack)) lines.add(std::move(*rendered));
}

// A DLL's export list files that the front end wrote, and the import definition files named.
void add_export_and_import_switches(RunState& run) {
    auto add_export_list = [&run](const std::string& object) {
        std::string export_list = change_extension(object, EXT_EXPORT_LIST, false);
        // An export list is used only if the file exists on disk, so objects without one are
        // passed over silently.
        if (file_exists(export_list)) run.link_switches.add(response_file_line(export_list));
    };
    if (opts::dll.value) {
        run.cmdline_objects.for_each(add_export_list);
        run.link_objects.for_each(add_export_list);
    }
    // Each import definition file gives two switches: -implib with the same name ending in the DLL
    // extension, and the file itself read as an argument file.
    run.import_defs.for_each([&run](const std::string& definitions) {
        run.link_switches.add(
            concat_strings(IMPLIB_SWITCH, quoted(change_extension(definitions, EXT_DLL, false))));
        run.link_switches.add(response_file_line(definitions));
    });
}

} // namespace

// The order is fixed. add_startup_objects and add_export_and_import_switches append to
// run.link_switches, so both must run before it is copied in. Moved later, -twocase and the export
// and import switches would be lost. A second call would append them again.
Outcome<bool> link_program(RunState& run, Executor& executor,
                           const std::optional<std::string>& resource_object) {
    VList lines;
    add_startup_objects(run, lines);
    add_objects(run, lines);
    add_runtime_objects_and_libraries(run, resource_object, lines);
    add_export_and_import_switches(run);
    lines.add_all(run.link_switches);
    lines.add_all(run.cmdline_libraries);
    lines.add_all(run.link_option_switches);

    Outcome<ToolResult> linked =
        executor.run(ToolCommand(LINKER, std::move(lines), ArgumentPassing::PrefixedArgumentFile));
    if (linked.ended()) return linked.end();
    return succeeded(*linked);
}
