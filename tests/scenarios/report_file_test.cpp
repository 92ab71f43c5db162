// The compiler-to-driver file: its records decide what is linked, what is deleted and whether the
// compilation succeeded; whatever it holds, the driver ends with a status and never crashes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harness.hpp"
#include "tool_files.hpp"

using scenario::Result;
using scenario::Scenario;
using ::testing::HasSubstr;

namespace {

using Lines = std::vector<std::string>;

// Five thousand characters in one name push a single record line past 5000 bytes. The "very long
// line" row expects the linker to get the whole name back, so any cut in the line shows up as a
// mismatch.
const std::string LONG_NAME = std::string(5000, 'x');

// Text that may hold NUL bytes, taken whole.
template <std::size_t N> std::string bytes(const char (&text)[N]) {
    // The size N - 1 drops only the array's final terminator, so NUL bytes inside the literal stay
    // in the string. For "\0\xff\x80\x01\n\0" the array has 7 elements and the result has length
    // 6; building the string from the pointer alone would stop at the first byte and give an empty
    // string.
    return std::string(text, N - 1);
}

struct Case {
    std::string what;
    std::string report;
    int status;
    // Compared with the linker's response file from its second line on, one line per expected
    // object.
    Lines linked;       // the object lines of the linker's response; empty: no link
    std::string output; // expected in standard output
    Lines removed;      // files the front end wrote that are gone after the run
    Lines kept;         // files the front end wrote that stay
    // Rows with records for b.f90 name it here as well, so both sources are written and passed on
    // the command line.
    Lines sources = {"a.f90"};
};

// A record is fields split by '*': source, object, a status word and a fourth field; a line "(" or
// "(end" closes the report. Status words are case sensitive, so "Successful" is refused. In these
// rows status 1 goes with a report that is empty, lacks its closing line or stops mid-record.
// Status 4 goes with a bare closing line, an unknown status word or an unsuccessful record. A
// record without a fourth field is not refused, but it links nothing.
const Case CASES[] = {
    {"successful record", "a.f90*a.obj*successful*x\n(\n", 0, {"\"a.obj\""}, "", {}, {"a.obj"}},
    {"closing line only", "(\n", 4, {}, "", {}, {"a.obj"}},
    {"empty file", "", 1, {}, "", {"a.obj"}, {}},
    {"no closing line", "a.f90*a.obj*successful*x\n", 1, {}, "", {"a.obj"}, {}},
    {"record cut short", "a.f90*a.obj*succ", 1, {}, "", {"a.obj"}, {}},
    {"unknown keyword",
     "a.f90*a.obj*Successful*x\n(\n",
     4,
     {},
     "ERROR --  Unknown compiler status code: Successful\nPlease call Zarnock Technical Support.\n",
     {},
     {}},
    {"no status field",
     "a.f90*a.obj\n(\n",
     4,
     {},
     "ERROR --  Unknown compiler status code: \nPlease call Zarnock Technical Support.\n",
     {},
     {}},
    {"empty line", "\n(\n", 4, {}, "ERROR --  Unknown compiler status code: \n", {}, {}},
    {"no fourth field", "a.f90*a.obj*successful\n(\n", 0, {}, "", {}, {}},
    {"empty fourth field", "a.f90*a.obj*successful*\n(\n", 0, {}, "", {}, {}},
    {"short record, then module object",
     "a.f90*a.obj*successful\nm*m*object*junk.tmp\na.f90*a.obj*successful*x\n(\n",
     0,
     {},
     "",
     {"junk.tmp"},
     {}},
    {"binary fields",
     bytes("\x7f\xfe\0*\x01*\x02\x03*\x04\n(\n"),
     4,
     {},
     "ERROR --  Unknown compiler status code: \x02\x03\n",
     {},
     {}},
    {"binary without separators",
     bytes("\0\xff\x80\x01\n\0"),
     4,
     {},
     "ERROR --  Unknown compiler status code: \n",
     {},
     {}},
    {"very long line",
     "a.f90*" + LONG_NAME + ".obj*successful*x\n(\n",
     0,
     {"\"" + LONG_NAME + ".obj\""},
     "",
     {},
     {}},
    {"separators repeated", "**a.f90**a.obj**successful*x\n(\n", 0, {"\"a.obj\""}, "", {}, {}},
    {"CR LF line ends",
     "a.f90*a.obj*successful*x\r\na.f90*a.obj*delete*junk.tmp\r\n(\r\n",
     0,
     {"\"a.obj\""},
     "",
     {"junk.tmp"},
     {}},
    {"no", "a.f90*a.obj*no*x\n(\n", 0, {}, "", {}, {"a.obj"}},
    {"delete",
     "a.f90*a.obj*successful*x\na.f90*a.obj*delete*junk.tmp\n(\n",
     0,
     {"\"a.obj\""},
     "",
     {"junk.tmp"},
     {"a.obj"}},
    {"unsuccessful, one source", "a.f90*a.obj*unsuccessful*x\n(\n", 4, {}, "", {"a.obj"}, {}},
    {"unsuccessful, two sources",
     "a.f90*a.obj*unsuccessful*x\nb.f90*b.obj*successful*x\n(\n",
     4,
     {},
     "ERROR --  Unsuccessful compilation in source file a.f90.\n",
     {"a.obj"},
     {"b.obj"},
     {"a.f90", "b.f90"}},
    {"closing line, then unsuccessful",
     "(\na.f90*a.obj*successful*x\n(\nb.f90*b.obj*unsuccessful*x\n(\n",
     4,
     {},
     "ERROR --  Unsuccessful compilation in source file b.f90.\n",
     {"b.obj"},
     {"a.obj"},
     {"a.f90", "b.f90"}},
    {"library after a failure",
     "a.f90*a.obj*unsuccessful*x\na.f90*a.obj*library*m.lib\na.f90*a.obj*object*c.obj\n(\n",
     4,
     {},
     "",
     {"a.obj", "m.lib", "c.obj"},
     {}},
};

} // namespace

TEST(ReportFile, RecordsAndDamagedFiles) {
    for (const Case& c : CASES) {
        Scenario s;
        for (const std::string& source : c.sources)
            s.write_file(source);
        // The fake front end writes all five files whatever its report says, so the removed and
        // kept lists can check what the driver deletes in every row.
        s.tool("kovra_1.exe")
            .reports(c.report)
            .writes("a.obj", "object")
            .writes("b.obj", "object")
            .writes("c.obj", "object")
            .writes("m.lib", "library")
            .writes("junk.tmp", "junk");
        Lines args = c.sources;
        Result r = s.run(args);
        std::string context = c.what + "\n" + r.out;
        EXPECT_EQ(r.status, c.status) << context;
        EXPECT_EQ(r.err, "") << context;
        EXPECT_THAT(r.out, HasSubstr(c.output)) << context;
        // A null call means the linker never ran, which is what rows with an empty linked list
        // require.
        const scenario::ToolCall* linker = scenario::call_of(r, "386link.exe");
        if (c.linked.empty()) {
            EXPECT_EQ(linker, nullptr) << context;
        } else if (linker) {
            // Skips the response's first line and takes as many lines as the row expects. For
            // "successful record" that is only the second line, which must be a.obj in quotes.
            Lines objects(linker->argfile_lines.begin() + 1,
                          linker->argfile_lines.begin() + 1 + static_cast<long>(c.linked.size()));
            EXPECT_EQ(objects, c.linked) << context;
        } else {
            ADD_FAILURE() << "not linked: " << context;
        }
        // HasSubstr with an empty expected output matches any text. Rows that expect no message
        // therefore need this extra check that no unsuccessful-compilation error was printed.
        if (c.output.find("Unsuccessful") == std::string::npos) {

            EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Unsuccessful compilation"))) << context;
        }
        for (const std::string& file : c.removed)
            EXPECT_FALSE(s.exists(file)) << file << ": " << context;
        for (const std::string& file : c.kept)
            EXPECT_TRUE(s.exists(file)) << file << ": " << context;
        // Even a damaged or refused report must leave no temporary file behind.
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    }
}

TEST(ReportFile, VerboseLines) {
    Scenario s;
    s.write_file("a.f90");
    // The record ends in two spaces and a tab, and the closing line is "(end". The echo shows the
    // record without that trailing white space and numbers the lines from 1.
    s.tool("kovra_1.exe").reports("a.f90*a.obj*successful*x  \t\n(end\n");
    Result r = s.run({"a.f90", "-c", "-verbose"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("***** Processing compiler to driver file $T3\n"
                                 "  comp->driver line 1: a.f90*a.obj*successful*x\n"
                                 "  comp->driver line 2: (end\n"));
}

// Module libraries: each is built when the next one starts, the last after the file was read.
TEST(ReportFile, ModuleLibraries) {
    Scenario s;
    s.write_file("m.f90");
    s.write_file("m1.lib", "old library");
    // a.obj and b.obj follow the m1.lib line and c.obj follows m2.lib, so each object goes into
    // the library named last before it. The spaces after m1.lib do not reach the library manager's
    // file.
    s.tool("kovra_1.exe")
        .reports("m.f90*m.obj*library*m1.lib  \n"
                 "m.f90*m.obj*object*a.obj\n"
                 "m.f90*m.obj*object*b.obj\n"
                 "m.f90*m.obj*library*m2.lib\n"
                 "m.f90*m.obj*object*c.obj\n"
                 "m.f90*m.obj*successful*-\n"
                 "(\n")
        .writes("m.obj", "object")
        .writes("a.obj", "module")
        .writes("b.obj", "module")
        .writes("c.obj", "module");
    Result r = s.run({"m.f90", "-verbose"});
    ASSERT_EQ(r.status, 0) << r.out;
    // One library manager call per library, both before the link.
    ASSERT_EQ(r.tools(), (Lines{"kovra_1.exe", "lm.exe", "lm.exe", "386link.exe"}));
    EXPECT_THAT(r.calls[1].argv,
                ::testing::ElementsAre("$BIN/lm.exe", "@$T4" + scenario::ARGFILE_END));
    // Each response file names the library in quotes, adds every module object as a "+" line
    // ending in " &", and closes with ",;".
    EXPECT_EQ(r.calls[1].argfile_lines,
              (Lines{"\"m1.lib\"", "+\"a.obj\" &", "+\"b.obj\" &", ",;"}));
    EXPECT_EQ(r.calls[2].argfile_lines, (Lines{"\"m2.lib\"", "+\"c.obj\" &", ",;"}));
    EXPECT_FALSE(s.exists("m1.lib")); // removed before the library manager rebuilt it
    // Module objects are gone once they are in a library, while the main object m.obj stays for
    // the link.
    for (const char* module : {"a.obj", "b.obj", "c.obj"})
        EXPECT_FALSE(s.exists(module)) << module;
    EXPECT_TRUE(s.exists("m.obj"));
    // The verbose message must appear exactly once, and the verbose invocation for m1.lib must
    // come before it.
    std::size_t first = r.out.find("Lib mgr was run\n");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(r.out.find("Lib mgr was run\n", first + 1), std::string::npos);
    EXPECT_LT(r.out.find("INVOKING: lm.exe\nArguments:\n    \"m1.lib\"\n"), first);
}

TEST(ReportFile, ModuleLibraryPageSize) {
    Scenario s;
    s.write_file("m.f90");
    s.tool("kovra_1.exe").reports("m.f90*m.obj*library*mods.lib\nm.f90*m.obj*object*a.obj\n(\n");
    // With -c no link follows, and the page size is appended to the quoted library name as
    // "/PAGESIZE:32".
    Result r = s.run({"m.f90", "-c", "-pagesize", "32"});
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(r.tools(), (Lines{"kovra_1.exe", "lm.exe"}));
    EXPECT_EQ(r.calls[1].argfile_lines, (Lines{"\"mods.lib\"/PAGESIZE:32", "+\"a.obj\" &", ",;"}));
}

// A library manager that fails gives a warning and fails the compilation; a failed front end
// builds no library and deletes the module objects.
TEST(ReportFile, ModuleLibraryFailures) {
    struct Case {
        std::string what;
        int library_manager_status;
        int front_end_status;
        Lines tools;
        std::string output;
    };
    // In the second row the library manager would succeed but is never run, since a failed front
    // end builds no library. The empty expected output in that row matches anything.
    const Case cases[] = {
        {"library manager fails",
         1,
         0,
         {"kovra_1.exe", "lm.exe"},
         "WARNING --  module library creation error! (m1.lib).\n"},
        {"front end fails", 0, 1, {"kovra_1.exe"}, ""},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.write_file("m.f90");
        s.tool("lm.exe").exits(c.library_manager_status);
        s.tool("kovra_1.exe")
            .reports("m.f90*m.obj*library*m1.lib\nm.f90*m.obj*object*a.obj\nm.f90*m.obj*successful*"
                     "-\n(\n")
            .writes("m.obj", "object")
            .writes("a.obj", "module")
            .exits(c.front_end_status);
        Result r = s.run({"m.f90"});
        // Both failures end the run with status 4, and the module object a.obj is deleted either
        // way.
        EXPECT_EQ(r.status, 4) << c.what << "\n" << r.out;
        EXPECT_EQ(r.tools(), c.tools) << c.what;
        EXPECT_THAT(r.out, HasSubstr(c.output)) << c.what;
        EXPECT_FALSE(s.exists("a.obj")) << c.what;
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << c.what;
    }
}
