// The driver's entry point and the fixed order of everything it does.
#include <cstring>
#include <new>
#include <optional>

#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_state.hpp"
#include "host/run_tool.hpp"
#include "host/temp_files.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_NO_INPUTS = "No source or object files specified";
constexpr const char* MSG_NO_SOURCES = "No source files specified, going on directly to linker\n";
constexpr const char* MSG_DELETING_TARGET = "Deleting target exe file:  %s\n";
constexpr const char* MSG_TARGET_LOCKED = "Unable to remove executable target file %s";
constexpr const char* LABEL_BACKEND_FILE = "BACKEND FILE";
// Tells the tools that the run is traced, so that they show what they run in turn.
constexpr const char* TOOLS_VERBOSE_VARIABLE = "KOVRA_TOOLKIT_VERBOSE";

// The text after the program name on the raw command line. The raw line begins with the program
// name exactly as argv[0] gives it, two characters longer when it was quoted.
std::string command_tail(const std::string& raw, const char* program) {
    std::size_t start = std::strlen(program) + (!raw.empty() && raw[0] == '"' ? 2 : 0);
    return start < raw.size() ? raw.substr(start) : std::string();
}

// The FIG file's text (with its sentinel), then one blank and the command tail, parsed as one
// text: the command line comes last, so it overrides the FIG file.
void parse_fig_file_and_command_tail(const std::string& tail) {
    StrBuf fig_text;
    StrBuf command_text;
    if (read_response_file(FIG_FILE, fig_text)) command_text.append(fig_text.str());
    command_text.append(" ");
    command_text.append(tail);
    parse_command_text(command_text.text());
}

std::string target_file() {
    return opts::out.effective_text();
}

// A later step broke the output: with -zfe_no_bad_exe the output goes with the temporary files.
ExitStatus failed_output(ExitStatus status) {
    if (opts::zfe_no_bad_exe.value) run.temp_files.add_copy(target_file());
    return status;
}

void start_up(int argc, const char* const* argv) {
    std::set_new_handler(allocation_failed);
    platform::catch_interrupts();
    reset_run_state();
    if (argc <= 1) opts::help.set_value_given(1);
    std::string raw = platform::raw_command_line(argc, argv);
    while (!raw.empty() && is_space(raw.back()))
        raw.pop_back();
    std::string tail = command_tail(raw, argv[0]);
    find_home_dir(argv[0]);
    parse_fig_file_and_command_tail(tail);
    run.front_end_name = opts::self_check.value ? FRONT_END_DEBUG : FRONT_END;
    if (opts::verbose.value) platform::set_environment(TOOLS_VERBOSE_VARIABLE, "1");
}

// The back-end switches and the front end's files, the output's name, and each source's record.
Outcome<> prepare_front_end() {
    if (!run.sources.empty()) {
        if (Outcome<> backend = build_backend_switches(); backend.ended()) return backend;
        if (Outcome<> files = make_front_end_files(); files.ended()) return files;
    }
    if (Outcome<> named = name_target(); named.ended()) return named;
    if (!run.sources.empty()) describe_sources();
    return {};
}

// The option listing, the notes and (under -#) the back-end file; then whether there is anything
// to build at all.
Outcome<> show_the_build(Executor& executor) {
    print_option_listing();
    if (opts::_settings.value) print_option_listing();
    print_notes();
    if (!run.backend_file_name.empty())
        executor.show_tool_input(LABEL_BACKEND_FILE, run.backend_file_name);
    if (run.sources.empty() && run.cmdline_objects.empty() && run.rc_scripts.empty() &&
        run.res_files.empty())
        return fatal_error(MSG_NO_INPUTS);
    if (opts::verbose.value) {
        if (!run.sources.empty())
            show_fig_file();
        else
            print_out(MSG_NO_SOURCES);
    }
    return {};
}

Outcome<> prepare_build(Executor& executor) {
    run.fe_switches.add(concat_strings("-base=", run.home_dir));
    if (Outcome<> target = prepare_target(); target.ended()) return target;
    choose_link_switches();
    if (Outcome<> sources = expand_sources(); sources.ended()) return sources;
    print_banner(opts::self_check.value != 0);
    if (Outcome<> derived = derive_switches(); derived.ended()) return derived;
    if (Outcome<> front_end = prepare_front_end(); front_end.ended()) return front_end;
    return show_the_build(executor);
}

// Runs the front end on every source and reads its report; gives back whether every source
// compiled. Show-only runs nothing, so no report names the objects: every requested object counts
// as compiled, and the later steps are shown as if the front end had succeeded.
Outcome<bool> compile_sources(Executor& executor) {
    if (run.sources.empty()) return true;
    if (Outcome<> removed = executor.remove_working_files(run.working_files); removed.ended())
        return removed.end();
    Outcome<bool> front_end = run_front_end(executor);
    if (front_end.ended()) return front_end.end();
    if (executor.shows_only()) {
        run.link_objects.add_all(run.compiled_objects);
        return true;
    }
    const ModuleLibraryBuilder build_module_library = [&executor](const std::string& library,
                                                                  const VList& objects) {
        return make_module_library(executor, library, objects);
    };
    return process_report_file(run.sources.count() == 1, !*front_end, build_module_library);
}

// What a failed compile or a syntax check leaves behind goes with the temporary files.
void discard_partial_outputs(bool compiled) {
    if (!compiled) {
        if (opts::asm_.value) run.temp_files.add_copy(run.asm_file_name);
    } else if (run.build_stage == STAGE_SYNTAX) {
        if (opts::asm_.value)
            run.temp_files.add_copy(run.asm_file_name);
        else if (!run.object_file_name.empty())
            run.temp_files.add_copy(run.object_file_name);
    }
}

bool link_wanted() {
    return !opts::asm_.value && !opts::debug.value &&
           (!run.link_objects.empty() || !run.cmdline_objects.empty());
}

// Removes the old target so that a failed link cannot leave it looking current. A show-only run
// removes nothing of the user's.
Outcome<> remove_old_target(Executor& executor) {
    if (opts::verbose.value) print_out(MSG_DELETING_TARGET, target_file());
    if (executor.remove_user_file(target_file()) == platform::ERROR_ACCESS_DENIED)
        return fatal_error(MSG_TARGET_LOCKED, target_file());
    return {};
}

// The link options, the resource object of a Windows program, then the link.
ExitStatus link(Executor& executor) {
    convert_link_options();
    std::optional<std::string> resource_object;
    if (windows_target() && !run.res_files.empty()) {
        Outcome<std::optional<std::string>> converted = convert_resources(executor);
        if (converted.ended()) return converted.end().status;
        if (!*converted) return ExitStatus::ResourceConversionFailed;
        resource_object = **converted;
    }
    Outcome<bool> linked = link_program(executor, resource_object);
    if (linked.ended()) return linked.end().status;
    return *linked ? ExitStatus::Success : failed_output(ExitStatus::LinkFailed);
}

// The program or DLL: the old one removed, the link, then the import library or the binding.
ExitStatus make_program(Executor& executor) {
    if (Outcome<> removed = remove_old_target(executor); removed.ended())
        return removed.end().status;
    if (ExitStatus linked = link(executor); linked != ExitStatus::Success) return linked;
    if (opts::dll.value) {
        Outcome<> imports = make_import_library(executor);
        return imports.ended() ? imports.end().status : ExitStatus::Success;
    }
    if (!prepare_binding()) return ExitStatus::Success;
    Outcome<bool> bound = bind_extender(executor);
    if (bound.ended()) return bound.end().status;
    return *bound ? ExitStatus::Success : failed_output(ExitStatus::BindFailed);
}

ExitStatus make_object_library(Executor& executor) {
    Outcome<bool> made = make_library(executor);
    if (made.ended()) return made.end().status;
    return *made ? ExitStatus::Success : ExitStatus::LibraryFailed;
}

// The output (an object library, or a program or DLL), then the program run under -zfd_run.
ExitStatus link_and_run(Executor& executor) {
    if (!opts::winflag.enabled && !opts::bind.value)
        run.link_switches.add(concat_strings(SWITCH_STUB, DOS_STUB));
    ExitStatus made = extension_is(target_file(), EXT_LIB) ? make_object_library(executor)
                                                           : make_program(executor);
    if (made != ExitStatus::Success || run.build_stage != STAGE_RUN) return made;
    Outcome<bool> ran = run_program(executor);
    if (ran.ended()) return ran.end().status;
    return *ran ? ExitStatus::Success : ExitStatus::Failed;
}

// Everything after the start-up, in order; gives back the status the run ends with.
ExitStatus build(Executor& executor) {
    if (Outcome<> prepared = prepare_build(executor); prepared.ended())
        return prepared.end().status;
    Outcome<bool> compiled = compile_sources(executor);
    if (compiled.ended()) return compiled.end().status;
    discard_partial_outputs(*compiled);
    if (run.build_stage < STAGE_LINK) return *compiled ? ExitStatus::Success : ExitStatus::Failed;
    if (*compiled && !run.rc_scripts.empty()) {
        Outcome<bool> resources = compile_resources(executor);
        if (resources.ended()) return resources.end().status;
        if (!*resources) return failed_output(ExitStatus::ResourceCompileFailed);
    }
    if (!*compiled) return ExitStatus::Failed;
    if (!link_wanted()) return ExitStatus::Success;
    return link_and_run(executor);
}

} // namespace

// The one place a run ends once the switches are read.
void driver_main(int argc, const char* const* argv) {
    start_up(argc, argv);
    Executor executor(run.home_dir, run.temp_files,
                      opts::show_only.value ? Execution::ShowOnly : Execution::Run);
    driver_exit(build(executor));
}
