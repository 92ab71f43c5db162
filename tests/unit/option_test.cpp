// The operations of an option: values and callbacks, own, shared and accumulating texts, file
// names from suboption texts, and name matching.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "option_state.hpp"
#include "options/option.hpp"
#include "options/option_table.hpp"

namespace {

std::optional<std::string> text_of(const Option& option) {
    return option.text_value;
}

// One step of a text option's life: the form it is given in and the argument, as the command
// line applies them (a negatable option is enabled by its plain form), then the stored text.
struct TextStep {
    bool negated;
    const char* argument;
    std::optional<std::string> expected;
};

void apply_text_switch(Option& option, const TextStep& step) {
    if (option.negatable) option.enabled = step.negated ? 0 : 1;
    option.set_text_given(step.argument);
}

TEST_F(OptionsTest, TextOptionsStoreAccumulateOrReplaceByOwner) {
    struct Case {
        Option* option;
        std::vector<TextStep> steps;
    };
    const std::vector<Case> cases = {
        // lib owns its text: values accumulate while it is given plainly; -nlib clears them.
        {&opts::lib,
         {{false, "a", "a"},
          {false, "b", "a,b"},
          {true, nullptr, std::nullopt},
          {false, "c", "c"}}},
        // An empty first value leaves no leading comma.
        {&opts::lib, {{false, "", ""}, {false, "x", "x"}, {false, "y z", "x,y z"}}},
        // out keeps only its last value; a null text clears it.
        {&opts::out,
         {{false, "a.exe", "a.exe"}, {false, "b.exe", "b.exe"}, {false, nullptr, std::nullopt}}},
        // A self-owned option given in its n form with a text replaces instead of appending.
        {&opts::lib, {{false, "a", "a"}, {true, "b", "b"}, {false, "c", "b,c"}}},
        // A negatable option without an owner keeps only its last value in either form.
        {&opts::maxfatals, {{false, "5", "5"}, {true, "7", "7"}}},
    };
    for (const Case& c : cases) {
        c.option->clear_text();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            apply_text_switch(*c.option, c.steps[i]);
            EXPECT_EQ(text_of(*c.option), c.steps[i].expected) << c.option->name << " step " << i;
            EXPECT_EQ(c.option->given, 1);
        }
    }
}

TEST_F(OptionsTest, XrefAppendsToTheTextOfLst) {
    opts::lst.set_text_given("f=a.lst");
    opts::xref.set_text_given("i=1");
    EXPECT_EQ(text_of(opts::lst), "f=a.lst,i=1");
    EXPECT_EQ(text_of(opts::xref), std::nullopt);
    EXPECT_EQ(opts::xref.effective_text(), "f=a.lst,i=1");

    // A null text changes nothing in the shared text, but the option still counts as given.
    opts::xref.given = 0;
    opts::xref.set_text_given(nullptr);
    EXPECT_EQ(opts::lst.effective_text(), "f=a.lst,i=1");
    EXPECT_EQ(opts::xref.given, 1);

    // Without a text of lst, xref's text becomes it.
    opts::lst.clear_text();
    opts::xref.set_text("w=80");
    EXPECT_EQ(text_of(opts::lst), "w=80");

    // Clearing xref clears the text it shares.
    opts::xref.clear_text();
    EXPECT_EQ(text_of(opts::lst), std::nullopt);
}

TEST(OptionTest, EffectiveTextIsNeverNull) {
    Option text(TextKind{}, "t", 1);
    Option flag(FlagKind{}, "f", 0, nullptr);
    EXPECT_EQ(text.effective_text(), "");
    EXPECT_EQ(flag.effective_text(), "");
    text.set_text("x");
    text.set_text(nullptr);
    EXPECT_EQ(text.effective_text(), "");
}

TEST(OptionTest, ExtendTextJoinsWithoutSeparator) {
    Option option(TextKind{}, "t", 1);
    option.extend_text("ab");
    EXPECT_EQ(option.effective_text(), "ab");
    option.extend_text("cd");
    EXPECT_EQ(option.effective_text(), "abcd");
}

// Accumulating appends in place: a value read from the text itself must survive the growth.
TEST_F(OptionsTest, AccumulatingTheOptionsOwnTextKeepsItWhole) {
    opts::lib.clear_text();
    opts::lib.enabled = 1;
    opts::lib.set_text(std::string(40, 'a'));
    for (int i = 0; i < 3; ++i)
        opts::lib.set_text(opts::lib.text_value->c_str());
    std::string expected = std::string(40, 'a');
    for (int i = 0; i < 3; ++i)
        expected += "," + expected;
    EXPECT_EQ(opts::lib.effective_text(), expected);
}

TEST(OptionTest, FileNameIsTheRestAfterTheFileKeyword) {
    struct Case {
        bool listing;
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {true, "f=a.lst,i=y", "a.lst,i=y"},
        {true, "i=y", std::nullopt},
        {true, "i=y,f=b.lst", "b.lst"},
        {true, "F=upper.lst", "upper.lst"},
        {true, " f = spaced.lst", " spaced.lst"},
        {true, "w=80, f=b.lst", "b.lst"},
        {true, "xf=a.lst", std::nullopt},
        {true, "w=f=x", std::nullopt},
        {true, "f=", ""},
        {true, std::nullopt, std::nullopt},
        {false, "prog.exe", "prog.exe"},
        {false, "f=x", "f=x"},
        {false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        Option listing(ListingKind{}, "l", 0, 0);
        Option text(TextKind{}, "t", 1);
        Option& option = c.listing ? listing : text;
        option.text_value = c.text;
        EXPECT_EQ(option.file_name(), c.expected) << c.text.value_or("(none)");
    }
}

TEST(OptionTest, TextInForceOnlyForTextOptionsGivenAndEnabled) {
    struct Case {
        bool text_kind;
        int negatable, enabled, given;
        bool expected;
    };
    const Case cases[] = {
        {true, 0, 0, 0, true},  {true, 1, 1, 1, true},   {true, 1, 1, 0, false},
        {true, 1, 0, 1, false}, {false, 0, 0, 0, false}, {false, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        Option text(TextKind{}, "t", 1);
        Option listing(ListingKind{}, "l", 0, 0);
        Option& option = c.text_kind ? text : listing;
        option.negatable = c.negatable;
        option.enabled = c.enabled;
        option.given = c.given;
        EXPECT_EQ(option.text_in_force(), c.expected)
            << c.text_kind << c.negatable << c.enabled << c.given;
    }
}

TEST(OptionTest, MatchesTheNameOrExactlyTheAbbreviation) {
    Option text(TextKind{}, "libpath", 1);
    text.abbreviable = 1;
    text.abbrev_length = 4;
    Option listing(ListingKind{}, "xref", 0, 0);
    listing.abbreviable = 1;
    listing.abbrev_length = 1;
    Option flag(FlagKind{}, "pause", 0, nullptr);
    flag.abbreviable = 1;
    flag.abbrev_length = 1;
    Option unabbreviated(TextKind{}, "out", 1);
    unabbreviated.abbrev_length = 1;

    struct Case {
        const Option* option;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {&text, "libpath", true}, {&text, "libp", true},        {&text, "libpa", false},
        {&text, "lib", false},    {&text, "libpathx", false},   {&text, "LIBP", false},
        {&listing, "x", true},    {&listing, "xr", false},      {&flag, "p", false},
        {&flag, "pause", true},   {&unabbreviated, "o", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.option->matches(c.name), c.expected) << c.option->name << " " << c.name;
}

TEST_F(OptionsTest, LinkerOptionsAreLibLibpathAndTheLinkerKind) {
    for (const Option* option : {&opts::lib, &opts::libpath, &opts::pack, &opts::nozuninit})
        EXPECT_TRUE(option->is_linker_option()) << option->name;
    for (const Option* option : {&opts::out, &opts::map, &opts::lst, &opts::zbe, &opts::bind})
        EXPECT_FALSE(option->is_linker_option()) << option->name;
}

TEST_F(OptionsTest, ValuesRunTheirCallbacksAndMarkGiven) {
    opts::f90f.value = 1;
    opts::f90.set_value(0);
    EXPECT_EQ(opts::f90f.value, 0);
    opts::f90.value = 1;
    opts::f90f.set_value(1);
    EXPECT_EQ(opts::f90.value, 0);
    EXPECT_EQ(opts::f90f.value, 1);

    opts::bind.given = 0;
    opts::bind.set_value(1);
    EXPECT_EQ(opts::bind.given, 0);
    opts::bind.set_value_given(0);
    EXPECT_EQ(opts::bind.value, 0);
    EXPECT_EQ(opts::bind.given, 1);

    Option linker(LinkerKind{}, "pack");
    linker.set_linker_given(1);
    EXPECT_EQ(linker.linker_given, 1);
    EXPECT_EQ(linker.given, 1);
}

} // namespace
