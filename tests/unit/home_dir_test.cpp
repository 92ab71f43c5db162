// Finding the driver's own directory from the name it was started under.
#include <gtest/gtest.h>

#include "core/steps.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"
#include "test_support.hpp"

using test_support::CurrentDirGuard;
using test_support::EnvGuard;
using test_support::list_sep;
using test_support::ScratchDir;
using test_support::sep;

// The driver's file as it lies in a directory: "kovra", on Windows "kovra.exe".
const std::string driver_file = std::string("kovra") + platform::executable_suffix;

namespace {

// Directories: "install" holds the front end, "path" holds it too, "bare" holds only the driver.
class HomeDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("install/kovra_1.exe");
        dir.write("install/" + driver_file);
        dir.write("path/kovra_1.exe");
        dir.write("bare/" + driver_file);
        dir.make_dir("empty");
        opts::co.value = 0;
    }

    ScratchDir dir;
    CurrentDirGuard cwd{dir.make_dir("work")};
};

} // namespace

TEST_F(HomeDir, FoundFromTheProgramNameThenPath) {
    struct Case {
        std::string program;
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        // Started through a path: its directory when it holds the front end.
        {dir / "install/kovra", dir / "path", dir / "install/"},
        {dir / "install\\kovra", dir / "path", dir / "install\\"},
        // ... else the PATH directory that holds the front end, else its own directory anyway.
        {dir / "bare/kovra", dir / "empty" + list_sep + dir / "path", dir / "path" + sep},
        {dir / "bare/kovra", dir / "empty", dir / "bare/"},
        // Started by a bare name: the PATH directory holding the front end, else the driver's
        // (on Windows found with ".exe", unless the name has an extension of its own).
        {"kovra", dir / "bare" + list_sep + dir / "path", dir / "path" + sep},
        {"kovra", dir / "empty" + list_sep + dir / "bare", dir / "bare" + sep},
        {driver_file, dir / "empty" + list_sep + dir / "bare", dir / "bare" + sep},
    };
    for (const Case& c : cases) {
        EnvGuard path("PATH", c.path);
        EXPECT_EQ(find_home_dir(c.program), c.expected) << c.program << " with PATH " << c.path;
    }
}

// On POSIX a bare name is looked for along PATH only: a front end planted in the working
// directory does not make it home, while an empty PATH entry (the current directory) does. On
// Windows the working directory comes first.
TEST_F(HomeDir, CurrentDirectoryCountsOnlyAsAPathEntry) {
    dir.write("work/kovra_1.exe");
    dir.write("path/kovra_1.exe");
    EnvGuard path("PATH", dir / "path");
    EXPECT_EQ(find_home_dir("kovra"), platform::search_current_dir_first ? ".\\" : dir / "path/");

    EnvGuard empty_entry("PATH", list_sep + (dir / "path"));
    EXPECT_EQ(find_home_dir("kovra"), "." + sep);
}

TEST_F(HomeDir, BareNameFoundNowhereIsFatal) {
    EnvGuard path("PATH", dir / "empty");
    std::string out = test_support::output_of_exit([] { find_home_dir("kovra"); }, 4);
    EXPECT_NE(out.find("\nERROR --  Cannot find compiler's full path.\n"), std::string::npos)
        << out;
}
