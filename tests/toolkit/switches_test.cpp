// Switch by switch, what each does to a real build on Linux: the built program's stack and crash
// reports, traps and backtraces, import libraries, libraries by name, map files, static linking,
// and the notice that names the switches that have no effect.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "front_end/compile_settings.hpp"
#include "front_end/switches_without_effect.hpp"
#include "linker/program_runtime.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A recursion as deep as its argument asks (80000 calls without one), each call holding a
// kilobyte of locals: 80000 calls need about 80 MB of stack.
constexpr const char* DEEP_RECURSION = R"(program deep
  implicit none
  character(len=12) :: text
  integer :: calls
  calls = 80000
  if (command_argument_count() > 0) then
    call get_command_argument(1, text)
    read (text, *) calls
  end if
  print '(a,i0)', 'depth: ', down(calls)
contains
  recursive function down(n) result(depth)
    integer, intent(in) :: n
    integer :: depth
    integer :: pad(250)
    pad = n
    depth = 0
    if (n > 0) depth = down(n - 1) + 1 + pad(250) - n
  end function
end program
)";

// A null pointer written through: a crash that is no stack overflow.
constexpr const char* NULL_POINTER = R"(program wild
  implicit none
  integer, pointer :: p
  p => null()
  call poke(p)
contains
  subroutine poke(q)
    integer, pointer :: q
    q = 5
  end subroutine
end program
)";

// Each floating-point exception on request: the argument names it.
constexpr const char* ARITHMETIC = R"(program arith
  implicit none
  real :: x, y
  character(len=12) :: what
  call get_command_argument(1, what)
  x = 0.0
  y = 1.0
  select case (what)
  case ('zero')
    y = y / x
  case ('invalid')
    y = sqrt(x - y)
  case ('overflow')
    y = huge(y)
    y = y * 10.0
  case ('underflow')
    y = tiny(y)
    y = y / 1.0e10
  end select
  print *, y
end program
)";

// A module whose variable a DLL and its program share.
constexpr const char* COUNTER_MODULE = R"(module counter
  implicit none
  integer :: count = 0
contains
  subroutine bump()
    count = count + 1
  end subroutine
end module
)";
constexpr const char* COUNTER_USER = R"(program main
  use counter
  implicit none
  count = 10
  call bump()
  print '(a,i0)', 'count: ', count
end program
)";

class Switches : public ::testing::Test {
  protected:
    RunResult kovra(const std::vector<std::string>& args) { return ws.run(bin("kovra"), args); }
    RunResult unlocked(const std::vector<std::string>& args) {
        return ws.run(bin("kovra-unlocked"), args);
    }
    // A shell command in the workspace.
    RunResult shell(const std::string& command) { return ws.run("/bin/sh", {"-c", command}); }
    // A shell command in the workspace, under the usual 8 MB stack limit.
    RunResult with_small_stack(const std::string& command) {
        return ws.run("/bin/sh", {"-c", "ulimit -s 8192 && " + command});
    }

    Workspace ws;
};

// -stack gives the main program at least that stack, whether the driver runs it or the user;
// a request below the system's own stack shrinks nothing.
TEST_F(Switches, StackGivesTheMainProgramItsStack) {
    ws.write("deep.f90", DEEP_RECURSION);
    ASSERT_EQ(kovra({"deep.f90", "-stack", "10000000h"}).status, 0);
    RunResult r = with_small_stack("exec ./deep.exe 80000");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "depth: 80000\n");

    r = with_small_stack(bin("kovra") + " deep.f90 -stack 10000000h -zfd_run");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("depth: 80000\n"));

    ASSERT_EQ(kovra({"deep.f90"}).status, 0); // this edition's 20000h: 128 KB
    r = with_small_stack("exec ./deep.exe 4000");
    EXPECT_EQ(r.status, 0) << "4 MB of the system's 8 MB stack\n" << r.output;
    EXPECT_EQ(r.output, "depth: 4000\n");

    for (const char* bad : {"12q", "h", "99999999999999999999"}) {
        r = kovra({"deep.f90", "-stack", bad});
        EXPECT_EQ(r.status, 3) << bad << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(std::string("-stack ") + bad + ": not a stack size"));
    }
}

TEST(StackSize, DecimalOrHexadecimal) {
    const std::pair<const char*, std::optional<unsigned long long>> cases[] = {
        {"20000h", 0x20000},
        {"10000000H", 0x10000000},
        {"0x400", 0x400},
        {"1048576", 1048576},
        {"", std::nullopt},
        {"h", std::nullopt},
        {"0x", std::nullopt},
        {"12q", std::nullopt},
        {"-5", std::nullopt},
        {"1 000", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"400000000001h", std::nullopt},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(toolkit::parse_stack_size(text), bytes) << text;
}

// A stack overflow says so, with the innermost calls when the program has trace support; any
// other crash keeps gfortran's own words.
TEST_F(Switches, AStackOverflowIsReportedInWords) {
    ws.write("deep.f90", DEEP_RECURSION);
    ws.write("wild.f90", NULL_POINTER);
    ASSERT_EQ(kovra({"deep.f90"}).status, 0);
    RunResult r = with_small_stack("exec ./deep.exe 80000");
    EXPECT_EQ(r.status, 128 + 11) << r.output;
    EXPECT_THAT(r.output, HasSubstr("stack overflow - the main program used up its stack of"));
    EXPECT_THAT(r.output, HasSubstr("deep.f90:"));
    EXPECT_THAT(r.output, HasSubstr("\n...\n")) << "a runaway recursion is not listed whole";
    EXPECT_THAT(r.output, Not(HasSubstr("invalid memory reference")));

    ASSERT_EQ(kovra({"wild.f90"}).status, 0);
    r = with_small_stack("exec ./wild.exe");
    EXPECT_EQ(r.status, 128 + 11) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Segmentation fault - invalid memory reference"));
    EXPECT_THAT(r.output, Not(HasSubstr("stack overflow")));
}

// A trap names its exception, then the backtrace with file and line: with -g, or from line tables
// alone with -trace; without -trace there is no backtrace.
TEST_F(Switches, TrapsNameTheirExceptionAndTraceDecidesTheBacktrace) {
    ws.write("arith.f90", ARITHMETIC);
    struct Case {
        bool edition; // kovra, else kovra-unlocked
        std::vector<std::string> switches;
        const char* exception;
        const char* words;
        bool backtrace;
    };
    const Case cases[] = {
        {true, {}, "zero", "division by zero", true},
        {true, {}, "invalid", "invalid operation", true},
        {true, {}, "overflow", "overflow", true},
        {false, {"-trap", "u", "-trace", "-o0"}, "underflow", "underflow", true},
        {false, {"-trap", "d"}, "zero", "division by zero", false},
        {false, {"-trap", "i", "-trace", "-ntrace"}, "invalid", "invalid operation", false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"arith.f90"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        ASSERT_EQ((c.edition ? kovra(args) : unlocked(args)).status, 0) << c.words;
        RunResult r = ws.run(ws.path("arith.exe"), {c.exception});
        EXPECT_EQ(r.status, 128 + 8) << r.output;
        std::string said = std::string("Floating-point exception: ") + c.words + ".\n";
        std::size_t words_at = r.output.find(said);
        std::size_t backtrace_at = r.output.find("Backtrace for this error");
        EXPECT_NE(words_at, std::string::npos) << c.words << "\n" << r.output;
        if (c.backtrace) {
            EXPECT_LT(words_at, backtrace_at) << c.words << "\n" << r.output;
            // The build directory is recorded as ".": the source is named relative to it.
            EXPECT_THAT(r.output, HasSubstr("at ./arith.f90:"));
        } else {
            EXPECT_EQ(backtrace_at, std::string::npos) << c.words << "\n" << r.output;
        }
    }
}

// An import library names its DLL by file name: the DLL, its import library and module files
// copied elsewhere link there, along -libpath too, and the program finds the DLL beside itself.
TEST_F(Switches, ADllAndItsImportLibraryMoveTogether) {
    const std::string driver = bin("kovra-unlocked");
    struct Case {
        std::string ml; // the -ml switch, "" for none
        std::string import_file;
    };
    const Case cases[] = {{"-ml msvc", "calc.lib"}, {"-ml bc", "calc.lib"}, {"", "calc.imp"}};
    for (const Case& c : cases) {
        for (const char* dir : {"build", "moved", "final", "app"})
            fs::remove_all(ws.path(dir));
        ws.write("build/counter.f90", COUNTER_MODULE);
        RunResult r =
            shell("cd build && " + driver + " -dll " + c.ml + " counter.f90 -out calc.dll");
        ASSERT_EQ(r.status, 0) << c.ml << "\n" << r.output;
        EXPECT_THAT(ws.read("build/" + c.import_file), Not(HasSubstr(ws.dir()))) << c.ml;
        fs::create_directories(ws.path("moved"));
        for (const std::string& file :
             {std::string("calc.dll"), c.import_file, std::string("counter.mod")})
            fs::copy(ws.path("build/" + file), ws.path("moved/" + file));
        fs::remove_all(ws.path("build"));

        ws.write("moved/main.f90", COUNTER_USER);
        r = shell("cd moved && " + driver + " main.f90 " + c.import_file);
        ASSERT_EQ(r.status, 0) << c.ml << "\n" << r.output;
        fs::rename(ws.path("moved"), ws.path("final")); // only $ORIGIN finds the DLL now
        EXPECT_EQ(ws.run(ws.path("final/main.exe"), {}).output, "count: 11\n") << c.ml;

        if (c.import_file != "calc.lib") continue;
        ws.write("app/main.f90", COUNTER_USER);
        r = shell("cd app && " + driver + " main.f90 -mod ../final -lib calc.lib");
        ASSERT_EQ(r.status, 0) << c.ml << "\n" << r.output;
        EXPECT_EQ(ws.run(ws.path("app/main.exe"), {}).output, "count: 11\n") << c.ml;

        fs::remove(ws.path("final/calc.dll"));
        r = shell("cd app && " + driver + " main.f90 -mod ../final -lib calc.lib");
        EXPECT_EQ(r.status, 3) << c.ml << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("cannot find calc.dll, the DLL of import library "
                                        "../final/calc.lib: looked in ../final/"));
    }
}

// -lib NAME finds NAME.lib along -libpath, then libNAME.so or libNAME.a along -libpath and in the
// system's library directories; a library found nowhere is named with where it was looked for.
TEST_F(Switches, LibrariesAreFoundByName) {
    fs::copy(fs::path(KOVRA_EXAMPLES_DIR) / "library", ws.dir(), fs::copy_options::recursive);
    ASSERT_EQ(kovra({"stats.f90", "vectors.f90", "-out", "stats.lib"}).status, 0);
    fs::create_directories(ws.path("libs"));
    fs::rename(ws.path("stats.lib"), ws.path("libs/stats.lib"));
    const std::string report = "mean:  1.75\nnorm:  5.00\n";

    RunResult r = kovra({"report.f90", "-lib", "stats", "-libpath", "libs"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ws.run(ws.path("report.exe"), {}).output, report);

    fs::rename(ws.path("libs/stats.lib"), ws.path("libs/libstats.a"));
    r = kovra({"report.f90", "-lib", "stats,m", "-libpath", "libs"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ws.run(ws.path("report.exe"), {}).output, report);

    r = kovra({"report.f90", "-lib", "stats", "-lib", "nosuch", "-libpath", "libs"});
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_THAT(r.output, HasSubstr("cannot find library nosuch: looked for nosuch.lib in the "
                                    "current directory and libs, for libnosuch.so and "
                                    "libnosuch.a in libs, "));
    EXPECT_THAT(r.output, ::testing::ContainsRegex("libnosuch.a in libs, .*/usr/lib"));

    r = kovra({"report.f90", "-lib", "nosuch.lib", "-libpath", "libs"});
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_THAT(r.output, HasSubstr("cannot find library nosuch.lib: looked in the current "
                                    "directory, libs and " +
                                    bin("")));
}

// The lines of the text from the one that starts with `heading` up to the next empty line after
// the list ("" when there is no such heading).
std::vector<std::string> list_after(const std::string& text, const std::string& heading) {
    std::size_t at = text.find("\n" + heading + "\n");
    if (at == std::string::npos) return {};
    std::vector<std::string> lines;
    std::size_t begin = text.find("\n\n", at + 1) + 2;
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1) {
        if (end == begin) break;
        lines.push_back(text.substr(begin, end - begin));
    }
    return lines;
}

// The map names the output, never its temporary name, and lists the public symbols as -publist,
// -mapnames and -mapwidth ask.
TEST_F(Switches, TheMapNamesTheOutputAndListsPublicSymbols) {
    fs::copy(fs::path(KOVRA_EXAMPLES_DIR) / "hello", ws.dir(), fs::copy_options::recursive);
    RunResult r = kovra({"hello.f90", "-map", "hello.map"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::string map = ws.read("hello.map");
    EXPECT_THAT(map, HasSubstr("OUTPUT(hello.exe elf64-x86-64)"));
    EXPECT_THAT(map, Not(HasSubstr("kovtmp")));
    // This edition's trace support asks for the list by value.
    std::vector<std::string> by_value = list_after(map, "Public symbols by value");
    ASSERT_FALSE(by_value.empty()) << map;
    EXPECT_EQ(by_value[0], " Address           Name");
    EXPECT_THAT(by_value, ::testing::Contains(::testing::EndsWith("  main")));
    EXPECT_TRUE(std::is_sorted(by_value.begin() + 1, by_value.end())) << "fixed-width addresses";

    r = kovra({"hello.f90", "-map", "hello.map", "-publist", "byname", "-mapnames", "4"});
    ASSERT_EQ(r.status, 0) << r.output;
    map = ws.read("hello.map");
    EXPECT_THAT(map, Not(HasSubstr("Public symbols by value")));
    std::vector<std::string> by_name = list_after(map, "Public symbols by name");
    ASSERT_FALSE(by_name.empty()) << map;
    EXPECT_THAT(by_name, ::testing::Contains(::testing::EndsWith("  main")));
    EXPECT_THAT(by_name, ::testing::Contains(::testing::EndsWith("  __wr"))) << "names cut";
    EXPECT_TRUE(std::is_sorted(
        by_name.begin() + 1, by_name.end(),
        [](const std::string& a, const std::string& b) { return a.substr(19) < b.substr(19); }));

    r = kovra({"hello.f90", "-map", "hello.map", "-mapwidth", "20"});
    ASSERT_EQ(r.status, 0) << r.output;
    by_value = list_after(ws.read("hello.map"), "Public symbols by value");
    ASSERT_FALSE(by_value.empty());
    for (const std::string& line : by_value)
        EXPECT_LE(line.size(), 20u) << line;

    r = unlocked({"hello.f90", "-map", "hello.map", "-mapnames", "wide"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("ignoring -mapnames wide: give a number of characters"));
    EXPECT_THAT(ws.read("hello.map"), Not(HasSubstr("Public symbols"))) << "no trace, no list";
}

// -staticlink -ml msvc links gfortran's run-time library into the program; another convention is
// refused by the driver's own check.
TEST_F(Switches, StaticlinkLinksTheRunTimeIn) {
    fs::copy(fs::path(KOVRA_EXAMPLES_DIR) / "hello", ws.dir(), fs::copy_options::recursive);
    const char* const needs_runtime = "libgfortran.so.";
    ASSERT_EQ(unlocked({"hello.f90"}).status, 0);
    EXPECT_THAT(ws.read("hello.exe"), HasSubstr(needs_runtime));
    for (const char* target : {"-winconsole", "-win"}) {
        fs::remove(ws.path("hello.exe"));
        RunResult r = unlocked({"hello.f90", "-staticlink", "-ml", "msvc", target});
        ASSERT_EQ(r.status, 0) << target << "\n" << r.output;
        EXPECT_THAT(ws.read("hello.exe"), Not(HasSubstr(needs_runtime))) << target;
        EXPECT_EQ(ws.run(ws.path("hello.exe"), {}).output, "Hello, world!\n") << target;
    }
    RunResult r = unlocked({"hello.f90", "-staticlink", "-ml", "bc"});
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_THAT(r.output, HasSubstr("-staticlink switch not supported with the -ml bc switch"));
}

// What this edition writes for its fixed options is never the user's: not named, and its -f90f
// gets no -Wpedantic; the same switches one at a time from the unlocked driver are the user's.
TEST(SwitchesWithoutEffect, TheEditionsFixedLinesAreNotTheUsers) {
    const std::vector<std::string> edition = {
        "-g",     "-chk",   "-dal", "-hed", "-in",   "-pause", "-npca",     "-nsav",
        "-stchk", "-trace", "-w",   "-nwo", "-f90f", "-nf90",  "-trap dio", "-winconsole"};
    const std::string p5 = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_P5";
    const std::string pa = "-mGLOB_machine_model=GLOB_MACHINE_MODEL_PA";
    EXPECT_TRUE(toolkit::switches_without_effect(edition, {}).empty());
    EXPECT_THAT(toolkit::map_switches(edition, {}).flags, Not(::testing::Contains("-Wpedantic")));

    const std::vector<std::string> user = {"-dal", "-f90f", "-pause", "-winconsole"};
    EXPECT_EQ(toolkit::switches_without_effect(user, {}),
              (std::vector<std::string>{"-dal", "-t3"}));
    EXPECT_EQ(toolkit::switches_without_effect(user, {p5}), std::vector<std::string>{"-dal"});
    EXPECT_EQ(toolkit::switches_without_effect({" -nhed ", "-nhed"}, {pa}),
              (std::vector<std::string>{"-nhed", "-tpp"}));
    EXPECT_THAT(toolkit::map_switches(user, {}).flags, ::testing::Contains("-Wpedantic"));
}

// The lines of the output that say a switch had no effect.
std::vector<std::string> notices(const std::string& output) {
    std::vector<std::string> lines;
    for (std::size_t begin = 0, end; (end = output.find('\n', begin)) != std::string::npos;
         begin = end + 1)
        if (output.compare(begin, end - begin, "") != 0 &&
            output.substr(begin, end - begin).find("no effect on Linux") != std::string::npos)
            lines.push_back(output.substr(begin, end - begin));
    return lines;
}

// Each tool names, once per run, the switches the user gave (command line, FIG file, response
// file) that change nothing on Linux; defaults and this edition's fixed settings are never named.
TEST_F(Switches, SwitchesWithoutEffectAreNamedOnce) {
    fs::copy(fs::path(KOVRA_EXAMPLES_DIR) / "hello", ws.dir(), fs::copy_options::recursive);
    ws.write("second.f90", "subroutine second()\nend subroutine\n");
    ws.write("link.rsp", "-banner -onecase\n");
    const std::string front_end = "kovra_1: note: no effect on Linux: ";
    const std::string linker = "386link: note: no effect on Linux: ";
    struct Case {
        bool edition; // kovra, else kovra-unlocked
        std::vector<std::string> args;
        std::vector<std::string> said;
        std::string fig = "";
    };
    const Case cases[] = {
        {true, {"hello.f90"}, {}},
        {false, {"hello.f90"}, {}},
        {false, {"hello.f90", "-tp", "-pause", "-win", "-nowo", "-twocase", "-nobanner"}, {}},
        {true,
         {"hello.f90", "-mapwidth", "80", "-banner", "-twocase", "-onecase", "-warn", "-nowarn"},
         {linker + "-banner, -onecase, -nowarn, -mapwidth"}},
        {false,
         {"hello.f90", "second.f90", "-tpp", "-dal", "-nhed", "-e0", "-pca", "-nwrap", "-block",
          "4", "-swm", "12", "-d_intrinsic"},
         {front_end + "-block, -d_intrinsic, -dal, -swm, -e0, -nhed, -pca, -nwrap, -tpp"}},
        {false, {"hello.f90", "-t3"}, {front_end + "-t3"}},
        {false,
         {"hello.f90", "@link.rsp"},
         {front_end + "-t4", linker + "-banner, -onecase"},
         "-t4\n"},
        {false, {"hello.f90", "-zisk"}, {linker + "-zisk"}},
        {false,
         {"hello.f90", "-nwin", "-pack", "-maxdata", "0", "-minreal", "10h"},
         {linker + "-minreal, -pack"}},
        {false, {"hello.f90", "-bind"}, {"rebindb: note: no effect on Linux: -bind"}},
        {false,
         {"hello.f90", "-out", "hello.lib", "-pagesize", "32"},
         {"lm: note: no effect on Linux: -pagesize"}},
    };
    for (const Case& c : cases) {
        fs::remove(ws.path("kovra.fig"));
        if (!c.fig.empty()) ws.write("kovra.fig", c.fig);
        RunResult r = c.edition ? kovra(c.args) : unlocked(c.args);
        std::string where = ::testing::PrintToString(c.args);
        ASSERT_EQ(r.status, 0) << where << "\n" << r.output;
        EXPECT_EQ(notices(r.output), c.said) << where << "\n" << r.output;
    }
}

// Where gfortran or ld has the switch's meaning it takes effect: -wo and -f90 warn of obsolescent
// and non-standard code (not this edition's fixed -f90f, which would refuse what
// -fallow-argument-mismatch allows), -fullwarn of COMMON blocks of different sizes.
TEST_F(Switches, SwitchesWithAnEquivalentTakeEffect) {
    ws.write("old.f90", "program old\n  implicit none\n  real :: f, y\n  f(y) = 2.0 * y\n"
                        "  print *, f(1.0)\nend program\n");
    ws.write("c1.f90", "program c1\n  implicit none\n  real :: a, b\n  common /blk/ a, b\n"
                       "  a = 1\n  b = 2\n  call other()\nend program\n");
    ws.write("c2.f90", "subroutine other()\n  implicit none\n  real :: a, b, c\n"
                       "  common /blk/ a, b, c\n  print *, a + b\nend subroutine\n");
    const std::string obsolescent = "Obsolescent feature: Statement function";
    const std::string common = "common of `blk_' overriding smaller common";
    struct Case {
        bool edition;
        std::vector<std::string> args;
        std::string warning;
        bool warned;
    };
    const Case cases[] = {
        {false, {"old.f90"}, obsolescent, false},
        {false, {"old.f90", "-wo"}, obsolescent, true},
        {false, {"old.f90", "-f90"}, obsolescent, true},
        {false, {"old.f90", "-f90f", "-nf90f"}, obsolescent, false},
        {true, {"old.f90"}, obsolescent, false},
        {false, {"c1.f90", "c2.f90"}, common, false},
        {false, {"c1.f90", "c2.f90", "-fullwarn"}, common, true},
    };
    for (const Case& c : cases) {
        RunResult r = c.edition ? kovra(c.args) : unlocked(c.args);
        std::string where = ::testing::PrintToString(c.args);
        ASSERT_EQ(r.status, 0) << where << "\n" << r.output;
        EXPECT_EQ(r.output.find(c.warning) != std::string::npos, c.warned) << where << "\n"
                                                                           << r.output;
        EXPECT_TRUE(notices(r.output).empty()) << where << "\n" << r.output;
    }
}

} // namespace
} // namespace toolkit_test
