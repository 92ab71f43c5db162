// Splitting command text into words: quotes, separators, run-on switch words and parentheses.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/steps.hpp"

namespace {

// Values for blank_ends_word: true ends a word at a blank, false keeps a switch with its arguments
// as one run-on word.
constexpr bool BLANK_ENDS = true;
constexpr bool RUN_ON = false;

struct WordCase {
    const char* text;
    bool blank_ends_word;
    bool parentheses_separate;
    // No word (nullopt) for empty quotes, empty text, or text that starts with a switch; rest is
    // what follows the word and its separators.
    std::optional<std::string> word;
    const char* rest;
};

// Quotes around a whole word are stripped but kept inside one, an unclosed quote is kept as text
// up to the line end, and parentheses split only when parentheses_separate is set.
const WordCase word_cases[] = {
    {"  abc def", BLANK_ENDS, false, "abc", "def"},
    {"\"my file.f90\" x", BLANK_ENDS, false, "my file.f90", "x"},
    {"a\"b c\"d e", BLANK_ENDS, false, "a\"b c\"d", "e"},
    {"\"a -b\" c", BLANK_ENDS, false, "a -b", "c"},
    {"a-b c", BLANK_ENDS, false, "a-b", "c"},
    {"a(b).f90 x", BLANK_ENDS, false, "a(b).f90", "x"},
    {"lst(f=a.lst)", BLANK_ENDS, true, "lst", "(f=a.lst)"},
    {"lst (f=a)", BLANK_ENDS, true, "lst", "(f=a)"},
    {"\"\" x", BLANK_ENDS, false, std::nullopt, "x"},
    {"-c", BLANK_ENDS, false, std::nullopt, "-c"},
    {"", BLANK_ENDS, false, std::nullopt, ""},
    {"\"", BLANK_ENDS, false, "\"", ""},
    {"\"abc", BLANK_ENDS, false, "\"abc", ""},
    {"abc\r\ndef", BLANK_ENDS, false, "abc", "def"},
    {"\"a b\nc", BLANK_ENDS, false, "\"a b", "c"},
    // Run-on words: a switch with all its arguments, up to the next switch or the line end.
    {"foo bar -c", RUN_ON, false, "foo bar ", "-c"},
    {"foo bar\n-c", RUN_ON, false, "foo bar", "-c"},
    {"x \"y -z\" -w", RUN_ON, false, "x \"y -z\" ", "-w"},
    {"x-y z", RUN_ON, false, "x-y z", ""},
    {"a(b) c", RUN_ON, false, "a(b) c", ""},
};

TEST(NextWord, SplitsTextByModeQuotesAndSeparators) {
    for (const WordCase& c : word_cases) {
        // Preset so the nullopt rows prove next_word clears the word rather than leaving the old
        // value.
        std::optional<std::string> word = "stale";
        const char* rest = next_word(c.text, word, c.blank_ends_word, c.parentheses_separate);
        EXPECT_EQ(word, c.word) << "text: " << c.text;
        EXPECT_STREQ(rest, c.rest) << "text: " << c.text;
    }
}

TEST(NextWord, KeepsLongWordsWhole) {
    // 300 characters plus .f90, checking that a long word comes back whole.
    const std::string long_name = std::string(300, 'a') + ".f90";
    const std::string text = long_name + " next";
    std::optional<std::string> word;
    const char* rest = next_word(text.c_str(), word, BLANK_ENDS, false);
    EXPECT_EQ(word, long_name);
    EXPECT_STREQ(rest, "next");
}

} // namespace
