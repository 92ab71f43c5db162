// The tools run one by one on files written as the driver writes them, really compiling and
// linking with gfortran.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

// The back-end switch file of this edition's default run.
constexpr const char* BACKEND_FILE =
    "-mGLOB_source_language=GLOB_SOURCE_LANGUAGE_FORTRAN\n-mP1OPT_prepend_string=_\n"
    "-mP1OPT_emit_dbx_info\n-mGLOB_opt_level=0\n-mGLOB_use_base_pointer\n-O0\n"
    "-mGLOB_nonstandard_lib\n";

// A front-end argument file as the driver writes it: switches, then one record per line.
std::string front_end_args(const std::vector<std::string>& records,
                           const std::string& extra_switches = "") {
    // bin("") puts the tools' directory, with its trailing slash, after -base=. extra_switches go
    // before -nfix, so a test can add a listing or DLL switch among the driver's own.
    std::string text = "-base=" + bin("") +
                       "\n-stack 20000h\n-g\n-chk\n-dal\n-hed\n-in\n-maxfatals \n-pause\n"
                       "-npca\n-nsav\n-stchk\n-trace\n-w\n-nwo\n-f90f\n-nf90\n-trap dio\n"
                       "-winconsole\n" +
                       extra_switches +
                       "-nfix\n-zfe_vesk\n-backend_fig=be.fig\n"
                       "-zfe_version_major 4\n-zfe_version_minor 00\n-zfe_version_patch b\n"
                       "-compiler_to_driver report\n";
    // Only the first record carries the -filenames prefix. Each record is star-separated: source,
    // object, then optional further outputs, as in "a.f90*a.obj*".
    for (std::size_t i = 0; i < records.size(); ++i)
        text += (i == 0 ? "-filenames " : "") + records[i] + "\n";
    return text;
}

constexpr const char* MODULE_A = "module a\n  implicit none\ncontains\n  subroutine say_a()\n"
                                 "    print '(a)', 'from a'\n  end subroutine\nend module a\n";
// The module is declared as B and uses A, while MAIN_USES_B uses b, so module names are matched
// regardless of case.
constexpr const char* MODULE_B = "module B\n  use A\n  implicit none\ncontains\n"
                                 "  subroutine say_b()\n    call say_a()\n"
                                 "    print '(a)', 'from b'\n  end subroutine\nend module\n";
constexpr const char* MAIN_USES_B = "program main\n  use b\n  implicit none\n  call say_b()\n"
                                    "end program\n";

// A run that has finished should leave no file with .kovtmp in its name anywhere in the tree.
bool no_temporary_files(const Workspace& ws) {
    for (const std::string& name : ws.files())
        if (name.find(".kovtmp") != std::string::npos) return false;
    return true;
}

// Each test gets its own Workspace, so sources, objects and the report never carry over between
// tests.
class Tools : public ::testing::Test {
  protected:
    // Every argument file from front_end_args names be.fig as its back-end file, so it must exist
    // before any compile.
    void SetUp() override { ws.write("be.fig", BACKEND_FILE); }

    // Compiles the given records with the front end.
    RunResult compile(const std::vector<std::string>& records, const std::string& extra = "") {
        // Each call overwrites fe.args, so one test can compile several times.
        ws.write("fe.args", front_end_args(records, extra));
        return ws.tool("kovra_1.exe", {"fe.args"});
    }

    RunResult link(const std::vector<std::string>& lines) {
        // The startup object comes first and zfsold.obj after the libraries. The caller's lines go
        // between them, quoted by the caller where needed.
        std::string text = "\"" + bin("kovinitw.obj") + "\"\n";
        for (const std::string& line : lines)
            text += line + "\n";
        text += "-lib import1.lib import2.lib import3.lib\n-lib kovraw.lib\n-lib kovrawio.lib\n"
                "-stack 20000h\n\"" +
                bin("zfsold.obj") +
                "\"\n-cvsym\n-subsystem console\n"
                "-start mainCRTStartup\n-order class CODE\n-empty class BSS\n-twocase\n";
        ws.write("link.rsp", text);
        // The response file is passed as @ followed by its absolute path.
        return ws.tool("386link.exe", {"@" + ws.path("link.rsp")});
    }

    Workspace ws;
};

TEST_F(Tools, FrontEndCompilesModulesBeforeTheirUsersWhateverTheOrder) {
    ws.write("src/main.f90", MAIN_USES_B);
    ws.write("src/b.f90", MODULE_B);
    ws.write("a.F90", MODULE_A);
    ws.write("report", ""); // the driver makes it first, readable by its owner only
    // Owner-only permissions are set before the run, so the check below shows that the front end
    // keeps them when it rewrites the report.
    std::filesystem::permissions(ws.path("report"), std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
    // Records use backslashes and a.F90 has an upper-case suffix. main comes first though it needs
    // b, which needs a. The report must still list the sources in record order.
    RunResult r = compile({"src\\main.f90*src\\main.obj*src\\main.lst*",
                           "src\\b.f90*src\\b.obj*"
                           "src\\b.lst*",
                           "a.F90*a.obj*a.lst*"},
                          "-lst,128,57,n\n");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ws.read("report"), "src\\main.f90*src\\main.obj*successful*-\n"
                                 "src\\b.f90*src\\b.obj*successful*-\n"
                                 "a.F90*a.obj*successful*-\n"
                                 "(end of compilation: 3 of 3 sources compiled)\n");
    EXPECT_EQ(std::filesystem::status(ws.path("report")).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // A listing line shows the source line number in a padded column, which shows that -lst wrote
    // main.lst.
    EXPECT_NE(ws.read("src/main.lst").find("     2    use b"), std::string::npos);
    EXPECT_TRUE(no_temporary_files(ws));

    // Object paths mix forward and back slashes. out does not exist yet, so this link must fail
    // with status 1 and name the directory.
    r = link({"\"src/main.obj\"", "\"src\\b.obj\"", "\"a.obj\"", "-exe \"out\\prog.exe\"",
              "-map \"out\\prog.map\""});
    ASSERT_EQ(r.status, 1) << "the output directory does not exist yet";
    EXPECT_NE(r.output.find("cannot write out/prog.exe: its directory does not exist"),
              std::string::npos)
        << r.output;
    // Writing any file under out creates the directory, so the same link then succeeds.
    ws.write("out/keep", "");
    r = link({"\"src/main.obj\"", "\"src\\b.obj\"", "\"a.obj\"", "-exe \"out\\prog.exe\"",
              "-map \"out\\prog.map\""});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ws.exists("out/prog.map"));
    // a's line comes before b's because say_b calls say_a first.
    EXPECT_EQ(ws.run(ws.path("out/prog.exe"), {}).output, "from a\nfrom b\n");
    EXPECT_TRUE(no_temporary_files(ws));
}

TEST_F(Tools, AFailedSourceStopsItsUsersButNotTheOthers) {
    ws.write("a.f90", "module a\ncontains\n  subroutine broken()\n    call\n  end subroutine\n"
                      "end module\n");
    ws.write("b.f90", MODULE_B);
    ws.write("c.f90", "program c\n  print *, 'c'\nend program\n");
    // b is listed before the broken a that it uses, while c depends on nothing.
    RunResult r = compile({"b.f90*b.obj*", "a.f90*a.obj*", "c.f90*c.obj*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("a.f90:4"), std::string::npos)
        << "gfortran's own message: " << r.output;
    EXPECT_NE(r.output.find("Error:"), std::string::npos) << r.output;
    // b is skipped because its module's source failed. Both are reported unsuccessful while c
    // still compiles, and the run exits 1.
    EXPECT_NE(r.output.find("b.f90 was not compiled: it uses a from a.f90"), std::string::npos)
        << r.output;
    EXPECT_EQ(ws.read("report"), "b.f90*b.obj*unsuccessful*-\na.f90*a.obj*unsuccessful*-\n"
                                 "c.f90*c.obj*successful*-\n"
                                 "(end of compilation: 1 of 3 sources compiled)\n");
    EXPECT_FALSE(ws.exists("a.obj"));
    EXPECT_FALSE(ws.exists("b.obj"));
    EXPECT_TRUE(ws.exists("c.obj"));
    EXPECT_TRUE(no_temporary_files(ws));

    // nodir does not exist, so writing the object fails even though the source compiles.
    r = compile({"c.f90*nodir\\c.obj*"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot write object file nodir/c.obj: its directory does not exist"),
              std::string::npos)
        << r.output;
}

TEST_F(Tools, ModuleCyclesAndMissingModulesAreNamed) {
    ws.write("x.f90", "module x\n  use y\nend module\n");
    ws.write("y.f90", "module y\n  use x\nend module\n");
    ws.write("z.f90", "program z\n  use nowhere_defined\nend program\n");
    RunResult r = compile({"x.f90*x.obj*", "y.f90*y.obj*", "z.f90*z.obj*"});
    EXPECT_EQ(r.status, 1);
    // Both edges of the cycle are named in record order, and z is named for a module that no
    // record defines.
    EXPECT_NE(r.output.find("module dependency cycle: x.f90 uses y from y.f90; y.f90 uses x from "
                            "x.f90"),
              std::string::npos)
        << r.output;
    EXPECT_NE(r.output.find("module nowhere_defined used by z.f90 is not defined by any source"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(ws.exists("x.obj"));
    // Only the start of the report is checked, at position 0: all three sources are unsuccessful,
    // and the summary line is left unchecked.
    EXPECT_EQ(ws.read("report").find("x.f90*x.obj*unsuccessful*-\ny.f90*y.obj*unsuccessful*-\n"
                                     "z.f90*z.obj*unsuccessful*-\n("),
              0u);
}

TEST_F(Tools, FrontEndRefusesBadArgumentsClearly) {
    ws.write("ok.f90", "program ok\nend program\n");
    ws.write("no_records", "-compiler_to_driver report\n");
    ws.write("bad_record", "-compiler_to_driver report\n-filenames ok.f90\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Unusable arguments give status 2, distinct from the 1 used when sources fail.
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"missing.args"}, 2, "cannot read argument file missing.args"},
        {{"no_records"}, 2, "no -filenames record"},
        {{"bad_record"}, 2, "malformed file record: ok.f90"},
    };
    for (const Case& c : cases) {
        RunResult r = ws.tool("kovra_1.exe", c.args);
        EXPECT_EQ(r.status, c.status) << c.message;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
    // Without gfortran every source is reported unsuccessful and the report is complete.
    ws.write("fe.args", front_end_args({"ok.f90*ok.obj*"}));
    // PATH names a directory that does not exist, which hides gfortran. The report must still list
    // every record and end with the summary.
    std::string empty_path = ws.path("nothing");
    RunResult r = ws.run(bin("kovra_1.exe"), {"fe.args"}, &empty_path);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("gfortran (GNU Fortran) was not found"), std::string::npos);
    EXPECT_EQ(ws.read("report"),
              "ok.f90*ok.obj*unsuccessful*-\n(end of compilation: 0 of 1 sources compiled)\n");
}

TEST_F(Tools, LibraryManagerBuildsALibraryTheLinkerUses) {
    ws.write("a.f90", MODULE_A);
    ws.write("b.f90", MODULE_B);
    ws.write("main.f90", MAIN_USES_B);
    ASSERT_EQ(compile({"a.f90*a.obj*", "b.f90*b.obj*", "main.f90*main.obj*"}).status, 0);
    // The response mixes quoted and unquoted -+ entries, & continuations and /PAGESIZE. The result
    // must still be an ar archive.
    ws.write("lm.rsp", "\"mylib.lib\"/PAGESIZE:16\n-+a.obj&\n-+\"b.obj\"&\n,;\n");
    RunResult r = ws.tool("lm.exe", {"@" + ws.path("lm.rsp")});
    ASSERT_EQ(r.status, 0) << r.output;
    // "!<arch>\n" is the standard ar archive signature.
    EXPECT_EQ(ws.read("mylib.lib").substr(0, 8), "!<arch>\n");

    // -lib followed by two spaces must still find the library name.
    r = link({"\"main.obj\"", "-lib  mylib.lib", "-exe \"prog.exe\""});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ws.run(ws.path("prog.exe"), {}).output, "from a\nfrom b\n");

    // A missing library fails the link, and no executable may be left behind.
    r = link({"\"main.obj\"", "-lib  nosuch.lib", "-exe \"other.exe\""});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot find library nosuch.lib"), std::string::npos);
    EXPECT_FALSE(ws.exists("other.exe"));

    // missing.obj does not exist, so the update fails, and no .kovtmp file may remain.
    ws.write("lm2.rsp", "\"mylib.lib\"\n+\"missing.obj\" &\n,;\n");
    EXPECT_EQ(ws.tool("lm.exe", {"@" + ws.path("lm2.rsp")}).status, 1);
    EXPECT_TRUE(no_temporary_files(ws)) << "a failed update leaves the old library as it was";
}

// An ar that always fails, alone on PATH: a library manager that runs it fails.
std::string failing_ar_path(const Workspace& ws) {
    // The script exits 1 whatever its arguments, and owner_all makes it executable.
    ws.write("failing-ar/ar", "#!/bin/sh\nexit 1\n");
    std::filesystem::permissions(ws.path("failing-ar/ar"), std::filesystem::perms::owner_all);
    return ws.path("failing-ar");
}

TEST_F(Tools, LibraryManagerLeavesAnUnchangedLibraryAlone) {
    namespace fs = std::filesystem;
    ws.write("a.f90", MODULE_A);
    ws.write("b.f90", MODULE_B);
    ASSERT_EQ(compile({"a.f90*a.obj*", "b.f90*b.obj*"}).status, 0);
    ws.write("add.rsp", "\"mylib.lib\"\n+\"a.obj\" &\n+\"b.obj\" &\n,;\n");
    ASSERT_EQ(ws.tool("lm.exe", {"@" + ws.path("add.rsp")}).status, 0);
    std::string built = ws.read("mylib.lib");
    // The library is back-dated by an hour, so the check below can see whether lm re-dated it.
    fs::file_time_type an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(ws.path("mylib.lib"), an_hour_ago);

    std::string no_working_ar = failing_ar_path(ws);
    // The same adds run again with only the failing ar on PATH. Because nothing changes, lm must
    // not run ar and must still succeed.
    RunResult r = ws.run(bin("lm.exe"), {"@" + ws.path("add.rsp")}, &no_working_ar);
    EXPECT_EQ(r.status, 0) << "ar was run for an update that changes nothing: " << r.output;
    EXPECT_EQ(ws.read("mylib.lib"), built);
    EXPECT_GT(fs::last_write_time(ws.path("mylib.lib")), an_hour_ago) << "dated as just made";

    // Anything that would change a member needs ar.
    ws.write("c.obj", "another member\n");
    ws.write("changed/b.obj", "other bytes\n");
    // flipped keeps b.obj's size and modification time but differs by one bit in the middle, so
    // only a comparison of contents tells them apart.
    std::string flipped = ws.read("b.obj"); // as large as the member, and as old
    flipped[flipped.size() / 2] ^= 1;
    ws.write("flipped/b.obj", flipped);
    fs::last_write_time(ws.path("flipped/b.obj"), fs::last_write_time(ws.path("b.obj")));
    struct Row {
        const char* change;
        const char* commands;
    };
    // Each row would change the library, so lm must run ar, and with the failing ar it must exit
    // 1.
    for (const Row& row : std::vector<Row>{
             {"a new member", "\"mylib.lib\"\n+\"a.obj\" &\n+\"c.obj\" &\n,;\n"},
             {"a member removed", "\"mylib.lib\"\n+\"a.obj\" &\n-b.obj &\n,;\n"},
             {"a member's bytes", "\"mylib.lib\"\n+\"changed/b.obj\" &\n,;\n"},
             {"a member's bytes, not its size", "\"mylib.lib\"\n+\"flipped/b.obj\" &\n,;\n"},
         }) {
        ws.write("change.rsp", row.commands);
        EXPECT_EQ(ws.run(bin("lm.exe"), {"@" + ws.path("change.rsp")}, &no_working_ar).status, 1)
            << row.change;
    }

    // So does a library whose member was changed behind the library manager's back, in place.
    std::string library = ws.read("mylib.lib");
    // The member's bytes are found inside the archive, and the byte 100 past their start is
    // flipped. Restoring the library's time leaves only its content changed.
    std::size_t member = library.find(ws.read("b.obj"));
    ASSERT_NE(member, std::string::npos);
    library[member + 100] ^= 1;
    fs::file_time_type built_at = fs::last_write_time(ws.path("mylib.lib"));
    ws.write("mylib.lib", library);
    fs::last_write_time(ws.path("mylib.lib"), built_at);
    // The add that succeeded above must now fail, because the stored member no longer matches
    // b.obj.
    EXPECT_EQ(ws.run(bin("lm.exe"), {"@" + ws.path("add.rsp")}, &no_working_ar).status, 1);
}

TEST_F(Tools, LibraryManagerSaysWhatArDoesWithTwoFilesOfOneName) {
    ws.write("one/x.obj", "first\n");
    ws.write("two/x.obj", "second\n");
    // Both files have the base name x.obj. The run must succeed, keep both contents and say which
    // one a later update replaces.
    ws.write("lm.rsp", "\"mylib.lib\"\n+\"one/x.obj\" &\n+\"two/x.obj\" &\n,;\n");
    RunResult r = ws.tool("lm.exe", {"@" + ws.path("lm.rsp")});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("two/x.obj and one/x.obj are both kept as members named x.obj; a later "
                            "update naming x.obj replaces the first of them"),
              std::string::npos)
        << r.output;
    std::string library = ws.read("mylib.lib");
    EXPECT_NE(library.find("first\n"), std::string::npos);
    EXPECT_NE(library.find("second\n"), std::string::npos);
}

TEST_F(Tools, ResourcesAreCompiledConvertedAndLinked) {
    ws.write("hello.f90", "program hello\n  print '(a)', 'hello'\nend program\n");
    ws.write("app.rc", "STRINGTABLE\nBEGIN\n  1, \"Embedded resource text\"\nEND\n");
    ASSERT_EQ(compile({"hello.f90*hello.obj*"}).status, 0);
    // /i names a directory that does not exist. rc must still build app.res from app.rc alone.
    RunResult r = ws.tool("rc.exe", {"/i", "/nonexistent/SRC", "app.rc"});
    ASSERT_EQ(r.status, 0) << r.output;
    r = ws.tool("res2obj.exe", {"app.res", "app_res.obj"});
    ASSERT_EQ(r.status, 0) << r.output;
    r = link({"\"hello.obj\"", "\"app_res.obj\"", "-exe \"hello.exe\""});
    ASSERT_EQ(r.status, 0) << r.output;
    // The string table text must appear in the linked executable's bytes.
    EXPECT_NE(ws.read("hello.exe").find("Embedded resource text"), std::string::npos);
    EXPECT_EQ(ws.run(ws.path("hello.exe"), {}).output, "hello\n");

    // Given a .rc rather than a .res, res2obj must fail.
    EXPECT_EQ(ws.tool("res2obj.exe", {"app.rc", "x.obj"}).status, 1);
    ws.write("bad.rc", "1 ICON \"none.ico\"\n");
    r = ws.tool("rc.exe", {"bad.rc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("cannot open ICON file none.ico"), std::string::npos);
    // A failed resource compile must not leave a partial bad.res.
    EXPECT_FALSE(ws.exists("bad.res"));
}

TEST_F(Tools, ADllAndItsImportLibraryLinkIntoAProgram) {
    ws.write("d.f90", "subroutine greet()\n  print '(a)', 'from the dll'\nend subroutine\n");
    ws.write("user.f90", "program user\n  call greet()\nend program\n");
    // The record asks for two extra outputs, d.xp$ and d.de$, which are the export lists the
    // -dllname switch makes the front end write.
    RunResult r = compile({"d.f90*d.obj*d.xp$*d.de$"}, "-dllname d*d\n");
    ASSERT_EQ(r.status, 0) << r.output;
    // The trailing underscore is gfortran's decoration of external names and appears in both
    // lists.
    EXPECT_NE(ws.read("d.xp$").find("-export greet_"), std::string::npos);
    EXPECT_NE(ws.read("d.de$").find("    greet_"), std::string::npos);
    ws.write("dll.rsp", "\"d.obj\"\n-dll \"d.dll\"\n@\"d.xp$\"\n");
    r = ws.tool("386link.exe", {"@" + ws.path("dll.rsp")});
    ASSERT_EQ(r.status, 0) << r.output;
    // d.de$ holds indented export names, so putting LIBRARY and EXPORTS before it makes a
    // module-definition file.
    ws.write("d.def", "LIBRARY \"d\"\n\nEXPORTS\n" + ws.read("d.de$"));
    // Both import-library tools are tried on the same .def file. Each pass first empties d.lib, so
    // the second tool cannot pass on the first one's output, and then recompiles and links user.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"implib.exe", "-c", "-i", "d.lib", "d.def"},
             {"lib.exe", "/def:d.def", "/out:d.lib", "/machine:ix86"}}) {
        ws.write("d.lib", "");
        r = ws.tool(args[0], {args.begin() + 1, args.end()});
        ASSERT_EQ(r.status, 0) << r.output;
        ASSERT_EQ(compile({"user.f90*user.obj*"}).status, 0);
        r = link({"\"user.obj\"", "-lib d.lib", "-exe \"user.exe\""});
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(ws.run(ws.path("user.exe"), {}).output, "from the dll\n") << args[0];
    }
    // A missing .def file must fail.
    EXPECT_EQ(ws.tool("implib.exe", {"-c", "x.lib", "nothere.def"}).status, 1);
}

TEST_F(Tools, DebuggingFrontEndPrintsWhatItDoes) {
    ws.write("ok.f90", "program ok\nend program\n");
    ws.write("fe.args", front_end_args({"ok.f90*ok.obj*"}));
    RunResult r = ws.tool("kovra_1d.exe", {"fe.args"});
    ASSERT_EQ(r.status, 0) << r.output;
    // The workspace path is mapped to . in debug info. This prefix and " ok.f90\n" are searched
    // separately, so whatever sits between them is not fixed.
    const std::string compile = "-c -ffile-prefix-map=" + ws.dir() + "=. -O0 -g ";
    // The debugging build echoes gfortran's flags, names the switches it ignores on Linux such as
    // -pause, and shows the compile command.
    for (const std::string& line :
         {std::string("kovra_1d: gfortran flags: -O0 -g -fcheck=bounds,do,mem,pointer,recursion "
                      "-fimplicit-none"),
          std::string("kovra_1d: no meaning on Linux, ignored: -pause\n"), compile,
          std::string(" ok.f90\n")})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << " in " << r.output;
    EXPECT_TRUE(ws.exists("ok.obj"));
}

TEST_F(Tools, DebuggerRunsTheProgramUnderGdb) {
    std::string no_tools = ws.path("nothing");
    // With PATH on a missing directory, mdb cannot find gdb and exits 1.
    RunResult r = ws.run(bin("mdb.exe"), {"/bin/true"}, &no_tools);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("gdb was not found on PATH"), std::string::npos) << r.output;
    // The rest needs a real gdb, which is looked up through the shell's command -v.
    if (ws.run("/bin/sh", {"-c", "command -v gdb"}).status != 0) GTEST_SKIP() << "no gdb here";
    r = ws.tool("mdb.exe", {"/bin/true"}); // with no input gdb loads it and ends at once
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Reading symbols from /bin/true"), std::string::npos) << r.output;
}

TEST_F(Tools, BinderChecksItsArguments) {
    ws.write("prog.exe", "");
    // Of these cases only -nofs with an existing program succeeds. A missing program, no -nofs, or
    // no arguments at all each give 1.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"-nofs", "prog.exe", "vmmdrvb.exp"}, 0},
        {{"-nofs", "missing.exe", "vmmdrvb.exp"}, 1},
        {{"prog.exe", "vmmdrvb.exp"}, 1},
        {{}, 1},
    };
    for (const auto& [args, status] : cases)
        EXPECT_EQ(ws.tool("rebindb.exe", args).status, status);
}

} // namespace
} // namespace toolkit_test
