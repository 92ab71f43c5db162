// Whole builds for Windows with the MinGW-w64 cross compilers (KOVRA_TARGET): the 64-bit
// programs run under wine64, in one fresh prefix made for this program and removed at its end,
// with no DLL path of its own, so that a program runs only when its directory holds what it
// needs; the 32-bit ones are inspected with objdump (the kernel here runs no 32-bit programs).
// Each test skips, saying why, where a cross compiler or wine64 is missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/binary_format.hpp"
#include "common/process.hpp"
#include "common/target.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// A module with a procedure, a variable that a program reads through a DLL, and a procedure that
// writes to a unit the program opened: one Fortran run time for both, or the line is lost.
constexpr const char* MATH_MODULE = R"(module mathmod
  implicit none
  integer :: counter = 42
contains
  integer function add_ints(a, b)
    integer, intent(in) :: a, b
    add_ints = a + b
    counter = counter + 1
  end function
  subroutine note(unit, text)
    integer, intent(in) :: unit
    character(*), intent(in) :: text
    write (unit, '(a)') text
  end subroutine
end module
)";

constexpr const char* MATH_PROGRAM = R"(program prog
  use mathmod
  implicit none
  print '(a,i0)', 'sum ', add_ints(2, 3)
  print '(a,i0)', 'counter ', counter
  open (20, file='units.txt')
  call note(20, 'written by the module')
  close (20)
  call legacy
  stop 3
end program
)";

constexpr const char* FIXED_FORM = "      SUBROUTINE LEGACY\n"
                                   "C     fixed form, columns and all\n"
                                   "      PRINT '(A)', 'fixed form'\n"
                                   "      END\n";

// Reads string 1 of its own resources back.
constexpr const char* GREETER = R"(program greet
  use iso_c_binding
  implicit none
  interface
    function get_module_handle(name) bind(c, name='GetModuleHandleA')
      import
      type(c_ptr), value :: name
      type(c_ptr) :: get_module_handle
    end function
    function load_string(instance, id, text, size) bind(c, name='LoadStringA')
      import
      type(c_ptr), value :: instance
      integer(c_int), value :: id, size
      character(kind=c_char) :: text(*)
      integer(c_int) :: load_string
    end function
  end interface
  character(kind=c_char) :: text(100)
  integer :: length
  length = load_string(get_module_handle(c_null_ptr), 1, text, 100)
  print '(100a)', text(1:length)
end program
)";

constexpr const char* GREETING_SCRIPT = "#include <windows.h>\n"
                                        "STRINGTABLE\nBEGIN\n  1, \"Greeting resource\"\nEND\n";

constexpr const char* STATS = R"(module stats
  implicit none
contains
  real function mean(values)
    real, intent(in) :: values(:)
    mean = sum(values) / size(values)
  end function
end module
)";

constexpr const char* REPORT = R"(program report
  use stats
  implicit none
  print '(a,f5.2)', 'mean: ', mean([1.0, 2.0, 2.5, 1.5])
end program
)";

// The one wine prefix of this program: made on first use, its server stopped and the prefix
// removed when the tests end, whatever their outcome. No other prefix is touched.
class WinePrefix : public ::testing::Environment {
  public:
    static WinePrefix* instance;

    // The prefix, made now if it is not there yet; "" (with the reason in `problem`) when wine64
    // is missing or the prefix cannot be made.
    const std::string& prefix() {
        if (!tried_) make();
        return prefix_;
    }
    const std::string& problem() const { return problem_; }
    const std::string& wine() const { return wine_; }

    // Runs under this prefix only, quietly, with no DLL path and without Mono or Gecko.
    void set_environment(Workspace& ws, const std::string& prefix) const {
        ws.set_env("WINEPREFIX", prefix);
        ws.set_env("WINEDEBUG", "-all");
        ws.set_env("WINEPATH", "");
        ws.set_env("WINEDLLOVERRIDES", "mscoree,mshtml=");
    }

    // The prefix's server (with the services it keeps) is stopped, even after a failed boot, and
    // waited for before the prefix is removed with its directory.
    void TearDown() override {
        if (!holder_) return;
        holder_->run(wineserver_, {"-k"});
        holder_->run(wineserver_, {"-w"});
        holder_.reset();
    }

  private:
    void make() {
        tried_ = true;
        wine_ = toolkit::wine_program();
        if (wine_.empty()) {
            problem_ = "wine64 is not installed (Debian: wine64)";
            return;
        }
        wineserver_ = toolkit::find_program("wineserver");
        if (wineserver_.empty()) wineserver_ = fs::path(wine_).parent_path() / "wineserver";
        holder_ = std::make_unique<Workspace>();
        std::string prefix = holder_->path("prefix");
        set_environment(*holder_, prefix);
        // wine's services outlive wineboot; their output goes to the holder's file, not a pipe.
        RunResult booted = holder_->run(wine_, {"wineboot", "--init"});
        if (booted.status != 0) {
            problem_ = "wineboot --init failed: " + booted.output;
            return;
        }
        prefix_ = prefix;
    }

    bool tried_ = false;
    std::string prefix_, problem_, wine_, wineserver_;
    std::unique_ptr<Workspace> holder_;
};

WinePrefix* WinePrefix::instance =
    static_cast<WinePrefix*>(::testing::AddGlobalTestEnvironment(new WinePrefix));

class WindowsBuild : public ::testing::Test {
  protected:
    // Skips the test unless the target's cross compiler is there; then the target is chosen for
    // every later build of the workspace.
    bool choose(const char* name) {
        toolkit::Target chosen = *toolkit::parse_target(name);
        std::string gfortran = chosen.program("gfortran");
        if (toolkit::find_program(gfortran).empty()) {
            skip_reason =
                gfortran + " is not installed (Debian: " + chosen.package_of("gfortran") + ")";
            return false;
        }
        objdump = toolkit::find_program(chosen.program("objdump"));
        ws.set_env("KOVRA_TARGET", name);
        return true;
    }
    // Skips the test unless wine64 and its prefix are there.
    bool wine_ready() {
        if (WinePrefix::instance->prefix().empty()) {
            skip_reason = WinePrefix::instance->problem();
            return false;
        }
        WinePrefix::instance->set_environment(ws, WinePrefix::instance->prefix());
        return true;
    }

    RunResult kovra(const std::vector<std::string>& args) { return ws.run(bin("kovra"), args); }
    RunResult unlocked(const std::vector<std::string>& args) {
        return ws.run(bin("kovra-unlocked"), args);
    }
    // What the program printed, with Windows' line ends read as one.
    RunResult under_wine(const std::string& program) {
        RunResult ran = ws.run(WinePrefix::instance->wine(), {program});
        ran.output = unix_lines(ran.output);
        return ran;
    }
    std::string text_file(const std::string& name) { return unix_lines(ws.read(name)); }
    static std::string unix_lines(std::string text) {
        for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;)
            text.erase(at, 1);
        return text;
    }
    std::string headers(const std::string& file) { return ws.run(objdump, {"-p", file}).output; }

    Workspace ws;
    std::string objdump;
    std::string skip_reason;
};

#define CHOOSE(name)                                                                               \
    if (!choose(name)) GTEST_SKIP() << skip_reason
#define NEED_WINE()                                                                                \
    if (!wine_ready()) GTEST_SKIP() << skip_reason

// Free and fixed form and modules in one console program: it needs none of gfortran's DLLs
// (the run time is linked in), and runs from a directory that holds nothing else.
TEST_F(WindowsBuild, AConsoleProgramRunsUnderWineWithItsOutputAndStopStatus) {
    CHOOSE("win64");
    NEED_WINE();
    ws.write("src/prog.f90", MATH_PROGRAM);
    ws.write("src/mathmod.f90", MATH_MODULE);
    ws.write("src/legacy.f", FIXED_FORM);
    RunResult built =
        kovra({"src/prog.f90", "src/legacy.f", "src/mathmod.f90", "-out", "prog.exe"});
    ASSERT_EQ(built.status, 0) << built.output;
    std::string imports = headers(ws.path("prog.exe"));
    EXPECT_THAT(imports, HasSubstr("(PE32+)"));
    EXPECT_THAT(imports, HasSubstr("(Windows CUI)"));
    EXPECT_EQ(toolkit::made_for(ws.path("prog.exe")), toolkit::TargetKind::win64);
    std::vector<std::string> dlls;
    for (const char* name : {"KERNEL32.dll", "msvcrt.dll", "libgfortran-5.dll"})
        if (imports.find(std::string("DLL Name: ") + name) != std::string::npos)
            dlls.push_back(name);
    EXPECT_EQ(dlls, (std::vector<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
    for (const std::string& file : ws.files())
        EXPECT_FALSE(file.ends_with(".dll")) << file;

    RunResult ran = under_wine("prog.exe");
    EXPECT_EQ(ran.status, 3) << ran.output;
    EXPECT_THAT(ran.output, HasSubstr("sum 5\ncounter 43\nfixed form\n"));
    EXPECT_THAT(ran.output, HasSubstr("STOP 3"));
    EXPECT_EQ(text_file("units.txt"), "written by the module\n");
}

// A DLL with a module variable and a procedure that writes to the program's unit, linked through
// a real import library and through the driver's import definition file: the program imports the
// DLL by its final name, reads the variable right, shares one run time with the DLL, and finds
// gfortran's DLLs beside itself.
TEST_F(WindowsBuild, ADllAndItsModuleVariableReachAProgramThroughItsImportLibrary) {
    CHOOSE("win64");
    NEED_WINE();
    ws.write("mathmod.f90", MATH_MODULE);
    ws.write("prog.f90", MATH_PROGRAM);
    ws.write("legacy.f", FIXED_FORM);
    RunResult built = unlocked({"-dll", "mathmod.f90", "-out", "mathlib.dll", "-ml", "msvc"});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_THAT(built.output, Not(HasSubstr("fPIC")));
    EXPECT_THAT(ws.read("mathlib.def"), HasSubstr("__mathmod_MOD_counter DATA"));
    EXPECT_EQ(toolkit::made_for(ws.path("mathlib.lib")), toolkit::TargetKind::win64);
    built = unlocked({"-dll", "mathmod.f90", "-out", "mathlib.dll"}); // and mathlib.imp
    ASSERT_EQ(built.status, 0) << built.output;

    for (const char* import : {"mathlib.lib", "mathlib.imp"}) {
        fs::remove(ws.path("units.txt"));
        built = kovra({"prog.f90", "legacy.f", import});
        ASSERT_EQ(built.status, 0) << import << "\n" << built.output;
        std::string imports = headers(ws.path("prog.exe"));
        EXPECT_THAT(imports, HasSubstr("DLL Name: mathlib.dll\n")) << import;
        EXPECT_THAT(imports, HasSubstr("DLL Name: libgfortran-5.dll")) << import;
        RunResult ran = under_wine("prog.exe");
        EXPECT_EQ(ran.status, 3) << import << "\n" << ran.output;
        EXPECT_THAT(ran.output, HasSubstr("sum 5\ncounter 43\nfixed form\n")) << import;
        EXPECT_EQ(text_file("units.txt"), "written by the module\n") << import;
    }
    for (const char* runtime :
         {"libgfortran-5.dll", "libquadmath-0.dll", "libgcc_s_seh-1.dll", "libwinpthread-1.dll"})
        EXPECT_TRUE(ws.exists(runtime)) << runtime;
}

// A resource script compiled into a real resource file and linked into a GUI program, which
// reads its string back; a resource file made by a Windows resource compiler links as well.
TEST_F(WindowsBuild, AStringResourceIsReadBackByAGuiProgram) {
    CHOOSE("win64");
    NEED_WINE();
    ws.write("greet.f90", GREETER);
    ws.write("greet.rc", GREETING_SCRIPT);
    RunResult built = kovra({"-win", "greet.f90", "greet.rc"});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_THAT(headers(ws.path("greet.exe")), HasSubstr("(Windows GUI)"));
    RunResult ran = under_wine("greet.exe");
    EXPECT_EQ(ran.status, 0) << ran.output;
    EXPECT_EQ(ran.output, "Greeting resource\n");

    ws.write("other.rc", "STRINGTABLE\nBEGIN\n  1, \"Made elsewhere\"\nEND\n");
    RunResult compiled = ws.run(toolkit::find_program("x86_64-w64-mingw32-windres"),
                                {"-i", "other.rc", "-O", "res", "-o", "other.res"});
    ASSERT_EQ(compiled.status, 0) << compiled.output;
    built = kovra({"greet.f90", "other.res", "-out", "other.exe"});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_THAT(headers(ws.path("other.exe")), HasSubstr("(Windows CUI)"));
    EXPECT_EQ(under_wine("other.exe").output, "Made elsewhere\n");
}

TEST_F(WindowsBuild, AStaticLibraryIsLinkedIntoAProgram) {
    CHOOSE("win64");
    NEED_WINE();
    ws.write("stats.f90", STATS);
    ws.write("report.f90", REPORT);
    RunResult built = kovra({"stats.f90", "-out", "stats.lib"});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_EQ(toolkit::made_for(ws.path("stats.lib")), toolkit::TargetKind::win64);
    built = kovra({"report.f90", "stats.lib"});
    ASSERT_EQ(built.status, 0) << built.output;
    EXPECT_EQ(under_wine("report.exe").output, "mean:  1.75\n");
}

// The driver runs the program itself: where the system cannot start a Windows program it says
// so, and the run fails.
TEST_F(WindowsBuild, RunningAWindowsProgramNeverSucceedsFalsely) {
    CHOOSE("win64");
    ws.write("report.f90", "program report\n  print '(a)', 'ran'\nend program\n");
    RunResult run = kovra({"report.f90", "-zfd_run"});
    bool wine_starts_windows_programs = false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/sys/fs/binfmt_misc", error))
        wine_starts_windows_programs |=
            entry.path().filename().string().find("wine") != std::string::npos;
    if (wine_starts_windows_programs) {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_THAT(run.output, HasSubstr("ran\n"));
    } else {
        EXPECT_EQ(run.status, 4) << run.output;
        EXPECT_THAT(run.output, HasSubstr("Error calling report.exe"));
        EXPECT_THAT(run.output, Not(HasSubstr("ran\n")));
    }
}

// 32-bit programs and DLLs, by inspection: PE32, the subsystem and stack reserve asked for, the
// DLL's final name in what the program imports, exports by their C names (no leading underscore)
// with data marked, and a map naming the program.
TEST_F(WindowsBuild, Win32ProgramsAndDllsAreRightByInspection) {
    CHOOSE("win32");
    ws.write("mathmod.f90", MATH_MODULE);
    ws.write("prog.f90", MATH_PROGRAM);
    ws.write("legacy.f", FIXED_FORM);
    RunResult built = unlocked({"-dll", "mathmod.f90", "-out", "mathlib.dll", "-ml", "msvc"});
    ASSERT_EQ(built.status, 0) << built.output;
    std::string dll = headers(ws.path("mathlib.dll"));
    EXPECT_THAT(dll, HasSubstr("(PE32)"));
    EXPECT_THAT(dll, ::testing::ContainsRegex("Name[ \t]+[0-9a-f]+ mathlib.dll\n"));
    EXPECT_THAT(dll, HasSubstr("] __mathmod_MOD_add_ints\n"));
    EXPECT_THAT(dll, HasSubstr("] __mathmod_MOD_counter\n"));
    EXPECT_THAT(ws.read("mathlib.def"), HasSubstr("    __mathmod_MOD_counter DATA\n"));
    RunResult identified =
        ws.run(toolkit::find_program("i686-w64-mingw32-dlltool"), {"--identify", "mathlib.lib"});
    EXPECT_EQ(identified.output, "mathlib.dll\n");

    built = unlocked(
        {"prog.f90", "legacy.f", "mathlib.lib", "-win", "-stack", "400000h", "-map", "prog.map"});
    ASSERT_EQ(built.status, 0) << built.output;
    std::string program = headers(ws.path("prog.exe"));
    EXPECT_THAT(program, HasSubstr("(PE32)"));
    EXPECT_THAT(program, HasSubstr("(Windows GUI)"));
    EXPECT_THAT(program, ::testing::ContainsRegex("SizeOfStackReserve[ \t]+0+400000\n"));
    EXPECT_THAT(program, HasSubstr("DLL Name: mathlib.dll\n"));
    EXPECT_THAT(program, Not(HasSubstr("kovtmp")));
    EXPECT_THAT(ws.read("prog.map"), HasSubstr("OUTPUT(prog.exe pei-i386)"));
    // The import library names its own parts after its file, never the name it was written under.
    EXPECT_THAT(ws.read("prog.map"), HasSubstr("mathlib.lib(mathlib_lib_s0000"));
    EXPECT_TRUE(ws.exists("libgcc_s_dw2-1.dll"));
}

// A Windows program records the time it was linked: the link cache keeps it only when
// SOURCE_DATE_EPOCH gives that time, so that a hit is the program a fresh link makes.
TEST_F(WindowsBuild, AWindowsLinkIsCachedOnlyWithAFixedTime) {
    CHOOSE("win64");
    ws.write("hello.f90", "program hello\n  print '(a)', 'hello'\nend program\n");
    ws.set_env("KOVRA_TOOLKIT_VERBOSE", "1");
    auto link_verdict = [this] {
        RunResult built = kovra({"hello.f90"});
        EXPECT_EQ(built.status, 0) << built.output;
        std::size_t at = built.output.find("386link: link cache ");
        return at == std::string::npos ? "(none)"
                                       : built.output.substr(at, built.output.find('\n', at) - at);
    };
    for (int run = 0; run < 2; ++run)
        EXPECT_THAT(link_verdict(), HasSubstr("miss: a Windows program records the time"));
    ws.set_env("SOURCE_DATE_EPOCH", "1700000000");
    EXPECT_THAT(link_verdict(), HasSubstr("miss: no entry"));
    const std::string fresh = ws.read("hello.exe");
    EXPECT_THAT(link_verdict(), HasSubstr("hit"));
    EXPECT_EQ(ws.read("hello.exe"), fresh);
    ws.set_env("TZ", "UTC");
    EXPECT_THAT(headers(ws.path("hello.exe")), HasSubstr("Tue Nov 14 22:13:20 2023"));
}

// Objects, libraries and module files made for one target are refused by a build for another,
// saying which target they were made for.
TEST_F(WindowsBuild, FilesOfAnotherTargetAreRefusedByName) {
    CHOOSE("win64");
    ws.write("stats.f90", STATS);
    ws.write("report.f90", REPORT);
    RunResult built = kovra({"stats.f90", "-out", "stats.lib"});
    ASSERT_EQ(built.status, 0) << built.output;
    ws.set_env("KOVRA_TARGET", "");
    RunResult linked = kovra({"report.f90", "stats.lib"});
    EXPECT_EQ(linked.status, 4) << linked.output; // report.f90 reads stats.mod, made for win64
    EXPECT_THAT(linked.output, HasSubstr("stats.mod, made for 64-bit Windows, not for Linux"));

    ws.write("hello.f90", "program hello\n  print '(a)', 'hello'\nend program\n");
    built = kovra({"-c", "hello.f90"});
    ASSERT_EQ(built.status, 0) << built.output;
    ws.set_env("KOVRA_TARGET", "win64");
    linked = kovra({"hello.obj", "-out", "hello.exe"});
    EXPECT_EQ(linked.status, 3) << linked.output;
    EXPECT_THAT(linked.output, HasSubstr("hello.obj was made for Linux, not for 64-bit Windows: "
                                         "build it again with KOVRA_TARGET=win64"));
    EXPECT_FALSE(ws.exists("hello.exe"));
}

} // namespace
} // namespace toolkit_test
