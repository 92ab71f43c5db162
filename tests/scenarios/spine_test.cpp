// The driver's start-up and its end: help, finding its own directory, and what it leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.hpp"

using scenario::Result;
using scenario::Scenario;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST(Spine, NoArgumentsPrintsHelpAndEndsWithFive) {
    Scenario s;
    Result r = s.run({});
    EXPECT_EQ(r.status, 5);
    EXPECT_THAT(r.out, ::testing::HasSubstr("usage: Kovra [@RESPFILE] [FILENAMES] [SWITCHES]\n"));
    EXPECT_THAT(r.calls, IsEmpty());
    EXPECT_THAT(s.tmp_files(), IsEmpty());
    EXPECT_EQ(r.err, "");
}

TEST(Spine, DriverThatCannotFindItsDirectoryStops) {
    Scenario s;
    s.remove_tool("kovra_1.exe");
    s.set_env("PATH", s.make_dir("empty"));
    s.set_argv0("kovra");
    Result r = s.run({"prog.f90"});
    EXPECT_EQ(r.status, 4);
    EXPECT_THAT(r.out, StartsWith("Vesk Zarnock Fortran 90 Compiler Release 4.00b\n"));
    EXPECT_THAT(r.out, ::testing::EndsWith("\nERROR --  Cannot find compiler's full path.\n"));
    EXPECT_THAT(r.calls, IsEmpty());
    EXPECT_THAT(s.tmp_files(), IsEmpty());
}
