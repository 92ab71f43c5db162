// Listings: numbered source, paging by width and length, included text, cross reference.
#include "front_end/listing.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace toolkit {
namespace {

// Fixture: each test gets a fresh temporary directory holding a five-line free-form program whose
// second line includes decl.inc, and listing() renders that program in the format asked for.
class Listing : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps two test processes running at once from writing into
        // one directory.
        dir_ = std::filesystem::temp_directory_path() / ("kovra-lst-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "decl.inc") << "integer :: counter\n";
        source_ = (dir_ / "p.f90").string();
        std::ofstream(source_) << "program p\n  include 'decl.inc'\n  counter = 1 ! counter set\n"
                                  "  print *, 'counter', counter\nend program\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string listing(ListingFormat format, bool xref) {
        IncludeSearch includes({}, nullptr);
        ListingRequest request{source_, SourceForm::free, format, true, xref, &includes};
        return make_listing(request).value_or("<none>");
    }
    std::filesystem::path dir_;
    std::string source_;
};

TEST_F(Listing, NumbersEveryLineAndPagesByLength) {
    // As these tests use them, the format fields are the width, the lines per page and whether
    // included text is listed.
    std::string text = listing({128, 5, false}, false);
    EXPECT_NE(text.find("     1  program p\n"), std::string::npos);
    EXPECT_NE(text.find("     5  end program\n"), std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1); // 5 lines of 3 per page
    EXPECT_NE(text.find("Page 2"), std::string::npos);
    // A page length of 0 turns paging off, so no form feed appears however long the source is.
    std::string endless = listing({128, 0, false}, false);
    EXPECT_EQ(std::count(endless.begin(), endless.end(), '\f'), 0);
}

TEST_F(Listing, WrapsAtTheWidthAndListsIncludesWhenAsked) {
    // Every output line, heading included, is checked against the 20-column width, so no source
    // line may run past it.
    std::string narrow = listing({20, 0, false}, false);
    std::istringstream lines(narrow);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 20u) << line;
    // Included text appears only when the third field is set. Its lines are numbered from 1 again
    // and marked with an "i" after the number.
    EXPECT_EQ(listing({128, 0, false}, false).find("integer :: counter"), std::string::npos);
    EXPECT_NE(listing({128, 0, true}, false).find("     1i integer :: counter"), std::string::npos);
}

TEST_F(Listing, CrossReferenceNamesLinesOutsideCommentsAndStrings) {
    auto xref = cross_reference("program p\n  counter = 1 ! total\n  print *, 'x', counter\n"
                                "  total = counter + 2\nend program\n",
                                SourceForm::free);
    std::vector<std::pair<std::string, std::vector<int>>> expected = {
        {"counter", {2, 3, 4}}, {"p", {1}}, {"total", {4}}};
    EXPECT_EQ(xref, expected);
    // The same reference is added to a listing when its xref flag is set, under a heading that
    // starts "Cross reference of".
    EXPECT_NE(listing({128, 0, false}, true).find("Cross reference of"), std::string::npos);
}

// Includes are followed as the scanner follows them: include lines and #include, each file once
// along a chain, so that a file that includes itself is listed once.
TEST_F(Listing, ListsIncludedFilesAsTheScannerFollowsThem) {
    std::ofstream(dir_ / "defs.h") << "#define N 3\n";
    std::ofstream(dir_ / "self.inc") << "integer :: again\ninclude 'self.inc'\n";
    std::ofstream(source_) << "program q\n#include \"defs.h\"\n  include 'self.inc'\n"
                              "  include 'missing.inc'\nend program\n";
    // Everything up to the first blank line, the heading, is cut off, so the rest must match
    // exactly. The missing include is listed as a plain line with nothing after it. self.inc's own
    // include line is shown but not followed again.
    std::string text = listing({128, 0, true}, false);
    EXPECT_EQ(text.substr(text.find("\n\n") + 2), "     1  program q\n"
                                                  "     2  #include \"defs.h\"\n"
                                                  "     1i #define N 3\n"
                                                  "     3    include 'self.inc'\n"
                                                  "     1i integer :: again\n"
                                                  "     2i include 'self.inc'\n"
                                                  "     4    include 'missing.inc'\n"
                                                  "     5  end program\n");
}

// Names are read from statements as the scanner reads them: each on the line it is written on.
TEST(CrossReference, ReadsStatementsAsTheScannerDoes) {
    using Names = std::vector<std::pair<std::string, std::vector<int>>>;
    // One table row holds a title for the failure message, the text, its source form, and the
    // names expected with their line numbers.
    struct Case {
        const char* title;
        std::string text;
        SourceForm form;
        Names names;
    };
    const Case cases[] = {
        {"a continued statement",
         "total = first + &\n  & second\n",
         SourceForm::free,
         {{"first", {1}}, {"second", {2}}, {"total", {1}}}},
        {"statements after a semicolon",
         "a = 1; b = 2\nc = a\n",
         SourceForm::free,
         {{"a", {1, 2}}, {"b", {1}}, {"c", {2}}}},
        {"a string continued on the next line",
         "s = 'one &\n  &two'\nt = 1\n",
         SourceForm::free,
         {{"s", {1}}, {"t", {3}}}},
        {"preprocessor lines",
         "#define LIMIT 3\nn = LIMIT\n",
         SourceForm::free,
         {{"limit", {2}}, {"n", {2}}}},
        {"fixed form: comments, labels, continuation, nothing after column 72",
         "c     comment names\n   10 x = y" + std::string(61, ' ') +
             "tail\n     &  + z\n"
             "#define k 1\n",
         SourceForm::fixed,
         {{"x", {2}}, {"y", {2}}, {"z", {3}}}},
    };
    // Each row is checked on its own, with its title shown on failure.
    for (const Case& c : cases)
        EXPECT_EQ(cross_reference(c.text, c.form), c.names) << c.title;
}

// An open quote in free form ends with its line unless the line goes on with '&'; a line of
// blanks only has no last character to look at.
TEST_F(Listing, CrossReferenceOfAnOpenQuoteOnALineOfBlanks) {
    auto xref = cross_reference("print *, 'open\n   \n  total = 1\n", SourceForm::free);
    std::vector<std::pair<std::string, std::vector<int>>> expected = {{"total", {3}}};
    EXPECT_EQ(xref, expected);
}

} // namespace
} // namespace toolkit
