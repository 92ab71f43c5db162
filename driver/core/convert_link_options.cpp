// Linker switches converted from option values.
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "support/string_utils.hpp"

namespace {

// Each condition names the flag that decides whether an entry is converted. LinkerGiven tests
// linker_given, and Given tests given. Map also tests given, but linker_switch builds its switch
// from SWITCH_MAP and the quoted option text instead of from render_switch.
enum class Condition { LinkerGiven, Given, Map };

struct Conversion {
    const Option& option;
    Condition condition;
    // When set, the option is dropped with a warning on a Windows target instead of reaching the
    // linker.
    bool dos_only;
};

// In the order the linker receives them.
const Conversion CONVERSIONS[] = {
    {opts::banner, Condition::LinkerGiven, false},
    {opts::nobanner, Condition::LinkerGiven, false},
    {opts::map, Condition::Map, false},
    {opts::nomap, Condition::LinkerGiven, false},
    {opts::mapnames, Condition::Given, false},
    {opts::mapwidth, Condition::Given, false},
    {opts::publist, Condition::Given, false},
    {opts::twocase, Condition::LinkerGiven, false},
    {opts::tc, Condition::LinkerGiven, false},
    {opts::onecase, Condition::LinkerGiven, false},
    {opts::oc, Condition::LinkerGiven, false},
    {opts::warn, Condition::LinkerGiven, false},
    {opts::nowarn, Condition::LinkerGiven, false},
    {opts::fullwarn, Condition::LinkerGiven, false},
    {opts::maxdata, Condition::Given, true},
    {opts::minreal, Condition::Given, true},
    {opts::maxreal, Condition::Given, true},
    {opts::pack, Condition::LinkerGiven, true},
    {opts::nopack, Condition::LinkerGiven, true},
    {opts::zuninit, Condition::LinkerGiven, true},
    {opts::nozuninit, Condition::LinkerGiven, true},
};

bool holds(const Conversion& conversion) {
    return conversion.condition == Condition::LinkerGiven ? conversion.option.linker_given != 0
                                                          : conversion.option.given != 0;
}

// This can return nullopt when render_switch yields nothing, and then convert_link_options adds no
// switch. The Map case always yields text, even if the option's text is empty.
std::optional<std::string> linker_switch(const Conversion& conversion) {
    if (conversion.condition == Condition::Map)
        return concat_strings(SWITCH_MAP, quoted(conversion.option.effective_text()));
    return conversion.option.render_switch();
}

} // namespace

void convert_link_options(RunState& run) {
    for (const Conversion& conversion : CONVERSIONS) {
        // A default recorded in run.linker_defaults counts even when the option was not given. Its
        // text replaces the option's own rendering.
        auto default_text = run.linker_defaults.find(&conversion.option);
        const bool defaulted = default_text != run.linker_defaults.end();
        if (!defaulted && !holds(conversion)) continue;
        // This check comes after the given test, so a DOS-only option that is neither given nor
        // defaulted raises no warning.
        if (conversion.dos_only && run.derived.windows_target()) {
            warning(MSG_WINDOWS_INCOMPATIBLE, conversion.option.name);
            continue;
        }
        if (defaulted)
            run.link_option_switches.add(
                conversion.option.render_text_switch(default_text->second));
        else if (auto line = linker_switch(conversion))
            run.link_option_switches.add(std::move(*line));
    }
}
