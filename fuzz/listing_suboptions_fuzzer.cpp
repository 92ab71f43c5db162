// parse_listing_suboptions on any text of the listing option. A text it accepts must come out in
// the listing format "width,length,include" within the allowed ranges.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/steps.hpp"
#include "fuzz_support.hpp"
#include "options/option_table.hpp"

namespace {

// from_chars accepts a leading '-' and fails on no digits or on overflow, so "-5" reads as -5 and
// a number too large for int is rejected.
bool read_number(std::string_view& text, int& number) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

// "80,66,y" passes: width 80 is within 60 to 255 and length 66 within 20 to 10000. "80,0,n" also
// passes, since a length of zero or below is allowed.
bool is_listing_format(std::string_view text) {
    int width = 0;
    int length = 0;
    if (!read_number(text, width) || !take(text, ',') || !read_number(text, length) ||
        !take(text, ','))
        return false;
    // After both commas only one letter may remain, so "80,66,yes" fails.
    const bool include_ok = text == "y" || text == "n";
    const bool length_ok = length <= 0 || (length >= 20 && length <= 10000);
    return include_ok && length_ok && width >= 60 && width <= 255;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset_driver_state();
    const fuzz::ExactText input(std::string_view(reinterpret_cast<const char*>(data), size));
    // The text stops at the first NUL, as ExactText already cut it there.
    const std::string text(input.begin());
    const Outcome<ListingSuboptions> read = parse_listing_suboptions(text);
    // A text that ends the run is an accepted outcome and has nothing to check.
    if (read.ended()) return 0;

    const std::string& result = read->text;
    // A non-empty text with no '=' must come back unchanged. An empty text, or any text with '=',
    // must come out in the listing format.
    if (!text.empty() && text.find('=') == std::string::npos)
        fuzz::check(result == text, "a text without suboptions was changed");
    else
        fuzz::check(is_listing_format(result), "an accepted list gave a malformed listing text");
    return 0;
}
