// Early checks of the target kind and the single-file output names, right after parsing, and the
// machine model.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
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

// The back end's machine-model switches, one of which select_machine_model adds for each processor
// choice other than 0.
constexpr const char* MACHINE_MODEL_P4 = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P4";
constexpr const char* MACHINE_MODEL_P5 = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P5";
constexpr const char* MACHINE_MODEL_PA = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_PA";
// Together with home_dir and the -ml convention these form the per-convention object that
// -staticlink needs: home_dir + "ml" + convention + "w.obj".
constexpr const char* ML_OBJECT_PREFIX = "ml";
constexpr const char* ML_OBJECT_SUFFIX = "w.obj";

// An output named for one source cannot serve several, nor a pattern.
Outcome<> check_single_source(const RunState& run, const char* wildcard_message,
                              const char* count_message) {
    // The wildcard test comes first, so a single pattern gets the wildcard message rather than the
    // count message.
    if (run.source_specs.has_wildcard()) return fatal_error(wildcard_message);
    if (run.source_specs.count() > 1) return fatal_error(count_message, run.source_specs.count());
    return {};
}

// With -o empty nothing is set. A name without an extension gets the object extension, so "out"
// becomes "out." plus EXT_OBJ; "out.o" is kept as written.
Outcome<> settle_object_name(RunState& run) {
    const std::string& name = opts::o.effective_text();
    if (name.empty()) return {};
    if (Outcome<> single = check_single_source(run, MSG_O_WILDCARD, MSG_O_SOURCES); single.ended())
        return single;
    run.object_file_name = has_extension(name) ? name : concat_strings(name, ".", EXT_OBJ);
    return {};
}

// A listing option that is off, or on without an f= file, accepts any number of sources and
// patterns.
Outcome<> check_listing_file(const RunState& run, const Option& listing,
                             const char* wildcard_message, const char* count_message) {
    if (listing.value && listing.file_name())
        return check_single_source(run, wildcard_message, count_message);
    return {};
}

// Unlike -o, wildcards are not checked here. With no sources -asm sets no name; with one, that
// source's name takes the assembly extension.
Outcome<> settle_asm_name(RunState& run) {
    if (!opts::asm_.value) return {};
    if (run.source_specs.count() > 1) return fatal_error(MSG_ASM_SOURCES, run.source_specs.count());
    if (!run.source_specs.empty())
        run.asm_file_name = change_extension(run.source_specs.at(0), EXT_ASM, false);
    return {};
}

// The names that -o, the listings' f= and -asm give the one source.
Outcome<> settle_single_source_names(RunState& run) {
    // The first check that ends the run returns its outcome, so the later names are neither
    // checked nor set.
    if (Outcome<> object = settle_object_name(run); object.ended()) return object;
    if (Outcome<> lst = check_listing_file(run, opts::lst, MSG_LST_WILDCARD, MSG_LST_SOURCES);
        lst.ended())
        return lst;
    if (Outcome<> xref = check_listing_file(run, opts::xref, MSG_XREF_WILDCARD, MSG_XREF_SOURCES);
        xref.ended())
        return xref;
    return settle_asm_name(run);
}

// The processor group's choice as the back end's machine model; -t3 adds none.
void select_machine_model(VList& be_switches) {
    // Any selection above 2 falls to the default and gets the same model as 3.
    switch (opts::proc.selected) {
    case 0:
        break;
    case 1:
        be_switches.add_copy(MACHINE_MODEL_P4);
        break;
    case 2:
        be_switches.add_copy(MACHINE_MODEL_P5);
        break;
    default:
        be_switches.add_copy(MACHINE_MODEL_PA);
        break;
    }
}

// The checks run in order: a Windows target, then an -ml text in force, then the convention's
// object in the driver's directory; the first that fails gives its message.
Outcome<> check_static_link(const RunState& run) {
    if (!opts::staticlink.value) return {};
    if (!run.derived.windows_target()) return fatal_error(MSG_STATICLINK_NEEDS_WIN);
    if (!opts::ml.text_in_force()) return fatal_error(MSG_STATICLINK_NEEDS_ML);
    const std::string& convention = run.derived.ml_convention();
    if (!file_exists(concat_strings(run.home_dir, ML_OBJECT_PREFIX, convention, ML_OBJECT_SUFFIX)))
        return fatal_error(MSG_STATICLINK_ML_UNSUPPORTED, convention);
    return {};
}

// What only a Windows program may have: resources, a DLL, a static link.
Outcome<> check_windows_only(const RunState& run) {
    // Resource files are checked before -dll, and both before -staticlink, so only the first
    // problem found is reported.
    const bool windows = run.derived.windows_target();
    if (!windows && !run.res_files.empty()) return fatal_error(MSG_RESOURCES_NEED_WIN);
    if (opts::dll.value && !windows) return fatal_error(MSG_DLL_NEEDS_WIN);
    return check_static_link(run);
}

} // namespace

// Debugging turns optimisation off; -wisk makes a windowed program; a Windows program without a
// console does not pause.
Outcome<> prepare_target(RunState& run) {
    DerivedOptions& derived = run.derived;
    // Only a positive level is lowered; a level of 0 stays as it is.
    if (derived.debug() && derived.optimisation_level() > 0) derived.set_optimisation_level(0);
    if (opts::wisk.value) {
        // -zisk alone is accepted; only together with -wisk does it end the run.
        if (opts::zisk.value) return fatal_error(MSG_ZISK_WITH_WISK);
        derived.set_window_type(WINDOWS_WIN);
    }
    // The window type chosen by -wisk is set before this and every later Windows check, so those
    // checks see it.
    if (Outcome<> names = settle_single_source_names(run); names.ended()) return names;
    if (!run.import_defs.empty() && !derived.windows_target())
        return fatal_error(MSG_IMPORTS_NEED_WIN);
    // The machine model is added even when a later Windows check ends the run.
    select_machine_model(run.be_switches);
    if (Outcome<> windows_only = check_windows_only(run); windows_only.ended()) return windows_only;
    // A console program keeps its pause setting.
    if (derived.windows_target() && derived.window_type() != WINDOWS_CONSOLE)
        derived.set_pause(false);
    return {};
}
