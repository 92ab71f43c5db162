// The one hundred options in construction order, their callbacks, the table that completes them
// (chains, text flags, owners), the listing order, the three exclusive groups, and init_options.
#include "options/option_table.hpp"

#include <array>

#include "core/globals.hpp"
#include "core/steps.hpp"
#include "options/switch_forms.hpp"

namespace {
void f90f_changed(int) {
    opts::f90.value = 0;
}
void f90_changed(int) {
    opts::f90f.value = 0;
}
void verbose_changed(int value) {
    verbose_mode = value != 0;
}
void help_changed(int) {
    print_help();
}

// A member of a group writes its index into its holder.
template <Option& holder, int index> void select_member() {
    holder.selected = index;
}

// A member of the target-type group also says through winflag whether the target is Windows.
template <int index, int windows> void select_target() {
    opts::windowstype.selected = index;
    opts::winflag.negatable = 1;
    opts::winflag.enabled = windows;
}
} // namespace

namespace opts {

// On/off switches: name, initial value, on_change.
Option ap(FlagKind{}, "ap", 0, nullptr);
Option asm_(FlagKind{}, "asm", 0, nullptr);
Option dbl(FlagKind{}, "dbl", 0, nullptr);
Option bind(FlagKind{}, "bind", 0, nullptr);
Option chk(FlagKind{}, "chk", 0, nullptr);
Option f90f(FlagKind{}, "f90f", 0, f90f_changed);
Option f90(FlagKind{}, "f90", 0, f90_changed);
Option dal(FlagKind{}, "dal", 0, nullptr);
Option debug(FlagKind{}, "debug", 0, nullptr);
Option dll(FlagKind{}, "dll", 0, nullptr);
Option co(FlagKind{}, "co", 1, nullptr);
Option e0(FlagKind{}, "e0", 0, nullptr);
Option e1(FlagKind{}, "e1", 0, nullptr);
Option fix(FlagKind{}, "fix", 0, nullptr);
Option g(FlagKind{}, "g", 0, nullptr);
Option hed(FlagKind{}, "hed", 1, nullptr);
Option help(FlagKind{}, "help", 0, help_changed);
Option in(FlagKind{}, "in", 0, nullptr);
Option inln(FlagKind{}, "inln", 1, nullptr);
Option d_intrinsic(FlagKind{}, "d_intrinsic", 0, nullptr);
Option show_only(FlagKind{}, "#", 0, nullptr);
Option keep(FlagKind{}, "keep", 0, nullptr);
Option zisk(FlagKind{}, "zisk", 0, nullptr);
Option zfe_no_bad_exe(FlagKind{}, "zfe_no_bad_exe", 0, nullptr);
Option pause(FlagKind{}, "pause", 1, nullptr);
Option pca(FlagKind{}, "pca", 1, nullptr);
Option sav(FlagKind{}, "sav", 1, nullptr);
Option self_check(FlagKind{}, "self_check", 0, nullptr);
Option unnamed(FlagKind{}, "", 0, nullptr);
Option stchk(FlagKind{}, "stchk", 1, nullptr);
Option c(FlagKind{}, "c", 0, nullptr);
Option zfd_run(FlagKind{}, "zfd_run", 0, nullptr);
Option staticlink(FlagKind{}, "staticlink", 0, nullptr);
Option syn(FlagKind{}, "syn", 0, nullptr);
Option trace(FlagKind{}, "trace", 0, nullptr);
Option vax(FlagKind{}, "vax", 0, nullptr);
Option verbose(FlagKind{}, "verbose", 0, verbose_changed);
Option vm(FlagKind{}, "vm", 1, nullptr);
Option wo(FlagKind{}, "wo", 0, nullptr);
Option w(FlagKind{}, "w", 1, nullptr);
Option wisk(FlagKind{}, "wisk", 0, nullptr);
Option wrap(FlagKind{}, "wrap", 1, nullptr);
Option _settings(FlagKind{}, "_settings", 0, nullptr);
Option winflag(FlagKind{}, "winflag", 0, nullptr);
Option end_of_response_file(FlagKind{}, "end_of_response_file", 0, nullptr);

// Switches with a text argument: name, argument count, on_text_set.
Option block(TextKind{}, "block", 1, nullptr);
Option exe(TextKind{}, "exe", 1, nullptr);
Option file(TextKind{}, "file", 1, file_option_text_set);
Option i(TextKind{}, "i", 1, nullptr);
Option lib(TextKind{}, "lib", 1, nullptr);
Option libpath(TextKind{}, "libpath", 1, nullptr);
Option stack(TextKind{}, "stack", 1, nullptr);
Option maxdata(TextKind{}, "maxdata", 1, nullptr);
Option maxfatals(TextKind{}, "maxfatals", 1, nullptr);
Option mod(TextKind{}, "mod", 1, nullptr);
Option o(TextKind{}, "o", 1, nullptr);
Option out(TextKind{}, "out", 1, nullptr);
Option swm(TextKind{}, "swm", 1, nullptr);
Option trap(TextKind{}, "trap", 1, nullptr);
Option pagesize(TextKind{}, "pagesize", 1, nullptr);
Option map(TextKind{}, "map", 1, nullptr);
Option mapnames(TextKind{}, "mapnames", 1, nullptr);
Option mapwidth(TextKind{}, "mapwidth", 1, nullptr);
Option minreal(TextKind{}, "minreal", 1, nullptr);
Option maxreal(TextKind{}, "maxreal", 1, nullptr);
Option publist(TextKind{}, "publist", 1, nullptr);
Option ml(TextKind{}, "ml", 1, nullptr);

// Listing switches: name, initial value, argument count.
Option lst(ListingKind{}, "lst", 0, 0);
Option xref(ListingKind{}, "xref", 0, 0);

// Switches handed to the linker.
Option banner(LinkerKind{}, "banner");
Option nobanner(LinkerKind{}, "nobanner");
Option nomap(LinkerKind{}, "nomap");
Option pack(LinkerKind{}, "pack");
Option nopack(LinkerKind{}, "nopack");
Option twocase(LinkerKind{}, "twocase");
Option tc(LinkerKind{}, "tc");
Option onecase(LinkerKind{}, "onecase");
Option oc(LinkerKind{}, "oc");
Option warn(LinkerKind{}, "warn");
Option nowarn(LinkerKind{}, "nowarn");
Option fullwarn(LinkerKind{}, "fullwarn");
Option zuninit(LinkerKind{}, "zuninit");
Option nozuninit(LinkerKind{}, "nozuninit");

// Pass-through prefixes.
Option zbe(BePassKind{}, "zbe");
Option zfe(FePassKind{}, "zfe");

// Exclusive groups: holder (name, initially selected index), then its members.
Option opt(OptGroupKind{}, "opt", 1);
Option o0(ChoiceKind{}, "o0", select_member<opt, 0>);
Option o1(ChoiceKind{}, "o1", select_member<opt, 1>);
Option o2(ChoiceKind{}, "o2", select_member<opt, 2>);
Option o3(ChoiceKind{}, "o3", select_member<opt, 3>);
Option proc(ProcGroupKind{}, "proc", 2);
Option t3(ChoiceKind{}, "t3", select_member<proc, 0>);
Option t4(ChoiceKind{}, "t4", select_member<proc, 1>);
Option tp(ChoiceKind{}, "tp", select_member<proc, 2>);
Option tpp(ChoiceKind{}, "tpp", select_member<proc, 3>);
Option windowstype(WindowsGroupKind{}, "windowstype", 1);
Option win(ChoiceKind{}, "win", select_target<WINDOWS_WIN, 1>);
Option nwin(ChoiceKind{}, "nwin", select_target<WINDOWS_NWIN, 0>);
Option win32s(ChoiceKind{}, "win32s", select_target<WINDOWS_WIN32S, 1>);
Option winconsole(ChoiceKind{}, "winconsole", select_target<WINDOWS_CONSOLE, 1>);

} // namespace opts

Option* switch_list = nullptr;
Option* listing_list = nullptr;

namespace {

// The text-part flags and text owner that init_options gives an option.
struct TextSetup {
    int negatable = 0;
    int enabled = 0;
    int word_list = 0;
    int abbrev_length = 0; // 0: the name cannot be abbreviated
    Option* owner = nullptr;
};

// Internal holders stay out of the switch list, so their names are not switches.
enum class Reach { Switch, Internal };

struct OptionRow {
    Option* option;
    Reach reach = Reach::Switch;
    TextSetup text{};
};

constexpr TextSetup ENABLED_N_FORM{.negatable = 1, .enabled = 1};
constexpr TextSetup ONE_LETTER{.abbrev_length = 1};
constexpr TextSetup FOUR_LETTERS{.abbrev_length = 4};
constexpr TextSetup WORD_LIST{.word_list = 1};

// A word list that owns its text: values accumulate while the switch is given plainly.
constexpr TextSetup accumulating(Option& self) {
    return {.negatable = 1, .enabled = 0, .word_list = 1, .owner = &self};
}

// One row per option, in construction order.
constexpr OptionRow option_rows[] = {
    {&opts::ap},
    {&opts::asm_},
    {&opts::dbl},
    {&opts::bind},
    {&opts::chk},
    {&opts::f90f},
    {&opts::f90},
    {&opts::dal},
    {&opts::debug},
    {&opts::dll},
    {&opts::co},
    {&opts::e0},
    {&opts::e1},
    {&opts::fix},
    {&opts::g},
    {&opts::hed},
    {&opts::help},
    {&opts::in},
    {&opts::inln},
    {&opts::d_intrinsic},
    {&opts::show_only},
    {&opts::keep},
    {&opts::zisk},
    {&opts::zfe_no_bad_exe},
    {&opts::pause},
    {&opts::pca},
    {&opts::sav},
    {&opts::self_check},
    {&opts::unnamed},
    {&opts::stchk},
    {&opts::c},
    {&opts::zfd_run},
    {&opts::staticlink},
    {&opts::syn},
    {&opts::trace},
    {&opts::vax},
    {&opts::verbose},
    {&opts::vm},
    {&opts::wo},
    {&opts::w},
    {&opts::wisk},
    {&opts::wrap},
    {&opts::_settings},
    {&opts::winflag, Reach::Internal, {.negatable = 1, .enabled = 0, .word_list = 1}},
    {&opts::end_of_response_file},

    {&opts::block},
    {&opts::exe, Reach::Switch, ONE_LETTER},
    {&opts::file},
    {&opts::i},
    {&opts::lib, Reach::Switch, accumulating(opts::lib)},
    {&opts::libpath, Reach::Switch, {.word_list = 1, .abbrev_length = 4}},
    {&opts::stack, Reach::Switch, ONE_LETTER},
    {&opts::maxdata, Reach::Switch, ONE_LETTER},
    {&opts::maxfatals, Reach::Switch, ENABLED_N_FORM},
    {&opts::mod},
    {&opts::o, Reach::Switch, ENABLED_N_FORM},
    {&opts::out},
    {&opts::swm, Reach::Switch, accumulating(opts::swm)},
    {&opts::trap, Reach::Switch, ENABLED_N_FORM},
    {&opts::pagesize},
    {&opts::map},
    {&opts::mapnames, Reach::Switch, FOUR_LETTERS},
    {&opts::mapwidth, Reach::Switch, FOUR_LETTERS},
    {&opts::minreal, Reach::Switch, FOUR_LETTERS},
    {&opts::maxreal, Reach::Switch, FOUR_LETTERS},
    {&opts::publist, Reach::Switch, FOUR_LETTERS},
    {&opts::ml, Reach::Switch, ENABLED_N_FORM},

    {&opts::lst, Reach::Switch, WORD_LIST},
    {&opts::xref, Reach::Switch, {.word_list = 1, .owner = &opts::lst}},

    {&opts::banner},
    {&opts::nobanner},
    {&opts::nomap},
    {&opts::pack},
    {&opts::nopack},
    {&opts::twocase},
    {&opts::tc},
    {&opts::onecase},
    {&opts::oc},
    {&opts::warn},
    {&opts::nowarn},
    {&opts::fullwarn},
    {&opts::zuninit},
    {&opts::nozuninit},

    {&opts::zbe},
    {&opts::zfe},

    {&opts::opt, Reach::Internal},
    {&opts::o0},
    {&opts::o1},
    {&opts::o2},
    {&opts::o3},
    {&opts::proc, Reach::Internal},
    {&opts::t3},
    {&opts::t4},
    {&opts::tp},
    {&opts::tpp},
    {&opts::windowstype, Reach::Internal},
    {&opts::win},
    {&opts::nwin},
    {&opts::win32s},
    {&opts::winconsole},
};
static_assert(std::size(option_rows) == 100);

// The order of the option listing.
constexpr Option* listing_order[] = {
    &opts::ap,      &opts::bind,        &opts::block, &opts::c,          &opts::chk,   &opts::dal,
    &opts::dbl,     &opts::dll,         &opts::exe,   &opts::f90f,       &opts::fix,   &opts::g,
    &opts::hed,     &opts::in,          &opts::i,     &opts::inln,       &opts::zisk,  &opts::lst,
    &opts::ml,      &opts::mod,         &opts::opt,   &opts::o,          &opts::out,   &opts::pause,
    &opts::pca,     &opts::sav,         &opts::stack, &opts::staticlink, &opts::stchk, &opts::swm,
    &opts::syn,     &opts::proc,        &opts::trace, &opts::trap,       &opts::vax,   &opts::w,
    &opts::winflag, &opts::windowstype, &opts::wisk,  &opts::wo,         &opts::xref,
};

struct GroupRow {
    Option* holder;
    std::array<Option*, 4> members;
};

constexpr GroupRow group_rows[] = {
    {&opts::opt, {&opts::o0, &opts::o1, &opts::o2, &opts::o3}},
    {&opts::proc, {&opts::t3, &opts::t4, &opts::tp, &opts::tpp}},
    {&opts::windowstype, {&opts::win, &opts::nwin, &opts::win32s, &opts::winconsole}},
};

// The f90f/f90 pair shows as one entry: whichever is on, else the n form of f90.
std::string f90_pair_entry(const Option&) {
    if (opts::f90f.value == 1) return plain_switch(opts::f90f.name);
    if (opts::f90.value == 1) return plain_switch(opts::f90.name);
    return negated_switch(opts::f90.name);
}

void set_group_members() {
    for (const GroupRow& group : group_rows)
        group.holder->members = group.members;
}

void set_text_parts() {
    for (const OptionRow& row : option_rows) {
        Option& option = *row.option;
        option.negatable = row.text.negatable;
        option.enabled = row.text.enabled;
        option.word_list = row.text.word_list;
        option.abbreviable = row.text.abbrev_length > 0 ? 1 : 0;
        option.abbrev_length = row.text.abbrev_length;
        option.text_owner = row.text.owner;
    }
}

void chain_switch_list() {
    Option** link = &switch_list;
    for (const OptionRow& row : option_rows) {
        if (row.reach == Reach::Internal) continue;
        *link = row.option;
        link = &row.option->next_switch;
    }
    *link = nullptr;
}

void chain_listing_list() {
    Option** link = &listing_list;
    for (Option* option : listing_order) {
        *link = option;
        link = &option->next_listed;
    }
    *link = nullptr;
}

void clear_texts() {
    for (Option* option = switch_list; option; option = option->next_switch)
        if (option->kind == KIND_TEXT || option->kind == KIND_LISTING) option->clear_text();
}

} // namespace

std::vector<Option*> every_option() {
    std::vector<Option*> options;
    for (const OptionRow& row : option_rows)
        options.push_back(row.option);
    return options;
}

void init_options() {
    opts::f90f.list_hook = f90_pair_entry;
    set_group_members();
    set_text_parts();
    chain_switch_list();
    chain_listing_list();
    clear_texts();
    apply_edition_settings();
    opts::winconsole.on_select();
}
