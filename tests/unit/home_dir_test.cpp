// Finding the driver's own directory from the name it was started under.
#include <gtest/gtest.h>

#include "core/steps.hpp"
#include "host/run_state.hpp"
#include "options/option_table.hpp"
#include "test_support.hpp"

using test_support::CurrentDirGuard;
using test_support::EnvGuard;
using test_support::ScratchDir;

namespace {

// Directories: "install" holds the front end, "path" holds it too, "bare" holds only the driver.
class HomeDir : public ::testing::Test {
  protected:
    void SetUp() override {
        dir.write("install/kovra_1.exe");
        dir.write("install/kovra");
        dir.write("path/kovra_1.exe");
        dir.write("bare/kovra");
        dir.make_dir("empty");
        opts::co.value = 0;
    }
    void TearDown() override { run.home_dir.clear(); }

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
        {dir / "bare/kovra", dir / "empty:" + dir / "path", dir / "path/"},
        {dir / "bare/kovra", dir / "empty", dir / "bare/"},
        // Started by a bare name: the PATH directory holding the front end, else the driver's.
        {"kovra", dir / "bare:" + dir / "path", dir / "path/"},
        {"kovra", dir / "empty:" + dir / "bare", dir / "bare/"},
    };
    for (const Case& c : cases) {
        EnvGuard path("PATH", c.path);
        find_home_dir(c.program);
        EXPECT_EQ(run.home_dir, c.expected) << c.program << " with PATH " << c.path;
    }
}

// A bare name is looked for along PATH only: a front end planted in the working directory does
// not make it home, while an empty PATH entry (the current directory) does.
TEST_F(HomeDir, CurrentDirectoryCountsOnlyAsAPathEntry) {
    dir.write("work/kovra_1.exe");
    dir.write("path/kovra_1.exe");
    EnvGuard path("PATH", dir / "path");
    find_home_dir("kovra");
    EXPECT_EQ(run.home_dir, dir / "path/");

    EnvGuard empty_entry("PATH", ":" + (dir / "path"));
    find_home_dir("kovra");
    EXPECT_EQ(run.home_dir, "./");
}

TEST_F(HomeDir, BareNameFoundNowhereIsFatal) {
    EnvGuard path("PATH", dir / "empty");
    std::string out = test_support::output_of_exit([] { find_home_dir("kovra"); }, 4);
    EXPECT_NE(out.find("\nERROR --  Cannot find compiler's full path.\n"), std::string::npos)
        << out;
}
