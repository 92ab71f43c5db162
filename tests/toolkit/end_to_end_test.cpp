// Whole builds: the real driver in build/bin runs the toolkit's tools on the examples.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;

class EndToEnd : public ::testing::Test {
  protected:
    // Copies the entries of the named example directory into the workspace top level, so the tests
    // below name the example's sources such as hello.f90 directly.
    void copy_example(const std::string& name) {
        fs::copy(fs::path(KOVRA_EXAMPLES_DIR) / name, ws.dir(), fs::copy_options::recursive);
    }
    // Runs the kovra driver inside the workspace with the given words as its arguments; tests read
    // the exit status and the captured output from the result.
    RunResult kovra(const std::vector<std::string>& args) { return ws.run(bin("kovra"), args); }
    // Runs a program the build left in the workspace, with no arguments, so its output can be
    // compared exactly.
    RunResult program(const std::string& name) { return ws.run(ws.path(name), {}); }

    // Google Test builds a new fixture for every test, so each test gets its own Workspace and
    // sees only the files it copies or writes.
    Workspace ws;
};

TEST_F(EndToEnd, HelloWorldBuildsAndPrints) {
    copy_example("hello");
    RunResult r = kovra({"hello.f90"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ws.exists("hello.obj"));
    EXPECT_EQ(program("hello.exe").output, "Hello, world!\n");
}

TEST_F(EndToEnd, ModulesBuildFromTheirFilesInAnyOrder) {
    copy_example("modules");
    std::vector<std::string> files = {"constants.f90", "geometry.f90", "main.f90", "shapes.f90"};
    const std::vector<std::vector<std::string>> orders = {
        {"main.f90", "shapes.f90", "geometry.f90", "constants.f90"},
        {"shapes.f90", "main.f90", "constants.f90", "geometry.f90"},
    };
    for (const std::vector<std::string>& order : orders) {
        // Deletes the .mod files from the previous order first; otherwise a later order could
        // compile only because module files from the earlier build were still present.
        for (const char* stale : {"constants.mod", "geometry.mod", "shapes.mod"})
            fs::remove(ws.path(stale));
        // Copies the order and appends -out circles.exe, so every order names the same program and
        // one expected output serves both.
        std::vector<std::string> args = order;
        args.push_back("-out");
        args.push_back("circles.exe");
        RunResult r = kovra(args);
        // ASSERT stops the test here, so a failed build does not go on to run a program that was
        // never produced.
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(program("circles.exe").output, "Area of a circle of radius 2: 12.5664\n");
    }
}

TEST_F(EndToEnd, AFailingSourceEndsWithStatusFourAndGfortransMessage) {
    copy_example("hello");
    ws.write("broken.f90", "program broken\n  implicit none\n  x = 1\nend program\n");
    RunResult r = kovra({"broken.f90"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.output.find("broken.f90:3"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("has no IMPLICIT type"), std::string::npos) << r.output;
    EXPECT_FALSE(ws.exists("broken.exe"));
    EXPECT_FALSE(ws.exists("broken.obj"));

    // With one good source and one bad source, the whole build must still fail and leave no
    // hello.exe behind.
    r = kovra({"hello.f90", "broken.f90"});
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.output.find("Unsuccessful compilation in source file broken.f90"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(ws.exists("hello.exe"));
}

TEST_F(EndToEnd, CompileOnlyLeavesObjectsAndListingsAreWritten) {
    copy_example("modules");
    // -c stops after compiling, so object files are expected but no executable; -lst asks for a
    // listing of each source.
    RunResult r = kovra({"-c", "-lst", "main.f90", "shapes.f90", "geometry.f90", "constants.f90"});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* object : {"main.obj", "shapes.obj", "geometry.obj", "constants.obj"})
        EXPECT_TRUE(ws.exists(object)) << object;
    EXPECT_FALSE(ws.exists("main.exe"));
    std::string listing = ws.read("geometry.lst");
    EXPECT_NE(listing.find("     2    use constants, only: wp, pi"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Page 1"), std::string::npos);
}

TEST_F(EndToEnd, ALibraryMadeWithOutIsLinkedByASecondRun) {
    copy_example("library");
    RunResult r = kovra({"stats.f90", "vectors.f90", "-out", "mylib.lib"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The first eight bytes of the file must be the standard ar archive signature "!<arch>\n".
    EXPECT_EQ(ws.read("mylib.lib").substr(0, 8), "!<arch>\n");
    r = kovra({"report.f90", "mylib.lib"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(program("report.exe").output, "mean:  1.75\nnorm:  5.00\n");
}

// -verbose traces the driver's steps and, through the tools, the commands they run in turn.
TEST_F(EndToEnd, VerboseShowsWhatTheToolsRun) {
    copy_example("hello");
    RunResult r = kovra({"hello.f90", "-verbose"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Each of these three checks looks for one layer of the trace: the driver starting its compile
    // step, that step running gfortran -c, and the linker step.
    EXPECT_NE(r.output.find("INVOKING: kovra_1.exe"), std::string::npos) << r.output;
    EXPECT_THAT(r.output, ::testing::ContainsRegex("kovra_1: [^ ]*gfortran -c"));
    EXPECT_NE(r.output.find("386link: "), std::string::npos) << r.output;
}

TEST_F(EndToEnd, RunSwitchRunsTheProgram) {
    copy_example("hello");
    // With -zfd_run the program's own output is expected to appear inside kovra's output after the
    // build.
    RunResult r = kovra({"hello.f90", "-zfd_run"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Hello, world!\n"), std::string::npos) << r.output;
}

TEST_F(EndToEnd, AResourceScriptIsCompiledAndLinkedIntoAWindowsTarget) {
    copy_example("hello");
    ws.write("hello.rc", "#include <windows.h>\nSTRINGTABLE\nBEGIN\n  1, \"Greeting resource\"\n"
                         "END\n");
    RunResult r = kovra({"-win", "hello.f90", "hello.rc"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("running RC"), std::string::npos);
    EXPECT_TRUE(ws.exists("hello.res"));
    EXPECT_NE(ws.read("hello.exe").find("Greeting resource"), std::string::npos);
    EXPECT_EQ(program("hello.exe").output, "Hello, world!\n");
}

// Legacy code that gfortran refuses by default: one external called with an integer and a real.
constexpr const char* LEGACY_CALLS = R"(program old
  implicit none
  integer :: count
  real :: weight
  count = 3
  weight = 2.5
  call show(count)
  call show(weight)
end program

subroutine show(value)
  implicit none
  integer :: value
  print '(a)', 'shown'
end subroutine
)";

// -zbe's argument and the text after -zfe reach gfortran as its own options, from the command
// line, the FIG file and response files alike; an option gfortran refuses fails the build with
// gfortran's message.
TEST_F(EndToEnd, GfortranOptionsReachGfortranThroughZbeAndZfe) {
    ws.write("old.f90", LEGACY_CALLS);
    // The response file names the source and gives the -zfe option in upper case; this case
    // expects it to build just like the lower-case command-line form.
    ws.write("old.rsp", "old.f90\n-ZFE-FALLOW-ARGUMENT-MISMATCH\n");
    // The .F90 extension has gfortran run the preprocessor, so -DLEVEL=21 turns LEVEL * 2 into 42.
    ws.write("level.F90", "program level\n  print '(i0)', LEVEL * 2\nend program\n");
    struct Case {
        std::vector<std::string> args;
        std::string fig; // the words of kovra.fig, "" for none
        int status;
        std::string said;      // in the output on failure, the program's output on success
        std::string also = ""; // in the output on failure too
    };
    const Case cases[] = {
        {{"old.f90"}, "", 4, "Error: Type mismatch in argument"},
        {{"old.f90", "-zbe", "-fallow-argument-mismatch"}, "", 0, "shown\nshown\n"},
        {{"old.f90", "-zfe-fallow-argument-mismatch"}, "", 0, "shown\nshown\n"},
        {{"old.f90"}, "-zbe -fallow-argument-mismatch\n", 0, "shown\nshown\n"},
        {{"@old.rsp"}, "", 0, "shown\nshown\n"},
        {{"old.f90", "-zbe", "-fno-such-option"},
         "",
         4,
         "unrecognized command-line option",
         "-fno-such-option"},
        {{"level.F90", "-zbe", "-DLEVEL=21"}, "", 0, "42\n"},
    };
    for (const Case& c : cases) {
        // A response-file case such as @old.rsp still builds old.exe, so only level.F90 maps to a
        // different program name.
        std::string program_name = c.args[0] == "level.F90" ? "level.exe" : "old.exe";
        fs::remove(ws.path(program_name));
        // The FIG file is deleted before every case and written again only when the case gives
        // one, so it never carries over to the next case.
        fs::remove(ws.path("kovra.fig"));
        if (!c.fig.empty()) ws.write("kovra.fig", c.fig);
        RunResult r = kovra(c.args);
        // Labels failure messages with the case's last argument, for example "old.f90 with a FIG
        // file" for the case that uses kovra.fig.
        std::string where = c.args.back() + (c.fig.empty() ? "" : " with a FIG file");
        ASSERT_EQ(r.status, c.status) << where << "\n" << r.output;
        if (c.status != 0) {
            EXPECT_NE(r.output.find(c.said), std::string::npos) << where << "\n" << r.output;
            EXPECT_NE(r.output.find(c.also), std::string::npos) << where << "\n" << r.output;
            EXPECT_FALSE(ws.exists(program_name)) << where;
        } else {
            EXPECT_EQ(program(program_name).output, c.said) << where;
        }
    }
}

} // namespace
} // namespace toolkit_test
