// Library outputs: an object library instead of a program, and the import-side files of a DLL.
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
} // namespace

TEST(Libraries, ObjectLibraryOutput) {
    struct Case {
        Lines args;
        Lines lines;
    };
    // The second row checks that the library name keeps its upper case; the third that a backslash
    // path is passed exactly as written.
    const Case cases[] = {
        {{"a.f90", "b.obj", "-out", "my.lib", "-pagesize", "16"},
         {"\"my.lib\"/PAGESIZE:16", "-+a.obj&", "-+\"b.obj\"&", ",;"}},
        {{"a.f90", "-out", "MY.LIB"}, {"\"MY.LIB\"", "-+a.obj&", ",;"}},
        {{"b.obj", "c.obj", "-out", "lib\\my.lib"},
         {"\"lib\\my.lib\"", "-+\"b.obj\"&", "-+\"c.obj\"&", ",;"}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s;
        // Every input is empty; the stub front end makes a.obj from a.f90, so only the listed
        // names matter.
        for (const char* file : {"a.f90", "b.obj", "c.obj"})
            s.write_file(file);
        // The library gets distinct content so that the later check can show the driver neither
        // deleted nor rewrote it before the manager ran; the stub manager writes nothing of its
        // own.
        s.write_file("my.lib", "old library");
        Result r = s.run(c.args);
        std::string context = ::testing::PrintToString(c.args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        const scenario::ToolCall* manager = scenario::call_of(r, "lm.exe");
        ASSERT_NE(manager, nullptr) << context;
        EXPECT_EQ(r.tools().back(), "lm.exe") << context;
        // The manager gets exactly two arguments, its own path and the "@" response file, with no
        // switches of its own.
        EXPECT_EQ(manager->argv.size(), 2u) << context;
        EXPECT_EQ(manager->argv[1], "@" + manager->argfile) << context;
        EXPECT_EQ(manager->argfile_lines, c.lines) << context;
        EXPECT_EQ(s.read_file("my.lib"), "old library")
            << context; // members are replaced, not the file
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    });
}

// After a DLL is linked: the module-definition file and import library for the "bc" and "msvc"
// conventions, the import definition file otherwise. Fragments are copied unchanged, in order.
TEST(Libraries, ImportLibraries) {
    struct Case {
        Lines args;
        std::string written;
        std::string content;
        std::string tool;
        Lines tool_args;
    };
    // The expected fragment text: d's fragment (written without a final newline, so one is added),
    // then e's, then old.obj's. The "%d %s" text shows that the content passes through without any
    // formatting.
    const std::string fragments = "_d1@0\n100%d %s\nlast\n_e1\nold1\n";
    // "bc" and "BC" give the same result, so the convention name is matched regardless of case.
    // Only "msvc" quotes the library name. With -out sub\x.dll the file is written as sub/x.def
    // but the tool receives backslash names. No convention, or an unknown one, writes d.imp and
    // runs no extra tool.
    const Case cases[] = {
        {{"-ml", "bc"},
         "d.def",
         "LIBRARY d\n\nEXPORTS\n" + fragments,
         "implib.exe",
         {"-c", "-i", "d.lib", "d.def"}},
        {{"-ml", "BC"},
         "d.def",
         "LIBRARY d\n\nEXPORTS\n" + fragments,
         "implib.exe",
         {"-c", "-i", "d.lib", "d.def"}},
        {{"-ml", "msvc"},
         "d.def",
         "LIBRARY \"d\"\n\nEXPORTS\n" + fragments,
         "lib.exe",
         {"/def:d.def", "/out:d.lib", "/machine:ix86"}},
        {{"-ml", "msvc", "-out", "sub\\x.dll"},
         "sub/x.def",
         "LIBRARY \"sub\\x\"\n\nEXPORTS\n" + fragments,
         "lib.exe",
         {"/def:sub\\x.def", "/out:sub\\x.lib", "/machine:ix86"}},
        {{}, "d.imp", fragments, "", {}},
        {{"-ml", "other"}, "d.imp", fragments, "", {}},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s(Edition::unlocked);
        for (const char* file : {"d.f90", "e.f90", "old.obj"})
            s.write_file(file);
        // The directory that the -out sub\x.dll row writes its definition file into.
        s.make_dir("work/sub");
        // Each call of the front end writes the definition (de$) and import (im$) fragments for d
        // and e. old.obj gets ready-made fragments beside it, so the copied text also covers
        // objects that were not compiled in this run.
        for (const char* ext : {"de$", "im$"}) {
            s.write_file(std::string("old.") + ext, "old1\n");
            s.tool("kovra_1.exe")
                .writes(std::string("d.") + ext, "_d1@0\n100%d %s\nlast")
                .writes(std::string("e.") + ext, "_e1\n");
        }
        // reports() replaces the stub's default, so no objects are written and both sources are
        // simply reported as successful, followed by the closing "(" line.
        s.tool("kovra_1.exe").reports("d.f90*d.obj*successful*-\ne.f90*e.obj*successful*-\n(\n");
        Lines args = {"d.f90", "e.f90", "old.obj", "-win", "-dll"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = s.run(args);
        std::string context = ::testing::PrintToString(args) + "\n" + r.out;
        ASSERT_EQ(r.status, 0) << context;
        EXPECT_EQ(s.read_file(c.written), c.content) << context;
        Lines expected_tools = {"kovra_1.exe", "386link.exe"};
        // The import-library tool appears as the third call only for conventions that have one.
        if (!c.tool.empty()) expected_tools.push_back(c.tool);
        EXPECT_EQ(r.tools(), expected_tools) << context;
        if (!c.tool.empty()) {

            // argv[0] is skipped because it is the tool's path under $BIN; only the switches are
            // compared.
            EXPECT_EQ(Lines(r.calls.back().argv.begin() + 1, r.calls.back().argv.end()),
                      c.tool_args)
                << context;
        }
        EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty()) << context;
    });
}

// A failing or missing import-library tool is explained; the run still succeeds.
TEST(Libraries, ImportLibraryToolFailures) {
    struct Case {
        std::string convention;
        std::string tool;
        bool missing;
        std::string output;
    };
    // A failing implib.exe adds only the pointer to README.DLL. A missing lib.exe is first
    // reported as "Program not found", followed by the same pointer.
    const Case cases[] = {
        {"bc", "implib.exe", false, "(see README.DLL for more information)\n"},
        {"msvc", "lib.exe", true,
         "Error calling lib.exe: Program not found\n(see README.DLL for more information)\n"},
    };
    for (const Case& c : cases) {
        Scenario s(Edition::unlocked);
        s.write_file("d.f90");
        if (c.missing)
            s.remove_tool(c.tool);
        else
            s.tool(c.tool).exits(1);
        Result r = s.run({"d.f90", "-win", "-dll", "-ml", c.convention});
        EXPECT_EQ(r.status, 0) << c.tool << "\n" << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.output)) << c.tool;
        // The definition file is written before the tool runs, so it remains even when the tool
        // fails or is missing.
        EXPECT_TRUE(s.exists("d.def")) << c.tool;
    }
}

TEST(Libraries, DefinitionFileThatCannotBeWritten) {
    Scenario s(Edition::unlocked);
    s.write_file("d.f90");
    // A directory with the definition file's name makes creating the file fail. The run ends with
    // status 4 after the linker, and no import-library tool is started.
    s.make_dir("work/d.def");
    Result r = s.run({"d.f90", "-win", "-dll", "-ml", "bc"});
    EXPECT_EQ(r.status, 4) << r.out;
    EXPECT_THAT(r.out,
                ::testing::EndsWith(
                    "ERROR --  Unable to create import library definition file: d.def\n.\n"));
    EXPECT_EQ(r.tools(), (Lines{"kovra_1.exe", "386link.exe"}));
    EXPECT_THAT(s.tmp_files(), ::testing::IsEmpty());
}
