// Where include files are found: gfortran's rules for INCLUDE lines and its preprocessor's for
// #include, with every name looked at on the way.
#include "front_end/include_search.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace toolkit {
namespace {

namespace fs = std::filesystem;

// Tests for IncludeSearch and parse_search_list. The fixture builds a small tree under the
// temporary directory in which every file holds its own relative path. The tests check the order
// in which a lookup tries names, what it finds, and whether it counts as followed. The search is
// given the -I and -J directories plus a callback that supplies the preprocessor's chain, and the
// tests require that callback to be asked lazily and at most once. parse_search_list must read the
// chains out of gfortran's verbose output, in English or translated, and must reject output that
// is cut short.
class IncludeSearchTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name keeps concurrently running test processes out of each other's
        // tree.
        root_ = fs::temp_directory_path() / ("kovra-includes-" + std::to_string(::getpid()));
        for (const char* file : {"src/p.f90", "src/sub/c.inc", "inc/x.inc", "mod/x.inc",
                                 "mod/c.inc", "mod/h.h", "sys/h.h", "sys/only.h"}) {
            fs::create_directories((root_ / file).parent_path());
            // Each file's text is its relative path and a newline, so a lookup's found text shows
            // which copy was opened.
            std::ofstream(root_ / file) << file << "\n";
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string at(const std::string& name) const { return (root_ / name).string(); }

    fs::path root_;
};

// As -I inc -J mod give them, with the preprocessor's own directory sys last.
TEST_F(IncludeSearchTree, LooksWhereGfortranLooksAndNamesEveryPlaceOnTheWay) {
    int questions = 0;
    // The counter records every question put to the callback. The answer has an empty quoted chain
    // and the bracketed chain inc, mod, sys.
    IncludeSearch search({at("inc"), at("mod")}, [&]() -> std::optional<PreprocessorDirs> {
        ++questions;
        return PreprocessorDirs{{}, {at("inc"), at("mod"), at("sys")}};
    });
    struct Case {
        const char* what;
        IncludeLine line;
        std::string from_dir;
        std::vector<std::string> looked_at; // the found one last
        bool found;
    };
    const Case cases[] = {
        {"INCLUDE: the source's directory, then -I before -J",
         {"x.inc", IncludeKind::fortran},
         at("src/sub/"),
         {at("src/x.inc"), at("inc/x.inc")},
         true},
        {"INCLUDE: never beside the including file",
         {"c.inc", IncludeKind::fortran},
         at("src/sub/"),
         {at("src/c.inc"), at("inc/c.inc"), at("mod/c.inc")},
         true},
        {"#include \"name\": beside the including file first",
         {"c.inc", IncludeKind::quoted},
         at("src/sub/"),
         {at("src/sub/c.inc")},
         true},
        {"#include <name>: the preprocessor's chain only",
         {"only.h", IncludeKind::bracketed},
         at("src/"),
         {at("inc/only.h"), at("mod/only.h"), at("sys/only.h")},
         true},
        {"absent everywhere",
         {"none.h", IncludeKind::quoted},
         at("src/"),
         {at("src/none.h"), at("inc/none.h"), at("mod/none.h"), at("sys/none.h")},
         false},
        {"an absolute name is opened as it is",
         {at("sys/h.h"), IncludeKind::fortran},
         at("src/"),
         {at("sys/h.h")},
         true},
    };
    // A header beside its includer, as most are, needs no question to gfortran.
    search.find({"c.inc", IncludeKind::quoted}, at("src/p.f90"), at("src/sub/"));
    // A quoted include found beside its includer is settled before the preprocessor's chain is
    // needed.
    EXPECT_EQ(questions, 0);
    for (const Case& c : cases) {
        IncludeLookup lookup = search.find(c.line, at("src/p.f90"), c.from_dir);
        EXPECT_EQ(lookup.looked_at, c.looked_at) << c.what;
        EXPECT_EQ(lookup.found.has_value(), c.found) << c.what;
        if (lookup.found) {
            EXPECT_EQ(lookup.found->path, c.looked_at.back()) << c.what;
            // Worked example: if the last name tried is root/inc/x.inc, cutting off the root and
            // one separator leaves "inc/x.inc", which is that file's text without its newline.
            EXPECT_EQ(lookup.found->text,
                      c.looked_at.back().substr(root_.string().size() + 1) + "\n")
                << c.what;
        }
        EXPECT_TRUE(lookup.followed) << c.what;
    }
    // The bracketed and absent cases both walk the preprocessor's chain, yet the callback is asked
    // only once, so its answer must be kept for later lookups.
    EXPECT_EQ(questions, 1);
}

// Without the preprocessor's directories an #include is still found where it can be, for the
// build order, but counts as not followed: the compile cache cannot key it.
TEST_F(IncludeSearchTree, AnUnknownPreprocessorChainIsNotFollowed) {
    // The callback returns no chain, as when gfortran's search list could not be obtained.
    IncludeSearch search({at("inc"), at("mod")}, [] { return std::nullopt; });
    IncludeLookup header = search.find({"h.h", IncludeKind::quoted}, at("src/p.f90"), at("src/"));
    ASSERT_TRUE(header.found);
    // With no chain known, the quoted header is still found through the -I and -J directories,
    // here in mod.
    EXPECT_EQ(header.found->path, at("mod/h.h"));
    EXPECT_FALSE(header.followed);
    // A Fortran INCLUDE never uses the preprocessor's chain, so it stays followed, even with an
    // empty from_dir.
    EXPECT_TRUE(search.find({"x.inc", IncludeKind::fortran}, at("src/p.f90"), "").followed);
}

TEST(PreprocessorSearchList, IsReadFromWhatGfortranPrints) {
    const std::string english = "Using built-in specs.\n"
                                " /usr/lib/gcc/x86_64-linux-gnu/12/f951 /dev/null -cpp=x.f90 -v\n"
                                "ignoring nonexistent directory \"nothere\"\n"
                                "#include \"...\" search starts here:\n"
                                " quoted\n"
                                "#include <...> search starts here:\n"
                                " inc\n"
                                " /usr/lib/gcc/x86_64-linux-gnu/12/finclude\n"
                                " /usr/include\n"
                                "End of search list.\n"
                                "GNU Fortran (Debian 12.2.0-14) version 12.2.0\n";
    // Lines before the first search header are skipped, each entry is taken without its leading
    // blank, and the list ends at the end-of-list line.
    EXPECT_EQ(
        parse_search_list(english),
        (PreprocessorDirs{{"quoted"},
                          {"inc", "/usr/lib/gcc/x86_64-linux-gnu/12/finclude", "/usr/include"}}));
    const std::string translated = "#include \"...\" - Suche beginnt hier:\n"
                                   "#include <...> - Suche beginnt hier:\n"
                                   " /usr/include\n"
                                   "Ende der Suchliste.\n";
    // The headers and the end line are translated here, so the parse cannot depend on their
    // English wording.
    EXPECT_EQ(parse_search_list(translated), (PreprocessorDirs{{}, {"/usr/include"}}));
    // Empty output, a lone quoted header, or a list with no end line must all yield no result.
    for (const char* cut : {"", "#include \"...\" search starts here:\n",
                            "#include \"...\" search starts here:\n#include <...> search starts "
                            "here:\n /usr/include\n"})
        EXPECT_FALSE(parse_search_list(cut)) << cut;
}

} // namespace
} // namespace toolkit
