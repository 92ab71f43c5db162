// The name of the program or DLL the run builds (what -out's text comes to), and the switches
// that give it to the front end and the linker.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "protocol/tool_protocol.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_OBJECT_WILDCARD_NEEDS_OUT =
    "Use of wildcards in .obj names requires the -out switch";
constexpr const char* SWITCH_DLLNAME = protocol::DLL_NAME_SWITCH;

// -out, else -exe, else the first file named with the target's extension; a first name that was
// a pattern gives way to the first source it found. "" when nothing names the output.
Outcome<std::string> choose_target_name(const RunState& run, const char* target_ext) {
    std::string name = opts::out.effective_text();
    if (name.empty()) name = opts::exe.effective_text();
    if (name.empty() && run.object_wildcard_used) return fatal_error(MSG_OBJECT_WILDCARD_NEEDS_OUT);
    const bool from_first_file = name.empty() && run.first_file_recorded;
    if (from_first_file) name = change_extension(run.first_file_name, target_ext, false);
    if (name.empty()) return name;

    if (from_first_file && holds_wildcard(name) && !run.sources.empty())
        name = change_extension(run.sources.at(0), target_ext, false);
    if (!has_extension(name)) name = concat_strings(name, ".", target_ext);
    return name;
}

} // namespace

Outcome<> name_target(RunState& run) {
    Outcome<std::string> chosen = choose_target_name(run, opts::dll.value ? EXT_DLL : EXT_EXE);
    if (chosen.ended()) return chosen.end();

    const std::string& target = *chosen;
    if (opts::dll.value) {
        run.fe_args.add(concat_strings(SWITCH_DLLNAME, change_extension(target, nullptr, false),
                                       "*", change_extension(target, nullptr, true)));
        run.link_switches.add(concat_strings("-", opts::dll.name, " \"", target, "\""));
    } else {
        run.link_switches.add(concat_strings(SWITCH_EXE, "\"", target, "\""));
    }

    // Compiling only makes no output of this name. The name stands in for -out's text, in the
    // option listing too.
    run.derived.set_target_name(opts::c.value ? std::string() : target);
    return {};
}
