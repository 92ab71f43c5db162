// The code generator's switches and the file that carries them to the front end.
#include <sstream>

#include "core/steps.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_INVALID_OPT_LEVEL = "Invalid optimization level = %d!";
// Names the file and the system's reason after the designed words.
constexpr const char* MSG_BACKEND_WRITE = "Error writing backend.fig! %s";
constexpr const char* AS_OUTPUT_FILE = "-mGLOB_as_output_file=";
constexpr const char* ASM_TARGET_WINDOWS = "-mP3OPT_asm_target=P3OPT_ASM_TARGET_MASM6";
constexpr const char* ASM_TARGET_DOS = "-mP3OPT_asm_target=P3OPT_ASM_TARGET_PHARLAP";
constexpr const char* USE_BASE_POINTER = "-mGLOB_use_base_pointer";

// These come first in every list build_backend_switches makes, in this order.
constexpr const char* LEADING_SWITCHES[] = {
    "-mGLOB_source_language=GLOB_SOURCE_LANGUAGE_FORTRAN",
    "-mP1OPT_prepend_string=_",
    "-mP1OPT_print_version=FALSE",
    "-mP3OPT_obj_target=P3OPT_OBJ_TARGET_MSOMF",
    "-mGLOB_os_target=GLOB_OS_TARGET_DOSX",
};
constexpr const char* CALL_NAME_CONVENTION =
    "-mP1OPT_call_name_convention=P1OPT_CALL_NAME_SCO_UNIX";
// Used instead of any optimisation level when debugging; it already holds the three level-0
// switches and -O0.
constexpr const char* DEBUG_SWITCHES[] = {
    "-mP1OPT_force_call_args_in_mem",
    "-mP1OPT_emit_dbx_info",
    "-mP2OPT_define_var_names",
    "-mP2OPT_emit_arg_stab_type_info",
    "-mP2OPT_suppress_unreferenced_locals=FALSE",
    "-mP2OPT_suppress_unreferenced_externs=TRUE",
    "-mP3OPT_emit_line_numbers",
    "-mGLOB_opt_level=0",
    "-mGLOB_use_base_pointer",
    "-mGLOB_hyper_level=0",
    "-O0",
    "-mGLOB_debug_format=GLOB_DEBUG_FORMAT_STI",
};
constexpr const char* TRAILING_SWITCHES[] = {
    "-mGLOB_intrinsic_prefix=zf",
    "-mGLOB_pack_sort_init_list=TRUE",
};

// The switches of each optimisation level, by the index the -o0 .. -o3 group selects.
constexpr const char* LEVEL_0[] = {"-mGLOB_opt_level=0", "-mGLOB_use_base_pointer",
                                   "-mGLOB_hyper_level=0"};
// Levels 1 and 2 give the same single switch.
constexpr const char* LEVEL_1[] = {"-mGLOB_opt_level=3"};
constexpr const char* LEVEL_2[] = {"-mGLOB_opt_level=3"};
// Level 3 is level 1's switch plus the two IPOPT switches.
constexpr const char* LEVEL_3[] = {"-mGLOB_opt_level=3", "-mIPOPT_activate", "-mIPOPT_temp_dir=."};

// The array is taken by reference, so N is its length and each entry is copied into the list in
// array order.
template <std::size_t N> void add_all(VList& be_switches, const char* const (&switches)[N]) {
    for (const char* s : switches)
        be_switches.add_copy(s);
}

Outcome<> add_optimisation_switches(VList& be_switches, int level) {
    // With trace on, the base-pointer switch goes ahead of the level's switches; level 0 is left
    // out because its own list already adds it.
    if (opts::trace.value && level != 0) be_switches.add_copy(USE_BASE_POINTER);
    switch (level) {
    case 0:
        add_all(be_switches, LEVEL_0);
        break;
    case 1:
        add_all(be_switches, LEVEL_1);
        break;
    case 2:
        add_all(be_switches, LEVEL_2);
        break;
    case 3:
        add_all(be_switches, LEVEL_3);
        break;
    default:
        // Any level outside 0 to 3, such as 4 or -1, ends the step with the error text naming that
        // level.
        return fatal_error(MSG_INVALID_OPT_LEVEL, level);
    }
    return {};
}

} // namespace

// Appends after whatever run.be_switches already holds, such as the -zbe words taken while
// parsing: the leading switches, the assembler target, the optional assembler output, the call
// naming, then debug or level switches, then the trailing ones. A bad level returns its error at
// once, and the trailing switches are not added.
Outcome<> build_backend_switches(RunState& run) {
    VList& be_switches = run.be_switches;
    add_all(be_switches, LEADING_SWITCHES);
    be_switches.add_copy(run.derived.windows_target() ? ASM_TARGET_WINDOWS : ASM_TARGET_DOS);
    // The file name is joined straight after the '=', with no blank between.
    if (opts::asm_.value) be_switches.add(concat_strings(AS_OUTPUT_FILE, run.asm_file_name));
    be_switches.add_copy(CALL_NAME_CONVENTION);
    if (run.derived.debug())
        add_all(be_switches, DEBUG_SWITCHES);
    else if (Outcome<> levels =
                 add_optimisation_switches(be_switches, run.derived.optimisation_level());
             levels.ended())
        return levels;
    add_all(be_switches, TRAILING_SWITCHES);
    return {};
}

// The switches are written in list order to one text, which becomes the contents of a temporary
// file; the result is whatever make_temp_file returns, with MSG_BACKEND_WRITE as the message text
// given for a failed write.
Outcome<std::string> write_backend_file(const VList& be_switches) {
    std::ostringstream text;
    be_switches.write_to(text);
    return make_temp_file(std::move(text).str(), MSG_BACKEND_WRITE);
}
