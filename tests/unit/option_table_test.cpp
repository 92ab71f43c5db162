// The option table after start-up: the two chains, the groups, abbreviations, and the one reset
// that puts every option back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/steps.hpp"
#include "host/report.hpp"
#include "option_state.hpp"
#include "options/option_table.hpp"
#include "test_support.hpp"

namespace {

// The four options the tests expect to be absent from the switch chain; they are appended after it
// so the full set can be compared with the declaration order.
const std::vector<Option*> internal_holders = {&opts::opt, &opts::proc, &opts::windowstype,
                                               &opts::winflag};

// Follows next_switch from switch_list. The size check lets at most 101 entries in, so a chain
// that loops back on itself makes the comparisons fail instead of walking forever.
std::vector<Option*> switch_chain() {
    std::vector<Option*> chain;
    for (Option* option = switch_list; option && chain.size() <= 100; option = option->next_switch)
        chain.push_back(option);
    return chain;
}

// Chain order first and holders last, so this equals every_option_but_holders_last element by
// element only when the chain links the options in options.def order.
std::vector<Option*> all_options() {
    std::vector<Option*> options = switch_chain();
    options.insert(options.end(), internal_holders.begin(), internal_holders.end());
    return options;
}

// The switch chain in table order, then the internal holders.
std::vector<Option*> every_option_but_holders_last() {
    // Drops the holders from the declaration order and appends them in internal_holders order, so
    // a chain that includes a holder, or skips or reorders an option, makes the two vectors
    // differ.
    std::vector<Option*> options;
    for (Option* option : every_option())
        if (std::find(internal_holders.begin(), internal_holders.end(), option) ==
            internal_holders.end())
            options.push_back(option);
    options.insert(options.end(), internal_holders.begin(), internal_holders.end());
    return options;
}

// Everything about an option that a switch or a step can change, as one comparable text.
std::string option_state(const Option& o) {
    std::ostringstream state;
    state << o.name << " value=" << o.value << " given=" << o.given << " locked=" << o.locked
          << " linker_given=" << o.linker_given << " selected=" << o.selected
          << " negatable=" << o.negatable << " enabled=" << o.enabled
          << " text=" << o.text_value.value_or("<none>");
    return state.str();
}

// Same walk and cap as switch_chain, but along next_listed from listing_list, keeping only the
// names.
std::vector<std::string> listing_chain() {
    std::vector<std::string> names;
    for (Option* option = listing_list; option && names.size() <= 100; option = option->next_listed)
        names.push_back(option->name);
    return names;
}

// The set collapses duplicate names, so an equal size means no two chained options share a name;
// no holder's name may appear anywhere on the chain.
TEST_F(OptionsTest, SwitchListHoldsEveryOptionButTheInternalHolders) {
    const std::vector<Option*> chain = switch_chain();
    EXPECT_EQ(chain.front(), &opts::ap);
    EXPECT_EQ(all_options(), every_option_but_holders_last());

    std::set<std::string> names;
    for (const Option* option : chain)
        names.insert(option->name);
    EXPECT_EQ(names.size(), chain.size());
    for (const Option* holder : internal_holders)
        EXPECT_FALSE(names.count(holder->name)) << holder->name;
}

// The abbreviation is the first abbrev_length characters of the name, for example "libp" for
// "libpath" with length 4; only options with abbreviable set are checked, against every other
// option including the holders.
TEST_F(OptionsTest, NoAbbreviationIsAnotherOptionsName) {
    const std::vector<Option*> options = all_options();
    for (const Option* abbreviated : options) {
        if (!abbreviated->abbreviable) continue;
        const std::string abbreviation =
            std::string(abbreviated->name)
                .substr(0, static_cast<std::size_t>(abbreviated->abbrev_length));
        for (const Option* other : options) {
            if (other == abbreviated) continue;
            EXPECT_NE(abbreviation, other->name) << abbreviated->name;
        }
    }
}

TEST_F(OptionsTest, ListingListOrderAndWhatThisEditionShows) {
    const std::vector<std::string> expected = {
        "ap",         "bind",        "block", "c",   "chk",  "dal",   "dbl",  "dll",  "exe",
        "f90f",       "fix",         "g",     "hed", "in",   "i",     "inln", "zisk", "lst",
        "ml",         "mod",         "opt",   "o",   "out",  "pause", "pca",  "sav",  "stack",
        "staticlink", "stchk",       "swm",   "syn", "proc", "trace", "trap", "vax",  "w",
        "winflag",    "windowstype", "wisk",  "wo",  "xref",
    };
    EXPECT_EQ(listing_chain(), expected);

    // An option counts as shown here when it is on the listing chain and not locked; the result
    // keeps the chain's order.
    std::vector<std::string> shown;
    for (Option* option = listing_list; option; option = option->next_listed)
        if (!option->locked) shown.push_back(option->name);
    const std::vector<std::string> expected_shown = {"bind", "c",           "exe",   "lst",
                                                     "mod",  "out",         "pause", "stack",
                                                     "syn",  "windowstype", "wisk",  "xref"};
    EXPECT_EQ(shown, expected_shown);
}

// These are the values reset_run_state restores, since SetUp calls it before the test.
TEST_F(OptionsTest, DefaultTargetIsAWindowsConsoleProgram) {
    EXPECT_EQ(opts::windowstype.selected, WINDOWS_CONSOLE);
    EXPECT_STREQ(opts::windowstype.selected_name(), "winconsole");
    EXPECT_EQ(opts::winflag.negatable, 1);
    EXPECT_EQ(opts::winflag.enabled, 1);
    EXPECT_STREQ(opts::opt.selected_name(), "o0");
    EXPECT_STREQ(opts::proc.selected_name(), "t3");
}

TEST_F(OptionsTest, GroupMembersSelectTheirIndexAndSetTheWindowsFlag) {
    struct Case {
        Option* member;
        Option* holder;
        int index;
        int windows; // -1: winflag untouched
    };
    // nwin sits between the other windowstype members so each of them starts from winflag.enabled
    // 0: nwin selects index 1 and clears the flag, then win selects 0 and sets it to 1.
    const Case cases[] = {
        {&opts::o3, &opts::opt, 3, -1},          {&opts::o1, &opts::opt, 1, -1},
        {&opts::o2, &opts::opt, 2, -1},          {&opts::o0, &opts::opt, 0, -1},
        {&opts::tpp, &opts::proc, 3, -1},        {&opts::t4, &opts::proc, 1, -1},
        {&opts::tp, &opts::proc, 2, -1},         {&opts::t3, &opts::proc, 0, -1},
        {&opts::nwin, &opts::windowstype, 1, 0}, {&opts::win, &opts::windowstype, 0, 1},
        {&opts::nwin, &opts::windowstype, 1, 0}, {&opts::win32s, &opts::windowstype, 2, 1},
        {&opts::nwin, &opts::windowstype, 1, 0}, {&opts::winconsole, &opts::windowstype, 3, 1},
    };
    for (const Case& c : cases) {
        const int winflag_before = opts::winflag.enabled;
        // Clearing negatable before each selection means the later check proves that a windowstype
        // member sets it back to 1 itself.
        opts::winflag.negatable = 0;
        c.member->on_select();
        EXPECT_EQ(c.holder->selected, c.index) << c.member->name;
        EXPECT_STREQ(c.holder->selected_name(), c.member->name);
        // Members of opt and proc, marked -1, must leave winflag.enabled as it was before the
        // selection.
        if (c.windows < 0) {
            EXPECT_EQ(opts::winflag.enabled, winflag_before) << c.member->name;
        } else {
            EXPECT_EQ(opts::winflag.enabled, c.windows) << c.member->name;
            EXPECT_EQ(opts::winflag.negatable, 1) << c.member->name;
        }
    }
}

// A run changes values, texts, groups and flags; the one reset puts every option back.
TEST_F(OptionsTest, ResetRunStatePutsBackWhatARunChanged) {
    auto every_state = [] {
        std::vector<std::string> states;
        for (const Option* option : every_option())
            states.push_back(option_state(*option));
        return states;
    };
    const std::vector<std::string> before = every_state();

    // The unknown switch comes last: it takes the rest of the line with it. A named object
    // must exist.
    const test_support::ScratchDir scratch;
    const std::string object = scratch.write("b.obj");
    // The command sets values, texts and group selections and fills each collection checked below,
    // so a reset that missed any of them shows in the final comparison.
    const std::string command = "-out x.exe -lib a.lib -lib b.lib -o3 -nwin -t4 -keep -nw "
                                "-lst (f=a.lst) -zbe extra a.f90 \"" +
                                object + "\" -xyz";
    RunState run;
    parse_command_text(run, command.c_str());
    // These assertions give the final comparison its meaning: parsing must have changed the
    // options and filled every collection before the reset.
    ASSERT_NE(every_state(), before);
    ASSERT_FALSE(run.source_specs.empty());
    ASSERT_FALSE(run.cmdline_objects.empty());
    ASSERT_FALSE(run.link_option_switches.empty());
    ASSERT_FALSE(run.be_switches.empty());
    // reset_run_state takes no argument; what it restores is checked through the options' states
    // and the printed notes, not through run.
    reset_run_state();

    EXPECT_EQ(every_state(), before);
    // The note the unknown switch left is forgotten too.
    testing::internal::CaptureStdout();
    print_notes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
