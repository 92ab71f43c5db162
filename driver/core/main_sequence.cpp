// The driver's entry point and the fixed order of everything it does.
#include <cstring>
#include <new>
#include <optional>

#include "core/steps.hpp"
#include "host/host_hooks.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_tool.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "protocol/tool_protocol.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_NO_INPUTS = "No source or object files specified";
constexpr const char* MSG_NO_SOURCES = "No source files specified, going on directly to linker\n";
constexpr const char* MSG_DELETING_TARGET = "Deleting target exe file:  %s\n";
constexpr const char* MSG_TARGET_LOCKED = "Unable to remove executable target file %s";
constexpr const char* MSG_TARGET_IS_DIRECTORY =
    "Unable to remove executable target file %s (Is a directory)";
constexpr const char* LABEL_BACKEND_FILE = "BACKEND FILE";
constexpr const char* MSG_ARGUMENT_LINE_BREAK =
    "Line break in the argument \"%s\": no file name or switch can hold a newline or carriage "
    "return";
using protocol::TOOLS_VERBOSE_VARIABLE;

// The text after the program name on the raw command line. The raw line begins with the program
// name exactly as argv[0] gives it, two characters longer when it was quoted.
std::string command_tail(const std::string& raw, const char* program) {
    std::size_t start = std::strlen(program) + (!raw.empty() && raw[0] == '"' ? 2 : 0);
    return start < raw.size() ? raw.substr(start) : std::string();
}

// The FIG file's text (with its sentinel), then one blank and the command tail, parsed as one
// text: the command line comes last, so it overrides the FIG file.
void parse_fig_file_and_command_tail(RunState& run, const std::string& tail) {
    StrBuf fig_text;
    StrBuf command_text;
    if (read_response_file(run, FIG_FILE, fig_text)) command_text.append(fig_text.str());
    command_text.append(" ");
    command_text.append(tail);
    parse_command_text(run, command_text.text());
}

// A file of the user's that the run does not keep goes with the temporary files at exit; a
// show-only run only names it.
void discard_at_exit(RunState& run, const Executor& executor, const std::string& name) {
    (executor.shows_only() ? run.deletions_only_shown : run.temp_files).add_copy(name);
}

// A later step broke the output: with -zfe_no_bad_exe the output goes with the temporary files.
ExitStatus failed_output(RunState& run, const Executor& executor, ExitStatus status) {
    if (opts::zfe_no_bad_exe.value) discard_at_exit(run, executor, run.derived.target_name());
    return status;
}

// The command text ends a word at a newline or carriage return, and the tools' files hold one
// name a line: an argument holding either would reach the tools cut in pieces, so it is refused.
void refuse_line_breaks(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (holds_line_break(argv[i])) fatal(MSG_ARGUMENT_LINE_BREAK, line_breaks_marked(argv[i]));
}

// Reads the switches and files of the run into the options and the run state; may end the run.
void start_up(RunState& run, int argc, const char* const* argv) {
    std::set_new_handler(allocation_failed);
    platform::catch_interrupts();
    reset_run_state();
    // A listing printed before an error shows the values worked out so far.
    host_hooks.print_pending_option_listing = [&run] { print_pending_option_listing(run.derived); };
    delete_at_exit(&run.temp_files, &run.deletions_only_shown);
    if (argc <= 1) opts::help.set_value_given(1);
    refuse_line_breaks(argc, argv);
    std::string raw = platform::raw_command_line(argc, argv);
    while (!raw.empty() && is_space(raw.back()))
        raw.pop_back();
    std::string tail = command_tail(raw, argv[0]);
    run.home_dir = find_home_dir(argv[0]);
    parse_fig_file_and_command_tail(run, tail);
    run.front_end_name = opts::self_check.value ? FRONT_END_DEBUG : FRONT_END;
    if (opts::verbose.value) platform::set_environment(TOOLS_VERBOSE_VARIABLE, "1");
}

// The back-end switches and the front end's files, the output's name, and each source's record.
Outcome<> prepare_front_end(RunState& run) {
    if (!run.sources.empty()) {
        if (Outcome<> backend = build_backend_switches(run); backend.ended()) return backend;
        if (Outcome<> files = make_front_end_files(run); files.ended()) return files;
    }
    if (Outcome<> named = name_target(run); named.ended()) return named;
    if (!run.sources.empty()) describe_sources(run);
    return {};
}

// The option listing, the notes and (under -#) the back-end file; then whether there is anything
// to build at all.
Outcome<> show_the_build(const RunState& run, Executor& executor) {
    print_option_listing(run.derived);
    if (opts::_settings.value) print_option_listing(run.derived);
    print_notes();
    if (!run.backend_file_name.empty())
        executor.show_tool_input(LABEL_BACKEND_FILE, run.backend_file_name);
    if (run.sources.empty() && run.cmdline_objects.empty() && run.rc_scripts.empty() &&
        run.res_files.empty())
        return fatal_error(MSG_NO_INPUTS);
    if (opts::verbose.value) {
        if (!run.sources.empty())
            show_fig_file(run.fig_path);
        else
            print_out(MSG_NO_SOURCES);
    }
    return {};
}

Outcome<> prepare_build(RunState& run, Executor& executor) {
    run.fe_switches.add(concat_strings("-base=", run.home_dir));
    if (Outcome<> target = prepare_target(run); target.ended()) return target;
    choose_link_switches(run);
    Outcome<VList> sources = expand_sources(run.source_specs);
    if (sources.ended()) return sources.end();
    run.sources = std::move(*sources);
    print_banner(opts::self_check.value != 0);
    if (Outcome<> derived = derive_switches(run); derived.ended()) return derived;
    if (Outcome<> front_end = prepare_front_end(run); front_end.ended()) return front_end;
    return show_the_build(run, executor);
}

// Runs the front end on every source and reads its report; gives back whether every source
// compiled. Show-only runs nothing, so no report names the objects: every requested object counts
// as compiled, and the later steps are shown as if the front end had succeeded.
Outcome<bool> compile_sources(RunState& run, Executor& executor) {
    if (run.sources.empty()) return true;
    if (Outcome<> removed = executor.remove_working_files(run.working_files); removed.ended())
        return removed.end();
    Outcome<bool> front_end = run_front_end(run, executor);
    if (front_end.ended()) return front_end.end();
    if (executor.shows_only()) {
        run.link_objects.add_all(run.compiled_objects);
        return true;
    }
    const ModuleLibraryBuilder build_module_library = [&executor](const std::string& library,
                                                                  const VList& objects) {
        return make_module_library(executor, library, objects);
    };
    return process_report_file(run, run.sources.count() == 1, !*front_end, build_module_library);
}

// The object a syntax check leaves behind: the last source's, else the one -o names.
const std::string& last_object(const RunState& run) {
    const VList& objects = run.compiled_objects;
    return objects.empty() ? run.object_file_name : objects.at(objects.count() - 1);
}

// What a failed compile or a syntax check leaves behind goes with the temporary files.
void discard_partial_outputs(RunState& run, const Executor& executor, bool compiled) {
    if (!compiled) {
        if (opts::asm_.value) discard_at_exit(run, executor, run.asm_file_name);
    } else if (run.build_stage == STAGE_SYNTAX) {
        if (opts::asm_.value)
            discard_at_exit(run, executor, run.asm_file_name);
        else if (!last_object(run).empty())
            discard_at_exit(run, executor, last_object(run));
    }
}

bool link_wanted(const RunState& run) {
    return !opts::asm_.value && !opts::debug.value &&
           (!run.link_objects.empty() || !run.cmdline_objects.empty());
}

// Removes the old target so that a failed link cannot leave it looking current. A show-only run
// removes nothing of the user's. A directory in the target's place is named as one, whatever
// error number the system gives for it; any other failure but a refusal is left to the linker.
Outcome<> remove_old_target(const std::string& target, Executor& executor) {
    if (opts::verbose.value) print_out(MSG_DELETING_TARGET, target);
    const int error = executor.remove_user_file(target);
    if (error == 0) return {};
    if (platform::is_directory(target)) return fatal_error(MSG_TARGET_IS_DIRECTORY, target);
    if (error == platform::ERROR_ACCESS_DENIED) return fatal_error(MSG_TARGET_LOCKED, target);
    return {};
}

// The link options, the resource object of a Windows program, then the link.
ExitStatus link(RunState& run, Executor& executor) {
    convert_link_options(run);
    std::optional<std::string> resource_object;
    if (run.derived.windows_target() && !run.res_files.empty()) {
        Outcome<std::optional<std::string>> converted = convert_resources(run, executor);
        if (converted.ended()) return converted.end().status;
        if (!*converted) return ExitStatus::ResourceConversionFailed;
        resource_object = **converted;
    }
    Outcome<bool> linked = link_program(run, executor, resource_object);
    if (linked.ended()) return linked.end().status;
    return *linked ? ExitStatus::Success : failed_output(run, executor, ExitStatus::LinkFailed);
}

// The program or DLL: the old one removed, the link, then the import library or the binding.
ExitStatus make_program(RunState& run, Executor& executor) {
    const std::string& target = run.derived.target_name();
    if (Outcome<> removed = remove_old_target(target, executor); removed.ended())
        return removed.end().status;
    if (ExitStatus linked = link(run, executor); linked != ExitStatus::Success) return linked;
    if (opts::dll.value) {
        Outcome<> imports = make_import_library(run, executor);
        return imports.ended() ? imports.end().status : ExitStatus::Success;
    }
    std::optional<VList> binding = binder_arguments(run.derived);
    if (!binding) return ExitStatus::Success;
    Outcome<bool> bound = bind_extender(executor, *binding);
    if (bound.ended()) return bound.end().status;
    return *bound ? ExitStatus::Success : failed_output(run, executor, ExitStatus::BindFailed);
}

ExitStatus make_object_library(const RunState& run, Executor& executor) {
    Outcome<bool> made = make_library(run, executor);
    if (made.ended()) return made.end().status;
    return *made ? ExitStatus::Success : ExitStatus::LibraryFailed;
}

// The output (an object library, or a program or DLL), then the program run under -zfd_run.
ExitStatus link_and_run(RunState& run, Executor& executor) {
    if (!run.derived.windows_target() && !opts::bind.value)
        run.link_switches.add(concat_strings(SWITCH_STUB, DOS_STUB));
    const std::string& target = run.derived.target_name();
    ExitStatus made = extension_is(target, EXT_LIB) ? make_object_library(run, executor)
                                                    : make_program(run, executor);
    if (made != ExitStatus::Success || run.build_stage != STAGE_RUN) return made;
    Outcome<bool> ran = run_program(executor, target);
    if (ran.ended()) return ran.end().status;
    return *ran ? ExitStatus::Success : ExitStatus::Failed;
}

// Everything after the start-up, in order; gives back the status the run ends with.
ExitStatus build(RunState& run, Executor& executor) {
    if (Outcome<> prepared = prepare_build(run, executor); prepared.ended())
        return prepared.end().status;
    Outcome<bool> compiled = compile_sources(run, executor);
    if (compiled.ended()) return compiled.end().status;
    discard_partial_outputs(run, executor, *compiled);
    if (run.build_stage < STAGE_LINK) return *compiled ? ExitStatus::Success : ExitStatus::Failed;
    if (*compiled && !run.rc_scripts.empty()) {
        Outcome<bool> resources = compile_resources(run, executor);
        if (resources.ended()) return resources.end().status;
        if (!*resources) return failed_output(run, executor, ExitStatus::ResourceCompileFailed);
    }
    if (!*compiled) return ExitStatus::Failed;
    if (!link_wanted(run)) return ExitStatus::Success;
    return link_and_run(run, executor);
}

} // namespace

// The one place a run ends once the switches are read.
void driver_main(int argc, const char* const* argv) {
    RunState run;
    start_up(run, argc, argv);
    Executor executor(run.home_dir, run.temp_files,
                      opts::show_only.value ? Execution::ShowOnly : Execution::Run);
    driver_exit(build(run, executor));
}
