// Where the front end expects gfortran to read module files from: the order in which the cache
// keys them and the planner looks for them must be the one gfortran really follows.
#include "front_end/module_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_names.hpp"
#include "common/process.hpp"
#include "front_end/compile_settings.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

// The same module in every directory gfortran may read it from, each with its own value: a
// program that uses it prints the value of the copy gfortran found. Removing the copies one by
// one in the expected order shows that order.
TEST(ModulePath, SearchOrderIsTheOneGfortranFollows) {
    const toolkit::CompileSettings settings =
        toolkit::map_switches({"-mod out;more", "-i inc"}, {});
    const std::string source = "src/user.f90";
    const std::vector<std::string> dirs = toolkit::module_search_dirs(settings, source);
    ASSERT_EQ(dirs, (std::vector<std::string>{".", "src/", "more", "inc", "out"}));

    Workspace ws;
    const std::string gfortran = toolkit::find_program("gfortran");
    ws.write(source, "program user\n  use m\n  print '(i0)', v\nend program\n");
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        std::string module = "m" + std::to_string(i) + ".f90";
        ws.write(module,
                 "module m\n  integer, parameter :: v = " + std::to_string(i) + "\nend module\n");
        fs::create_directories(ws.path(dirs[i]));
        RunResult made = ws.run(gfortran, {"-c", "-J" + dirs[i], "-o", "/dev/null", module});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    std::vector<std::string> build = settings.flags;
    build.insert(build.end(), {"-o", "user", source});
    for (std::size_t first = 0; first < dirs.size(); ++first) {
        RunResult built = ws.run(gfortran, build);
        ASSERT_EQ(built.status, 0) << built.output;
        EXPECT_EQ(ws.run(ws.path("user"), {}).output, std::to_string(first) + "\n") << dirs[first];
        fs::remove(ws.path(toolkit::join_path(dirs[first], "m.mod")));
    }
}

// The planner names a module that no source defines only when gfortran cannot find its file:
// beside the source counts, as it does for gfortran.
TEST(ModulePath, AModuleFileBesideTheSourceIsFound) {
    Workspace ws;
    const toolkit::CompileSettings settings = toolkit::map_switches({"-mod " + ws.path("out")}, {});
    ws.write("src/m.mod", "");
    EXPECT_TRUE(toolkit::module_file_on_path(settings, ws.path("src/user.f90"), "m"));
    EXPECT_FALSE(toolkit::module_file_on_path(settings, ws.path("other/user.f90"), "m"));
    ws.write("out/m.mod", "");
    EXPECT_TRUE(toolkit::module_file_on_path(settings, ws.path("other/user.f90"), "m"));
}

} // namespace
} // namespace toolkit_test
