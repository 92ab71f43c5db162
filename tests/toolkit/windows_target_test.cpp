// The parts of the Windows targets that need no cross compiler: choosing the target, telling which
// target a file was made for, the DLL's export names, and keeping module files of one target
// from another. Whole builds for Windows are in windows/windows_builds_test.cpp.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/binary_format.hpp"
#include "common/target.hpp"
#include "front_end/compile_settings.hpp"
#include "front_end/dll_exports.hpp"
#include "front_end/module_target.hpp"
#include "linker/windows_link.hpp"
#include "resources/resource_file.hpp"
#include "tool_runner.hpp"

namespace toolkit_test {
namespace {

using ::testing::HasSubstr;
using toolkit::Target;
using toolkit::TargetKind;

// Falls back to a default-constructed Target when the name is refused, so callers never
// dereference an empty optional; every name used with it in this file is one that parse_target
// accepts.
Target target_named(const char* name) {
    std::optional<Target> parsed = toolkit::parse_target(name);
    return parsed ? *parsed : Target{};
}

// Each value of KOVRA_TARGET is checked against the target kind it picks, the gfortran program it
// runs and the Debian package that installs that program; refused values must give no target at
// all.
TEST(TargetChoice, NamesAndToolsOfEachTarget) {
    struct Case {
        const char* value;
        std::optional<TargetKind> kind;
        std::string gfortran; // the program that compiles
        std::string package;  // what installs it
    };
    // Unset and empty both mean Linux, surrounding spaces and any letter case are accepted ("
    // Win64 ", "WIN32"), while an unknown name and a full MinGW triple are refused.
    const Case cases[] = {
        {nullptr, TargetKind::linux, "gfortran", ""},
        {"", TargetKind::linux, "gfortran", ""},
        {"linux", TargetKind::linux, "gfortran", ""},
        {" Win64 ", TargetKind::win64, "x86_64-w64-mingw32-gfortran",
         "gfortran-mingw-w64-x86-64-posix"},
        {"WIN32", TargetKind::win32, "i686-w64-mingw32-gfortran", "gfortran-mingw-w64-i686-posix"},
        {"win16", std::nullopt, "", ""},
        {"x86_64-w64-mingw32", std::nullopt, "", ""},
    };
    for (const Case& c : cases) {
        std::optional<Target> parsed = toolkit::parse_target(c.value);
        const char* shown = c.value ? c.value : "(unset)";
        // Presence is asserted before anything else, so a refused value never reaches the
        // dereferences below.
        ASSERT_EQ(parsed.has_value(), c.kind.has_value()) << shown;
        // Refused values have no kind, program or package to compare, so the rest of the loop
        // applies only to targets that parsed.
        if (!parsed) continue;
        EXPECT_EQ(parsed->kind, *c.kind) << shown;
        EXPECT_EQ(parsed->program("gfortran"), c.gfortran) << shown;
        EXPECT_EQ(parsed->package_of("gfortran"), c.package) << shown;
    }
    const Target win32 = target_named("win32");
    EXPECT_EQ(win32.program("windres"), "i686-w64-mingw32-windres");
    EXPECT_EQ(win32.package_of("dlltool"), "binutils-mingw-w64-i686");
    EXPECT_EQ(win32.program("gdb"), "gdb"); // no cross debugger: the debugger refuses instead
    // Only the 32-bit target prefixes C symbols with an underscore; the DllExports test below
    // depends on this when it strips it.
    EXPECT_TRUE(win32.underscored_symbols());
    EXPECT_FALSE(target_named("win64").underscored_symbols());
    EXPECT_FALSE(win32.runs_here()); // the kernel here runs no 32-bit programs
}

// Little-endian bytes of a number, as object headers hold them.
std::string le(std::uint32_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// A 20-byte COFF file header: the machine, a section count of one, then sixteen zero bytes for the
// remaining fields.
std::string coff_object(std::uint16_t machine) {
    return le(machine, 2) + le(1, 2) + std::string(16, '\0');
}

// The "MZ" stub is padded so that the 4-byte offset at 0x3c points to 0x40 (2 + 0x3a + 4 bytes),
// which is exactly where "PE\0\0" and the machine field follow, then 20 zero bytes.
std::string pe_image(std::uint16_t machine) {
    std::string bytes = "MZ" + std::string(0x3a, '\0') + le(0x40, 4);
    return bytes + "PE" + std::string(2, '\0') + le(machine, 2) + std::string(20, '\0');
}

// A Unix ar member header of 60 bytes: a 16-byte name, 32 spaces for the date, owner, group and
// mode fields, a 10-byte decimal size and the "`\n" end mark. Odd-sized data gets one "\n" of
// padding, so 7 bytes of data take 8.
std::string archive_member(const std::string& name, const std::string& data) {
    std::string header = name;
    header.resize(16, ' ');
    header += std::string(32, ' ');
    std::string size = std::to_string(data.size());
    size.resize(10, ' ');
    header += size + "`\n";
    return header + data + (data.size() % 2 ? "\n" : "");
}

TEST(BinaryFormat, TellsTheTargetOfObjectsProgramsAndLibraries) {
    // Bytes shaped like a short import member, carrying machine 0x8664, which an import library
    // holds in place of a full object.
    const std::string short_import =
        std::string("\0\0\xff\xff\0\0", 6) + le(0x8664, 2) + std::string(16, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<TargetKind> kind;
    };
    // The archive cases check that the symbol table ("/") and long-name table ("//") members are
    // passed over before the first real object decides the target; an archive with no member, an
    // MZ without a PE header, plain text and a size field that is not a number ("12x") give no
    // target.
    const Case cases[] = {
        {"ELF object",
         "\x7f"
         "ELF\x02\x01\x01" +
             std::string(40, '\0'),
         TargetKind::linux},
        {"i386 COFF object", coff_object(0x14c), TargetKind::win32},
        {"amd64 COFF object", coff_object(0x8664), TargetKind::win64},
        {"PE32 program", pe_image(0x14c), TargetKind::win32},
        {"PE32+ program", pe_image(0x8664), TargetKind::win64},
        {"archive: symbol table, then an amd64 object",
         "!<arch>\n" + archive_member("/", std::string(7, 'x')) +
             archive_member("a.obj/", coff_object(0x8664)),
         TargetKind::win64},
        {"archive of ELF objects with a long-name table",
         "!<arch>\n" + archive_member("//", "long_object_name.o/\n") +
             archive_member("/0", "\x7f"
                                  "ELF" +
                                      std::string(40, '\0')),
         TargetKind::linux},
        {"import library of short import members",
         "!<arch>\n" + archive_member("d.dll/", short_import), TargetKind::win64},
        {"empty archive", "!<arch>\n", std::nullopt},
        {"MZ without a PE header", "MZ" + std::string(100, '\0'), std::nullopt},
        {"text", "program p\nend program\n", std::nullopt},
        {"damaged archive member size", "!<arch>\n" + std::string(48, ' ') + "12x       `\n",
         std::nullopt},
    };
    // One workspace serves every case; file.bin is overwritten on each pass.
    Workspace ws;
    for (const Case& c : cases) {
        EXPECT_EQ(toolkit::made_for_bytes(c.bytes), c.kind) << c.what;
        // The same bytes in a file, the head of an object longer than what is read of it.
        ws.write("file.bin", c.bytes + std::string(8192, '\0'));
        // The file is padded with 8192 zero bytes, so the reader must decide from the head of the
        // file rather than need it whole.
        EXPECT_EQ(toolkit::made_for(ws.path("file.bin")), c.kind) << c.what << ", as a file";
    }
    // A missing path and a directory both give no target instead of an error.
    EXPECT_EQ(toolkit::made_for(ws.path("missing.obj")), std::nullopt);
    EXPECT_EQ(toolkit::made_for(ws.dir()), std::nullopt) << "a directory";
}

// An empty string means no objection: either the file matches the target or its target cannot be
// told, as for the empty unknown.obj. Otherwise the message names the file, both targets and how
// to rebuild, without KOVRA_TARGET for Linux or with KOVRA_TARGET=win32/win64 for Windows.
TEST(BinaryFormat, AFileOfAnotherTargetIsNamedWithWhatToDo) {
    Workspace ws;
    ws.write("coff.obj", coff_object(0x8664));
    ws.write("elf.obj", "\x7f"
                        "ELF" +
                            std::string(60, '\0'));
    ws.write("unknown.obj", "");
    ws.write("prog.exe", pe_image(0x14c));
    EXPECT_EQ(toolkit::target_mismatch(ws.path("coff.obj"), target_named("win64")), "");
    EXPECT_EQ(toolkit::target_mismatch(ws.path("unknown.obj"), target_named("win64")), "");
    EXPECT_EQ(toolkit::target_mismatch(ws.path("coff.obj"), target_named("linux")),
              ws.path("coff.obj") + " was made for 64-bit Windows, not for Linux: build it again "
                                    "without KOVRA_TARGET");
    EXPECT_EQ(toolkit::target_mismatch(ws.path("elf.obj"), target_named("win32")),
              ws.path("elf.obj") + " was made for Linux, not for 32-bit Windows: build it again "
                                   "with KOVRA_TARGET=win32");
    // A PE32 image counts as a Windows image here even though it is 32-bit; an ELF object does
    // not.
    EXPECT_TRUE(toolkit::is_windows_image(ws.path("prog.exe")));
    EXPECT_FALSE(toolkit::is_windows_image(ws.path("elf.obj")));
}

// nm's portable listing of the same module's object for each target.
TEST(DllExports, CNamesWithDataMarkedForWindows) {
    // In the i686 listing every C name carries an extra leading underscore, the common block _blk_
    // is type C, and @feat.00 is an absolute (A) symbol.
    const std::string i686 = "___mathmod_MOD_add_ints T 0 \n"
                             "___mathmod_MOD_counter D 0 \n"
                             "_blk_ C 4 \n"
                             "@feat.00 A 1 \n";
    // The x86_64 listing has no extra underscore, a .refptr helper of type R, and the variable in
    // bss (B).
    const std::string x86_64 = ".refptr.__mathmod_MOD_counter R 0 \n"
                               "__mathmod_MOD_add_ints T 0 \n"
                               "__mathmod_MOD_counter B 0 \n";
    const std::string elf = "__mathmod_MOD_add_ints T 0 3e\n__mathmod_MOD_counter D 0 4\n";

    const Target win32 = target_named("win32"), win64 = target_named("win64");
    const Target linux = target_named("linux");
    // Tracing the win32 case: "___mathmod_MOD_add_ints" loses one underscore and stays code; D and
    // C symbols are marked DATA, so "_blk_" becomes "blk_ DATA"; @feat.00 yields no export.
    std::vector<toolkit::ExportedSymbol> symbols = toolkit::exported_symbols(i686, win32);
    EXPECT_EQ(toolkit::export_list_text(symbols, win32), "-export __mathmod_MOD_add_ints\n"
                                                         "-export __mathmod_MOD_counter DATA\n"
                                                         "-export blk_ DATA\n");
    // With true, the symbols come out as indented EXPORTS lines of a definition file, keeping the
    // DATA marks.
    EXPECT_EQ(toolkit::export_fragment_text(symbols, true, win32),
              "    __mathmod_MOD_add_ints\n"
              "    __mathmod_MOD_counter DATA\n"
              "    blk_ DATA\n");
    // With false, the same symbols become -import lines, with no DATA marks.
    EXPECT_EQ(toolkit::export_fragment_text(symbols, false, win32),
              "-import __mathmod_MOD_add_ints\n-import __mathmod_MOD_counter\n-import blk_\n");

    // On win64 the .refptr helper yields no export, and the bss variable is marked DATA just as an
    // initialized one is on win32.
    symbols = toolkit::exported_symbols(x86_64, win64);
    EXPECT_EQ(toolkit::export_list_text(symbols, win64), "-export __mathmod_MOD_add_ints\n"
                                                         "-export __mathmod_MOD_counter DATA\n");
    // Linux keeps the lists as they always were: every global, nothing marked.
    symbols = toolkit::exported_symbols(elf, linux);
    EXPECT_EQ(toolkit::export_list_text(symbols, linux),
              "-export __mathmod_MOD_add_ints\n-export __mathmod_MOD_counter\n");
    EXPECT_EQ(toolkit::export_fragment_text(symbols, true, linux),
              "    __mathmod_MOD_add_ints\n    __mathmod_MOD_counter\n");
}

TEST(WindowsLink, DefinitionImportsAndTheDriversRuntimeObjects) {
    // The DLL name is written quoted after LIBRARY; each given export line follows, indented four
    // spaces, exactly as passed, DATA included.
    EXPECT_EQ(toolkit::dll_definition_text("mathlib.dll", {"add_ints_", "counter_ DATA"}),
              "LIBRARY \"mathlib.dll\"\nEXPORTS\n    add_ints_\n    counter_ DATA\n");
    const std::string listing = "The Import Tables (interpreted .idata section contents)\n"
                                "\tDLL Name: KERNEL32.dll\n"
                                "\tvma:  Hint/Ord Member-Name Bound-To\n"
                                "\tDLL Name: libgfortran-5.dll\n"
                                "\tDLL Name: KERNEL32.dll\n";
    // Only "DLL Name:" lines count, in the order they first appear; the second KERNEL32.dll is
    // dropped.
    EXPECT_EQ(toolkit::imported_dlls(listing),
              (std::vector<std::string>{"KERNEL32.dll", "libgfortran-5.dll"}));
    // An upper-case object name matches, and the directory may be given with or without a trailing
    // slash.
    EXPECT_TRUE(toolkit::is_driver_runtime_object("/opt/kovra/bin/KOVINITW.OBJ", "/opt/kovra/bin"));
    EXPECT_TRUE(toolkit::is_driver_runtime_object("/opt/kovra/bin/zfsold.obj", "/opt/kovra/bin/"));
    // A bare file name without the driver's directory is not taken as one of its objects, and
    // neither is another object that sits in that directory.
    EXPECT_FALSE(toolkit::is_driver_runtime_object("zfsold.obj", "/opt/kovra/bin"));
    EXPECT_FALSE(toolkit::is_driver_runtime_object("/opt/kovra/bin/main.obj", "/opt/kovra/bin"));
}

TEST(WindowsResources, ResourceFilesOfEachKindAreTold) {
    // Sixteen bytes taken as the head of a Windows .res file; the test below appends sixteen zero
    // bytes before asking about it.
    const std::string windows_res("\0\0\0\0\x20\0\0\0\xff\xff\0\0\xff\xff\0\0", 16);
    const std::string linux_res = toolkit::resource_file_text({{"STRING", "1", "hello"}});
    // Each check accepts only its own kind, so neither format is mistaken for the other.
    EXPECT_TRUE(toolkit::is_windows_resource_file(windows_res + std::string(16, '\0')));
    EXPECT_FALSE(toolkit::is_windows_resource_file(linux_res));
    EXPECT_TRUE(toolkit::is_linux_resource_file(linux_res));
    EXPECT_FALSE(toolkit::is_linux_resource_file(windows_res));
}

// Without the cross tools each tool names the program and the package that brings it; a value of
// KOVRA_TARGET that names no target stops every tool, and the driver's run fails.
TEST(WindowsTools, AMissingCrossToolIsNamedWithItsPackage) {
    Workspace ws;
    ws.write("hello.f90", "program hello\nend program\n");
    ws.write("app.rc", "STRINGTABLE\nBEGIN\n  1, \"text\"\nEND\n");
    ws.write("lm.rsp", "\"hello.lib\"\n+\"hello.obj\" &\n,;\n");
    // A path inside the workspace that nothing ever creates; every run below is passed it, and the
    // messages expected say the tool was not found on PATH.
    const std::string empty_path = ws.path("nothing");
    struct Case {
        const char* target;
        std::string program; // a tool, or the driver
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The driver fails with status 4 and the tools with 1; an unknown target stops lm.exe too,
    // even though it was given only a response file.
    const Case cases[] = {
        {"win64",
         "kovra",
         {"hello.f90"},
         4,
         "x86_64-w64-mingw32-gfortran was not found on PATH; install "
         "gfortran-mingw-w64-x86-64-posix to compile for 64-bit Windows (KOVRA_TARGET=win64)"},
        {"win32",
         "rc.exe",
         {"app.rc"},
         1,
         "i686-w64-mingw32-windres was not found on PATH; install binutils-mingw-w64-i686 to "
         "compile resources for 32-bit Windows (KOVRA_TARGET=win32)"},
        {"win16",
         "kovra",
         {"hello.f90"},
         4,
         "KOVRA_TARGET=win16 names no target: use linux (or leave it unset), win32 or win64"},
        {"win16", "lm.exe", {"@" + ws.path("lm.rsp")}, 1, "KOVRA_TARGET=win16 names no target"},
    };
    for (const Case& c : cases) {
        // The target is set again for each case, because the workspace keeps its environment
        // between runs.
        ws.set_env("KOVRA_TARGET", c.target);
        RunResult r = ws.run(bin(c.program), c.args, &empty_path);
        EXPECT_EQ(r.status, c.status) << c.program << " " << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.program;
        // These checks cover every case: the compile, the resource compile and the librarian build
        // from lm.rsp must all have written nothing.
        EXPECT_FALSE(ws.exists("hello.exe"));
        EXPECT_FALSE(ws.exists("app.res"));
        EXPECT_FALSE(ws.exists("hello.lib"));
    }
}

// The linker tells the target of every object before it links, each error in the objects' order
// whatever order they were read in, and links nothing when one is refused.
TEST(WindowsTools, ObjectsOfAnotherTargetAreRefusedInTheirOrder) {
    Workspace ws;
    const std::string elf_object = std::string("\x7f") + "ELF" + std::string(60, '\0');
    std::string response;
    std::vector<std::string> refused;
    // Two hundred objects, of which the first, the 77th-index one and the last are 64-bit COFF and
    // the rest ELF, so refusals at the start, middle and end must all come out in that order.
    for (int i = 0; i < 200; ++i) {
        std::string name = "m" + std::to_string(i) + ".obj";
        bool foreign = i == 0 || i == 77 || i == 199;
        ws.write(name, foreign ? coff_object(0x8664) : elf_object);
        if (foreign) refused.push_back(name + " was made for 64-bit Windows, not for Linux");
        // Every object goes into the response file in index order, followed by the program to
        // write.
        response += "\"" + name + "\"\n";
    }
    ws.write("link.rsp", response + "-exe \"prog.exe\"\n");
    // No KOVRA_TARGET is set on this workspace, so the link is for Linux and the COFF objects are
    // the foreign ones.
    RunResult r = ws.tool("386link.exe", {"@" + ws.path("link.rsp")});
    EXPECT_EQ(r.status, 1) << r.output;
    std::size_t at = 0;
    for (const std::string& message : refused) {
        // Each search begins where the previous message was found, so a message that exists but
        // comes too early still fails the assertion.
        at = r.output.find(message, at);
        ASSERT_NE(at, std::string::npos) << message << " missing or out of order in\n" << r.output;
    }
    EXPECT_FALSE(ws.exists("prog.exe"));
}

// A resource file is linked only into a program of the target it was made for.
TEST(WindowsTools, AResourceFileOfAnotherTargetIsRefused) {
    Workspace ws;
    // The same Windows .res head as above, followed by sixteen zero bytes.
    ws.write("windows.res",
             std::string("\0\0\0\0\x20\0\0\0\xff\xff\0\0\xff\xff\0\0", 16) + std::string(16, '\0'));
    ws.write("linux.res", toolkit::resource_file_text({{"STRING", "1", "hello"}}));
    struct Case {
        const char* target;
        const char* resource_file;
        std::string message;
    };
    const Case cases[] = {
        {"", "windows.res",
         "windows.res is a Windows resource file: it is linked only into programs for Windows "
         "(KOVRA_TARGET=win32 or win64)"},
        {"win64", "linux.res",
         "linux.res was made for Linux, not for 64-bit Windows: compile its script again with "
         "KOVRA_TARGET=win64"},
    };
    // An empty KOVRA_TARGET means a Linux link, which must refuse the Windows .res; a win64 link
    // must refuse the Linux one.
    for (const Case& c : cases) {
        ws.set_env("KOVRA_TARGET", c.target);
        RunResult r = ws.tool("res2obj.exe", {c.resource_file, "res.obj"});
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message));
        // A refused resource file must leave no object behind.
        EXPECT_FALSE(ws.exists("res.obj"));
    }
}

TEST(WindowsTools, TheDebuggerRefusesAWindowsProgram) {
    Workspace ws;
    // The image's machine field is 0x8664, so this is a PE32+ program.
    ws.write("prog.exe", pe_image(0x8664));
    RunResult r = ws.tool("mdb.exe", {"prog.exe"});
    // The refusal happens with status 1 before any debugger would be started.
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.output,
                HasSubstr("mdb: error: prog.exe is a Windows program: gdb cannot debug it "
                          "here"));
}

// Module files of one target in the places gfortran reads from, and a run for another.
class ModuleTarget : public ::testing::Test {
  protected:
    // A run of src/user.f90, which uses module m, and of out.f90 when it defines a module,
    // writing module files into out/.
    std::vector<std::string> conflicts(const char* target_name, bool defines_module) {
        // Fills the fixture's settings, records and scans each time it is called;
        // claim_module_directory later reads these same members, so a claim must follow a
        // conflicts call.
        settings = toolkit::map_switches({"-mod " + ws.path("out")}, {});
        // The one source always present: src/user.f90, whose scan uses module m, with its other
        // record fields left empty.
        records = {{ws.path("src/user.f90"), ws.path("src/user.obj"), "", "", "", "", ""}};
        toolkit::SourceScan user;
        user.uses.push_back({"m", toolkit::ModuleNature::unspecified});
        scans = {user};
        // With defines_module, a second source out.f90 is added whose scan defines m, so the run
        // also writes m.mod into out/.
        if (defines_module) {
            records.push_back({ws.path("out.f90"), ws.path("out.obj"), "", "", "", "", ""});
            toolkit::SourceScan defining;
            defining.modules.push_back("m");
            scans.push_back(defining);
        }
        // Returns one message per conflicting place, or none when no module file of another target
        // would be read.
        return toolkit::module_target_conflicts(settings, records, scans,
                                                target_named(target_name));
    }

    Workspace ws;
    toolkit::CompileSettings settings;
    std::vector<toolkit::SourceRecord> records;
    std::vector<toolkit::SourceScan> scans;
};

TEST_F(ModuleTarget, AModuleFileOfAnotherTargetIsNotRead) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // name, contents
        const char* target;
        bool defines_module;
        std::string expected; // part of the one message, "" for none
    };
    // A marker file .kovra-target holding the target name labels the module files in a directory;
    // a directory with .mod files but no marker counts as Linux, and the trailing newline in the
    // marker is optional.
    const Case cases[] = {
        {"a Linux module file beside the source, win64 run",
         {{"src/m.mod", "x"}},
         "win64",
         false,
         "src/m.mod, made for Linux, not for 64-bit Windows: move it away"},
        {"a win64 one, win64 run",
         {{"src/m.mod", "x"}, {"src/.kovra-target", "win64\n"}},
         "win64",
         false,
         ""},
        {"a win32 one, Linux run",
         {{"src/m.mod", "x"}, {"src/.kovra-target", "win32"}},
         "linux",
         false,
         "made for 32-bit Windows, not for Linux"},
        {"a win32 one, win64 run",
         {{"src/m.mod", "x"}, {"src/.kovra-target", "win32"}},
         "win64",
         false,
         "made for 32-bit Windows, not for 64-bit Windows"},
        {"a win64 one in the module directory, which the run writes anew",
         {{"out/m.mod", "x"}, {"out/.kovra-target", "win64"}},
         "win64",
         true,
         ""},
        {"Linux module files where the win64 run writes its own",
         {{"out/other.mod", "x"}},
         "win64",
         true,
         "the module files in " + ws.path("out") + " were made for Linux"},
        {"nothing there yet", {}, "win32", true, ""},
        {"a win64 module file shadowing the one the run writes, Linux run",
         {{"src/m.mod", "x"}, {"src/.kovra-target", "win64"}},
         "linux",
         true,
         "src/m.mod, made for 64-bit Windows, not for Linux"},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty out/ and no src/, so module files and markers from
        // earlier cases cannot leak into it.
        std::filesystem::remove_all(ws.path("src"));
        std::filesystem::remove_all(ws.path("out"));
        std::filesystem::create_directories(ws.path("out"));
        for (const auto& [name, text] : c.files)
            ws.write(name, text);
        std::vector<std::string> found = conflicts(c.target, c.defines_module);
        if (c.expected.empty()) {
            EXPECT_THAT(found, ::testing::IsEmpty()) << c.what;
        } else {
            // A conflict case must give exactly one message, never one per file.
            ASSERT_EQ(found.size(), 1U) << c.what;
            EXPECT_THAT(found[0], HasSubstr(c.expected)) << c.what;
        }
    }
}

TEST_F(ModuleTarget, TheModuleDirectoryIsMarkedAsTheTargetsOwn) {
    std::filesystem::create_directories(ws.path("out"));
    // out/ holds nothing yet, so a win64 run with no module of its own finds no conflict.
    ASSERT_THAT(conflicts("win64", false), ::testing::IsEmpty());
    // A run that defines no module leaves the directory unmarked.
    ASSERT_TRUE(toolkit::claim_module_directory(settings, scans, target_named("win64")));
    EXPECT_FALSE(ws.exists("out/.kovra-target"));

    // This call makes the run define m, so the claim that follows writes the win64 marker.
    ASSERT_THAT(conflicts("win64", true), ::testing::IsEmpty());
    ASSERT_TRUE(toolkit::claim_module_directory(settings, scans, target_named("win64")));
    EXPECT_EQ(ws.read("out/.kovra-target"), "win64\n");
    // The marker is read back through module_directory_target, which must report win64.
    EXPECT_EQ(toolkit::module_directory_target(ws.path("out")), TargetKind::win64);

    // Once its module files are gone, a Linux run takes the directory back.
    ASSERT_THAT(conflicts("linux", true), ::testing::IsEmpty());
    ASSERT_TRUE(toolkit::claim_module_directory(settings, scans, target_named("linux")));
    // Claiming the directory for Linux removes the marker instead of writing "linux".
    EXPECT_FALSE(ws.exists("out/.kovra-target"));
}

} // namespace
} // namespace toolkit_test
