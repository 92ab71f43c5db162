// match_switch on any switch word and any text after it. The word ends where parse_switch ends
// it, at white space or a parenthesis; the text after it starts past the white space.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "options/option_table.hpp"
#include "options/switch_parser.hpp"
#include "support/string_utils.hpp"

namespace {
// The length 10 takes in the two NULs of the literal, so a NUL also ends the word.
constexpr std::string_view WORD_ENDS{" \t\n\v\f\r()\0", 10};

// Walks switch_list: a locked option can be reached by a switch only if it is zbe or zfe. An
// option that is not in the list cannot be reached at all.
bool is_reachable_by_switch(const Option* option) {
    for (const Option* o = switch_list; o; o = o->next_switch)
        if (o == option) return !o->locked || o == &opts::zbe || o == &opts::zfe;
    return false;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset_driver_state();
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Without a word end, npos becomes the full size and the whole input is the word.
    const std::size_t word_end = std::min(bytes.find_first_of(WORD_ENDS), bytes.size());
    std::string word(bytes.substr(0, word_end));
    const fuzz::ExactText text(bytes.substr(word_end));

    // start marks where match_switch began, so the check below can see whether the cursor moved
    // backwards.
    const char* cursor = skip_space(text.begin());
    const char* const start = cursor;
    std::optional<std::string> argument;
    bool negated = false;
    Option* option = nullptr;
    // run_input has a value only when the run ended through driver_exit or print_help.
    const bool ended = fuzz::run_input([&] {
                           option = match_switch(word, cursor, argument, negated);
                       }).has_value();

    // The cursor must stay within the text even when the run ended, so this check comes before the
    // early return.
    fuzz::check(cursor >= text.begin() && cursor <= text.end(), "the cursor left the text");
    if (ended) return 0;
    if (option) {
        fuzz::check(is_reachable_by_switch(option), "a switch found an option it cannot name");
        fuzz::check(cursor >= start, "the cursor went back");
    } else {
        // Without a match, match_switch must leave argument and negated untouched.
        fuzz::check(!argument && !negated, "no option, yet an argument or a negation");
    }
    return 0;
}
