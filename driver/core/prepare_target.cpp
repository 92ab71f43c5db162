// Early checks of the target kind and the single-file output names, right after parsing, and the
// machine model.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_state.hpp"
#include "options/option_table.hpp"
#include "platform/path_search.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_ZISK_WITH_WISK = "-zisk and -wisk may not be used together";
constexpr const char* MSG_O_WILDCARD =
    "-o <filename> specified for source file(s) containing wildcards";
constexpr const char* MSG_O_SOURCES = "-o <filename> specified for %d sources";
constexpr const char* MSG_LST_WILDCARD =
    "-lst (f=<filename>) specified for source file(s) containing wildcards";
constexpr const char* MSG_LST_SOURCES = "-lst (f=<filename>) specified for %d sources";
constexpr const char* MSG_XREF_WILDCARD =
    "-xref (f=<filename>) specified for source file(s) containing wildcards";
constexpr const char* MSG_XREF_SOURCES = "-xref (f=<filename>) specified for %d sources";
constexpr const char* MSG_ASM_SOURCES = "-asm specified for %d sources";
constexpr const char* MSG_IMPORTS_NEED_WIN = "Use of import libraries requires the -win switch";
constexpr const char* MSG_RESOURCES_NEED_WIN = ".RC and .RES files require the -win switch";
constexpr const char* MSG_DLL_NEEDS_WIN = "-dll switch requires the -win switch";
constexpr const char* MSG_STATICLINK_NEEDS_WIN = "-staticlink switch requires the -win switch";
constexpr const char* MSG_STATICLINK_NEEDS_ML = "-staticlink switch requires the -ml switch";
constexpr const char* MSG_STATICLINK_ML_UNSUPPORTED =
    "-staticlink switch not supported with the -ml %s switch";

constexpr const char* MACHINE_MODEL_P4 = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P4";
constexpr const char* MACHINE_MODEL_P5 = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P5";
constexpr const char* MACHINE_MODEL_PA = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_PA";
constexpr const char* ML_OBJECT_PREFIX = "ml";
constexpr const char* ML_OBJECT_SUFFIX = "w.obj";

// An output named for one source cannot serve several, nor a pattern.
void check_single_source(const char* wildcard_message, const char* count_message) {
    if (run.source_specs.has_wildcard()) fatal(wildcard_message);
    if (run.source_specs.count() > 1) fatal(count_message, run.source_specs.count());
}

void settle_object_name() {
    const std::string& name = opts::o.effective_text();
    if (name.empty()) return;
    check_single_source(MSG_O_WILDCARD, MSG_O_SOURCES);
    run.object_file_name = has_extension(name) ? name : concat_strings(name, ".", EXT_OBJ);
}

void check_listing_file(const Option& listing, const char* wildcard_message,
                        const char* count_message) {
    if (listing.value && (listing.file_name() || !run.listing_file_name.empty()))
        check_single_source(wildcard_message, count_message);
}

void settle_asm_name() {
    if (!opts::asm_.value) return;
    if (run.source_specs.count() > 1) fatal(MSG_ASM_SOURCES, run.source_specs.count());
    if (!run.source_specs.empty())
        run.asm_file_name = change_extension(run.source_specs.at(0), EXT_ASM, false);
}

void select_machine_model() {
    switch (opts::proc.selected) {
    case 0:
        opts::t3.set_value_given(1);
        break;
    case 1:
        opts::t4.set_value_given(1);
        run.be_switches.add_copy(MACHINE_MODEL_P4);
        break;
    case 2:
        opts::tp.set_value_given(1);
        run.be_switches.add_copy(MACHINE_MODEL_P5);
        break;
    default:
        opts::tpp.set_value_given(1);
        run.be_switches.add_copy(MACHINE_MODEL_PA);
        break;
    }
}

void check_static_link() {
    if (!opts::staticlink.value) return;
    if (!windows_target()) fatal(MSG_STATICLINK_NEEDS_WIN);
    if (!opts::ml.text_in_force()) fatal(MSG_STATICLINK_NEEDS_ML);
    const std::string& convention = opts::ml.effective_text();
    if (!file_exists(concat_strings(run.home_dir, ML_OBJECT_PREFIX, convention, ML_OBJECT_SUFFIX)))
        fatal(MSG_STATICLINK_ML_UNSUPPORTED, convention);
}

} // namespace

void prepare_target() {
    if (opts::g.value && opts::opt.selected > 0) opts::opt.selected = 0;
    if (opts::wisk.value) {
        if (opts::zisk.value) fatal(MSG_ZISK_WITH_WISK);
        opts::win.on_select();
    }
    settle_object_name();
    check_listing_file(opts::lst, MSG_LST_WILDCARD, MSG_LST_SOURCES);
    check_listing_file(opts::xref, MSG_XREF_WILDCARD, MSG_XREF_SOURCES);
    settle_asm_name();
    if (!run.import_defs.empty() && !windows_target()) fatal(MSG_IMPORTS_NEED_WIN);
    select_machine_model();
    if (!windows_target() && !run.res_files.empty()) fatal(MSG_RESOURCES_NEED_WIN);
    if (opts::dll.value && !windows_target()) fatal(MSG_DLL_NEEDS_WIN);
    check_static_link();
    if (windows_target() && opts::windowstype.selected != WINDOWS_CONSOLE) opts::pause.value = 0;
}
