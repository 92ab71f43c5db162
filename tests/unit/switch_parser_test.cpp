// The switch parser: which option a switch word names, whether it is negated, the argument it
// captures, where the cursor stops, and the messages of malformed arguments and suboption lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../rows.hpp"
#include "child_output.hpp"
#include "host/report.hpp"
#include "option_state.hpp"
#include "options/option_table.hpp"
#include "options/switch_parser.hpp"

namespace {

// Match gathers everything match_switch reports for one word, including the word itself, which
// match_switch may change.
struct Match {
    Option* option = nullptr;
    bool negated = false;
    std::optional<std::string> argument;
    std::string rest; // the text from where the cursor stopped
    std::string word; // the switch word afterwards
};

// The text after the word sits in a buffer of exactly its size, so that reading past its end
// is caught by the address sanitizer.
Match match(const std::string& word, const std::string& text) {
    std::vector<char> buffer(text.begin(), text.end());
    // The terminating NUL is the only byte past the text, so the cursor can end up at most on it.
    buffer.push_back('\0');
    const char* cursor = buffer.data();
    Match result;
    result.word = word;
    // The word is passed as a member of result, so any change match_switch makes to it is kept for
    // the zfe test.
    result.option = match_switch(result.word, cursor, result.argument, result.negated);
    // rest copies from wherever match_switch left the cursor up to the terminator.
    result.rest = cursor;
    return result;
}

// Names match without regard to case, but an abbreviation works only in the fixed forms the table
// accepts. "libp" and "libpath" find libpath while "libpa" and "libpat" find nothing, and "e" and
// "exe" work while "ex" does not.
TEST_F(OptionsTest, FindOptionByNameAbbreviationAndCase) {
    struct Case {
        const char* name;
        Option* expected;
    };
    const std::string long_name(300, 'x');
    const Case cases[] = {
        {"out", &opts::out},
        {"OUT", &opts::out},
        {"Out", &opts::out},
        {"libp", &opts::libpath},
        {"libpath", &opts::libpath},
        {"lib", &opts::lib},
        {"libpa", nullptr},
        {"libpat", nullptr},
        {"e", &opts::exe},
        {"ex", nullptr},
        {"exe", &opts::exe},
        {"s", &opts::stack},
        {"st", nullptr},
        {"m", &opts::maxdata},
        {"max", nullptr},
        {"mapn", &opts::mapnames},
        {"mapw", &opts::mapwidth},
        {"map", &opts::map},
        {"minr", &opts::minreal},
        {"maxr", &opts::maxreal},
        {"publ", &opts::publist},
        {"", &opts::unnamed},
        {"#", &opts::show_only},
        {"zbe", &opts::zbe},
        {"zfe", &opts::zfe},
        {"win", &opts::win},
        {"winconsole", &opts::winconsole},
        {"vm", &opts::vm},
        {"end_of_response_file", &opts::end_of_response_file},
        // Fixed options and internal holders are never found.
        {"ap", nullptr},
        {"o0", nullptr},
        {"t4", nullptr},
        {"win32s", nullptr},
        {"f90f", nullptr},
        {"trap", nullptr},
        {"opt", nullptr},
        {"proc", nullptr},
        {"windowstype", nullptr},
        {"winflag", nullptr},
        {long_name.c_str(), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_option(c.name), c.expected) << "-" << c.name;
}

TEST_F(OptionsTest, MatchSwitchFindsOptionNegationArgumentAndRest) {
    struct Case {
        const char* word;
        const char* text;
        Option* option;
        bool negated;
        std::optional<std::string> argument;
        const char* rest;
    };
    const std::string long_argument(1000, 'a');
    // Each row gives the option found, the negation, the captured argument (nullopt when none) and
    // the text left after the cursor.
    const Case cases[] = {
        // Plain text options take one word; quotes group and are removed.
        {"out", "a.exe b.f90", &opts::out, false, "a.exe", "b.f90"},
        {"OUT", "a.exe", &opts::out, false, "a.exe", ""},
        {"out", "\"my prog.exe\"  b.f90", &opts::out, false, "my prog.exe", "b.f90"},
        {"out", "a\tb", &opts::out, false, "a", "b"},
        {"out", "a\nb", &opts::out, false, "a", "b"},
        {"out", "a\"b c\"d e", &opts::out, false, "ab cd", "e"},
        {"libp", "dir1 dir2", &opts::libpath, false, "dir1 dir2", ""},
        {"e", "x.exe", &opts::exe, false, "x.exe", ""},
        {"s", "4000h -c", &opts::stack, false, "4000h", "-c"},
        {"m", "0", &opts::maxdata, false, "0", ""},
        {"libpa", "x", nullptr, false, std::nullopt, "x"},
        {"unknown", "  x", nullptr, false, std::nullopt, "x"},
        {"c", "x.f90", &opts::c, false, std::nullopt, "x.f90"},
        {"nc", "x.f90", &opts::c, true, std::nullopt, "x.f90"},
        // nwin is an option of its own; nwinconsole is winconsole negated.
        {"nwin", "x", &opts::nwin, false, std::nullopt, "x"},
        {"nwinconsole", "x", &opts::winconsole, true, std::nullopt, "x"},
        {"NWINCONSOLE", "", &opts::winconsole, true, std::nullopt, ""},
        {"nobanner", "", &opts::nobanner, false, std::nullopt, ""},
        {"n", "", &opts::unnamed, true, std::nullopt, ""},
        {"nvm", "", &opts::vm, true, std::nullopt, ""},
        {"nap", "x", nullptr, false, std::nullopt, "x"},
        {"nwin32s", "x", nullptr, false, std::nullopt, "x"},
        // The n form of a negatable option takes no argument.
        {"nmaxfatals", "-c", &opts::maxfatals, true, std::nullopt, "-c"},
        {"nmaxfatals", "5", &opts::maxfatals, true, std::nullopt, "5"},
        {"maxfatals", "5 x", &opts::maxfatals, false, "5", "x"},
        // The n form of an option that is not negatable still captures, whatever follows.
        {"nout", "", &opts::out, true, "", ""},
        {"nout", "-c x", &opts::out, true, "-c", "x"},
        {"nout", "a.exe", &opts::out, true, "a.exe", ""},
        // Word lists run up to the next switch; quotes stay for the linker options.
        {"lib", "a b  -c", &opts::lib, false, "a b  ", "-c"},
        {"lib", "a.lib\nb.lib", &opts::lib, false, "a.lib\n", "b.lib"},
        {"lib", "\"my dir\\a.lib\" b", &opts::lib, false, "\"my dir\\a.lib\" b", ""},
        {"libpath", "\"c:\\x y\"", &opts::libpath, false, "\"c:\\x y\"", ""},
        {"nlib", "x", &opts::lib, true, std::nullopt, "x"},
        {"lib", "", &opts::lib, false, std::nullopt, ""},
        {"lib", "-c", &opts::lib, false, std::nullopt, "-c"},
        {"libp", "-x", &opts::libpath, false, std::nullopt, "-x"},
        // Listing options take an argument only from a parenthesised list.
        {"lst", "(f=a.lst) b.f90", &opts::lst, false, "f=a.lst", "b.f90"},
        {"lst", "(f=a.lst)b.f90", &opts::lst, false, "f=a.lst", "b.f90"},
        {"lst", "(  f=my list.lst, w=132) x", &opts::lst, false, "f=my list.lst, w=132", "x"},
        {"lst", "(f=\"a b\")", &opts::lst, false, "f=a b", ""},
        {"xref", "(i=1)", &opts::xref, false, "i=1", ""},
        {"lst", "a.f90", &opts::lst, false, std::nullopt, "a.f90"},
        {"lst", "", &opts::lst, false, std::nullopt, ""},
        {"nlst", "(f=a)", &opts::lst, true, std::nullopt, "(f=a)"},
        // zbe takes an argument that begins with "-"; both prefixes find their options.
        {"zbe", "-some_switch x", &opts::zbe, false, "-some_switch", "x"},
        {"zbe_anything", "word rest", &opts::zbe, false, "word", "rest"},
        {"ZBE", "x", &opts::zbe, false, "x", ""},
        {"zfe_Inline", "x.f90", &opts::zfe, false, std::nullopt, "x.f90"},
        {"nzfe_x", "y", nullptr, false, std::nullopt, "y"},
        {"nzbe_x", "y", nullptr, false, std::nullopt, "y"},
        // Arguments are never cut.
        {"out", long_argument.c_str(), &opts::out, false, long_argument, ""},
    };
    // Each row gets a fresh buffer through match, so one row's cursor cannot carry into the next.
    for (const Case& c : cases) {
        const Match m = match(c.word, c.text);
        const std::string label = std::string("-") + c.word + " " + c.text;
        EXPECT_EQ(m.option, c.option) << label;
        EXPECT_EQ(m.negated, c.negated) << label;
        EXPECT_EQ(m.argument, c.argument) << label;
        EXPECT_EQ(m.rest, c.rest) << label;
    }
}

// match_switch lower-cases a zfe word in the caller's string; a zbe word or any other word keeps
// the case it was typed in.
TEST_F(OptionsTest, ZfePrefixLowerCasesTheWordInPlace) {
    struct Case {
        const char* word;
        const char* after;
    };
    const Case cases[] = {
        {"zfe_Inline", "zfe_inline"},
        {"ZFE_NO_X", "zfe_no_x"},
        {"ZBE_Keep", "ZBE_Keep"}, // only the zfe word is lower-cased
        {"OUT", "OUT"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(match(c.word, "x").word, c.after) << c.word;
}

// A linker word-list switch followed by nothing or by another switch captures no argument and
// queues a note. The note names the option in full and lower case, so "LIBP" becomes -libpath.
TEST_F(OptionsTest, LinkerSwitchWithoutArgumentGivesANote) {
    const Match m = match("lib", "");
    EXPECT_EQ(m.argument, std::nullopt);
    match("LIBP", "-c");
    // Notes go to standard output, so capturing it around print_notes collects exactly the two
    // queued notes.
    testing::internal::CaptureStdout();
    print_notes();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Linker switch -lib has no options.\n"
                                                      "Linker switch -libpath has no options.\n");
}

// Every text of up to five characters from an alphabet of the characters that steer the capture,
// for switches that take an argument without ending the run: the cursor stays inside the text.
TEST_F(OptionsTest, CaptureNeverReadsPastTheEndOfTheText) {
    // Seven characters over lengths 0 to 5 give 1 + 7 + 49 + 343 + 2401 + 16807 = 19608 texts.
    const std::string alphabet = "a \t\"=-\n";
    const char* const words[] = {"lib", "nout", "zbe", "libpath", "nlst", "nmaxfatals"};
    std::vector<std::string> texts = {""};
    // Each pass extends only the texts added by the pass before, the range from begin to end, so
    // every text of each length is built exactly once.
    for (std::size_t begin = 0, length = 1; length <= 5; ++length) {
        const std::size_t end = texts.size();
        for (std::size_t i = begin; i < end; ++i)
            for (char c : alphabet)
                texts.push_back(texts[i] + c);
        begin = end;
    }
    for (const char* word : words) {
        for (const std::string& text : texts) {
            // An empty text after zbe ends the run with a missing-argument error, which the death
            // test below covers.
            if (text.empty() && std::string(word) == "zbe") continue;
            std::vector<char> buffer(text.begin(), text.end());
            buffer.push_back('\0');
            const char* cursor = buffer.data();
            std::string switch_word = word;
            std::optional<std::string> argument;
            bool negated = false;
            // Every word in the list names an option, so match_switch must find one for any text.
            ASSERT_NE(match_switch(switch_word, cursor, argument, negated), nullptr);
            ASSERT_GE(cursor, buffer.data()) << word << " [" << text << "]";
            // The cursor may rest on the terminator but never beyond it, and an argument built
            // from the text can never be longer than the text.
            ASSERT_LE(cursor, buffer.data() + text.size()) << word << " [" << text << "]";
            ASSERT_LE(argument.value_or("").size(), text.size()) << word << " [" << text << "]";
        }
    }
}

// Each row ends the run with 4, so it runs in a death-test child. Its output is collected by
// ChildOutput and read back in the parent.
TEST_F(OptionsTest, MalformedArgumentsEndTheRunWithTheirMessageDeathTest) {
    struct Case {
        const char* word;
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"out", "", "The option -out requires an argument"},
        {"OUT", "-c x.f90", "The option -OUT requires an argument"},
        {"e", "", "The option -e requires an argument"},
        {"zbe", "", "The option -zbe requires an argument"},
        {"maxfatals", "-c", "The option -maxfatals requires an argument"},
        {"out", "a(b", "Switch -out does not have suboptions"},
        {"OUT", "\"a(b\"", "Switch -out does not have suboptions"},
        {"out", "a)b", "Invalid switch"},
        {"lib", "a) b", "Invalid switch"},
        {"lst", "(f=a.lst", "Incomplete suboption list"},
        {"lst", "(f=a.lst -c)", "Incomplete suboption list"},
        {"xref", "(i=1\nx)", "Incomplete suboption list"},
        {"lst", "(f)", "Incomplete suboption keyword f"},
        {"lst", "(f", "Incomplete suboption keyword f"},
        {"lst", "(  )", "Incomplete suboption keyword "},
        {"lst", "(f=a (b)", "Incomplete suboption keyword f=a b"},
    };
    ChildOutput output;
    for_each_row(cases, [&](const Case& c) {
        // Clearing before each row keeps one child's output from running into the next row's
        // check.
        output.reset();
        // capture is called inside the child's statement, so only the child's output is
        // redirected.
        EXPECT_EXIT((output.capture(), match(c.word, c.text)), testing::ExitedWithCode(4), "")
            << c.word << " " << c.text;
        // The missing-argument message repeats the word as typed (-OUT), while the suboption
        // message names the option itself (-out).
        const std::string expected = std::string("ERROR --  ") + c.message + ".\n";
        const std::string printed = output.text();
        ASSERT_GE(printed.size(), expected.size()) << printed;
        // Only the tail is compared, because the banner and any pending lines come before the
        // error line.
        EXPECT_EQ(printed.substr(printed.size() - expected.size()), expected) << printed;
    });
}

} // namespace
