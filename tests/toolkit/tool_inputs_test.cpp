// How each tool reads what the driver writes for it: argument files, response files, switches.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../rows.hpp"
#include "common/text_file.hpp"
#include "common/words.hpp"
#include "front_end/compile_settings.hpp"
#include "front_end/front_end_args.hpp"
#include "librarian/archive.hpp"
#include "librarian/library_commands.hpp"
#include "linker/link_request.hpp"

namespace toolkit {
namespace {

// Each driver line is star-separated: source and object are required and listing is optional; a
// DLL record adds the export list and the fragment. Backslashes come out as forward slashes, and
// spaces stay inside a name.
TEST(FileRecords, SplitIntoTheFilesOfOneSource) {
    struct Case {
        const char* line;
        bool dll;
        std::vector<std::string> expected; // source, object, listing, export list, fragment
    };
    const Case cases[] = {
        {"prog.f90*prog.obj*", false, {"prog.f90", "prog.obj", "", "", ""}},
        {"a.f90*a.obj*a.lst*", false, {"a.f90", "a.obj", "a.lst", "", ""}},
        {"src\\a.f90*src\\a.obj*", false, {"src/a.f90", "src/a.obj", "", "", ""}},
        {"my list.f90*x.obj*my list.lst*", false, {"my list.f90", "x.obj", "my list.lst", "", ""}},
        {"d.f90*d.obj*d.xp$*d.de$", true, {"d.f90", "d.obj", "", "d.xp$", "d.de$"}},
        {"d.f90*d.obj*d.lst*d.xp$*d.im$", true, {"d.f90", "d.obj", "d.lst", "d.xp$", "d.im$"}},
    };
    // An ASSERT inside the lambda returns only from that lambda, so one bad row still lets the
    // other rows be checked.
    for_each_row(cases, [&](const Case& c) {
        std::optional<SourceRecord> r = parse_file_record(c.line, c.dll);
        ASSERT_TRUE(r) << c.line;
        EXPECT_EQ((std::vector<std::string>{r->source, r->object, r->listing, r->export_list,
                                            r->export_fragment}),
                  c.expected)
            << c.line;
    });
    // These are rejected: an empty line, a source with no object, an empty source, an empty
    // object, and five fields for a non-DLL record.
    for (const char* bad : {"", "a.f90", "*a.obj*", "a.f90**", "a*b*c*d*e*"})
        EXPECT_FALSE(parse_file_record(bad, false)) << bad;
    // A DLL record needs its export fields, so a line that would pass for an ordinary source fails
    // here.
    EXPECT_FALSE(parse_file_record("d.f90*d.obj*", true));
}

TEST(FrontEndArguments, SwitchesThenRecords) {
    // Two kinds of line are mixed here: switches, and bare file records. -backend_fig and
    // -compiler_to_driver name files, with backslashes turned into slashes. The trailing empty
    // line adds nothing.
    ParsedArgs parsed = parse_front_end_args({
        "-base=/opt/kovra/bin/",
        "-stack 20000h",
        "-nfix",
        "-backend_fig=C:\\tmp\\ZFT1",
        "-compiler_to_driver /tmp/ZFT2",
        "-filenames b.f90*b.obj*",
        "a.f90*a.obj*",
        "",
    });
    ASSERT_TRUE(parsed.args) << parsed.error;
    EXPECT_EQ(parsed.args->backend_file, "C:/tmp/ZFT1");
    EXPECT_EQ(parsed.args->report_file, "/tmp/ZFT2");
    // The record carried by -filenames comes first, so the bare record line ends up second.
    ASSERT_EQ(parsed.args->records.size(), 2u);
    EXPECT_EQ(parsed.args->records[1].source, "a.f90");
    // Five of these lines are kept as switches; the file-naming lines and the bare record are not
    // counted.
    EXPECT_EQ(parsed.args->switches.size(), 5u);

    struct Bad {
        std::vector<std::string> lines;
        const char* error;
    };
    // A run needs both -compiler_to_driver and -filenames, and a record without an object is
    // reported as malformed.
    const Bad bad[] = {
        {{"-filenames a.f90*a.obj*"}, "no -compiler_to_driver"},
        {{"-compiler_to_driver r"}, "no -filenames"},
        {{"-compiler_to_driver r", "-filenames a.f90"}, "malformed file record"},
    };
    // Each bad set gives no arguments and an error that contains the expected words.
    for (const Bad& b : bad) {
        ParsedArgs p = parse_front_end_args(b.lines);
        EXPECT_FALSE(p.args);
        EXPECT_NE(p.error.find(b.error), std::string::npos) << p.error;
    }
}

// Checks membership by linear search, so these checks ignore the order of flags.
bool has(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The cases check only that each listed flag is present, so extra flags and their order do not
// matter. Back-end levels map this way: opt_level 3 gives -O2, and adding the IPO switches gives
// -O3. "-mod out;more" gives -J for the first directory and -I for the rest.
TEST(CompileSettings, DriverSwitchesBecomeGfortranFlags) {
    struct Case {
        std::vector<std::string> fe, be;
        std::vector<std::string> flags; // each must be present
    };
    const Case cases[] = {
        {{"-g", "-chk", "-in"},
         {"-mGLOB_opt_level=0"},
         {"-O0", "-g", "-fcheck=bounds,do,mem,pointer,recursion", "-fimplicit-none"}},
        {{"-trap dio"}, {}, {"-ffpe-trap=zero,invalid,overflow"}},
        {{"-dbl", "-sav", "-vax", "-nw", "-fix"},
         {},
         {"-fdefault-real-8", "-fno-automatic", "-fdec", "-w", "-ffixed-form"}},
        {{"-mod out;more", "-i inc"}, {}, {"-Jout", "-Imore", "-Iinc"}},
        {{"-maxfatals 3", "-syn", "-stchk"},
         {},
         {"-fmax-errors=3", "-fsyntax-only", "-fstack-check"}},
        {{}, {"-mGLOB_opt_level=3"}, {"-O2"}},
        {{}, {"-mGLOB_opt_level=3", "-mIPOPT_activate", "-mIPOPT_temp_dir=."}, {"-O3"}},
        {{"-dllname d*d"}, {}, {"-fPIC"}},
        {{"-trace"}, {}, {"-fbacktrace", "-g1"}},
    };
    for (const Case& c : cases) {
        CompileSettings s = map_switches(c.fe, c.be);
        for (const std::string& flag : c.flags)
            EXPECT_TRUE(has(s.flags, flag)) << flag;
    }
    // None of these switches has a gfortran equivalent. So only the baseline -O0 and
    // -fno-backtrace remain, and nothing is counted as unknown.
    CompileSettings quiet = map_switches(
        {"-nchk", "-ntrap", "-nsav", "-pause", "-winconsole", "-zfe_vesk", "-stack 20000h"}, {});
    EXPECT_EQ(quiet.flags, (std::vector<std::string>{"-O0", "-fno-backtrace"}));
    EXPECT_TRUE(quiet.unknown.empty());
    // A switch the mapping does not know lands in unknown instead of being passed to gfortran.
    EXPECT_EQ(map_switches({"-frobnicate"}, {}).unknown, std::vector<std::string>{"-frobnicate"});
}

// -zfe-xxx reaches the front end lower-cased as a switch of its own, -zbe's argument as a line of
// the back-end file, case kept: both are gfortran options, given after the designed flags.
TEST(CompileSettings, PassedOptionsReachGfortranAfterTheDesignedFlags) {
    // Only -zfe- followed by an option passes through. The -zfe_ forms, and a bare -zfe-, are
    // collected as ignored. In the back end, "-I" and the next item "my inc" join into one flag.
    CompileSettings s =
        map_switches({"-zfe-fallow-argument-mismatch", "-g", "-zfe_vesk", "-zfe_inline_intrinsic",
                      "-zfe-", "-i inc"},
                     {"-DLevel=2", "-mP1FOPT_vms", "-mGLOB_opt_level=3", "-march=x86-64", "-I",
                      "my inc", "-Iother", "-mIPOPT_temp_dir=."});
    // The expected order is: optimisation from the back end, then the front end's designed flags,
    // then -zfe- options, then back-end pass-throughs, and finally include flags starting with -i.
    EXPECT_EQ(s.flags, (std::vector<std::string>{"-O2", "-g", "-fno-backtrace", "-fdec",
                                                 "-fallow-argument-mismatch", "-DLevel=2",
                                                 "-march=x86-64", "-Iinc", "-Imy inc", "-Iother"}));
    // include_dirs holds the bare paths, in the same order as their -I flags.
    EXPECT_EQ(s.include_dirs, (std::vector<std::string>{"inc", "my inc", "other"}));
    EXPECT_EQ(s.ignored, (std::vector<std::string>{"-zfe_vesk", "-zfe_inline_intrinsic", "-zfe-"}));
    EXPECT_TRUE(s.unknown.empty());

    // The designed -O0 of a debugging build is the back end's own switch, not a second flag.
    EXPECT_EQ(map_switches({}, {"-mGLOB_opt_level=3", "-O0"}).flags,
              (std::vector<std::string>{"-O0", "-fno-backtrace"}));
}

TEST(CompileSettings, ListingsAndAssembly) {
    // "-lst,132,0,y" reads as width 132, length 0, include yes. The assembly path has its
    // backslash turned into a slash.
    CompileSettings s =
        map_switches({"-lst,132,0,y", "-xref,132,0,y"}, {"-mGLOB_as_output_file=src\\a.asm"});
    EXPECT_TRUE(s.listing_source);
    EXPECT_TRUE(s.listing_xref);
    EXPECT_EQ(s.listing.width, 132);
    EXPECT_EQ(s.listing.length, 0);
    EXPECT_TRUE(s.listing.include);
    EXPECT_EQ(s.asm_file, "src/a.asm");
    // A format that cannot be parsed falls back to width 128 and length 57.
    ListingFormat defaults = parse_listing_format("garbage");
    EXPECT_EQ(defaults.width, 128);
    EXPECT_EQ(defaults.length, 57);
}

TEST(LinkRequest, ResponseLinesBecomeInputsAndOutput) {
    // The lines map as follows. Quoted lines are objects. -lib splits on spaces and commas, so "my
    // lib.lib" becomes "my" and "lib.lib". -libpath splits on commas, and quotes keep a space.
    // -implib goes to shared_objects. -order and -twocase are the two ignored switches.
    LinkRequest r = parse_link_lines({
        "\"/opt/kovra/bin/kovinitw.obj\"",
        "\"src\\prog.obj\"",
        "-lib import1.lib import2.lib",
        "-lib  my lib.lib",
        "-lib a.lib,b.lib",
        "-libpath \"C:\\libs\",\"d two\"",
        "-stack 20000h",
        "-order class CODE",
        "-exe \"out\\prog.exe\"",
        "-map \"prog.map\"",
        "-twocase",
        "-implib \"k.dll\"",
        "-frob",
    });
    EXPECT_EQ(r.objects, (std::vector<std::string>{"/opt/kovra/bin/kovinitw.obj", "src/prog.obj"}));
    EXPECT_EQ(r.libraries, (std::vector<std::string>{"import1.lib", "import2.lib", "my", "lib.lib",
                                                     "a.lib", "b.lib"}));
    EXPECT_EQ(r.library_dirs, (std::vector<std::string>{"C:/libs", "d two"}));
    EXPECT_EQ(r.output, "out/prog.exe");
    EXPECT_FALSE(r.shared);
    EXPECT_TRUE(r.map_wanted);
    EXPECT_EQ(r.map_file, "prog.map");
    EXPECT_EQ(r.shared_objects, std::vector<std::string>{"k.dll"});
    EXPECT_EQ(r.unknown, std::vector<std::string>{"-frob"});
    EXPECT_EQ(r.stack, "20000h");
    EXPECT_EQ(r.ignored.size(), 2u);
    // Only -dll makes the request a shared object; -exe leaves shared false.
    EXPECT_TRUE(parse_link_lines({"-dll \"d.dll\""}).shared);
}

TEST(LibraryCommands, BothLineFormsOfTheDriver) {
    // This is the user's form: a library line with /PAGESIZE, and "-+" lines that replace objects.
    // Each continued line ends in '&', and ",;" closes the list.
    LibraryCommands user =
        parse_library_lines({"\"my.lib\"/PAGESIZE:16", "-+a.obj&", "-+\"dir\\b.obj\"&", ",;"});
    EXPECT_EQ(user.error, "");
    EXPECT_EQ(user.library, "my.lib");
    EXPECT_EQ(user.page_size, "16");
    EXPECT_EQ(user.add, (std::vector<std::string>{"a.obj", "dir/b.obj"}));

    // This is the module form: "+" adds and "-" removes, with a space allowed before the '&'.
    LibraryCommands modules =
        parse_library_lines({"\"mods.lib\"", "+\"a.obj\" &", "+\"b.obj\" &", "-old.obj &", ",;"});
    EXPECT_EQ(modules.error, "");
    EXPECT_EQ(modules.add, (std::vector<std::string>{"a.obj", "b.obj"}));
    EXPECT_EQ(modules.remove, std::vector<std::string>{"old.obj"});

    // Each of these is an error: no lines, an unclosed quote, an unknown library option, a line
    // with neither + nor -, and a + with no name.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{},
                                               {"\"unclosed"},
                                               {"\"x.lib\"/SIZE:3"},
                                               {"\"x.lib\"", "a.obj&"},
                                               {"\"x.lib\"", "+&"}})
        EXPECT_NE(parse_library_lines(bad).error, "");
}

// An archive as GNU ar writes it: the symbol index, the long-name table, members padded to even
// offsets.
std::string ar_member(const std::string& name, const std::string& bytes) {
    // The 60-byte header has a 16-byte name field, 32 blank bytes for the date, owner, group and
    // mode fields, a 10-byte size, and "`\n". An odd size such as "one" (3 bytes) gets one newline
    // of padding.
    std::string header = name;
    header.resize(16, ' ');
    header += std::string(32, ' ');
    std::string size = std::to_string(bytes.size());
    size.resize(10, ' ');
    return header + size + "`\n" + bytes + (bytes.size() % 2 ? "\n" : "");
}

// A directory of files for the library manager's comparisons, removed at the end.
class ArchiveFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps concurrent runs of the test binary in separate directories.
        dir_ = std::filesystem::temp_directory_path() / ("kovra-ar-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Parent directories are created so each row can keep files of the same name under its own
    // subdirectory. The binary mode writes the bytes exactly as given.
    std::string write(const std::string& name, const std::string& text) {
        std::filesystem::path path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(ArchiveFiles, MembersByNameAsArKeepsThem) {
    // "/" is the symbol index and "//" the long-name table, so neither counts as a member. "/0"
    // takes its name from offset 0 of the table, up to the "/\n".
    std::string text = "!<arch>\n" + ar_member("/", "index") +
                       ar_member("//", "a_rather_long_member_name.obj/\n") +
                       ar_member("x.obj/", "one") + ar_member("/0", "long") +
                       ar_member("x.obj/", "two!");
    std::optional<Archive> archive = read_archive(text);
    ASSERT_TRUE(archive);
    EXPECT_TRUE(archive->has_symbol_index);
    ASSERT_EQ(archive->members.size(), 3u);
    // Member offsets point into the whole archive text, at the bytes just after each header.
    auto bytes_of = [&text](const ArchiveMember& member) {
        return text.substr(member.offset, member.size);
    };
    EXPECT_EQ(archive->members[1].name, "a_rather_long_member_name.obj");
    EXPECT_EQ(bytes_of(archive->members[1]), "long");
    EXPECT_EQ(bytes_of(archive->members[2]), "two!");

    // ar replaces the k-th member of a name with the k-th file of that name; the library on disk
    // is compared with the files on disk, by size and then by bytes.
    ArchiveFile library(write("lib.a", text));
    ASSERT_TRUE(library.archive());
    EXPECT_EQ(library.archive()->members.size(), 3u);
    struct Row {
        std::vector<std::string> files;
        std::vector<std::string> bytes; // "" leaves the file unwritten
        bool unchanged;
    };
    int row_number = 0;
    // A match needs the same names, in the same order and number, with equal bytes. Swapping the
    // two x.obj files, adding a third one, different bytes of the same size, a different size, a
    // missing file, or a new name each count as a change.
    for (const Row& row : std::vector<Row>{
             {{"d/x.obj", "e/x.obj"}, {"one", "two!"}, true},
             {{"x.obj"}, {"one"}, true},
             {{"e/x.obj", "d/x.obj"}, {"two!", "one"}, false},
             {{"x.obj", "x.obj", "x.obj"}, {"one", "two!", "one"}, false},
             {{"a_rather_long_member_name.obj"}, {"lonG"}, false}, // same size, other bytes
             {{"a_rather_long_member_name.obj"}, {"longer"}, false},
             {{"d/x.obj", "e/x.obj"}, {"one", ""}, false}, // a file that is not there
             {{"new.obj"}, {"one"}, false},
         }) {
        std::vector<std::string> paths;
        // Each row gets its own directory, so files written for earlier rows cannot satisfy a
        // later one. An empty byte string leaves its path pointing at nothing.
        std::string row_dir = "row" + std::to_string(++row_number) + "/";
        for (std::size_t i = 0; i < row.files.size(); ++i)
            paths.push_back(row.bytes[i].empty() ? (dir_ / (row_dir + row.files[i])).string()
                                                 : write(row_dir + row.files[i], row.bytes[i]));
        EXPECT_EQ(adding_changes_nothing(library, paths), row.unchanged) << row.files.front();
    }

    // Damaged archives are none: they are left to ar to rebuild or refuse.
    std::string good = "!<arch>\n" + ar_member("x.obj/", "one");
    // These are broken in turn: the magic is cut short, the magic is wrong, the body is truncated,
    // the header is truncated, "/7" appears with no long-name table, and the table's entry has no
    // terminating "/\n".
    for (const std::string& bad :
         {std::string("!<arch"), "<arch>\n" + ar_member("x.obj/", "one"),
          good.substr(0, good.size() - 3), good.substr(0, 40),
          "!<arch>\n" + ar_member("/7", "long"),
          "!<arch>\n" + ar_member("//", "no end") + ar_member("/0", "x")}) {
        EXPECT_FALSE(read_archive(bad)) << bad;
        EXPECT_FALSE(ArchiveFile(write("bad.a", bad)).archive()) << bad;
    }
    std::string huge_size = good;
    // Offset 8 skips the magic and 48 skips the name field and the blank fields, landing on the
    // size. A size of 9999999999 runs far past the text.
    huge_size.replace(8 + 48, 10, "9999999999");
    EXPECT_FALSE(read_archive(huge_size));
    EXPECT_FALSE(ArchiveFile(dir_.string()).archive()) << "a directory is no archive";
    EXPECT_FALSE(ArchiveFile((dir_ / "missing.a").string()).archive());
}

// Files are read whole by one read() into a string whose storage is reused from file to file:
// what a longer file left in it must never show through a shorter one.
using FileReading = ArchiveFiles;

TEST_F(FileReading, WholeFilesThroughOneReusedString) {
    std::string large(3 << 20, 'x'); // beyond the size that asks for huge pages
    // A NUL in the middle shows that reading is byte-exact and does not stop at a terminator.
    large[large.size() / 2] = '\0';
    struct Row {
        const char* name;
        std::string bytes;
    };
    std::string reused;
    // This order makes the reused string grow, shrink to 4 bytes, drop to zero, and grow again.
    // Each step checks that its size follows the current file.
    for (const Row& row : std::vector<Row>{{"large", large},
                                           {"short", std::string("ab\0c", 4)},
                                           {"empty", ""},
                                           {"again", large}}) {
        std::string path = write(row.name, row.bytes);
        ASSERT_TRUE(read_file_into(path, reused)) << row.name;
        // Comparing with == keeps a failure from printing megabytes; the message shows only the
        // size.
        EXPECT_TRUE(reused == row.bytes) << row.name << ": " << reused.size() << " bytes";
        EXPECT_EQ(read_whole_file(path), row.bytes) << row.name;
    }
    // A file whose status gives no size is read to its end all the same.
    std::optional<std::string> status = read_whole_file("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Pid:"), std::string::npos);
    // Both a missing path and a directory give no content, not an empty string.
    EXPECT_FALSE(read_whole_file((dir_ / "missing").string()));
    EXPECT_FALSE(read_whole_file(dir_.string())) << "a directory is no file";
}

// This fixture works like ArchiveFiles, but write creates no parent directories: every file sits
// directly in dir_.
class ResponseFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kovra-rsp-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(ResponseFiles, NestWithQuotesAndStopAtTheDepthLimit) {
    // These 13 bytes hold a CRLF line end and an embedded NUL. The expected lines show the
    // carriage return and the NUL dropped, so the line reads "c.obj".
    std::string inner = write("inner", std::string("b.obj\r\nc\0.obj", 13));
    // A quoted @"path" line is expanded in place, between the lines around it.
    write("outer", "a.obj\n@\"" + inner + "\"\n-exe \"p.exe\"\n");
    ExpandedLines lines = expand_response_lines({"@" + (dir_ / "outer").string()});
    EXPECT_EQ(lines.error, "");
    EXPECT_EQ(lines.lines, (std::vector<std::string>{"a.obj", "b.obj", "c.obj", "-exe \"p.exe\""}));

    std::string self = (dir_ / "self").string();
    // The file names itself, so expansion recurses until the depth limit stops it with an error
    // and no endless loop.
    write("self", "x\n@" + self + "\n");
    ExpandedLines looped = expand_response_lines({"@" + self});
    EXPECT_NE(looped.error.find("nested too deeply"), std::string::npos);
    EXPECT_NE(expand_response_lines({"@/nonexistent/file"}).error, "");
}

TEST(SplitItems, QuotesGroupAndSeparatorsSplit) {
    // Quotes group text that contains separators. A run of separators such as ";;" yields no empty
    // item, while a quoted "" yields one. Input of only separators and spaces gives nothing.
    EXPECT_EQ(split_items("\"a b\",c;;d", ",;"), (std::vector<std::string>{"a b", "c", "d"}));
    EXPECT_EQ(split_items("\"\"", ","), std::vector<std::string>{""});
    EXPECT_TRUE(split_items(" , ", ", ").empty());
}

} // namespace
} // namespace toolkit
