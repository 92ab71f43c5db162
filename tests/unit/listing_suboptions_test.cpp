// The listing suboption scanner: keywords, values, ranges and its five refusals.
#include <gtest/gtest.h>

#include <string>

#include "core/listing_suboptions.hpp"

namespace {

// Renders a scan as "width,length,include" plus " file=<name>", or as the filled-in message.
std::string outcome(std::string_view text) {
    // The scan yields either a ListingLayout or a SuboptionError; errors are rendered as text so
    // both tables compare plain strings.
    auto scanned = scan_listing_suboptions(text);
    if (auto* error = std::get_if<SuboptionError>(&scanned)) {
        std::string message = error->message;
        // Only the first %s and the first %c are filled: for "w=59" the subject 59 and the keyword
        // w give the expected refusal text.
        if (auto at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, error->subject);
        if (auto at = message.find("%c"); at != std::string::npos)
            message.replace(at, 2, std::string(1, error->keyword));
        return "error: " + message;
    }
    // Holds the layout alternative, since the error case has returned above.
    const ListingLayout& layout = std::get<ListingLayout>(scanned);
    // Gives "width,length,include"; the empty list shows the defaults 128,57,n.
    std::string result = format_listing_layout(layout);
    if (layout.file_name) result += " file=" + *layout.file_name;
    return result;
}

struct ScanCase {
    const char* text;
    const char* expected;
};

// Keywords match in either case, and blanks around = and before a comma drop while blanks inside a
// file name stay. A file name without a dot in its last part gains .lst. An empty or non-numeric l
// gives 0, and 0 or negative lengths pass although 1 is refused. A trailing comma is ignored.
const ScanCase accepted[] = {
    {"", "128,57,n"},
    {"f=my list.lst, w=132", "132,57,n file=my list.lst"},
    {"f=prog", "128,57,n file=prog.lst"},
    {"F=dir.d\\prog", "128,57,n file=dir.d\\prog.lst"},
    {"f=a.lst ,w=80", "80,57,n file=a.lst"},
    {"l=0", "128,0,n"},
    {"l=-5", "128,-5,n"},
    {"l=20", "128,20,n"},
    {"l=10000", "128,10000,n"},
    {"l=", "128,0,n"},
    {"l=abc", "128,0,n"},
    {"w=60", "60,57,n"},
    {"W = 255", "255,57,n"},
    {"i=Y", "128,57,y"},
    {"i=n,w=100,l=66", "100,66,n"},
    {"w=80,", "80,57,n"},
};

// Width must lie in 60..255 and length in 20..10000. An overflowing number or an empty w is
// reported as out of range with the text as written, the keyword is echoed in the case typed, and
// a second = makes the text after it an incomplete keyword.
const ScanCase refused[] = {
    {"l=19", "error: 19 is out of range allowed for keyword l"},
    {"l=1", "error: 1 is out of range allowed for keyword l"},
    {"l=10001", "error: 10001 is out of range allowed for keyword l"},
    {"w=59", "error: 59 is out of range allowed for keyword w"},
    {"w=256", "error: 256 is out of range allowed for keyword w"},
    {"w=99999999999999999999", "error: 99999999999999999999 is out of range allowed for keyword w"},
    {"w=", "error:  is out of range allowed for keyword w"},
    {"i=yes", "error: yes is inappropriate argument to keyword i"},
    {"I=x", "error: x is inappropriate argument to keyword I"},
    {"ww=100", "error: Unrecognized suboption keyword ww"},
    {"x=1", "error: Unrecognized suboption keyword x"},
    {"w", "error: Incomplete suboption keyword w"},
    {"w=80,l", "error: Incomplete suboption keyword l"},
    {"f=a=b", "error: Incomplete suboption keyword b"},
    {",w=80", "error: Suboption list must contain keyword=arg pairs"},
    {"=5", "error: Suboption list must contain keyword=arg pairs"},
};

TEST(ListingSuboptions, AcceptedListsGiveTheLayout) {
    for (const ScanCase& c : accepted)
        EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(ListingSuboptions, RefusedListsNameTheFault) {
    for (const ScanCase& c : refused)
        EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

} // namespace
