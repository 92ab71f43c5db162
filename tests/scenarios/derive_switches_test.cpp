// The switches derived from the options, as the front end and the back end receive them, in
// order; the build stage; the listing suboptions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "harness.hpp"
#include "tool_files.hpp"

using scenario::argfile_of;
using scenario::backend_lines;
using scenario::concat;
using scenario::describe;
using scenario::Edition;
using scenario::Result;
using scenario::Scenario;
using ::testing::Contains;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using Lines = std::vector<std::string>;

// An rfind that starts at position 0 can match only at the start, so this is true exactly when s
// begins with prefix.
bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The front-end lines that the options give: after the stack switch (and "-g", which the target
// kind gives), up to the rendering of -fix.
Lines derived_lines(const Result& r) {
    Lines lines = argfile_of(r, "kovra_1.exe");
    auto first = std::find_if(lines.begin(), lines.end(),
                              [](const std::string& l) { return starts_with(l, "-stack "); });
    // With no stack line the result is empty, and the row's comparison then fails and shows what
    // was expected.
    if (first == lines.end()) return {};
    ++first;
    if (first != lines.end() && *first == "-g") ++first;
    // If neither -fix nor -nfix is present, everything after the start is taken.
    auto last = std::find_if(first, lines.end(),
                             [](const std::string& l) { return l == "-fix" || l == "-nfix"; });
    return Lines(first, last);
}

// Each search begins at the previous match, so other lines may come between the wanted ones. A
// repeated wanted entry can match the same line again: with wanted {"x", "x"}, a single "x"
// passes.
bool in_order(const Lines& lines, const Lines& wanted) {
    auto at = lines.begin();
    for (const std::string& w : wanted) {
        at = std::find(at, lines.end(), w);
        if (at == lines.end()) return false;
    }
    return true;
}

struct DeriveCase {
    Edition edition;
    Lines args;
    Lines front_end; // derived front-end switches, exactly and in order
    Lines back_end;  // back-end switches that must appear, in this order
    Lines not_back_end;
};

// Here "-maxfatals " ends in a blank when no count is given, and -nmaxfatals drops the line. -e1
// -e0 comes out as -e0 -e1. -win replaces -winconsole and gives -npause. -ml MSVC is lowered to
// msvc. "(l=0)" after -lst -xref sets both listings, each with width 128.
const DeriveCase derive_cases[] = {
    {Edition::locked,
     {"a.f90"},
     {"-chk", "-dal", "-hed", "-in", "-maxfatals ", "-pause", "-npca", "-nsav", "-stchk", "-trace",
      "-w", "-nwo", "-f90f", "-nf90", "-trap dio", "-winconsole"},
     {"-mGLOB_maintain_precision", "-mP3OPT_check_stack", "-mGLOB_nonstandard_lib"},
     {"-mP1FOPT_saveall_but_do_variable"}},
    {Edition::locked,
     {"-e1", "-e0", "-nwrap", "-nmaxfatals", "-win", "a.f90"},
     {"-chk", "-dal", "-e0", "-e1", "-hed", "-in", "-npause", "-npca", "-nsav", "-stchk", "-trace",
      "-w", "-nwo", "-nwrap", "-f90f", "-nf90", "-trap dio", "-win"},
     {},
     {}},
    {Edition::locked,
     {"-maxfatals", "5", "-d_intrinsic", "-mod", "m1;m2", "-nwin", "a.f90"},
     {"-chk", "-d_intrinsic", "-dal", "-hed", "-in", "-maxfatals 5", "-mod m1;m2", "-pause",
      "-npca", "-nsav", "-stchk", "-trace", "-w", "-nwo", "-f90f", "-nf90", "-trap dio"},
     {},
     {}},
    {Edition::locked,
     {"-lst", "(f=my.lst, w=80, l=60, i=y)", "a.f90"},
     {"-chk", "-dal", "-hed", "-in", "-maxfatals ", "-pause", "-npca", "-nsav", "-stchk", "-trace",
      "-w", "-nwo", "-f90f", "-nf90", "-trap dio", "-winconsole", "-lst,80,60,y"},
     {},
     {}},
    {Edition::locked,
     {"-lst", "-xref", "(l=0)", "a.f90"},
     {"-chk", "-dal", "-hed", "-in", "-maxfatals ", "-pause", "-npca", "-nsav", "-stchk", "-trace",
      "-w", "-nwo", "-f90f", "-nf90", "-trap dio", "-winconsole", "-lst,128,0,n", "-xref,128,0,n"},
     {},
     {}},
    {Edition::unlocked,
     {"a.f90"},
     {"-maxfatals ", "-pause", "-sav", "-stchk", "-winconsole", "-zfe_inline_intrinsic"},
     {"-mP1FOPT_saveall_but_do_variable", "-mP3OPT_check_stack"},
     {"-mGLOB_nonstandard_lib", "-mGLOB_maintain_precision"}},
    {Edition::unlocked,
     {"-ap", "-ml", "MSVC", "-nsav", "-t4", "a.f90"},
     {"-maxfatals ", "-pause", "-nsav", "-stchk", "-ml msvc", "-winconsole"},
     {"-mGLOB_machine_model=GLOB_MACHINE_MODEL_P4", "-mGLOB_maintain_precision",
      "-mP3OPT_check_stack", "-mGLOB_nonstandard_lib"},
     {"-mP1FOPT_saveall_but_do_variable"}},
    {Edition::unlocked,
     {"-trap", "x", "-dbl", "-vax", "-nstchk", "a.f90"},
     {"-dbl", "-maxfatals ", "-pause", "-sav", "-vax", "-trap x", "-winconsole"},
     {"-mP1FOPT_convert_real_to_double", "-mP1FOPT_saveall_but_do_variable", "-mP1FOPT_vms",
      "-mGLOB_nonstandard_lib"},
     {"-mP3OPT_check_stack"}},
};

} // namespace

// -keep is added to every run, but describe prints only the row's own arguments.
TEST(DeriveSwitches, FrontAndBackEndReceiveTheOptionsInOrder) {
    for (const DeriveCase& c : derive_cases) {
        Scenario s(c.edition);
        s.write_file("a.f90", "end\n");
        Lines args = c.args;
        args.push_back("-keep");
        Result r = s.run(args);
        EXPECT_EQ(r.status, 0) << describe(c.args) << "\n" << r.out;
        EXPECT_EQ(derived_lines(r), c.front_end) << describe(c.args);
        Lines back_end = backend_lines(s, r);
        EXPECT_TRUE(in_order(back_end, c.back_end)) << describe(c.args);
        for (const std::string& absent : c.not_back_end)
            EXPECT_THAT(back_end, Not(Contains(absent))) << describe(c.args);
    }
}

// The whole argument file of the default run of this edition.
TEST(DeriveSwitches, DefaultFrontEndArgumentFile) {
    Scenario s;
    s.write_file("prog.f90", "end\n");
    // -zfe_Extra comes out in lower case as the first line, ahead of the default lines.
    Result r = s.run({"prog.f90", "-zfe_Extra"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(argfile_of(r, "kovra_1.exe"),
              concat({"-zfe_extra"}, scenario::DEFAULT_FRONT_END_LINES));
}

TEST(DeriveSwitches, ModulePathsAndTheStarterKit) {
    Scenario s;
    s.write_file("a.f90", "end\n");
    // -wisk gives the module path . and $ROOT/lib along with -win, and the linker gets the same
    // directories as quoted -libpath entries.
    Result r = s.run({"-wisk", "a.f90"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(derived_lines(r), Contains("-mod .;$ROOT/lib"));
    EXPECT_THAT(derived_lines(r), Contains("-win"));
    EXPECT_THAT(argfile_of(r, "386link.exe"), Contains("-libpath \".\",\"$ROOT/lib\""));

    // The trailing ';' makes an empty third path, which the linker gets as "".
    r = s.run({"-mod", "m1;m2;", "a.f90"});
    EXPECT_THAT(argfile_of(r, "386link.exe"), Contains("-libpath \"m1\",\"m2\",\"\""));
}

TEST(DeriveSwitches, BuildStage) {
    Scenario s;
    s.write_file("a.f90", "end\n");

    // -zfd_run together with -c is warned about and ignored, so only the front end runs.
    Result r = s.run({"-c", "-zfd_run", "a.f90"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.tools(), (Lines{"kovra_1.exe"}));
    EXPECT_THAT(r.lines(),
                Contains("WARNING --  zfd_run switch incompatible with other switches, ignoring."));

    // Under -syn the front end is told to check syntax only, and no object is left behind.
    r = s.run({"-syn", "-c", "a.f90"});
    EXPECT_EQ(r.tools(), (Lines{"kovra_1.exe"}));
    EXPECT_THAT(derived_lines(r), Contains("-syn"));
    EXPECT_FALSE(s.exists("a.obj"));

    r = s.run({"-zfd_run", "a.f90", "-out", "p"});
    EXPECT_EQ(r.tools(), (Lines{"kovra_1.exe", "386link.exe", "p.exe"}));
}

struct ListingErrorCase {
    const char* list;
    const char* error;
};

// The rows are: a width too small, a length too small, a y/n keyword given "yes", two unknown
// keywords, a keyword with no value, and a list that begins with an empty pair.
const ListingErrorCase listing_errors[] = {
    {"(w=59)", "59 is out of range allowed for keyword w"},
    {"(l=5)", "5 is out of range allowed for keyword l"},
    {"(i=yes)", "yes is inappropriate argument to keyword i"},
    {"(ww=100)", "Unrecognized suboption keyword ww"},
    {"(x=1)", "Unrecognized suboption keyword x"},
    {"(w=80,l)", "Incomplete suboption keyword l"},
    {"(,w=80)", "Suboption list must contain keyword=arg pairs"},
};

TEST(DeriveSwitches, RefusedListingSuboptions) {
    for (const ListingErrorCase& c : listing_errors) {
        // Each bad list is tried under both -lst and -xref, each time in a fresh Scenario.
        for (const char* option : {"-lst", "-xref"}) {
            Scenario s;
            s.write_file("a.f90", "end\n");
            Result r = s.run({option, c.list, "a.f90"});
            EXPECT_EQ(r.status, 4) << option << c.list;
            EXPECT_EQ(r.lines().back(), std::string("ERROR --  ") + c.error + ".") << c.list;
            EXPECT_THAT(r.calls, IsEmpty()) << option << c.list;
        }
    }
}

namespace {

// The entries of the first option listing in the output: each begins with '-'; a word that does
// not is the text of the entry before it.
Lines listing_entries(const Result& r) {
    // Reading begins after the "Options:" line and stops at the first empty line after it.
    Lines entries;
    bool in_listing = false;
    for (const std::string& line : r.lines()) {
        if (line == "Options:") {
            in_listing = true;
            continue;
        }
        if (!in_listing) continue;
        if (line.empty()) break;
        std::size_t at = 0;
        // find_first_not_of stops on a non-blank, so word[0] below always exists.
        while ((at = line.find_first_not_of(' ', at)) != std::string::npos) {
            // On the last word of a line, end is npos: substr takes the rest of the line, and at
            // becoming npos ends the loop.
            std::size_t end = line.find(' ', at);
            std::string word = line.substr(at, end - at);
            // A word that begins with '-' opens a new entry, and any other word is joined to the
            // previous entry with one blank; for example, "-stack" and "20000h" become "-stack
            // 20000h".
            if (word[0] == '-' || entries.empty())
                entries.push_back(word);
            else
                entries.back() += " " + word;
            at = end;
        }
    }
    return entries;
}

struct ListedCase {
    Edition edition;
    Lines args;
    Lines listed;     // entries the listing shows
    Lines not_listed; // entries it does not show
};

// What the run works out stands in for the options' own in the listing, as far as the run got
// before it ended: -wisk's window type first, then a windowed program's -npause and the stack
// size, the kit's module path, -g turned off, the source form, -inln turned off, -ml's text in
// lower case, and the output's name.
const ListedCase listed_cases[] = {
    {Edition::locked, {"-wisk", "-asm", "a.f90", "b.f90"}, {"-win", "-pause"}, {"-stack 20000h"}},
    {Edition::locked, {"-wisk", "nope.f90"}, {"-win", "-npause", "-stack 20000h"}, {"-mod"}},
    {Edition::unlocked,
     {"-wisk", "-lst", "(q=1)", "a.f90"},
     {"-mod .;$ROOT/lib", "-inln"},
     {"-winconsole"}},
    {Edition::unlocked,
     {"-g", "-o2", "-d_intrinsic", "-lst", "(q=1)", "a.f90"},
     {"-ng", "-o0", "-inln"},
     {"-g", "-o2"}},
    {Edition::unlocked, {"-o0", "c.for", "*.obj"}, {"-fix", "-ninln"}, {"-nfix", "-inln", "-out"}},
    {Edition::unlocked,
     {"-out", "p", "-ml", "BC", "-asm", "a.f90", "b.f90"},
     {"-out p", "-ml BC", "-nfix"},
     {}},
    {Edition::unlocked, {"-out", "p", "-c", "-ml", "BC", "a.f90"}, {"-ml bc", "-nfix"}, {"-out p"}},
    {Edition::locked, {"-out", "p", "a.f90"}, {"-out p.exe", "-stack 20000h"}, {"-out p"}},
};

} // namespace

// Every source and object the rows name is written first, m.obj included so that *.obj matches.
// The listing is read whatever the run's status.
TEST(DeriveSwitches, TheListingShowsTheValuesAsFarAsTheRunWorkedThemOut) {
    for (const ListedCase& c : listed_cases) {
        Scenario s(c.edition);
        for (const char* file : {"a.f90", "b.f90", "c.for", "m.obj"})
            s.write_file(file, "end\n");
        Result r = s.run(c.args);
        const Lines entries = listing_entries(r);
        for (const std::string& entry : c.listed)
            EXPECT_THAT(entries, Contains(entry)) << describe(c.args) << "\n" << r.out;
        for (const std::string& entry : c.not_listed)
            EXPECT_THAT(entries, Not(Contains(entry))) << describe(c.args) << "\n" << r.out;
    }
}
