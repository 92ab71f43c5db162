// This edition's fixed settings: options set once at start-up that no switch can reach. The
// states are stored directly, so no on_change runs. Built a second time with KOVRA_UNLOCKED for
// kovra-unlocked, which leaves every option free.
#include "options/option_table.hpp"

namespace {

enum class Fixed {
    On,          // value 1, enabled n form
    Off,         // value 0, disabled n form
    AsIs,        // only locked and given
    Disabled,    // disabled n form, text untouched
    EnabledText, // the text, enabled n form
    FirstMember, // a group holder selects its member 0
};

struct FixedSetting {
    Option* option;
    Fixed how;
    const char* text = nullptr;
};

constexpr const char* FIXED_TRAP_TEXT = "dio";

[[maybe_unused]] constexpr FixedSetting fixed_settings[] = {
    {&opts::ap, Fixed::On},
    {&opts::chk, Fixed::On},
    {&opts::f90f, Fixed::On},
    {&opts::dal, Fixed::On},
    {&opts::g, Fixed::On},
    {&opts::hed, Fixed::On},
    {&opts::in, Fixed::On},
    {&opts::stchk, Fixed::On},
    {&opts::trace, Fixed::On},
    {&opts::w, Fixed::On},

    {&opts::dbl, Fixed::Off},
    {&opts::f90, Fixed::Off},
    {&opts::dll, Fixed::Off},
    {&opts::fix, Fixed::Off},
    {&opts::inln, Fixed::Off},
    {&opts::pca, Fixed::Off},
    {&opts::sav, Fixed::Off},
    {&opts::staticlink, Fixed::Off},
    {&opts::vax, Fixed::Off},
    {&opts::wo, Fixed::Off},
    {&opts::winflag, Fixed::Off},

    {&opts::zisk, Fixed::AsIs},
    {&opts::block, Fixed::AsIs},
    {&opts::file, Fixed::AsIs},
    {&opts::i, Fixed::AsIs},
    {&opts::o, Fixed::AsIs},

    {&opts::swm, Fixed::Disabled},
    {&opts::ml, Fixed::Disabled},

    {&opts::trap, Fixed::EnabledText, FIXED_TRAP_TEXT},

    {&opts::opt, Fixed::FirstMember},
    {&opts::o0, Fixed::AsIs},
    {&opts::o1, Fixed::AsIs},
    {&opts::o2, Fixed::AsIs},
    {&opts::o3, Fixed::AsIs},

    {&opts::proc, Fixed::FirstMember},
    {&opts::t3, Fixed::AsIs},
    {&opts::t4, Fixed::AsIs},
    {&opts::tp, Fixed::AsIs},
    {&opts::tpp, Fixed::AsIs},

    {&opts::win32s, Fixed::AsIs},
};

void set_n_form(Option& option, int enabled) {
    option.negatable = 1;
    option.enabled = enabled;
}

[[maybe_unused]] void apply(const FixedSetting& setting) {
    Option& option = *setting.option;
    option.locked = 1;
    option.given = 1;
    switch (setting.how) {
    case Fixed::On:
        option.value = 1;
        set_n_form(option, 1);
        break;
    case Fixed::Off:
        option.value = 0;
        set_n_form(option, 0);
        break;
    case Fixed::AsIs:
        break;
    case Fixed::Disabled:
        set_n_form(option, 0);
        break;
    case Fixed::EnabledText:
        option.set_text(setting.text);
        set_n_form(option, 1);
        break;
    case Fixed::FirstMember:
        option.selected = 0;
        break;
    }
}

} // namespace

#ifdef KOVRA_UNLOCKED
void apply_edition_settings() {}
#else
void apply_edition_settings() {
    for (const FixedSetting& setting : fixed_settings)
        apply(setting);
}
#endif
