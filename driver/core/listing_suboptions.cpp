// The suboption list of the listing options, rewritten as "width,length,include".
#include "core/listing_suboptions.hpp"

#include <climits>

#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

namespace {

constexpr const char* MSG_UNRECOGNIZED_KEYWORD = "Unrecognized suboption keyword %s";
constexpr const char* MSG_INAPPROPRIATE = "%s is inappropriate argument to keyword %c";
constexpr const char* MSG_OUT_OF_RANGE = "%s is out of range allowed for keyword %c";

constexpr int MIN_WIDTH = 60;
constexpr int MAX_WIDTH = 255;
constexpr int MAX_SHORT_LENGTH = 19; // lengths 1 to 19 are refused; 0 and below are accepted
constexpr int MAX_LENGTH = 10000;

// An optional sign and the digits that follow, as a decimal number; anything else reads as 0.
// Numbers beyond the int range are held at its ends.
int read_decimal(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    // A leading sign is consumed, and only '-' makes the number negative.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (n <= INT_MAX) n = n * 10 + (text[i] - '0');
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int>(n);
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Blanks around a file name belong to the list's layout, not to the name.
std::string without_outer_blanks(const std::string& s) {
    std::size_t first = 0;
    while (first < s.size() && is_blank(s[first]))
        ++first;
    std::size_t last = s.size();
    while (last > first && is_blank(s[last - 1]))
        --last;
    // For example, "  a.b\t" becomes "a.b", and an all-blank value becomes "".
    return s.substr(first, last - first);
}

// Applies one value to the layout; returns the error when the value is refused.
std::optional<SuboptionError> apply_value(ListingLayout& layout, char keyword,
                                          const std::string& value) {
    // Keywords match in either case.
    switch (to_lower(keyword)) {
    case 'f': {
        std::string name = without_outer_blanks(value);
        // A name with no extension is given EXT_LST. A name that has one is kept as it is.
        layout.file_name = has_extension(name) ? name : change_extension(name, EXT_LST, false);
        return std::nullopt;
    }
    case 'i':
        // Only a single y or n, in either case, is accepted, and it is stored in lowercase.
        if (value.size() != 1 || (to_lower(value[0]) != 'y' && to_lower(value[0]) != 'n'))
            return SuboptionError{MSG_INAPPROPRIATE, value, keyword};
        layout.include = to_lower(value[0]);
        return std::nullopt;
    case 'l': {
        int length = read_decimal(value);
        // 0 and negative lengths pass, 1 to 19 are refused, and 20 to 10000 pass. So "15" is
        // refused, while "0" and non-numeric text such as "x" are both stored as 0.
        if ((length >= 1 && length <= MAX_SHORT_LENGTH) || length > MAX_LENGTH)
            return SuboptionError{MSG_OUT_OF_RANGE, value, keyword};
        layout.length = length;
        return std::nullopt;
    }
    case 'w': {
        int width = read_decimal(value);
        // Width must be 60 to 255. Non-numeric text reads as 0 and is refused.
        if (width < MIN_WIDTH || width > MAX_WIDTH)
            return SuboptionError{MSG_OUT_OF_RANGE, value, keyword};
        layout.width = width;
        return std::nullopt;
    }
    default:
        return SuboptionError{MSG_UNRECOGNIZED_KEYWORD, std::string(1, keyword), keyword};
    }
}

} // namespace

std::variant<ListingLayout, SuboptionError> scan_listing_suboptions(std::string_view text) {
    ListingLayout layout;
    bool expecting_keyword = true;
    bool in_file_value = false;
    char keyword = '\0';
    std::string token;
    // Reading past the end gives '\0', which serves as the end-of-list marker.
    auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };

    // An empty text skips the loop and returns the default layout. Otherwise the loop only leaves
    // through a return or the break when the list ends.
    for (std::size_t i = 0; !text.empty(); ++i) {
        const char c = at(i);
        // A comma that is the last character also ends the list, so "w=80," is read like "w=80".
        const bool ends_list = c == '\0' || (c == ',' && at(i + 1) == '\0');
        // The list ended where a keyword was due. For "w=80,l", the "l" is left without a value
        // and becomes the error's subject.
        if (ends_list && expecting_keyword) return SuboptionError{MSG_INCOMPLETE_KEYWORD, token};
        // '=' and ',' separate tokens alike, and which one follows a keyword is not checked.
        if (!ends_list && c != '=' && c != ',') {
            // Blanks are dropped, except inside f's value. There they are kept and trimmed later
            // by without_outer_blanks.
            if (!is_blank(c) || in_file_value) token.push_back(c);
            continue;
        }

        // Blank-keeping lasts only for the value that directly follows f.
        in_file_value = false;
        if (expecting_keyword) {
            // A keyword must be one character. "wi" is unrecognized, and an empty keyword, as in
            // ",w=80", asks for pairs.
            if (token.size() > 1) return SuboptionError{MSG_UNRECOGNIZED_KEYWORD, token};
            if (token.empty()) return SuboptionError{MSG_KEYWORD_PAIRS_REQUIRED, token};
            keyword = token[0];
            in_file_value = to_lower(keyword) == 'f';
        } else if (auto error = apply_value(layout, keyword, token)) {
            return *error;
        }
        expecting_keyword = !expecting_keyword;
        token.clear();
        if (ends_list) break;
    }
    return layout;
}

// The default layout gives "128,57,n". The file name is not part of the text.
std::string format_listing_layout(const ListingLayout& layout) {
    return concat_strings(std::to_string(layout.width), ",", std::to_string(layout.length), ",",
                          std::string(1, layout.include));
}

Outcome<ListingSuboptions> parse_listing_suboptions(const std::string& text) {
    // A text without keywords is passed on as it stands.
    if (!text.empty() && text.find('=') == std::string::npos) return ListingSuboptions{text, {}};

    auto scanned = scan_listing_suboptions(text);
    // A scanning error becomes a fatal error carrying its message, subject and keyword.
    if (auto* error = std::get_if<SuboptionError>(&scanned))
        return fatal_error(error->message, error->subject, error->keyword);
    const ListingLayout& layout = std::get<ListingLayout>(scanned);
    return ListingSuboptions{format_listing_layout(layout), layout.file_name};
}
