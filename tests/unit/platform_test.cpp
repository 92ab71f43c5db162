// The platform layer: command lines, names, temporary files, directory search, children. Where
// the platforms differ, a row or a test of each says what each must do.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <csignal>
#include <regex>
#include <set>

#include "../rows.hpp"
#include "../stub/stub_protocol.hpp"
#include "platform/platform.hpp"
#include "platform/windows_command_line.hpp"
#include "test_support.hpp"

using test_support::CurrentDirGuard;
using test_support::EnvGuard;
using test_support::ScratchDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Words = std::vector<std::string>;

#ifdef _WIN32
// The process's own command line: the argument vector is not consulted.
TEST(RawCommandLine, IsTheProcessOwn) {
    // The words passed here differ from how the test program was started, so finding the
    // executable's name and not these words shows the line comes from the process itself.
    const char* argv[] = {"other", "words"};
    std::string line = platform::raw_command_line(2, argv);
    EXPECT_THAT(line, ::testing::HasSubstr("kovra_unit_tests"));
    EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("other words")));
}
#else
// argv[0] is kept as given even with a space; another argument with white space is quoted whole,
// one already holding a quote is left as is, an empty one becomes "", and in the parenthesised
// rows only each run of white space is quoted in place; backslashes are never doubled.
TEST(RawCommandLine, QuotesOnlyWhatHoldsWhiteSpace) {
    struct Case {
        Words argv;
        std::string expected;
    };
    const Case cases[] = {
        {{"kovra"}, "kovra"},
        {{"/opt/my tools/kovra", "a.f90"}, "/opt/my tools/kovra a.f90"},
        {{"kovra", "a.f90", "-c"}, "kovra a.f90 -c"},
        {{"kovra", "my file.f90"}, "kovra \"my file.f90\""},
        {{"kovra", "a\tb"}, "kovra \"a\tb\""},
        {{"kovra", "say \"hi\" there"}, "kovra say \"hi\" there"},
        {{"kovra", ""}, "kovra \"\""},
        {{"kovra", "-lst", "(f=my list.lst, w=132)"}, "kovra -lst (f=my\" \"list.lst,\" \"w=132)"},
        {{"kovra", "(a  \tb)"}, "kovra (a\"  \t\"b)"},
        {{"kovra", "src\\a b.f90"}, "kovra \"src\\a b.f90\""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv;
        for (const std::string& a : c.argv)
            argv.push_back(a.c_str());
        EXPECT_EQ(platform::raw_command_line(static_cast<int>(argv.size()), argv.data()),
                  c.expected);
    }
}
#endif

// The rows follow the backslash rule: 2n backslashes before a quote give n backslashes and the
// quote opens or closes a group, 2n+1 give n and a literal quote, and backslashes elsewhere stay.
// The line a\\"b c" gives a, one backslash, then the group b c, so a\b c. An unclosed group runs
// to the end of the line.
TEST(WindowsCommandLine, SplitsAsTheWindowsRunTimeDoes) {
    struct Case {
        std::string line;
        Words expected;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"prog  a \t b  ", {"prog", "a", "b"}},
        {"prog \"a b\" c", {"prog", "a b", "c"}},
        {"prog a\"b c\"d", {"prog", "ab cd"}},
        {"prog \"\"", {"prog", ""}},
        {"prog a\\\"b", {"prog", "a\"b"}},               // 1 backslash + quote: literal quote
        {"prog a\\\\\"b c\"", {"prog", "a\\b c"}},       // 2 + quote: one backslash, quote groups
        {"prog a\\\\\\\"b", {"prog", "a\\\"b"}},         // 3 + quote: one backslash, literal quote
        {"prog a\\\\\\\\\"b c\"", {"prog", "a\\\\b c"}}, // 4 + quote: two backslashes, groups
        {"prog a\\\\b c\\", {"prog", "a\\\\b", "c\\"}},  // backslashes alone stay as they are
        {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},
        {"prog \"a\"\"b c", {"prog", "a\"b", "c"}}, // a doubled quote ends the group
        {"prog \"a\"\"b\" c", {"prog", "a\"b c"}},  // ... and the next quote opens one
        {"prog \"open group", {"prog", "open group"}},
        {"\"C:\\my dir\\prog.exe\" x", {"C:\\my dir\\prog.exe", "x"}},
        {"C:\\dir\\prog.exe \"x\"", {"C:\\dir\\prog.exe", "x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::split_windows_command_line(c.line), c.expected) << c.line;
}

// The backslash path names the same file as the slash path on both platforms, so these calls
// accept either separator. remove_file returns 0 on success and 2, the ENOENT number, once the
// file is gone; a directory is neither readable nor removable through them.
TEST(PlatformNames, OsNameAndReadableFiles) {
    // Windows takes both separators itself; POSIX knows only '/'.
    EXPECT_EQ(platform::os_name("a\\b/c\\d.f90"),
              platform::dir_separator == '/' ? "a/b/c/d.f90" : "a\\b/c\\d.f90");
    ScratchDir dir;
    dir.write("sub/file.txt", "x");
    EXPECT_TRUE(platform::can_open_for_reading(dir / "sub\\file.txt"));
    EXPECT_FALSE(platform::can_open_for_reading(dir / "sub"));
    EXPECT_FALSE(platform::can_open_for_reading(dir / "missing"));

    EXPECT_EQ(platform::remove_file(dir / "sub\\file.txt"), 0);
    EXPECT_EQ(platform::remove_file(dir / "sub/file.txt"), 2);
    EXPECT_NE(platform::remove_file(dir / "sub"), 0);
}

// The rows show find_files matching whole names without regard to case, skipping directories such
// as sub.f90, letting *.* match a name without a dot, keeping the pattern's directory part as
// written, and sorting names ignoring case with A.f90 before a.f90 on a tie.
TEST(FindFiles, MatchesFilesIgnoringCaseAndSortsThem) {
#ifdef _WIN32
    // The file system ignores case, so "A.f90" would be "a.f90" again; and the search matches
    // short (8.3) names too, so "c.f90x" (short name "C~1.F90") would match "*.f90".
    const Words names = {"b.F90", "a.f90", "c.txt90", "notes.txt", "Readme", "ab.f90"};
#else
    // On POSIX both A.f90 and a.f90 exist, and c.f90x checks that *.f90 must match up to the end
    // of the name.
    const Words names = {"b.F90", "a.f90", "A.f90", "c.f90x", "notes.txt", "Readme", "ab.f90"};
#endif
    ScratchDir dir;
    for (const std::string& name : names)
        dir.write("src/" + name);
    dir.make_dir("src/sub.f90");
    CurrentDirGuard cwd(dir.path());

    struct Case {
        std::string pattern;
        Words expected;
    };
    const Case cases[] = {
#ifdef _WIN32
        {"src/*.f90", {"src/a.f90", "src/ab.f90", "src/b.F90"}},
        {"src\\?.F90", {"src\\a.f90", "src\\b.F90"}},
        {"src/*.*",
         {"src/a.f90", "src/ab.f90", "src/b.F90", "src/c.txt90", "src/notes.txt", "src/Readme"}},
#else
        {"src/*.f90", {"src/A.f90", "src/a.f90", "src/ab.f90", "src/b.F90"}},
        {"src\\?.F90", {"src\\A.f90", "src\\a.f90", "src\\b.F90"}},
        {"src/*.*",
         {"src/A.f90", "src/a.f90", "src/ab.f90", "src/b.F90", "src/c.f90x", "src/notes.txt",
          "src/Readme"}},
#endif
        {"src/readme.*", {"src/Readme"}},
        {"src/*b*", {"src/ab.f90", "src/b.F90"}},
        {"src/NOTES.TXT", {"src/notes.txt"}},
        {"src/sub.f90", {}},
        {"src/*.f9", {}},
        {"missing/*.f90", {}},
        {"*.f90", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::find_files(c.pattern), c.expected) << c.pattern;

    CurrentDirGuard inside(dir / "src");
    EXPECT_THAT(platform::find_files("?b.f90"), ElementsAre("ab.f90"));
    // Many stars against a long name must still answer at once.
    dir.write("src/" + std::string(200, 'a'));
    EXPECT_THAT(platform::find_files("*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"), IsEmpty());
}

// Each file must sit directly in TMP as ZFT plus one to five digits, exist with size 0 since no
// contents were given, be readable and writable only by its owner on POSIX, and differ from the
// other 39.
TEST(TempNames, NamesAreShortUniqueAndPrivateInTheTmpDirectory) {
    ScratchDir dir;
    EnvGuard tmp("TMP", dir.path());
    // Every regex metacharacter in the directory path gets a backslash in front ($& is the matched
    // character), so dots or backslashes in the path match only themselves.
    const std::regex shape(std::regex_replace(dir.path() + test_support::sep,
                                              std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                           "ZFT[0-9]{1,5}");
    std::set<std::string> names;
    for (int i = 0; i < 40; ++i) {
        platform::NewTempFile file = platform::create_temp_file("");
        ASSERT_FALSE(file.name.empty());
        EXPECT_EQ(file.write_error, 0);
        EXPECT_TRUE(std::regex_match(file.name, shape)) << file.name;
        EXPECT_EQ(std::filesystem::file_size(file.name), 0u);
#ifndef _WIN32
        struct stat info;
        ASSERT_EQ(stat(file.name.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
        names.insert(file.name);
    }
    EXPECT_EQ(names.size(), 40u);
}

#ifndef _WIN32
// Exits with 0 when a temporary file that cannot be written whole reports EFBIG and is gone.
[[noreturn]] void write_past_a_one_byte_limit() {
    // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the process,
    // and the one-byte limit makes the contents too long. This runs in the child EXPECT_EXIT
    // starts, so the limit never reaches the test process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit one_byte = {1, 1};
    setrlimit(RLIMIT_FSIZE, &one_byte);
    platform::NewTempFile full = platform::create_temp_file("more than a byte");
    bool reported = full.write_error == EFBIG && !full.name.empty();
    std::_Exit(reported && !std::filesystem::exists(full.name) ? 0 : 1);
}

// The contents go in through the descriptor that created the file; a write that fails (here a
// file-size limit of one byte) is reported with its error and leaves no file behind.
TEST(TempNames, ContentsAreWrittenOnceAndAFailedWriteLeavesNothing) {
    ScratchDir dir;
    EnvGuard tmp("TMP", dir.path());
    platform::NewTempFile file = platform::create_temp_file("-a\n-b\n");
    ASSERT_FALSE(file.name.empty());
    EXPECT_EQ(file.write_error, 0);
    EXPECT_EQ(test_support::read_file(file.name), "-a\n-b\n");

    EXPECT_EXIT(write_past_a_one_byte_limit(), ::testing::ExitedWithCode(0), "");
}

TEST(TempNames, NothingWhenTheDirectoryRefusesNewFiles) {
    // The test expects /proc to refuse a new file; an empty name is how create_temp_file reports
    // that none was made.
    EnvGuard tmp("TMP", "/proc");
    EXPECT_EQ(platform::create_temp_file("").name, "");
}
#else
// A text file: each newline is written as CR LF, through the handle that created it.
TEST(TempNames, ContentsAreWrittenAsText) {
    ScratchDir dir;
    EnvGuard tmp("TMP", dir.path());
    platform::NewTempFile file = platform::create_temp_file("-a\n-b\n");
    ASSERT_FALSE(file.name.empty());
    EXPECT_EQ(file.write_error, 0);
    EXPECT_EQ(test_support::read_file(file.name), "-a\r\n-b\r\n");
}
#endif

// Without a usable TMP: /tmp on POSIX, the root of the current drive on Windows.
TEST(TempNames, TmpFallsBackToTheQuotelessValueThenTheSystemsPlace) {
    ScratchDir dir;
    // On Windows the fallback name starts with the separator at the drive root, so the part before
    // its last separator is empty.
    const std::string fallback = platform::dir_separator == '/' ? "/tmp" : "";
    struct Case {
        std::optional<std::string> tmp;
        std::string expected_dir;
    };
    // A value in double quotes counts without them; a missing directory, a regular file and an
    // unset TMP all fall back.
    const Case cases[] = {
        {dir.path(), dir.path()},    {"\"" + dir.path() + "\"", dir.path()},
        {dir / "missing", fallback}, {dir.write("a-file"), fallback},
        {std::nullopt, fallback},
    };
    for_each_row(cases, [&](const Case& c) {
        EnvGuard tmp("TMP", c.tmp);
        std::string name = platform::create_temp_file("").name;
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.substr(0, name.rfind(platform::dir_separator)), c.expected_dir)
            << c.tmp.value_or("(unset)");
        platform::remove_file(name);
    });
}

// Children are the recording stub; it logs the argv it received.
class RunProgram : public ::testing::Test {
  protected:
    // Both names are copies of the same stub; the scenario file tells it, by tool name, how to
    // end: tool.exe with status 7 and killed.exe by SIGTERM.
    void SetUp() override {
        for (const char* name : {"tool.exe", "killed.exe"})
            test_support::install_stub(KOVRA_STUB_BIN, dir / name);
        dir.write("scenario", stub::encode_actions(
                                  {exit_with("tool.exe", 7), killed_by("killed.exe", SIGTERM)}));
    }
    static stub::ToolAction exit_with(const char* tool, int status) {
        stub::ToolAction a;
        a.tool = tool;
        a.exit_status = status;
        return a;
    }
    static stub::ToolAction killed_by(const char* tool, int signal) {
        stub::ToolAction a;
        a.tool = tool;
        a.signal = signal;
        return a;
    }
    std::vector<stub::Call> calls() const { return stub::read_log(dir / "log"); }

    // Members are built in declaration order, so dir exists before the two guards use its path to
    // point the stub at its log and scenario.
    ScratchDir dir;
    EnvGuard log{stub::LOG_VARIABLE, dir / "log"};
    EnvGuard scenario{stub::SCENARIO_VARIABLE, dir / "scenario"};
};

TEST_F(RunProgram, ChildGetsTheWordsResplitByTheWindowsRules) {
    const std::string tool = dir / "tool.exe";
    struct Case {
        Words words;
        Words child_argv;
    };
    const Case cases[] = {
        {{tool}, {tool}},
        {{tool, "-a", "b"}, {tool, "-a", "b"}},
        {{tool, "\"my", "file.f90\""}, {tool, "my file.f90"}},
        {{tool, "a\\\"b", "c\\d\\", "e\\\\\"f", "g\""}, {tool, "a\"b", "c\\d\\", "e\\f g"}},
        {{tool, "\"\"", "(x\"", "\"y)"}, {tool, "", "(x y)"}},
        {{"\"" + tool + "\"", "@/tmp/ZFT1"}, {tool, "@/tmp/ZFT1"}},
    };
    for_each_row(cases, [&](const Case& c) {
        // Removing the log first leaves only this row's call in it, so exactly one entry is
        // expected.
        std::filesystem::remove(dir / "log");
        platform::ProgramEnd end = platform::run_program(tool, c.words, false);
        EXPECT_EQ(end.status, 7);
        EXPECT_EQ(end.error_number, 0);
        EXPECT_EQ(end.signal, 0);
        std::vector<stub::Call> log = calls();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].argv, c.child_argv) << ::testing::PrintToString(c.words);
    });
}

TEST_F(RunProgram, StatusSignalAndStartFailures) {
#ifndef _WIN32
    platform::ProgramEnd killed = platform::run_program(dir / "killed.exe", {"killed.exe"}, false);
    // A child killed by a signal is reported as 128 plus the signal's number in status, with the
    // signal itself kept apart.
    EXPECT_EQ(killed.status, 128 + SIGTERM);
    EXPECT_EQ(killed.signal, SIGTERM);
#endif

    // A program that cannot start gives status -1 with the error number, here 2 for a missing
    // file.
    platform::ProgramEnd missing = platform::run_program(dir / "missing.exe", {"m.exe"}, false);
    EXPECT_EQ(missing.status, -1);
    EXPECT_EQ(missing.error_number, 2);

    // The file holds only text, so starting it fails: with ENOEXEC on Windows and EACCES on POSIX.
    const std::string not_executable = dir.write("plain.exe", "not a program");
    platform::ProgramEnd plain = platform::run_program(not_executable, {"plain.exe"}, false);
    EXPECT_EQ(plain.status, -1);
#ifdef _WIN32
    EXPECT_EQ(plain.error_number, ENOEXEC);
#else
    EXPECT_EQ(plain.error_number, EACCES);
#endif
}

// With PATH searching off, the bare name is looked for only in the current directory even though
// PATH leads to tool.exe; with it on, the stub runs and ends with 7.
TEST_F(RunProgram, BareNameStartsFromTheCurrentDirectoryUnlessSearchingPath) {
    const std::string work = dir.make_dir("work");
    CurrentDirGuard cwd(work);
    EnvGuard path("PATH", dir.path());
    platform::ProgramEnd not_here = platform::run_program("tool.exe", {"tool.exe"}, false);
    EXPECT_EQ(not_here.status, -1) << "not in the current directory";
    EXPECT_EQ(not_here.error_number, 2);
    EXPECT_EQ(platform::run_program("tool.exe", {"tool.exe"}, true).status, 7)
        << "found along PATH";

    // Now PATH leads nowhere and the stub sits in the current directory; the failed start logged
    // nothing, so the log holds the PATH run and this one, whose argv keeps the bare name.
    test_support::install_stub(KOVRA_STUB_BIN, work + "/tool.exe");
    EnvGuard no_path("PATH", dir / "nowhere");
    EXPECT_EQ(platform::run_program("tool.exe", {"tool.exe", "x"}, false).status, 7);
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_THAT(calls()[1].argv, ElementsAre("tool.exe", "x"));
}

TEST(PlatformMisc, ExecutableDirShortPathAndExtender) {
    std::optional<std::string> exe_dir = platform::executable_dir();
    ASSERT_TRUE(exe_dir);
    // executable_dir ends with the separator, so a file name can be appended directly, as below.
    EXPECT_EQ(exe_dir->back(), platform::dir_separator);
#ifdef _WIN32
    EXPECT_TRUE(std::filesystem::exists(*exe_dir + "kovra_unit_tests.exe"));
    // An existing file's short form names the same file; a missing one's stays as it is.
    ScratchDir dir;
    const std::string long_name = dir.write("a long directory name/a long file name.text");
    std::string short_name = platform::short_path(long_name);
    EXPECT_TRUE(std::filesystem::equivalent(short_name, long_name)) << short_name;
#else
    EXPECT_TRUE(std::filesystem::exists(*exe_dir + "kovra_unit_tests"));
#endif
    // A path naming no existing file comes back from short_path unchanged on either platform.
    EXPECT_EQ(platform::short_path("C:\\Program Files\\x.exe"), "C:\\Program Files\\x.exe");
    EXPECT_FALSE(platform::extender_present());
}
