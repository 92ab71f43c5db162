// The support library: StrBuf, VList, string and file-name utilities.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "platform/path_search.hpp"
#include "support/file_names.hpp"
#include "support/strbuf.hpp"
#include "support/string_utils.hpp"
#include "support/vlist.hpp"
#include "test_support.hpp"

using test_support::EnvGuard;
using test_support::ScratchDir;
using ::testing::ElementsAre;

// A new buffer holds the empty text, and append returns the whole text so far. The 300 x's grow it
// far past its start: 3 for "ab " plus 300 plus the final byte gives 304.
TEST(StrBuf, AppendsTextAndCharactersKeepingOneTerminatedText) {
    StrBuf buf;
    EXPECT_STREQ(buf.text(), "");
    EXPECT_STREQ(buf.append(""), "");
    const std::string long_word(300, 'x');
    buf.append("ab");
    buf.append_char(' ');
    EXPECT_STREQ(buf.append(long_word), ("ab " + long_word).c_str());
    buf.append_char('\xe9');
    EXPECT_EQ(buf.str().size(), 304u);
    EXPECT_EQ(buf.str().back(), '\xe9');
}

// add_copy stores its own copy, so changing the caller's string afterwards leaves "a.f90". Index
// 25 holds n24 because index 0 is the copied name.
TEST(VList, AddKeepsOrderAndOwnsCopies) {
    VList list;
    std::string caller = "a.f90";
    list.add_copy(caller);
    caller[0] = 'z';
    for (int i = 0; i < 30; ++i)
        list.add("n" + std::to_string(i));
    ASSERT_EQ(list.count(), 31);
    EXPECT_EQ(list.at(0), "a.f90");
    EXPECT_EQ(list.at(25), "n24");
    EXPECT_EQ(list.at(30), "n29");

    VList copy;
    // add_all appends every string of the other list in order, so the two lists compare equal
    // element by element.
    copy.add_all(list);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), list.begin(), list.end()));
}

// has_wildcard turns true once any added name contains * or ?. The rows show that clear empties
// the list but leaves the flag as it was.
TEST(VList, WildcardFlagIsStickyThroughAddsAndClear) {
    struct Case {
        std::vector<std::string> names;
        bool expected;
    };
    const Case cases[] = {
        {{}, false},
        {{"a.f90", "b.f90"}, false},
        {{"*.f90"}, true},
        {{"a?.f90", "plain.f90"}, true},
        {{"plain.f90", "x*"}, true},
    };
    for (const Case& c : cases) {
        VList list;
        for (const std::string& name : c.names)
            list.add_copy(name);
        EXPECT_EQ(list.has_wildcard(), c.expected) << ::testing::PrintToString(c.names);
        list.clear();
        EXPECT_EQ(list.count(), 0);
        EXPECT_EQ(list.has_wildcard(), c.expected) << "after clear";
    }
}

TEST(VList, WriteToWritesOneLinePerStringAndForEachSeesAdditions) {
    VList list;
    std::ostringstream empty_out;
    // An empty list writes nothing and still returns 0.
    EXPECT_EQ(list.write_to(empty_out), 0);
    EXPECT_EQ(empty_out.str(), "");

    list.add("-a");
    list.add("b c");
    list.add("%s");
    std::ostringstream out;
    EXPECT_EQ(list.write_to(out), 0);
    // Each string is written as it is followed by a newline, and "%s" is not treated as a format.
    EXPECT_EQ(out.str(), "-a\nb c\n%s\n");

    // for_each reads the count before every call, so an element added on the way is visited too.
    std::vector<std::string> seen;
    list.for_each([&](std::string& s) {
        seen.push_back(s);
        if (s == "-a") list.add("added");
    });
    EXPECT_THAT(seen, ElementsAre("-a", "b c", "%s", "added"));
}

TEST(StringUtils, WhiteSpaceTrimSkipAndLowerCase) {
    // is_space accepts exactly the six C white-space characters; bytes with the high bit set, 0xa0
    // among them, are not space.
    for (char c : std::string(" \t\n\v\f\r"))
        EXPECT_TRUE(is_space(c)) << int(c);
    for (char c : std::string("a\x80\xa0\xff"))
        EXPECT_FALSE(is_space(c)) << int(c);

    struct Case {
        const char* in;
        const char* trimmed;
    };
    // trim_space removes only those six from both ends, so "\t-x\xa0 " keeps the 0xa0 before the
    // trailing blank.
    const Case cases[] = {{"   ", ""}, {"", ""}, {"  a b \n\r", "a b"}, {"\t-x\xa0 ", "-x\xa0"}};
    for (const Case& c : cases)
        EXPECT_EQ(trim_space(c.in), c.trimmed) << c.in;
    EXPECT_STREQ(skip_space(" \t x y"), "x y");
    EXPECT_STREQ(skip_space("  "), "");

    std::string mixed = "Prog.F90\xc4Z";
    // Only ASCII letters are lowered in place; the byte 0xc4 is left as it is.
    lower_case(mixed);
    EXPECT_EQ(mixed, "prog.f90\xc4z");
    EXPECT_EQ(concat_strings("-base=", std::string("/opt/k/"), "x"), "-base=/opt/k/x");
    EXPECT_EQ(concat_strings("only"), "only");
}

// The arguments are the name, the new extension (null removes the last one) and whether to strip
// the directory. Backslash, slash and a drive colon all end the directory, and a dot inside a
// directory is never the extension.
TEST(FileNames, ChangeExtension) {
    struct Case {
        const char* name;
        const char* ext;
        bool strip;
        const char* expected;
    };
    const Case cases[] = {
        {"src\\prog.f90", "obj", false, "src\\prog.obj"},
        {"src\\prog.f90", "obj", true, "prog.obj"},
        {"src/prog.f90", "obj", true, "prog.obj"},
        {"dir.old\\prog", "obj", false, "dir.old\\prog.obj"},
        {"dir.old/prog", nullptr, false, "dir.old/prog"},
        {"c:prog.f90", "obj", true, "prog.obj"},
        {"c:prog.f90", "obj", false, "c:prog.obj"},
        {"a.b.c", nullptr, false, "a.b"},
        {"prog.", "exe", false, "prog.exe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(change_extension(c.name, c.ext, c.strip), c.expected)
            << c.name << " " << (c.ext ? c.ext : "null");
}

// An extension is a dot after the last separator, even as the first or last character.
// extension_is compares the whole extension without regard to case, so "f901" is not "f90".
TEST(FileNames, HasExtensionAndExtensionIs) {
    struct Case {
        const char* name;
        bool has_ext;
        const char* ext;
        bool is;
    };
    const Case cases[] = {
        {"PROG.F90", true, "f90", true},
        {"prog.f901", true, "f90", false},
        {"dir.f90\\prog", false, "f90", false},
        {"dir.f90/prog", false, "f90", false},
        {"prog.", true, "", true},
        {".hidden", true, "hidden", true},
        {"prog", false, "", false},
        {"a\\b.LiB", true, "lib", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(has_extension(c.name), c.has_ext) << c.name;
        EXPECT_EQ(extension_is(c.name, c.ext), c.is) << c.name << " " << c.ext;
    }
}

// POSIX looks in the PATH entries only, tries names as written and takes an empty entry for the
// current directory; Windows looks in the current directory first and tries lower-cased names.
TEST(FileNames, FindOnPathLooksInThePathEntriesOnly) {
    using test_support::list_sep;
    using test_support::sep;
    ScratchDir dir;
    dir.write("bin2/tool.exe", "x");
    dir.write("bin3/tool.exe", "x");
    dir.make_dir("bin1");
    // A directory under a program's name must be passed over, so bin1 never supplies a match.
    dir.make_dir("bin1/other.exe"); // a directory is not a program
    // The guard moves into work for this test and moves back when it goes out of scope, so a file
    // found there shows as "." plus a separator.
    test_support::CurrentDirGuard cwd(dir.make_dir("work"));

    struct Case {
        std::optional<std::string> path;
        const char* program;
        std::optional<std::string> expected;
    };
    // The result is the PATH entry that held the program, kept as written. "bin2/" already ends
    // with a slash, while bin3 gets the platform separator added. bin1 comes first but holds no
    // tool.exe.
    const Case cases[] = {
        {dir / "bin1" + list_sep + dir / "bin2/" + list_sep + dir / "bin3", "tool.exe",
         dir / "bin2/"},
        {dir / "bin1" + list_sep + dir / "bin3", "tool.exe", dir / "bin3" + sep},
        {dir / "bin1", "other.exe", std::nullopt},
        {std::nullopt, "tool.exe", std::nullopt},
        {dir / "bin1" + list_sep + dir / "bin3", "TOOL.EXE",
         platform::lower_case_path_candidates ? std::optional(dir / "bin3" + sep) : std::nullopt},
    };
    for (const Case& c : cases) {
        // A nullopt row unsets PATH, and the guard puts the old value back at the end of each
        // iteration.
        EnvGuard path("PATH", c.path);
        EXPECT_EQ(find_on_path(c.program), c.expected) << c.path.value_or("(unset)");
    }

    // POSIX: the current directory counts only as an empty PATH entry, never before PATH.
    // Windows: it comes first, and an empty entry is the root of the current drive.
    const std::optional<std::string> here = "." + sep;
    dir.write("work/tool.exe", "x");
    EnvGuard path("PATH", dir / "bin1");
    EXPECT_EQ(find_on_path("tool.exe"), platform::search_current_dir_first ? here : std::nullopt);
    EXPECT_EQ(find_along_path("tool.exe"), std::nullopt);
    EnvGuard empty_entry("PATH", dir / "bin1" + list_sep);
    EXPECT_EQ(find_on_path("tool.exe"), here);
    EXPECT_EQ(find_along_path("tool.exe"),
              platform::search_current_dir_first ? std::nullopt : here);
    // A name with a backslash directory is found where the slash name would be.
    dir.write("work/sub/tool2.exe", "x");
    // The backslash in "sub\\tool2.exe" is taken as a directory separator, so the file under
    // work/sub is found relative to the current directory.
    EXPECT_EQ(find_on_path("sub\\tool2.exe"), here);
}
