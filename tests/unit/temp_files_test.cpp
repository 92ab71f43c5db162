// Temporary files: unique names, deletion at exit, and stale working files removed before a run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>

#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"
#include "test_support.hpp"

using test_support::EnvGuard;
using test_support::ScratchDir;

namespace {

// Each test gets its own scratch directory with TMP pointed at it. dir is declared before tmp, so
// the path exists when the guard is built, and TMP is restored before the directory is removed.
class TempFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both option values start at zero, so a setting left by one test cannot change what the
        // next one prints.
        opts::verbose.value = 0;
        opts::co.value = 0;
    }
    // Tests raise verbose to 1 to see deletion messages, and TearDown puts it back even after a
    // failed assertion.
    void TearDown() override { opts::verbose.value = 0; }

    // Returns what body printed to standard output. Only one capture can be active at a time, so
    // body must not call captured itself.
    std::string captured(const std::function<void()>& body) {
        ::testing::internal::CaptureStdout();
        body();
        return ::testing::internal::GetCapturedStdout();
    }

    ScratchDir dir;
    EnvGuard tmp{"TMP", dir.path()};
};

} // namespace

TEST_F(TempFiles, MakeTempFileCreatesAnEmptyPrivateFileInTmp) {
    Outcome<std::string> first = make_temp_file();
    Outcome<std::string> second = make_temp_file();
    ASSERT_FALSE(first.ended() || second.ended());
    EXPECT_NE(*first, *second);
    for (const std::string& name : {*first, *second}) {
        EXPECT_EQ(std::filesystem::path(name).parent_path(), dir.path());
        std::string file_part = std::filesystem::path(name).filename().string();
        EXPECT_EQ(file_part.substr(0, 3), "ZFT");
        EXPECT_LE(file_part.size(), 8u);
        EXPECT_EQ(file_part.find('.'), std::string::npos);
        EXPECT_EQ(std::filesystem::file_size(name), 0u);
#ifndef _WIN32
        struct stat info;
        ASSERT_EQ(stat(name.c_str(), &info), 0);
        // Only the permission bits are compared: 0600 is read and write for the owner and nothing
        // for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
    }
}

#ifndef _WIN32 // a directory that refuses new files even to root
TEST_F(TempFiles, NoNameAfterTwentyFiveAttemptsEndsTheRun) {
    // /proc accepts no new files even for root, so every attempt to make a name there fails and
    // the run ends with the error printed.
    EnvGuard unusable("TMP", "/proc");
    // made starts as an ordinary value, so an ended outcome can only come from make_temp_file.
    Outcome<std::string> made = std::string();
    std::string out = captured([&] { made = make_temp_file(); });
    ASSERT_TRUE(made.ended());
    EXPECT_EQ(made.end().status, ExitStatus::Failed);
    EXPECT_NE(out.find("\nERROR --  Unable to create required temporary file.\n"),
              std::string::npos)
        << out;
}
#endif

#ifndef _WIN32 // no Windows name holds a line break
// A temporary directory whose name holds a line break gives names no tool could be given and the
// exit could not remove: the run ends, and the file just made goes at once.
TEST_F(TempFiles, ATemporaryDirectoryWithALineBreakEndsTheRun) {
    // Both line feed and carriage return are tried. name[1] is the break character, which the
    // message shows as <LF> or <CR>.
    for (const char* name : {"t\nx", "t\rx"}) {
        const std::string broken = dir.make_dir(name);
        EnvGuard tmp_with_line_break("TMP", broken);
        Outcome<std::string> made = std::string();
        std::string out = captured([&] { made = make_temp_file("text"); });
        ASSERT_TRUE(made.ended()) << out;
        EXPECT_EQ(made.end().status, ExitStatus::Failed);
        EXPECT_NE(out.find("ERROR --  Line break in the temporary file name \""), std::string::npos)
            << out;
        EXPECT_NE(out.find(name[1] == '\n' ? "t<LF>x/ZFT" : "t<CR>x/ZFT"), std::string::npos)
            << out;
        // An empty directory shows that the file made before the name was refused was removed
        // again.
        EXPECT_TRUE(std::filesystem::is_empty(broken)) << name;
    }
}
#endif

TEST_F(TempFiles, DeleteStripsNewlinesAndReportsFailuresOnlyWhenVerbose) {
    const std::string file = dir.write("ZFT11");
    // The argument is printed as given, then rewritten in place. Afterwards it holds only file,
    // without the leading break and without anything from the next break on.
    std::string with_newline = "\n" + file + "\nrest";
    std::string again = file;
    std::string quiet_missing = dir / "never-existed";

    // When not verbose, a missing file fails silently.
    EXPECT_EQ(captured([&] { delete_temp_file(quiet_missing); }), "");
    opts::verbose.value = 1;
    EXPECT_EQ(captured([&] { delete_temp_file(with_newline); }),
              "  deleting temp file \n" + file + "\nrest...\n");
    EXPECT_EQ(with_newline, file);
    EXPECT_FALSE(std::filesystem::exists(file));
    // The file is already gone, so the second deletion fails, and verbose mode prints the reason.
    EXPECT_EQ(captured([&] { delete_temp_file(again); }), "  deleting temp file " + file +
                                                              "...\n  Cannot remove " + file +
                                                              " (No such file)\n");

    // A directory is not removed either, and its failure names the system's reason.
    const std::string subdir = dir.make_dir("ZFT12");
    std::string directory = subdir;
    EXPECT_EQ(captured([&] { delete_temp_file(directory); }), "  deleting temp file " + subdir +
                                                                  "...\n  Cannot remove " + subdir +
                                                                  " (Is a directory)\n");
}

TEST_F(TempFiles, PredeleteRemovesOrPassesOverMissingFiles) {
    const std::string stale = dir.write("a.obj", "old");
    VList names;
    // The trailing line break is printed, but it does not stop the stale file being removed; the
    // missing b.obj is passed over without an error.
    names.add(stale + "\n");
    names.add(dir / "b.obj");
    opts::verbose.value = 1;
    EXPECT_EQ(captured([&] { EXPECT_FALSE(predelete_working_files(names, true).ended()); }),
              "  pre-deleting working file " + stale + "\n...\n  pre-deleting working file " +
                  dir / "b.obj" + "...\n");
    EXPECT_FALSE(std::filesystem::exists(stale));
}

TEST_F(TempFiles, PredeleteOfSomethingThatCannotBeRemovedEndsTheRun) {
    const std::string busy = dir.make_dir("c.obj");
    VList names;
    names.add_copy(busy);
    // The run ends at the directory, so the name after it is never reached or printed.
    names.add_copy(dir / "never-reached.obj");
    opts::verbose.value = 1;
    Outcome<> removed;
    std::string out = captured([&] { removed = predelete_working_files(names, true); });
    ASSERT_TRUE(removed.ended());
    EXPECT_EQ(removed.end().status, ExitStatus::Failed);
    EXPECT_EQ(out.find("never-reached"), std::string::npos) << out;
    EXPECT_NE(out.find("\nERROR --    Cannot write to " + busy + " (Is a directory).\n"),
              std::string::npos)
        << out;
}
