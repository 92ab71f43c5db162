// The name of the program or DLL the run builds (the text of -out), and the switches that give
// it to the front end and the linker.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_OBJECT_WILDCARD_NEEDS_OUT =
    "Use of wildcards in .obj names requires the -out switch";
constexpr const char* SWITCH_DLLNAME = "-dllname ";

// A name the driver works out itself counts as derived, not given.
void set_derived_target(const std::string& name) {
    opts::out.set_text_given(name);
    opts::out.given = 0;
}

Outcome<> choose_target_name(const RunState& run, const char* target_ext) {
    if (opts::out.effective_text().empty() && !opts::exe.effective_text().empty())
        opts::out.set_text_given(opts::exe.effective_text());
    if (opts::out.effective_text().empty() && run.object_wildcard_used)
        return fatal_error(MSG_OBJECT_WILDCARD_NEEDS_OUT);
    if (opts::out.effective_text().empty() && run.first_file_recorded)
        set_derived_target(change_extension(run.first_file_name, target_ext, false));
    if (opts::out.effective_text().empty()) return {};

    // A first name that was a pattern gives way to the first source it found.
    if (!opts::out.given && holds_wildcard(opts::out.effective_text()) && !run.sources.empty())
        set_derived_target(change_extension(run.sources.at(0), target_ext, false));
    const std::string name = opts::out.file_name().value_or(std::string());
    if (!has_extension(name)) opts::out.set_text_given(concat_strings(name, ".", target_ext));
    return {};
}

} // namespace

Outcome<> name_target(RunState& run) {
    if (Outcome<> chosen = choose_target_name(run, opts::dll.value ? EXT_DLL : EXT_EXE);
        chosen.ended())
        return chosen;

    const std::string target = opts::out.effective_text();
    if (opts::dll.value) {
        run.fe_args.add(concat_strings(SWITCH_DLLNAME, change_extension(target, nullptr, false),
                                       "*", change_extension(target, nullptr, true)));
        run.link_switches.add(concat_strings("-", opts::dll.name, " \"", target, "\""));
    } else {
        run.link_switches.add(concat_strings(SWITCH_EXE, "\"", target, "\""));
    }

    if (opts::c.value) opts::out.set_text_given(nullptr);
    return {};
}
