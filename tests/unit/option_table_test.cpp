// The option table after start-up: the two chains, the groups, the text flags and owners, and
// this edition's fixed settings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "option_state.hpp"
#include "options/option_table.hpp"

namespace {

const std::vector<Option*> internal_holders = {&opts::opt, &opts::proc, &opts::windowstype,
                                               &opts::winflag};

std::vector<Option*> switch_chain() {
    std::vector<Option*> chain;
    for (Option* option = switch_list; option && chain.size() <= 100; option = option->next_switch)
        chain.push_back(option);
    return chain;
}

std::vector<Option*> all_options() {
    std::vector<Option*> options = switch_chain();
    options.insert(options.end(), internal_holders.begin(), internal_holders.end());
    return options;
}

std::vector<std::string> listing_chain() {
    std::vector<std::string> names;
    for (Option* option = listing_list; option && names.size() <= 100; option = option->next_listed)
        names.push_back(option->name);
    return names;
}

TEST_F(OptionsTest, SwitchListHoldsEveryOptionButTheInternalHolders) {
    const std::vector<Option*> chain = switch_chain();
    ASSERT_EQ(chain.size(), 96u);
    EXPECT_EQ(chain.front(), &opts::ap);

    std::set<std::string> names;
    for (const Option* option : chain)
        names.insert(option->name);
    EXPECT_EQ(names.size(), chain.size());
    for (const Option* holder : internal_holders)
        EXPECT_FALSE(names.count(holder->name)) << holder->name;

    std::map<int, int> kinds;
    for (const Option* option : all_options())
        ++kinds[option->kind];
    const std::map<int, int> expected_kinds = {
        {KIND_FLAG, 45},      {KIND_LINKER, 14},       {KIND_TEXT, 22},     {KIND_CHOICE, 12},
        {KIND_PROC_GROUP, 1}, {KIND_WINDOWS_GROUP, 1}, {KIND_OPT_GROUP, 1}, {KIND_FE_PASS, 1},
        {KIND_BE_PASS, 1},    {KIND_LISTING, 2},
    };
    EXPECT_EQ(kinds, expected_kinds);
}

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

    std::vector<std::string> shown;
    for (Option* option = listing_list; option; option = option->next_listed)
        if (!option->locked) shown.push_back(option->name);
    const std::vector<std::string> expected_shown = {"bind", "c",           "exe",   "lst",
                                                     "mod",  "out",         "pause", "stack",
                                                     "syn",  "windowstype", "wisk",  "xref"};
    EXPECT_EQ(shown, expected_shown);
}

TEST_F(OptionsTest, FixedSettingsAreLockedGivenAndStored) {
    EXPECT_TRUE(edition_is_locked());
    struct Fixed {
        int value, negatable, enabled;
    };
    const Fixed on{1, 1, 1}, off{0, 1, 0};
    const std::map<std::string, Fixed> flags = {
        {"ap", on},   {"chk", on},  {"f90f", on},        {"dal", on},   {"g", on},
        {"hed", on},  {"in", on},   {"stchk", on},       {"trace", on}, {"w", on},
        {"dbl", off}, {"f90", off}, {"dll", off},        {"fix", off},  {"inln", off},
        {"pca", off}, {"sav", off}, {"staticlink", off}, {"vax", off},  {"wo", off},
    };
    const std::set<std::string> others = {
        "zisk", "block", "file", "i",    "o",  "swm", "ml", "trap", "opt",    "o0",
        "o1",   "o2",    "o3",   "proc", "t3", "t4",  "tp", "tpp",  "win32s", "winflag"};
    for (const Option* option : all_options()) {
        const std::string name = option->name;
        const bool fixed = flags.count(name) || others.count(name);
        EXPECT_EQ(option->locked, fixed ? 1 : 0) << name;
        EXPECT_EQ(option->given, fixed ? 1 : 0) << name;
        if (auto flag = flags.find(name); flag != flags.end()) {
            EXPECT_EQ(option->value, flag->second.value) << name;
            EXPECT_EQ(option->negatable, flag->second.negatable) << name;
            EXPECT_EQ(option->enabled, flag->second.enabled) << name;
        }
        if (name != "trap" && (option->kind == KIND_TEXT || option->kind == KIND_LISTING)) {
            EXPECT_EQ(option->text_value, std::nullopt) << name;
        }
    }
    EXPECT_EQ(opts::zisk.value, 0);
    EXPECT_EQ(opts::trap.text_value, "dio");
    EXPECT_EQ(opts::trap.negatable, 1);
    EXPECT_EQ(opts::trap.enabled, 1);
    for (const Option* disabled : {&opts::swm, &opts::ml}) {
        EXPECT_EQ(disabled->negatable, 1) << disabled->name;
        EXPECT_EQ(disabled->enabled, 0) << disabled->name;
    }
}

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
        opts::winflag.negatable = 0;
        c.member->on_select();
        EXPECT_EQ(c.holder->selected, c.index) << c.member->name;
        EXPECT_STREQ(c.holder->selected_name(), c.member->name);
        if (c.windows < 0) {
            EXPECT_EQ(opts::winflag.enabled, winflag_before) << c.member->name;
        } else {
            EXPECT_EQ(opts::winflag.enabled, c.windows) << c.member->name;
            EXPECT_EQ(opts::winflag.negatable, 1) << c.member->name;
        }
    }
}

TEST_F(OptionsTest, TextFlagsAndOwners) {
    struct Case {
        const Option* option;
        int negatable, enabled, word_list, abbrev_length;
        const Option* owner;
    };
    const Case cases[] = {
        {&opts::maxfatals, 1, 1, 0, 0, nullptr}, {&opts::o, 1, 1, 0, 0, nullptr},
        {&opts::lib, 1, 0, 1, 0, &opts::lib},    {&opts::swm, 1, 0, 1, 0, &opts::swm},
        {&opts::libpath, 0, 0, 1, 4, nullptr},   {&opts::lst, 0, 0, 1, 0, nullptr},
        {&opts::xref, 0, 0, 1, 0, &opts::lst},   {&opts::exe, 0, 0, 0, 1, nullptr},
        {&opts::stack, 0, 0, 0, 1, nullptr},     {&opts::maxdata, 0, 0, 0, 1, nullptr},
        {&opts::mapnames, 0, 0, 0, 4, nullptr},  {&opts::mapwidth, 0, 0, 0, 4, nullptr},
        {&opts::minreal, 0, 0, 0, 4, nullptr},   {&opts::maxreal, 0, 0, 0, 4, nullptr},
        {&opts::publist, 0, 0, 0, 4, nullptr},   {&opts::out, 0, 0, 0, 0, nullptr},
        {&opts::map, 0, 0, 0, 0, nullptr},       {&opts::pagesize, 0, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.option->negatable, c.negatable) << c.option->name;
        EXPECT_EQ(c.option->enabled, c.enabled) << c.option->name;
        EXPECT_EQ(c.option->word_list, c.word_list) << c.option->name;
        EXPECT_EQ(c.option->abbreviable, c.abbrev_length > 0 ? 1 : 0) << c.option->name;
        EXPECT_EQ(c.option->abbrev_length, c.abbrev_length) << c.option->name;
        EXPECT_EQ(c.option->text_owner, c.owner) << c.option->name;
        EXPECT_EQ(c.option->arg_count, c.option->kind == KIND_TEXT ? 1 : 0) << c.option->name;
    }
    EXPECT_EQ(opts::lst.has_suboptions, 1);
    EXPECT_EQ(opts::xref.has_suboptions, 1);
    EXPECT_EQ(opts::zbe.arg_count, 1);
}

} // namespace
