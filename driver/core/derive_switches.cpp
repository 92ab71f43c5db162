// The option values turned into front-end and back-end switches, in the order the front end
// receives them; the build stage; the kit's search paths; whether intrinsics may be inlined.
#include "core/derive_switches.hpp"

#include "core/steps.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

// The -m switches go to run.be_switches and the -z switch to run.fe_switches; each is added in the
// order the steps below run.
constexpr const char* BE_MAINTAIN_PRECISION = "-mGLOB_maintain_precision";
constexpr const char* BE_REAL_TO_DOUBLE = "-mP1FOPT_convert_real_to_double";
constexpr const char* BE_SAVE_ALL = "-mP1FOPT_saveall_but_do_variable";
constexpr const char* BE_CHECK_STACK = "-mP3OPT_check_stack";
constexpr const char* BE_VMS = "-mP1FOPT_vms";
constexpr const char* BE_NONSTANDARD_LIB = "-mGLOB_nonstandard_lib";
constexpr const char* FE_INLINE_INTRINSIC = "-zfe_inline_intrinsic";
constexpr const char* KIT_LIBRARY_DIR = "lib";
constexpr const char* MSG_INCOMPATIBLE = "%s switch incompatible with other switches, ignoring";

// The switch is added only when derived.render_switch returns text, so an option that renders as
// nothing leaves fe_switches unchanged.
void render(RunState& run, const Option& option) {
    if (std::optional<std::string> text = run.derived.render_switch(option))
        run.fe_switches.add(*text);
}

bool has_text(const Option& option) {
    return !option.effective_text().empty();
}

// The library directories: -libpath's, then every directory of the module path (each also
// searched for libraries), each in double quotes.
std::string library_path(const std::string& module_path) {
    // The -libpath text goes in unquoted and only the module directories are quoted. For example,
    // libpath "a" with module path "x;y" gives a,"x","y", and an empty libpath with "x" gives "x"
    // with no leading comma.
    std::string path = opts::libpath.effective_text();
    if (module_path.empty()) return path;
    for (const std::string& dir : split_module_path(module_path)) {
        if (!path.empty()) path += ",";
        path += quoted(dir);
    }
    return path;
}

// -c sets the compile stage here, but derive_code_switches runs later, so -syn overrides it.
void derive_checks_and_build_stage(RunState& run) {
    if (opts::ap.value) {
        run.be_switches.add_copy(BE_MAINTAIN_PRECISION);
        run.inline_intrinsics_ok = false;
    }
    if (has_text(opts::block)) render(run, opts::block);
    if (opts::c.value) run.build_stage = STAGE_COMPILE;
    if (opts::chk.value) render(run, opts::chk);
    if (opts::dbl.value) {
        render(run, opts::dbl);
        run.be_switches.add_copy(BE_REAL_TO_DOUBLE);
    }
    if (opts::d_intrinsic.value) {
        render(run, opts::d_intrinsic);
        // Debug is turned off before derive_language_switches reads derived.debug(), so
        // -d_intrinsic can keep intrinsics inlinable.
        run.derived.set_debug(false);
    }
    if (opts::dal.given) render(run, opts::dal);
    if (has_text(opts::swm)) render(run, opts::swm);
    if (opts::debug.given) render(run, opts::debug);
    if (opts::e0.given) render(run, opts::e0);
    if (opts::e1.given) render(run, opts::e1);
    if (opts::hed.given) render(run, opts::hed);
    if (has_text(opts::i)) render(run, opts::i);
    if (opts::in.given) render(run, opts::in);
}

// -wisk adds the kit's library directory to the module path.
void derive_paths(RunState& run) {
    // The module path must be replaced before library_path reads it on the next line. For example,
    // -wisk with an empty -mod and home "C:\k\bin\" gives ".;C:\k\lib".
    if (opts::wisk.value)
        run.derived.set_module_path(module_path_with_kit(opts::mod.effective_text(), run.home_dir));
    run.library_path = library_path(run.derived.module_path());
    if (opts::zisk.value) render(run, opts::zisk);
    // This test uses enabled rather than given, unlike most options here.
    if (opts::maxfatals.enabled) render(run, opts::maxfatals);
    if (!run.derived.module_path().empty()) render(run, opts::mod);
}

void derive_code_switches(RunState& run) {
    // pause and sav are passed to render unconditionally, and render_switch decides whether either
    // gives text.
    render(run, opts::pause);
    if (opts::pca.given) render(run, opts::pca);
    render(run, opts::sav);
    if (opts::sav.value) run.be_switches.add_copy(BE_SAVE_ALL);
    if (opts::stchk.value) {
        render(run, opts::stchk);
        run.be_switches.add_copy(BE_CHECK_STACK);
    }
    if (opts::syn.value) {
        render(run, opts::syn);
        run.build_stage = STAGE_SYNTAX;
    }
    // -zfd_run only upgrades a plain link build to a run. After -c or -syn the stage is left as it
    // is and a warning is given.
    if (opts::zfd_run.value) {
        if (run.build_stage == STAGE_LINK)
            run.build_stage = STAGE_RUN;
        else
            warning(MSG_INCOMPATIBLE, opts::zfd_run.name);
    }
    if (opts::trace.value) render(run, opts::trace);
    if (opts::vax.value) {
        render(run, opts::vax);
        run.be_switches.add_copy(BE_VMS);
    }
    if (opts::w.given) render(run, opts::w);
    if (opts::wo.given) render(run, opts::wo);
    // wrap is rendered only when its value is off.
    if (!opts::wrap.value) render(run, opts::wrap);
    if (opts::f90f.given) render(run, opts::f90f);
    if (opts::f90.given) render(run, opts::f90);
}

// A listing option's suboptions (an f= names the one source's listing), then the switch that
// passes them on.
Outcome<> derive_listing(RunState& run, const Option& listing) {
    // A failed suboption parse is returned unchanged. An f= name overwrites run.listing_file_name,
    // and because -xref is derived after -lst, its f= wins. A nonempty name also stops
    // describe_sources giving each source its own listing.
    if (!listing.value) return {};
    Outcome<ListingSuboptions> read = parse_listing_suboptions(listing.effective_text());
    if (read.ended()) return read.end();
    if (read->file_name) run.listing_file_name = *read->file_name;
    run.fe_switches.add(listing.render_text_switch(read->text));
    return {};
}

// The mixed-language convention goes on in lower case.
void derive_ml_convention(RunState& run) {
    // When the text is in force but text_value is empty, the switch is still rendered. An "MSVC"
    // text is stored as "msvc", which export_fragment_extension then matches.
    if (!opts::ml.text_in_force()) return;
    if (opts::ml.text_value) {
        std::string convention = *opts::ml.text_value;
        lower_case(convention);
        run.derived.set_ml_convention(convention);
    }
    render(run, opts::ml);
}

// Intrinsics are inlined only where nothing forbids it.
Outcome<> derive_language_switches(RunState& run) {
    DerivedOptions& derived = run.derived;
    // These tests only clear the flag, and nothing in this function sets it back to true. -ap may
    // already have cleared it.
    if (derived.debug() || derived.optimisation_level() == 0) run.inline_intrinsics_ok = false;
    if (opts::trap.given) {
        render(run, opts::trap);
        if (opts::trap.enabled) run.inline_intrinsics_ok = false;
    }
    derive_ml_convention(run);
    if (derived.windows_target())
        run.fe_switches.add(
            concat_strings("-", opts::windowstype.member_name(derived.window_type())));
    // A listing error ends the run here, before the inline decision, so neither
    // FE_INLINE_INTRINSIC nor BE_NONSTANDARD_LIB is added.
    if (Outcome<> lst = derive_listing(run, opts::lst); lst.ended()) return lst;
    if (Outcome<> xref = derive_listing(run, opts::xref); xref.ended()) return xref;
    // Exactly one of the two switches is added. Derived inline_intrinsics is cleared whenever the
    // front-end switch is not added.
    if (run.inline_intrinsics_ok && derived.inline_intrinsics()) {
        run.fe_switches.add_copy(FE_INLINE_INTRINSIC);
    } else {
        run.be_switches.add_copy(BE_NONSTANDARD_LIB);
        derived.set_inline_intrinsics(false);
    }
    return {};
}

} // namespace

std::optional<std::string> kit_library_dir(const std::string& home) {
    // The loop first tests the character before the final one, so "C:\k\bin\" stops at index 4 and
    // gives "C:\k\" + "lib".
    if (home.size() < 2) return std::nullopt;
    // home ends with a separator; the one before it ends the parent directory.
    for (std::size_t i = home.size() - 1; i-- > 0;)
        if (is_dir_separator(home[i]))
            return concat_strings(home.substr(0, i + 1), KIT_LIBRARY_DIR);
    return std::nullopt;
}

std::string module_path_with_kit(const std::string& module_path, const std::string& home) {
    // An empty module path starts with ".". If the kit directory is not found, the result ends
    // with the ';', as in ".;".
    std::string path = module_path.empty() ? std::string(".;") : concat_strings(module_path, ";");
    if (std::optional<std::string> lib = kit_library_dir(home)) path += *lib;
    return path;
}

// Each ';' ends a piece, so "a;;b" gives "a", "", "b", and an empty path gives one empty piece.
std::vector<std::string> split_module_path(const std::string& module_path) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = module_path.find(';', begin);
        if (end == std::string::npos) {
            pieces.push_back(module_path.substr(begin));
            return pieces;
        }
        pieces.push_back(module_path.substr(begin, end - begin));
        begin = end + 1;
    }
}

// -c and -syn must both be applied before the -zfd_run check, and debug from -d_intrinsic must be
// set before the language step reads it; the calls follow that order.
Outcome<> derive_switches(RunState& run) {
    derive_checks_and_build_stage(run);
    derive_paths(run);
    derive_code_switches(run);
    return derive_language_switches(run);
}
