// What the dependency scanner finds in free- and fixed-form sources.
#include "front_end/source_scanner.hpp"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "common/worker_pool.hpp"
#include "front_end/build_plan.hpp"
#include "front_end/input_files.hpp"
#include "tool_runner.hpp"

namespace toolkit {
namespace {

// One expectation for the scanner: the names of the modules it defines in lower case, the
// non-intrinsic uses in order, and the submodules written as parent:child.
struct ScanCase {
    const char* title;
    const char* text;
    SourceForm form;
    std::vector<std::string> modules;
    std::vector<std::string> used; // names of uses whose nature is not intrinsic
    // The default is empty, so cases that declare no submodule can leave it out.
    std::vector<std::string> submodules = {};
};

// Keeps the order and any repeats of the uses and drops only those marked intrinsic, so a case
// lists exactly the uses that count as dependencies.
std::vector<std::string> non_intrinsic_uses(const SourceScan& scan) {
    std::vector<std::string> names;
    for (const ModuleUse& use : scan.uses)
        if (use.nature != ModuleNature::intrinsic) names.push_back(use.name);
    return names;
}

// Names come back in lower case; END MODULE, MODULE PROCEDURE and MODULE FUNCTION define nothing;
// text in strings and comments is not read as statements, and neither are assignments to variables
// called use or module; in fixed form, blanks inside keywords and names are dropped and anything
// past column 72 is ignored.
TEST(SourceScanner, FindsModulesAndUses) {
    const ScanCase cases[] = {
        {"plain free form",
         "module A\ncontains\nend module a\nprogram p\n use B\nend\n",
         SourceForm::free,
         {"a"},
         {"b"}},
        {"upper case and only lists",
         "MODULE Geo\n USE Maths, ONLY: pi\n use :: io\nEND MODULE\n",
         SourceForm::free,
         {"geo"},
         {"maths", "io"}},
        {"module procedure and module functions are no definitions",
         "module m\ninterface g\n module procedure f\nend interface\ninterface\n"
         " module function h(x)\n end function\nend interface\nend module\n",
         SourceForm::free,
         {"m"},
         {}},
        {"end module names no module", "end module q\nendmodule r\n", SourceForm::free, {}, {}},
        {"intrinsic nature is not a dependency",
         "use, intrinsic :: iso_c_binding\nuse, non_intrinsic :: mine\n",
         SourceForm::free,
         {},
         {"mine"}},
        {"continuation and semicolons",
         "use &\n  & first\nuse second; use third ! use fourth\n",
         SourceForm::free,
         {},
         {"first", "second", "third"}},
        {"strings and comments hide statements",
         "print *, 'use a; module b'\n! use c\nx = \"use d\" // 'it''s'\n",
         SourceForm::free,
         {},
         {}},
        {"assignments to names like keywords",
         "use = 1\nuse(2) = 3\nmodule = 4\n",
         SourceForm::free,
         {},
         {}},
        {"a label before the statement", "10 use labelled\n", SourceForm::free, {}, {"labelled"}},
        {"fixed form columns and comments",
         "C     use commented\n*     use starred\n      module FIXED\n      use inner\n"
         "      end module\n",
         SourceForm::fixed,
         {"fixed"},
         {"inner"}},
        {"fixed form continuation in column 6",
         "      use\n     &   joined\n      end\n",
         SourceForm::fixed,
         {},
         {"joined"}},
        {"fixed form use with blanks anywhere, not an assignment",
         "      U S E M\n      u s e , intrinsic :: iso_c_binding\n      USE MY MOD, ONLY: X\n"
         "      users = 1\n      use max(1) = 2\n",
         SourceForm::fixed,
         {},
         {"m", "mymod"}},
        {"fixed form ignores columns after 72",
         "      use short                                                         xtail\n",
         SourceForm::fixed,
         {},
         {"short"}},
        {"submodules need their parent and ancestor",
         "submodule (Shapes) Circle\nend submodule\nsubmodule (shapes:circle) arc\nend\n",
         SourceForm::free,
         {},
         {"shapes"},
         {"shapes:circle", "shapes:arc"}},
    };
    // No directory and no resolver are passed, so none of these cases follows an include.
    for (const ScanCase& c : cases) {
        SourceScan scan = scan_source_text(c.text, c.form, "", nullptr);
        EXPECT_EQ(scan.modules, c.modules) << c.title;
        EXPECT_EQ(non_intrinsic_uses(scan), c.used) << c.title;
        EXPECT_EQ(scan.submodules, c.submodules) << c.title;
    }
}

// Besides being listed as shapes:arc, a submodule of shapes:circle must record that ancestor among
// what it needs, which the cases above do not check.
TEST(SourceScanner, SubmoduleRecordsTheAncestorItExtends) {
    SourceScan scan =
        scan_source_text("submodule (shapes:circle) arc\nend\n", SourceForm::free, "", nullptr);
    EXPECT_EQ(scan.needed_submodules, std::vector<std::string>{"shapes:circle"});
}

// Every name looked at is recorded, found or not; a file is entered once along a chain; a file
// entered through an INCLUDE line is not preprocessed; an #include of a macro cannot be followed.
TEST(SourceScanner, FollowsIncludesAsGfortranReadsThem) {
    // outer.inc and inner.inc include each other, and inner.inc also holds a #include line after
    // its INCLUDE line.
    std::map<std::string, std::string> files = {
        {"outer.inc", "use from_outer\ninclude 'inner.inc'\n"},
        {"inner.inc", "include 'outer.inc'\n#include \"skipped.h\"\nuse from_inner\n"},
        {"defs.h", "use from_header\n"},
    };
    std::vector<std::pair<IncludeLine, std::string>> asked;
    // Records each question with the directory it was asked from, always offers the same two
    // candidate paths, and finds text only for names in the map, placing it under inc/ so that
    // nested lookups are asked from inc/.
    IncludeResolver resolve = [&](const IncludeLine& line, const std::string& dir) {
        asked.emplace_back(line, dir);
        IncludeLookup lookup{std::nullopt, {"first/" + line.name, "inc/" + line.name}};
        if (auto found = files.find(line.name); found != files.end())
            lookup.found = IncludedText{"inc/" + line.name, found->second};
        return lookup;
    };
    // The top file counts as being in src/, so its own lookups are asked from there.
    SourceScan scan = scan_source_text("include \"outer.inc\"\n#include <defs.h>\n"
                                       "include 'missing.inc'\n",
                                       SourceForm::free, "src/", resolve);
    // from_outer comes first, then from_inner through the nested include, then from_header through
    // the #include; missing.inc adds nothing.
    EXPECT_EQ(non_intrinsic_uses(scan),
              (std::vector<std::string>{"from_outer", "from_inner", "from_header"}));
    // Each candidate path appears once, in the order it was first looked up, even though outer.inc
    // is looked up twice.
    EXPECT_EQ(scan.include_files,
              (std::vector<std::string>{"first/outer.inc", "inc/outer.inc", "first/inner.inc",
                                        "inc/inner.inc", "first/defs.h", "inc/defs.h",
                                        "first/missing.inc", "inc/missing.inc"}));
    using Kind = IncludeKind;
    // The trace: outer.inc is asked from src/, inner.inc from inc/ because outer.inc was found
    // there, and outer.inc again from inc/, where the chain stops; then the top file's last two
    // lines are asked from src/, and skipped.h is never asked about.
    const std::vector<std::pair<IncludeLine, std::string>> expected = {
        {{"outer.inc", Kind::fortran}, "src/"},
        {{"inner.inc", Kind::fortran}, "inc/"},
        {{"outer.inc", Kind::fortran}, "inc/"},
        {{"defs.h", Kind::bracketed}, "src/"},
        {{"missing.inc", Kind::fortran}, "src/"}};
    EXPECT_EQ(asked, expected);
    // Every include here names its file literally, so none counts as unfollowed, not even the one
    // that was not found.
    EXPECT_FALSE(scan.unfollowed_include);
    // A macro name, #include_next and a spaced # include with a bare name each set the flag.
    for (const char* line : {"#include MACRO\n", "#include_next <x.h>\n", "# include FILE\n"})
        EXPECT_TRUE(scan_source_text(line, SourceForm::free, "", resolve).unfollowed_include)
            << line;
    // Nor can nesting deeper than is followed.
    IncludeResolver endless = [](const IncludeLine& line, const std::string&) {
        // Each file's name is a number and it includes the next number, so the chain 0, 1, 2 and
        // so on never ends and scanning can finish only by stopping at some depth.
        std::string next = std::to_string(std::stoi(line.name) + 1);
        return IncludeLookup{IncludedText{line.name, "include '" + next + "'\n"}, {line.name}};
    };
    EXPECT_TRUE(
        scan_source_text("include '0'\n", SourceForm::free, "", endless).unfollowed_include);
}

// Only the extension of the last path component counts, as dir.f/a.f shows, and a true second
// argument gives fixed form even for .f90.
TEST(SourceScanner, ChoosesFormByExtension) {
    EXPECT_EQ(form_of("a.f90", false), SourceForm::free);
    EXPECT_EQ(form_of("A.FOR", false), SourceForm::fixed);
    EXPECT_EQ(form_of("dir.f/a.f", false), SourceForm::fixed);
    EXPECT_EQ(form_of("a.f90", true), SourceForm::fixed);
}

// gfortran tells the language by the extension in lower or upper case, never mixed; .f77 is
// fixed form to the front end but unknown to gfortran.
TEST(SourceScanner, KnowsTheExtensionsGfortranRecognises) {
    // A trailing dot, a name with no dot and a name whose only dot is in a directory all have no
    // extension.
    const std::pair<const char*, bool> cases[] = {
        {"a.f90", true},  {"a.F90", true},      {"a.f", true},    {"a.FOR", true},
        {"a.For", false}, {"a.f77", false},     {"a.F77", false}, {"a.src", false},
        {"a", false},     {"dir.f90/a", false}, {"a.", false},
    };
    for (const auto& [name, known] : cases)
        EXPECT_EQ(gfortran_knows_extension(name), known) << name;
}

// The dependencies, blocks and warnings of a plan, as one text to compare.
std::string plan_text(const BuildPlan& plan) {
    std::string text;
    for (std::size_t i = 0; i < plan.depends_on.size(); ++i) {
        // Each line holds the job index, its blocked reason in brackets, then its source/module
        // dependencies and its missing modules, so plans that differ give different text.
        text += std::to_string(i) + " [" + plan.blocked[i] + "]:";
        for (const Dependency& d : plan.depends_on[i])
            text += " " + std::to_string(d.source) + "/" + d.module;
        for (const MissingModule& m : plan.external[i])
            text += " missing " + m.module;
        text += "\n";
    }
    // Warnings, such as the one for a module defined twice, come after all the jobs.
    for (const std::string& warning : plan.warnings)
        text += warning + "\n";
    return text;
}

// Scanned on many threads, a project gives the scans and the plan that one thread gives: with
// includes found in every way gfortran finds them, one only gfortran's answer finds (asked once,
// on the calling thread, however many sources need it), missing includes, sources that cannot be
// read, and many small modules for the threads to share.
TEST(SourceScanner, ScansOnEveryThreadAreThoseOfOneThread) {
    toolkit_test::Workspace ws;
    // shared.inc sits in the include directory given directly, sys.h only in the directories the
    // callback reports, and local.h beside the sources that include it with quotes.
    ws.write("inc/shared.inc", "use from_shared\n");
    ws.write("sys/sys.h", "use from_system_header\n");
    ws.write("src/local.h", "use from_local_header\n");
    const std::pair<const char*, const char*> files[] = {
        {"base.f90", "module base\nend module\n"},
        {"src/a.f90", "module a\nuse base\ninclude 'shared.inc'\nend module\n"},
        {"src/b.F90", "#include \"local.h\"\nmodule b\nuse a\nend module\n"},
        {"src/c.F90", "#include <sys.h>\nmodule c\nuse b\nend module\n"},
        {"src/d.f90", "include 'missing.inc'\nmodule d\nuse c\nend module\n"},
        {"src/e.F90", "#include \"missing.h\"\nuse nowhere\nend\n"},
        {"src/f.F90", "#include <sys.h>\nuse d\nuse a\nend\n"},
        {"twin.f90", "module base\nend module\n"}, // defined twice: a warning
    };
    for (const auto& [name, text] : files)
        ws.write(name, text);
    // Both of these must give no scan while the other sources are still scanned.
    std::vector<std::string> names = {"gone.f90", "src"}; // missing, and not a regular file
    for (const auto& file : files)
        names.push_back(file.first);
    // m1 uses m0, which no source defines, so the chain ends in a missing module, and every link
    // also includes shared.inc.
    for (int i = 1; i <= 40; ++i) {
        std::string name = "m" + std::to_string(i) + ".f90";
        ws.write(name, "module m" + std::to_string(i) + "\nuse m" + std::to_string(i - 1) +
                           "\ninclude 'shared.inc'\nend module\n");
        names.push_back(name);
    }
    // sources, input.sources and input.objects stay index-aligned with names.
    std::vector<SourceToScan> sources;
    PlanInput input;
    for (const std::string& name : names) {
        sources.push_back({ws.path(name), form_of(name, false)});
        input.sources.push_back(name);
        input.objects.push_back(name + ".o");
    }

    // Bundles the include search with its file cache and with the thread id of each call to the
    // callback that reports the preprocessor's directories; the lambda captures this and &files,
    // so a Search must stay where it was constructed.
    struct Search {
        explicit Search(const toolkit_test::Workspace& ws)
            : includes(
                  {ws.path("inc")},
                  [this, &ws]() -> std::optional<PreprocessorDirs> {
                      askers.push_back(std::this_thread::get_id());
                      return PreprocessorDirs{{}, {ws.path("inc"), ws.path("sys")}};
                  },
                  &files) {}
        InputFiles files;
        IncludeSearch includes;
        std::vector<std::thread::id> askers;
    };
    // The reference scans run one file after another on this thread.
    Search one_thread(ws);
    std::vector<std::optional<SourceScan>> expected;
    for (const SourceToScan& source : sources)
        expected.push_back(scan_source_file(source.path, source.form, one_thread.includes));
    // The callback was asked once for all the sources that needed it.
    ASSERT_EQ(one_thread.askers.size(), 1u);
    // gone.f90 and the src directory give no scan.
    ASSERT_TRUE(expected[0] == std::nullopt && expected[1] == std::nullopt);
    input.scans.clear();
    for (const std::optional<SourceScan>& scan : expected)
        input.scans.push_back(scan.value_or(SourceScan{}));
    // The predicate answers no for every job and module, so nothing is treated as found outside
    // the project.
    auto nothing_on_path = [](std::size_t, const std::string&) { return false; };
    const std::string expected_plan = plan_text(plan_build(input, nothing_on_path));
    // Makes sure the plan holds real content, since comparing near-empty plans would prove little.
    ASSERT_NE(expected_plan.find("base"), std::string::npos);

    WorkerPool pool(4);
    // Three rounds use the pool of four and one uses no pool, so an ordering that differs between
    // runs has several chances to show.
    for (WorkerPool* workers : {&pool, &pool, &pool, static_cast<WorkerPool*>(nullptr)}) {
        // A fresh Search each round starts with an empty cache and no recorded callers.
        Search search(ws);
        std::vector<ScannedSource> scanned = scan_source_files(sources, search.includes, workers);
        ASSERT_EQ(scanned.size(), sources.size());
        input.scans.clear();
        for (std::size_t i = 0; i < scanned.size(); ++i) {
            EXPECT_EQ(scanned[i].scan, expected[i]) << names[i];
            // The reported size is the file's byte count, or zero when it gave no scan.
            std::uint64_t size = expected[i] ? ws.read(names[i]).size() : 0;
            EXPECT_EQ(scanned[i].size, size) << names[i];
            input.scans.push_back(scanned[i].scan.value_or(SourceScan{}));
        }
        EXPECT_EQ(plan_text(plan_build(input, nothing_on_path)), expected_plan);
        // However the work was spread, the callback ran once and on the calling thread.
        EXPECT_EQ(search.askers, std::vector<std::thread::id>{std::this_thread::get_id()});
    }
}

} // namespace
} // namespace toolkit
