// The driver's entry point and the fixed order of everything it does.
#include <cstring>
#include <new>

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

// Ends the run after a later step broke the output; with -zfe_no_bad_exe the output goes too.
[[noreturn]] void failed_output_exit(ExitStatus status) {
    if (opts::zfe_no_bad_exe.value) run.temp_files.add_copy(target_file());
    driver_exit(status);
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

void prepare_build(Executor& executor) {
    run.fe_switches.add(concat_strings("-base=", run.home_dir));
    prepare_target();
    choose_link_switches();
    expand_sources();
    print_banner(opts::self_check.value != 0);
    derive_switches();
    if (!run.sources.empty()) {
        build_backend_switches();
        build_front_end_args();
    } else {
        name_target();
    }
    print_option_listing();
    if (opts::_settings.value) print_option_listing();
    print_notes();
    if (!run.backend_file_name.empty())
        executor.show_tool_input(LABEL_BACKEND_FILE, run.backend_file_name);
    if (run.sources.empty() && run.cmdline_objects.empty() && run.rc_scripts.empty() &&
        run.res_files.empty())
        fatal(MSG_NO_INPUTS);
    if (opts::verbose.value) {
        if (!run.sources.empty())
            show_fig_file();
        else
            print_out(MSG_NO_SOURCES);
    }
}

// Runs the front end on every source and reads its report; returns whether every source compiled.
// Show-only runs nothing, so no report names the objects: every requested object counts as
// compiled, and the later steps are shown as if the front end had succeeded.
bool compile_sources(Executor& executor) {
    if (run.sources.empty()) return true;
    executor.remove_working_files(run.working_files);
    bool front_end_ok = succeeded(run_front_end(executor));
    if (executor.shows_only()) {
        run.link_objects.add_all(run.compiled_objects);
        return true;
    }
    return process_report_file(executor, run.sources.count() == 1, !front_end_ok);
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
void remove_old_target(Executor& executor) {
    if (opts::verbose.value) print_out(MSG_DELETING_TARGET, target_file());
    if (executor.remove_user_file(target_file()) == platform::ERROR_ACCESS_DENIED)
        fatal(MSG_TARGET_LOCKED, target_file());
}

} // namespace

void driver_main(int argc, const char* const* argv) {
    start_up(argc, argv);
    Executor executor(run.home_dir, run.temp_files,
                      opts::show_only.value ? Execution::ShowOnly : Execution::Run);
    prepare_build(executor);

    bool compiled = compile_sources(executor);
    discard_partial_outputs(compiled);
    if (run.build_stage < STAGE_LINK)
        driver_exit(compiled ? ExitStatus::Success : ExitStatus::Failed);
    if (compiled && !run.rc_scripts.empty() && !compile_resources(executor))
        failed_output_exit(ExitStatus::ResourceCompileFailed);
    if (!compiled) driver_exit(ExitStatus::Failed);
    if (!link_wanted()) driver_exit(ExitStatus::Success);

    if (!opts::winflag.enabled && !opts::bind.value)
        run.link_switches.add(concat_strings(SWITCH_STUB, DOS_STUB));

    if (extension_is(target_file(), EXT_LIB)) {
        if (!make_library(executor)) driver_exit(ExitStatus::LibraryFailed);
    } else {
        remove_old_target(executor);
        if (!link_program(executor)) failed_output_exit(ExitStatus::LinkFailed);
        if (opts::dll.value)
            make_import_library(executor);
        else if (prepare_binding() && !bind_extender(executor))
            failed_output_exit(ExitStatus::BindFailed);
    }

    if (run.build_stage == STAGE_RUN && !run_program(executor)) driver_exit(ExitStatus::Failed);
    driver_exit(ExitStatus::Success);
}
