// The options of options.def, their callbacks, the table that completes them (chains, text flags,
// owners, groups), the listing order, and init_options.
#include "options/option_table.hpp"

#include "options/switch_forms.hpp"

namespace {
void f90f_changed(int) {
    opts::f90.value = 0;
}
void f90_changed(int) {
    opts::f90f.value = 0;
}
void help_changed(int) {
    print_help();
}

// A member of a group writes its index into its holder.
template <Option& holder, int index> void select_member() {
    holder.selected = index;
}

// A member of the target-type group also says through winflag whether the target is Windows.
template <int index, bool windows> void select_target() {
    opts::windowstype.selected = index;
    opts::winflag.negatable = true;
    opts::winflag.enabled = windows;
}
} // namespace

namespace opts {
#define OPTION_FLAG(id, name, initial, on_change) Option id(FlagKind{}, name, initial, on_change);
#define OPTION_INTERNAL_FLAG(id, name, setup) Option id(FlagKind{}, name, 0, nullptr);
#define OPTION_TEXT(id, name, setup) Option id(TextKind{}, name, 1);
#define OPTION_LISTING(id, name, setup) Option id(ListingKind{}, name, 0, 0);
#define OPTION_LINKER(id, name) Option id(LinkerKind{}, name);
#define OPTION_FE_PASS(id, name) Option id(FePassKind{}, name);
#define OPTION_BE_PASS(id, name) Option id(BePassKind{}, name);
#define OPTION_GROUP(id, name, kind, selected) Option id(kind{}, name, selected);
#define OPTION_MEMBER(id, name, holder, index)                                                     \
    Option id(ChoiceKind{}, name, select_member<holder, index>);
#define OPTION_TARGET(id, name, index, windows)                                                    \
    Option id(ChoiceKind{}, name, select_target<index, windows>);
#include "options/options.def"
} // namespace opts

Option* switch_list = nullptr;
Option* listing_list = nullptr;

namespace {

// The text-part flags and text owner that init_options gives an option.
struct TextSetup {
    bool negatable = false;
    bool enabled = false;
    bool word_list = false;
    int abbrev_length = 0; // 0: the name cannot be abbreviated
    Option* owner = nullptr;
    bool owns_text = false; // the option is its own text owner
};

// Internal holders stay out of the switch list, so their names are not switches.
enum class Reach { Switch, Internal };

struct OptionRow {
    Option* option;
    Reach reach = Reach::Switch;
    TextSetup text{};
};

// The text setups that options.def names.
constexpr TextSetup PLAIN_TEXT{};
constexpr TextSetup ENABLED_N_FORM{.negatable = true, .enabled = true};
constexpr TextSetup ONE_LETTER{.abbrev_length = 1};
constexpr TextSetup FOUR_LETTERS{.abbrev_length = 4};
constexpr TextSetup WORD_LIST{.word_list = true};
constexpr TextSetup FOUR_LETTER_WORD_LIST{.word_list = true, .abbrev_length = 4};
// A word list that owns its text: values accumulate while the switch is given plainly.
constexpr TextSetup ACCUMULATING{.negatable = true, .word_list = true, .owns_text = true};
constexpr TextSetup SHARES_LST_TEXT{.word_list = true, .owner = &opts::lst};
// winflag: whether the target is Windows, in the text part's enabled flag.
constexpr TextSetup TARGET_KIND_TEXT{.negatable = true, .word_list = true};

// One row per option, in construction order.
constexpr OptionRow option_rows[] = {
#define OPTION_FLAG(id, name, initial, on_change) {&opts::id},
#define OPTION_INTERNAL_FLAG(id, name, setup) {&opts::id, Reach::Internal, setup},
#define OPTION_TEXT(id, name, setup) {&opts::id, Reach::Switch, setup},
#define OPTION_LISTING(id, name, setup) {&opts::id, Reach::Switch, setup},
#define OPTION_LINKER(id, name) {&opts::id},
#define OPTION_FE_PASS(id, name) {&opts::id},
#define OPTION_BE_PASS(id, name) {&opts::id},
#define OPTION_GROUP(id, name, kind, selected) {&opts::id, Reach::Internal},
#define OPTION_MEMBER(id, name, holder, index) {&opts::id},
#define OPTION_TARGET(id, name, index, windows) {&opts::id},
#include "options/options.def"
};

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

// The f90f/f90 pair shows as one entry: whichever is on, else the n form of f90.
std::string f90_pair_entry(const Option&) {
    if (opts::f90f.value == 1) return plain_switch(opts::f90f.name);
    if (opts::f90.value == 1) return plain_switch(opts::f90.name);
    return negated_switch(opts::f90.name);
}

void set_group_members() {
#define OPTION_MEMBER(id, name, holder, index) opts::holder.members[index] = &opts::id;
#define OPTION_TARGET(id, name, index, windows) opts::windowstype.members[index] = &opts::id;
#include "options/options.def"
}

void set_text_parts() {
    for (const OptionRow& row : option_rows) {
        Option& option = *row.option;
        option.negatable = row.text.negatable;
        option.enabled = row.text.enabled;
        option.word_list = row.text.word_list;
        option.abbreviable = row.text.abbrev_length > 0;
        option.abbrev_length = row.text.abbrev_length;
        option.text_owner = row.text.owns_text ? &option : row.text.owner;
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

void reset_options() {
    for (const OptionRow& row : option_rows)
        row.option->reset_state();
    init_options();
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
