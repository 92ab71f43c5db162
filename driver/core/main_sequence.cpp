// The driver's entry point and the fixed order of everything it does.
#include <cstring>
#include <new>

#include "core/globals.hpp"
#include "core/names.hpp"
#include "core/steps.hpp"
#include "host/callsys.hpp"
#include "host/report.hpp"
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
constexpr int ERROR_ACCESS_DENIED = 13;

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
[[noreturn]] void failed_output_exit(int status) {
    if (opts::zfe_no_bad_exe.value) temp_files.add_copy(target_file());
    driver_exit(status);
}

void start_up(int argc, const char* const* argv) {
    std::set_new_handler(allocation_failed);
    init_options();
    if (argc <= 1) opts::help.set_value_given(1);
    current_module_library.clear();
    std::string raw = platform::raw_command_line(argc, argv);
    while (!raw.empty() && is_space(raw.back()))
        raw.pop_back();
    std::string tail = command_tail(raw, argv[0]);
    find_home_dir(argv[0]);
    parse_fig_file_and_command_tail(tail);
    front_end_name = opts::self_check.value ? FRONT_END_DEBUG : FRONT_END;
}

void prepare_build() {
    fe_switches.add(concat_strings("-base=", home_dir));
    prepare_target();
    choose_link_switches();
    expand_sources();
    print_banner(opts::self_check.value != 0);
    derive_switches();
    if (!sources.empty()) {
        build_front_end_args();
        build_backend_switches();
    } else {
        name_target();
    }
    print_option_listing();
    if (opts::_settings.value) print_option_listing();
    print_notes();
    if (!backend_file_name.empty() && opts::show_only.value)
        show_file(LABEL_BACKEND_FILE, backend_file_name);
    if (sources.empty() && cmdline_objects.empty() && rc_scripts.empty() && res_files.empty())
        report(SEV_FATAL, MSG_NO_INPUTS);
    if (opts::verbose.value) {
        if (!sources.empty())
            show_fig_file();
        else
            print_out(MSG_NO_SOURCES);
    }
}

// Runs the front end on every source; returns whether the run failed.
bool compile_sources() {
    if (sources.empty()) return false;
    working_files.for_each(predelete_working_file);
    return run_front_end() != 0;
}

// Removes the old target so that a failed link cannot leave it looking current.
void remove_old_target() {
    if (opts::verbose.value) print_out(MSG_DELETING_TARGET, target_file());
    if (platform::remove_file(target_file()) == ERROR_ACCESS_DENIED)
        report(SEV_FATAL, MSG_TARGET_LOCKED, target_file());
}

} // namespace

void driver_main(int argc, const char* const* argv) {
    start_up(argc, argv);
    prepare_build();

    bool run_failed = compile_sources();
    bool report_ok = opts::show_only.value || sources.empty() ||
                     process_report_file(sources.count() == 1, run_failed);
    // Show-only runs nothing, so no report names the objects: every requested object counts as
    // compiled, and the later steps are shown as if the front end had succeeded.
    if (opts::show_only.value) link_objects.add_all(compiled_objects);

    bool link_wanted = false;
    if (!report_ok) {
        run_failed = true;
        if (opts::asm_.value) temp_files.add_copy(asm_file_name);
    } else if (build_stage == STAGE_SYNTAX) {
        if (opts::asm_.value)
            temp_files.add_copy(asm_file_name);
        else if (!object_file_name.empty())
            temp_files.add_copy(object_file_name);
    } else {
        link_wanted = !opts::asm_.value && !opts::debug.value &&
                      (!link_objects.empty() || !cmdline_objects.empty());
    }

    if (build_stage < STAGE_LINK) driver_exit(run_failed ? 4 : 0);
    if (!run_failed && !rc_scripts.empty() && !compile_resources()) failed_output_exit(9);
    if (run_failed) driver_exit(4);
    if (!link_wanted) driver_exit(0);

    if (!opts::winflag.enabled && !opts::bind.value)
        link_switches.add(concat_strings(SWITCH_STUB, DOS_STUB));

    if (extension_is(target_file(), EXT_LIB)) {
        if (!make_library()) driver_exit(2);
    } else {
        remove_old_target();
        if (!link_program()) failed_output_exit(3);
        if (opts::dll.value)
            make_import_library();
        else if (prepare_binding() && !bind_extender())
            failed_output_exit(7);
    }

    if (build_stage == STAGE_RUN && !run_program()) driver_exit(4);
    driver_exit(0);
}
