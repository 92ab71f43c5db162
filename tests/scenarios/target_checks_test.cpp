// Early target checks: every refused combination of target kind, output names and sources ends
// the run with its message and status 4 before any tool runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.hpp"

using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::IsEmpty;

namespace {

struct RefusedCase {
    Edition edition;
    std::vector<std::string> args;
    const char* error; // the last line of standard output
};

const RefusedCase refused_cases[] = {
    {Edition::unlocked, {"-zisk", "-wisk", "a.f90"}, "-zisk and -wisk may not be used together"},
    {Edition::unlocked,
     {"-o", "x", "a.f90", "*.f90"},
     "-o <filename> specified for source file(s) containing wildcards"},
    {Edition::unlocked, {"-o", "x", "a.f90", "b.f90"}, "-o <filename> specified for 2 sources"},
    {Edition::locked,
     {"-lst", "(f=a.lst)", "a?.f90"},
     "-lst (f=<filename>) specified for source file(s) containing wildcards"},
    {Edition::locked,
     {"a.f90", "b.f90", "c.f90", "-lst(w=80,f=x)"},
     "-lst (f=<filename>) specified for 3 sources"},
    {Edition::locked,
     {"-xref", "(f=a.lst)", "*.f90"},
     "-xref (f=<filename>) specified for source file(s) containing wildcards"},
    {Edition::locked,
     {"-xref", "(f=a.lst)", "a.f90", "b.f90"},
     "-xref (f=<filename>) specified for 2 sources"},
    {Edition::locked, {"-asm", "a.f90", "b.f90"}, "-asm specified for 2 sources"},
    {Edition::locked,
     {"-nwin", "a.f90", "user.imp"},
     "Use of import libraries requires the -win switch"},
    {Edition::locked, {"-nwin", "a.f90", "app.rc"}, ".RC and .RES files require the -win switch"},
    {Edition::locked,
     {"a.f90", "app.res", "-win", "-nwin"},
     ".RC and .RES files require the -win switch"},
    {Edition::unlocked, {"-dll", "-nwin", "a.f90"}, "-dll switch requires the -win switch"},
    {Edition::unlocked,
     {"-staticlink", "-nwin", "a.f90"},
     "-staticlink switch requires the -win switch"},
    {Edition::unlocked, {"-staticlink", "a.f90"}, "-staticlink switch requires the -ml switch"},
    {Edition::unlocked,
     {"-staticlink", "-ml", "msft", "-nml", "a.f90"},
     "-staticlink switch requires the -ml switch"},
    {Edition::unlocked,
     {"-staticlink", "-ml", "msft", "a.f90"},
     "-staticlink switch not supported with the -ml msft switch"},
};

std::string describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args)
        text += " " + arg;
    return text;
}

} // namespace

TEST(TargetChecks, RefusedCombinationsStopBeforeAnyTool) {
    for (const RefusedCase& c : refused_cases) {
        Scenario s(c.edition);
        for (const char* file : {"a.f90", "b.f90", "c.f90", "a1.f90", "app.rc", "app.res"})
            s.write_file(file, "end\n");
        Result r = s.run(c.args);
        EXPECT_EQ(r.status, 4) << describe(c.args);
        ASSERT_FALSE(r.lines().empty()) << describe(c.args);
        EXPECT_EQ(r.lines().back(), std::string("ERROR --  ") + c.error + ".") << describe(c.args);
        EXPECT_THAT(r.calls, IsEmpty()) << describe(c.args);
        EXPECT_THAT(s.tmp_files(), IsEmpty()) << describe(c.args);
    }
}
