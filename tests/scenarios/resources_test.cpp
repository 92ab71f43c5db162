// A Windows program's resources: the script compiled by the resource compiler, the resource file
// turned into an object for the linker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../rows.hpp"
#include "harness.hpp"
#include "tool_files.hpp"

using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;

// Drops argv[0], the tool's path, and turns a tool that never ran into the single entry "(not
// run)". The rows use that entry in place of an argument list.
Lines arguments_of(const scenario::ToolCall* call) {
    return call ? Lines(call->argv.begin() + 1, call->argv.end()) : Lines{"(not run)"};
}

} // namespace

TEST(Resources, CompiledAndConverted) {
    struct Case {
        Edition edition;
        Lines args;
        Lines tools;
        Lines compiler_args;
        Lines converter_args;
        Lines linked; // response lines after the start-up object, up to the first library
    };
    // A script is compiled by rc.exe into a .res beside it, so src\app.rc gives src\app.res; a
    // .res given directly skips rc.exe. The converted object is linked right after the user's
    // objects. In these rows it is $T4.obj when a source was compiled and $T1.obj when only
    // objects were given. A script alone is compiled and nothing is linked.
    const Case cases[] = {
        {Edition::locked,
         {"prog.f90", "app.rc"},
         {"kovra_1.exe", "rc.exe", "res2obj.exe", "386link.exe"},
         {"/i", "$ROOT/SRC", "app.rc"},
         {"app.res", "$T4.obj"},
         {"\"prog.obj\"", "\"$T4.obj\""}},
        {Edition::locked,
         {"prog.f90", "src\\app.rc"},
         {"kovra_1.exe", "rc.exe", "res2obj.exe", "386link.exe"},
         {"/i", "$ROOT/SRC", "src\\app.rc"},
         {"src\\app.res", "$T4.obj"},
         {"\"prog.obj\"", "\"$T4.obj\""}},
        {Edition::locked,
         {"prog.f90", "app.res"},
         {"kovra_1.exe", "res2obj.exe", "386link.exe"},
         {"(not run)"},
         {"app.res", "$T4.obj"},
         {"\"prog.obj\"", "\"$T4.obj\""}},
        {Edition::locked, {"app.rc"}, {"rc.exe"}, {"/i", "$ROOT/SRC", "app.rc"}, {"(not run)"}, {}},
        {Edition::locked,
         {"a.obj", "app.res", "-win"},
         {"res2obj.exe", "386link.exe"},
         {"(not run)"},
         {"app.res", "$T1.obj"},
         {"\"a.obj\"", "\"$T1.obj\""}},
        {Edition::unlocked,
         {"a.obj", "app.res", "-win", "-zisk"},
         {"res2obj.exe", "386link.exe"},
         {"(not run)"},
         {"app.res", "$T1.obj"},
         {"\"a.obj\"", "\"$T1.obj\""}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(c.edition);
        // Every row finds all five files. The nested script is written as src/app.rc, while the
        // rows name it with a backslash.
        for (const char* file : {"prog.f90", "app.rc", "app.res", "src/app.rc", "a.obj"})
            s.write_file(file);
        Result r = s.run(c.args);
        std::string context = ::testing::PrintToString(c.args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        EXPECT_EQ(r.tools(), c.tools) << context;
        EXPECT_EQ(arguments_of(scenario::call_of(r, "rc.exe")), c.compiler_args) << context;
        EXPECT_EQ(arguments_of(scenario::call_of(r, "res2obj.exe")), c.converter_args) << context;
        if (const scenario::ToolCall* linker = scenario::call_of(r, "386link.exe")) {
            Lines response = linker->argfile_lines;
            // The lines after the first, up to the first "-lib " line (or to the end if there is
            // none), are the linked objects.
            auto first_library =
                std::find_if(response.begin(), response.end(),
                             [](const std::string& l) { return l.rfind("-lib ", 0) == 0; });
            EXPECT_EQ(Lines(response.begin() + 1, first_library), c.linked) << context;
        }
        // "running RC" must be printed exactly when the row expects rc.exe to have run.
        EXPECT_EQ(r.out.find("running RC\n") != std::string::npos,
                  c.compiler_args[0] != "(not run)")
            << context;
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    });
}

TEST(Resources, VerboseShowsTheCompilerCall) {
    Scenario s;
    s.write_file("app.rc");
    Result r = s.run({"app.rc", "-verbose"});
    EXPECT_EQ(r.status, 0) << r.out;
    // Verbose output lists each argument on its own indented line, quoting the file names but not
    // the /i switch, and prints "running RC" after them.
    EXPECT_THAT(
        r.out, HasSubstr("INVOKING: rc.exe\nArguments:\n    /i\n    \"$ROOT/SRC\"\n    \"app.rc\"\n"
                         "running RC\n"));
}

// A driver whose directory has a single separator ("./") gives the compiler no include directory.
TEST(Resources, NoIncludeDirectoryBesideAShortHome) {
    // The working directory is the tool directory, PATH is "." and argv[0] is just "kovra". With
    // that setup rc.exe must receive only the script name and no /i pair.
    Scenario s;
    s.set_cwd(s.bin());
    s.set_env("PATH", ".");
    s.write_file(s.bin() + "/app.rc");
    s.set_argv0("kovra");
    Result r = s.run({"app.rc"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(arguments_of(scenario::call_of(r, "rc.exe")), Lines{"app.rc"});
}
