// The option listing on its grid of 15-column stops, and the entry and switch text of every kind.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "option_state.hpp"
#include "options/derived_options.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

namespace {

// Captures what print_option_listing writes to stdout, with default DerivedOptions unless a test
// passes its own.
std::string printed_listing(const DerivedOptions& derived = {}) {
    testing::internal::CaptureStdout();
    print_option_listing(derived);
    return testing::internal::GetCapturedStdout();
}

// Each entry fills a 15-column field, each line ends in one blank before its newline, and an empty
// line closes the listing: -nbind is six characters plus nine blanks.
const std::string default_listing =
    "Options:\n"
    "-nbind         -nc            -nlst          -pause         -nsyn \n"
    "-winconsole    -nwisk         -nxref \n"
    "\n";

TEST_F(OptionsTest, DefaultListingOfThisEdition) {
    // Text options such as -exe and -out are absent here because they hold no text.
    EXPECT_EQ(printed_listing(), default_listing);
    // Printed once a run.
    EXPECT_EQ(printed_listing(), "");
}

TEST_F(OptionsTest, TextEntriesShowOnceTheyHoldAText) {
    // Each text entry appears in table order once it holds text, and "-stack 20000h" at 13
    // characters still fits a single field.
    opts::exe.set_text("a.exe");
    opts::mod.set_text("mods");
    opts::out.set_text("p.exe");
    opts::stack.set_text("20000h");
    EXPECT_EQ(printed_listing(),
              "Options:\n"
              "-nbind         -nc            -exe a.exe     -nlst          -mod mods \n"
              "-out p.exe     -pause         -stack 20000h  -nsyn          -winconsole \n"
              "-nwisk         -nxref \n"
              "\n");
}

TEST_F(OptionsTest, AnEntryThatWouldReachColumn80StartsANewLine) {
    // After -nbind, -nc and -nlst fill three fields, "-out " plus these 40 characters (45 wide)
    // would pass column 80, so it starts a new line; -pause then follows 15 blanks later.
    const std::string name(40, 'x');
    opts::out.set_text(name);
    EXPECT_EQ(printed_listing(), "Options:\n"
                                 "-nbind         -nc            -nlst \n"
                                 "-out " +
                                     name + std::string(15, ' ') +
                                     "-pause \n"
                                     "-nsyn          -winconsole    -nwisk         -nxref \n"
                                     "\n");
    // The next listing (under -_settings) goes on from column 53.
    opts::_settings.value = 1;
    // Carried over from column 53, the field for -nbind runs to 68 and the one for -nc would reach
    // 83, so the break comes after -nbind; the first line is still printed after eight blanks.
    EXPECT_EQ(printed_listing(), "Options:\n"
                                 "        -nbind \n"
                                 "-nc            -nlst          -out " +
                                     name +
                                     " \n"
                                     "-pause         -nsyn          -winconsole    -nwisk         "
                                     "-nxref \n"
                                     "\n");
}

TEST_F(OptionsTest, AnEntryWiderThanTheLineIsPrintedWhole) {
    // A 105-wide entry cannot fit any line, so it takes one of its own and the next entry starts a
    // new line.
    const std::string path(100, 'p');
    opts::mod.set_text(path);
    EXPECT_EQ(printed_listing(),
              "Options:\n"
              "-nbind         -nc            -nlst \n"
              "-mod " +
                  path +
                  " \n"
                  "-pause         -nsyn          -winconsole    -nwisk         -nxref \n"
                  "\n");
}

TEST_F(OptionsTest, SettingsReprintsTheListingFromTheColumnItReached) {
    // With -_settings each listing after the first prints too, starting from the column the
    // previous one reached; the first listing is unchanged.
    opts::_settings.value = 1;
    EXPECT_EQ(printed_listing(), default_listing);
    // Carried from column 38 after "-nxref ", -nbind and -nc fit but the field for -nlst would
    // reach 83.
    EXPECT_EQ(printed_listing(),
              "Options:\n"
              "        -nbind         -nc \n"
              "-nlst          -pause         -nsyn          -winconsole    -nwisk \n"
              "-nxref \n"
              "\n");
    // ... and the third from column 8, where the second ended.
    EXPECT_EQ(printed_listing(), "Options:\n"
                                 "        -nbind         -nc            -nlst          -pause \n"
                                 "-nsyn          -winconsole    -nwisk         -nxref \n"
                                 "\n");
}

TEST_F(OptionsTest, WithoutCoNothingIsPrintedNowOrLater) {
    // With co at 0 the listing is suppressed, and setting co back to 1 does not bring it back
    // later in the run.
    opts::co.value = 0;
    EXPECT_EQ(printed_listing(), "");
    opts::co.value = 1;
    EXPECT_EQ(printed_listing(), "");
}

TEST_F(OptionsTest, F90PairShowsAsOneEntry) {
    struct Case {
        int f90f, f90;
        const char* entry;
    };
    // f90f at 1 wins whatever f90 holds; otherwise f90 at 1 lists -f90, and any other state, even
    // f90f at 2, lists -nf90.
    const Case cases[] = {
        {1, 0, "-f90f"}, {1, 1, "-f90f"}, {0, 1, "-f90"}, {0, 0, "-nf90"}, {2, 0, "-nf90"}};
    for (const Case& c : cases) {
        opts::f90f.value = c.f90f;
        opts::f90.value = c.f90;
        EXPECT_EQ(opts::f90f.list_entry(), c.entry) << c.f90f << c.f90;
    }
}

// An option of each kind in a chosen state, with its listing entry and its rendered switch.
struct KindCase {
    const char* label;
    Option* option;
    // nullopt means the option gives no listing entry, or no rendered switch, in that state.
    std::optional<std::string> entry;
    std::optional<std::string> rendered;
};

class OptionKinds {
  public:
    // Puts each option into the state named by its row in the table below.
    OptionKinds() {
        flag_on.value = 1;
        flag_two.value = 2;
        linker_given.linker_given = 1;
        text_with_text.text_value = "a.exe";
        // Negatable, enabled and given together make a text option list and render with its text,
        // even an empty one ("-trap ").
        text_negatable_on.negatable = 1;
        text_negatable_on.enabled = 1;
        text_negatable_on.given = 1;
        text_negatable_on.text_value = "5";
        text_negatable_empty.negatable = 1;
        text_negatable_empty.enabled = 1;
        text_negatable_empty.given = 1;
        text_enabled_not_given.negatable = 1;
        text_enabled_not_given.enabled = 1;
        text_enabled_not_given.text_value = "dio";
        text_disabled.negatable = 1;
        text_disabled.given = 1;
        text_disabled.text_value = "x";
        listing_on.value = 1;
        listing_on.text_value = "f=a.lst";
        // shared has no text or value of its own; it renders with the text of listing_on as
        // "-xref,f=a.lst" while still listing as off.
        shared.text_owner = &listing_on;
        group.members = {&member0, &member1, &member2, &member3};
    }

    Option flag_on{FlagKind{}, "bind", 0, nullptr};
    Option flag_off{FlagKind{}, "syn", 0, nullptr};
    Option flag_two{FlagKind{}, "pause", 0, nullptr};
    Option linker_given{LinkerKind{}, "pack"};
    Option linker_not_given{LinkerKind{}, "nopack"};
    Option text_with_text{TextKind{}, "out", 1};
    Option text_empty{TextKind{}, "mod", 1};
    Option text_negatable_on{TextKind{}, "maxfatals", 1};
    Option text_negatable_empty{TextKind{}, "trap", 1};
    Option text_enabled_not_given{TextKind{}, "trap", 1};
    Option text_disabled{TextKind{}, "swm", 1};
    Option listing_on{ListingKind{}, "lst", 0, 0};
    Option listing_off{ListingKind{}, "lst", 0, 0};
    Option shared{ListingKind{}, "xref", 0, 0};
    Option member0{ChoiceKind{}, "t3", nullptr}, member1{ChoiceKind{}, "t4", nullptr},
        member2{ChoiceKind{}, "tp", nullptr}, member3{ChoiceKind{}, "tpp", nullptr};
    // The entry is the member at the index given by the third argument: 2 selects tp.
    Option group{ProcGroupKind{}, "proc", 2};
    Option windows_group{WindowsGroupKind{}, "windowstype", 0};
    Option opt_group{OptGroupKind{}, "opt", 0};
    Option fe_pass{FePassKind{}, "zfe"};
    Option be_pass{BePassKind{}, "zbe"};
};

TEST(OptionRenderingTest, EntryAndSwitchTextOfEveryKind) {
    OptionKinds k;
    // The other two groups share the members of group; windows_group selects index 3, tpp, while
    // opt_group keeps index 0, t3.
    k.windows_group.members = k.group.members;
    k.windows_group.selected = 3;
    k.opt_group.members = k.group.members;
    // A flag lists as negated for 0 and 2 alike, a linker option shows only once given, empty text
    // renders but is not listed, and a listing option renders its text after a comma even when
    // off.
    const KindCase cases[] = {
        {"flag on", &k.flag_on, "-bind", "-bind"},
        {"flag off", &k.flag_off, "-nsyn", "-nsyn"},
        {"flag neither 0 nor 1", &k.flag_two, "-npause", "-npause"},
        {"linker given", &k.linker_given, "-pack", "-pack"},
        {"linker not given", &k.linker_not_given, std::nullopt, std::nullopt},
        {"text", &k.text_with_text, "-out a.exe", "-out a.exe"},
        {"empty text", &k.text_empty, std::nullopt, "-mod "},
        {"negatable text", &k.text_negatable_on, "-maxfatals 5", "-maxfatals 5"},
        {"negatable empty text", &k.text_negatable_empty, "-trap ", "-trap "},
        {"enabled but not given", &k.text_enabled_not_given, "-ntrap", "-trap dio"},
        {"disabled text", &k.text_disabled, "-nswm", "-nswm"},
        {"listing on", &k.listing_on, "-lst", "-lst,f=a.lst"},
        {"listing off", &k.listing_off, "-nlst", "-lst,"},
        {"listing sharing a text", &k.shared, "-nxref", "-xref,f=a.lst"},
        {"processor group", &k.group, "-tp", std::nullopt},
        {"windows group", &k.windows_group, "-tpp", std::nullopt},
        {"optimisation group", &k.opt_group, "-t3", std::nullopt},
        {"choice", &k.member0, std::nullopt, std::nullopt},
        {"front-end pass", &k.fe_pass, std::nullopt, std::nullopt},
        {"back-end pass", &k.be_pass, std::nullopt, std::nullopt},
    };
    for (const KindCase& c : cases) {
        EXPECT_EQ(c.option->list_entry(), c.entry) << c.label;
        EXPECT_EQ(c.option->render_switch(), c.rendered) << c.label;
    }
}

TEST_F(OptionsTest, RenderedFixedSettingsReachTheToolsLikeUserChoices) {
    struct Case {
        const Option* option;
        const char* rendered;
    };
    // Settings fixed in the opts table render like user choices, e.g. -o with empty text as "-o "
    // and -lst with none as "-lst,".
    const Case cases[] = {
        {&opts::trap, "-trap dio"}, {&opts::f90f, "-f90f"}, {&opts::f90, "-nf90"},
        {&opts::swm, "-nswm"},      {&opts::ml, "-nml"},    {&opts::o, "-o "},
        {&opts::lst, "-lst,"},      {&opts::sav, "-nsav"},  {&opts::pause, "-pause"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.option->render_switch(), c.rendered) << c.option->name;
}

} // namespace
