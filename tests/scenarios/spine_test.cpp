// The driver's start-up and its end: help, finding its own directory and its tools, the echoes
// of tool calls, the order of pending output before an error, and the temporary files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <regex>

#include "../rows.hpp"
#include "harness.hpp"

using scenario::Result;
using scenario::Scenario;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using Lines = std::vector<std::string>;

namespace {

const std::string BANNER = "Vesk Zarnock Fortran 90 Compiler Release 4.00b\n";

std::string context(const Result& r) {
    return r.out + r.err;
}

// The line of the front end's argument file that names home_dir.
std::string base_line(const Result& r) {
    for (const scenario::ToolCall& call : r.calls)
        for (const std::string& line : call.argfile_lines)
            if (line.rfind("-base=", 0) == 0) return line;
    return "(no -base= line)";
}

} // namespace

TEST(Spine, NoArgumentsPrintsHelpAndEndsWithFive) {
    Scenario s;
    Result r = s.run({});
    EXPECT_EQ(r.status, 5);
    EXPECT_THAT(r.out, HasSubstr("usage: Kovra [@RESPFILE] [FILENAMES] [SWITCHES]\n"));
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
    EXPECT_THAT(r.out, StartsWith(BANNER));
    EXPECT_THAT(r.out, EndsWith("\nERROR --  Cannot find compiler's full path.\n"));
    EXPECT_THAT(r.calls, IsEmpty());
    EXPECT_THAT(s.tmp_files(), IsEmpty());
}

// home_dir follows the name the driver was started under; its real directory is the last resort.
TEST(Spine, HomeDirectoryAndTheFrontEndFoundFromIt) {
    enum Start { FullPath, LinkElsewhere, BareName };
    struct Case {
        std::string what;
        Start start;
        std::string path; // "" keeps PATH=$BIN
        bool front_end_in_work;
        std::string base;      // expected -base= line
        std::string front_end; // expected argv[0] of the front end
    };
    const Case cases[] = {
        {"full path", FullPath, "", false, "-base=$BIN/", "$BIN/kovra_1.exe"},
#ifdef _WIN32
        // The PATH entry gets a backslash; the working directory is searched first; a bare name
        // found nowhere is fatal ("" below).
        {"bare name along PATH", BareName, "$BIN", false, "-base=$BIN\\", "$BIN\\kovra_1.exe"},
        {"bare name, a front end in the working directory", BareName, "$BIN", true, "-base=.\\",
         ".\\kovra_1.exe"},
        {"bare name found nowhere along PATH", BareName, "$ROOT/empty", false, "", ""},
#else
        {"bare name along PATH", BareName, "$BIN", false, "-base=$BIN/", "$BIN/kovra_1.exe"},
        {"bare name, a front end planted in the working directory", BareName, "$BIN", true,
         "-base=$BIN/", "$BIN/kovra_1.exe"},
        {"link in a directory without tools, PATH has them", LinkElsewhere, "$ROOT/tools", false,
         "-base=$ROOT/tools/", "$ROOT/tools/kovra_1.exe"},
        {"link in a directory without tools, nothing on PATH", LinkElsewhere, "$ROOT/empty", false,
         "-base=$BIN/", "$BIN/kovra_1.exe"},
        {"bare name found nowhere along PATH", BareName, "$ROOT/empty", false, "-base=$BIN/",
         "$BIN/kovra_1.exe"},
#endif
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s;
        s.write_file("prog.f90");
        s.make_dir("empty");
        s.install_stub(s.make_dir("tools"), "kovra_1.exe");
        if (c.front_end_in_work) s.install_stub(s.work(), "kovra_1.exe");
        std::string path =
            std::regex_replace(std::regex_replace(c.path, std::regex("\\$BIN"), s.bin()),
                               std::regex("\\$ROOT"), s.root());
        if (!path.empty()) s.set_env("PATH", path);
        if (c.start == BareName) s.set_argv0("kovra");
        if (c.start == LinkElsewhere) {
#ifdef _WIN32
            return; // symbolic links
#endif
            std::filesystem::create_symlink(s.driver_path(), s.make_dir("links") + "/kovra");
            s.set_argv0(s.root() + "/links/kovra");
        }
        Result r = s.run({"prog.f90", "-c"});
        if (c.base.empty()) {
            EXPECT_EQ(r.status, 4) << c.what << "\n" << context(r);
            EXPECT_THAT(r.out, EndsWith("\nERROR --  Cannot find compiler's full path.\n"));
            return;
        }
        EXPECT_EQ(r.status, 0) << c.what << "\n" << context(r);
        EXPECT_EQ(base_line(r), c.base) << c.what;
        ASSERT_FALSE(r.calls.empty()) << c.what;
        EXPECT_EQ(r.calls[0].argv[0], c.front_end) << c.what;
    });
}

// Each tool is taken from beside the driver, else along PATH; one of its name in the working
// directory is never run in its place.
TEST(Spine, ToolsAreFoundInTheirOrder) {
    struct Case {
        bool in_work, in_bin, in_path;
        std::string linker; // "" when it is found nowhere
    };
    const Case cases[] = {
        {true, true, true, "$BIN/386link.exe"},
        {true, false, false, ""},
        {false, true, true, "$BIN/386link.exe"},
        {false, false, true, "$ROOT/tools" + scenario::DIR_SEP + "386link.exe"},
        {false, false, false, ""},
    };
    for_each_row(cases, [&](const Case& c) {
        Scenario s;
        s.write_file("prog.f90");
        std::string tools = s.make_dir("tools");
        s.set_env("PATH", s.bin() + scenario::PATH_SEP + tools);
        if (c.in_work) s.install_stub(s.work(), "386link.exe");
        if (!c.in_bin) s.remove_tool("386link.exe");
        if (c.in_path) s.install_stub(tools, "386link.exe");
        Result r = s.run({"prog.f90"});
        std::string what = c.linker.empty() ? "nowhere" : c.linker;
        if (c.linker.empty()) {
            EXPECT_EQ(r.status, 3) << context(r);
            EXPECT_THAT(r.out, HasSubstr("Error calling 386link.exe: Program not found\n"));
            EXPECT_THAT(r.tools(), ElementsAre("kovra_1.exe"));
        } else {
            EXPECT_EQ(r.status, 0) << what << "\n" << context(r);
            ASSERT_EQ(r.calls.size(), 2u) << what;
            EXPECT_THAT(r.calls[1].argv, ElementsAre(c.linker, "@$T4" + scenario::ARGFILE_END))
                << what;
        }
        EXPECT_THAT(s.tmp_files(), IsEmpty()) << what;
    });
}

// Names with blanks, given as single arguments, reach the tools whole.
TEST(Spine, ArgumentsWithBlanksReachTheToolsWhole) {
    Scenario s;
    s.write_file("my prog.f90");
    Result r = s.run({"my prog.f90", "-lst", "(f=my list.lst, w=132)"});
    EXPECT_EQ(r.status, 0) << context(r);
    ASSERT_EQ(r.tools(), (Lines{"kovra_1.exe", "386link.exe"}));
    EXPECT_THAT(r.calls[0].argfile_lines,
                Contains("-filenames my prog.f90*my prog.obj*my list.lst*"));
    EXPECT_THAT(r.calls[1].argfile_lines, Contains("\"my prog.obj\""));
    EXPECT_THAT(r.calls[1].argfile_lines, Contains("-exe \"my prog.exe\""));
    EXPECT_TRUE(s.exists("my prog.exe"));
}

TEST(Spine, ShowOnlyKeepAndVerboseEchoEveryToolCall) {
    struct Case {
        Lines switches;
        Lines expected; // lines of standard output, in order (others may come between)
        bool tools_run;
        bool temp_files_kept;
    };
    const std::string& end = scenario::ARGFILE_END;
    const Case cases[] = {
        {{"-#"},
         {"INVOKING: $BIN/kovra_1.exe $T2" + end,
          "ARGFILE $T2 contains:", "    -filenames prog.f90*prog.obj*"},
         false,
         false},
        {{"-keep"},
         {"CALLING: $BIN/kovra_1.exe $T1" + end, "CALLING: $BIN/386link.exe @$T4" + end},
         true,
         true},
        {{"-verbose"},
         {"CALLING: $BIN/kovra_1.exe $T1" + end, "callsys status: 0 errno:0 $BIN/kovra_1.exe",
          "CALLING: $BIN/386link.exe @$T4" + end, "callsys status: 0 errno:0 $BIN/386link.exe",
          "Deleting temp files:", "  deleting temp file $T2...", "  deleting temp file $T3...",
          "  deleting temp file $T1...", "  deleting temp file $T4..."},
         true,
         false},
        {{"-keep", "-verbose"},
         {"CALLING: $BIN/386link.exe @$T4" + end, "callsys status: 0 errno:0 $BIN/386link.exe"},
         true,
         true},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.write_file("prog.f90");
        Lines args{"prog.f90"};
        args.insert(args.end(), c.switches.begin(), c.switches.end());
        Result r = s.run(args);
        std::string what = ::testing::PrintToString(c.switches) + "\n" + context(r);
        EXPECT_EQ(r.status, 0) << what;
        EXPECT_EQ(r.calls.size(), c.tools_run ? 2u : 0u) << what;

        Lines out = r.lines();
        auto at = out.begin();
        for (const std::string& line : c.expected) {
            at = std::find(at, out.end(), line);
            EXPECT_NE(at, out.end()) << "missing or out of order: " << line << "\n" << what;
        }
        if (!c.temp_files_kept) {
            EXPECT_THAT(s.tmp_files(), IsEmpty()) << what;
        } else {
            EXPECT_EQ(s.tmp_files().size(), 4u) << what;
            EXPECT_THAT(r.out, ::testing::Not(HasSubstr("deleting temp file"))) << what;
        }
    }
}

// Temporary files are "ZFT" and at most five digits, readable by their owner only, and gone after
// the run; TMP decides where they are made.
TEST(Spine, TemporaryFilesFollowTmpAndAreRemovedAtExit) {
    enum Tmp { Own, Quoted, Missing, Unset };
    for (Tmp tmp : {Own, Quoted, Missing, Unset}) {
        Scenario s;
        s.write_file("prog.f90");
#ifdef _WIN32
        const std::string fallback = "\\"; // the root of the current drive
#else
        const std::string fallback = "/tmp";
#endif
        std::string expected_dir = tmp == Own || tmp == Quoted ? s.tmp() : fallback;
        if (tmp == Quoted) s.set_env("TMP", "\"" + s.tmp() + "\"");
        if (tmp == Missing) s.set_env("TMP", s.root() + "/no-such-dir");
        if (tmp == Unset) s.unset_env("TMP");
        s.tool("386link.exe").exits(1); // the files go after a failed run too
        Result r = s.run({"prog.f90"});
        std::string what = std::to_string(tmp) + "\n" + context(r);
        EXPECT_EQ(r.status, 3) << what;
        ASSERT_EQ(r.temp_names.size(), 4u) << what;
        for (const auto& [label, name] : r.temp_names) {
            std::filesystem::path path(name);
            EXPECT_EQ(path.parent_path(), expected_dir) << label << " " << what;
            EXPECT_TRUE(std::regex_match(path.filename().string(), std::regex("ZFT[0-9]{1,5}")))
                << name;
            EXPECT_FALSE(std::filesystem::exists(path)) << name << " left behind";
        }
        EXPECT_THAT(s.tmp_files(), IsEmpty()) << what;
    }
}

TEST(Spine, KeptTemporaryFilesAreReadableByTheirOwnerOnly) {
    Scenario s;
    s.write_file("prog.f90");
    Result r = s.run({"prog.f90", "-keep"});
    EXPECT_EQ(r.status, 0) << context(r);
    ASSERT_EQ(s.tmp_files().size(), 4u);
#ifndef _WIN32
    for (const std::string& name : s.tmp_files()) {
        struct stat info;
        ASSERT_EQ(stat((s.tmp() + "/" + name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
    }
    // The argument files still hold what the tools were given.
    EXPECT_EQ(s.read_file(r.real_name("$T1")), r.calls[0].raw.argfile_text);
#else
    // The argument files still hold what the tools were given, as text: CR LF line ends.
    std::string text = r.calls[0].raw.argfile_text;
    for (std::size_t pos = text.find('\n'); pos != std::string::npos;
         pos = text.find('\n', pos + 2))
        text.insert(pos, "\r");
    EXPECT_EQ(stub::read_whole_file(r.real_name("$T1")), text);
#endif
}

// Before an error line come the banner, the option listing, the notes and the warnings, each once.
TEST(Spine, PendingOutputComesBeforeTheErrorLineInItsOrder) {
    Scenario s;
    Result r = s.run({"missing.lib", "-zzz"});
    EXPECT_EQ(r.status, 4);
    Lines out = r.lines();
    ASSERT_GE(out.size(), 7u) << r.out;
    EXPECT_EQ(out[0] + "\n", BANNER);
    EXPECT_EQ(out[3], "Options:");
    EXPECT_THAT(Lines(out.end() - 3, out.end()),
                ElementsAre("Sending unknown switch \"-zzz\" to the linker.",
                            "WARNING --  Could not find specified library file missing.lib.",
                            "ERROR --  No source or object files specified."));
    EXPECT_THAT(r.calls, IsEmpty());

    // In a run that succeeds, warnings come last, after the temporary files are deleted.
    s.write_file("prog.f90");
    Result ok = s.run({"prog.f90", "missing.lib", "-verbose"});
    EXPECT_EQ(ok.status, 0) << context(ok);
    EXPECT_THAT(ok.out,
                EndsWith("  deleting temp file $T4...\n"
                         "WARNING --  Could not find specified library file missing.lib.\n"));
    EXPECT_EQ(ok.out.find(BANNER), 0u);
    EXPECT_EQ(ok.out.find(BANNER, 1), std::string::npos);
}
