// What the dependency scanner finds in free- and fixed-form sources.
#include "front_end/source_scanner.hpp"

#include <gtest/gtest.h>

#include <map>

namespace toolkit {
namespace {

struct ScanCase {
    const char* title;
    const char* text;
    SourceForm form;
    std::vector<std::string> modules;
    std::vector<std::string> used; // names of uses whose nature is not intrinsic
    std::vector<std::string> submodules = {};
};

std::vector<std::string> non_intrinsic_uses(const SourceScan& scan) {
    std::vector<std::string> names;
    for (const ModuleUse& use : scan.uses)
        if (use.nature != ModuleNature::intrinsic) names.push_back(use.name);
    return names;
}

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
    for (const ScanCase& c : cases) {
        SourceScan scan = scan_source_text(c.text, c.form, "", nullptr);
        EXPECT_EQ(scan.modules, c.modules) << c.title;
        EXPECT_EQ(non_intrinsic_uses(scan), c.used) << c.title;
        EXPECT_EQ(scan.submodules, c.submodules) << c.title;
    }
}

TEST(SourceScanner, SubmoduleRecordsTheAncestorItExtends) {
    SourceScan scan =
        scan_source_text("submodule (shapes:circle) arc\nend\n", SourceForm::free, "", nullptr);
    EXPECT_EQ(scan.needed_submodules, std::vector<std::string>{"shapes:circle"});
}

// Every name looked at is recorded, found or not; a file is entered once along a chain; a file
// entered through an INCLUDE line is not preprocessed; an #include of a macro cannot be followed.
TEST(SourceScanner, FollowsIncludesAsGfortranReadsThem) {
    std::map<std::string, std::string> files = {
        {"outer.inc", "use from_outer\ninclude 'inner.inc'\n"},
        {"inner.inc", "include 'outer.inc'\n#include \"skipped.h\"\nuse from_inner\n"},
        {"defs.h", "use from_header\n"},
    };
    std::vector<std::pair<IncludeLine, std::string>> asked;
    IncludeResolver resolve = [&](const IncludeLine& line, const std::string& dir) {
        asked.emplace_back(line, dir);
        IncludeLookup lookup{std::nullopt, {"first/" + line.name, "inc/" + line.name}};
        if (auto found = files.find(line.name); found != files.end())
            lookup.found = IncludedText{"inc/" + line.name, found->second};
        return lookup;
    };
    SourceScan scan = scan_source_text("include \"outer.inc\"\n#include <defs.h>\n"
                                       "include 'missing.inc'\n",
                                       SourceForm::free, "src/", resolve);
    EXPECT_EQ(non_intrinsic_uses(scan),
              (std::vector<std::string>{"from_outer", "from_inner", "from_header"}));
    EXPECT_EQ(scan.include_files,
              (std::vector<std::string>{"first/outer.inc", "inc/outer.inc", "first/inner.inc",
                                        "inc/inner.inc", "first/defs.h", "inc/defs.h",
                                        "first/missing.inc", "inc/missing.inc"}));
    using Kind = IncludeKind;
    const std::vector<std::pair<IncludeLine, std::string>> expected = {
        {{"outer.inc", Kind::fortran}, "src/"},
        {{"inner.inc", Kind::fortran}, "inc/"},
        {{"outer.inc", Kind::fortran}, "inc/"},
        {{"defs.h", Kind::bracketed}, "src/"},
        {{"missing.inc", Kind::fortran}, "src/"}};
    EXPECT_EQ(asked, expected);
    EXPECT_FALSE(scan.unfollowed_include);
    for (const char* line : {"#include MACRO\n", "#include_next <x.h>\n", "# include FILE\n"})
        EXPECT_TRUE(scan_source_text(line, SourceForm::free, "", resolve).unfollowed_include)
            << line;
    // Nor can nesting deeper than is followed.
    IncludeResolver endless = [](const IncludeLine& line, const std::string&) {
        std::string next = std::to_string(std::stoi(line.name) + 1);
        return IncludeLookup{IncludedText{line.name, "include '" + next + "'\n"}, {line.name}};
    };
    EXPECT_TRUE(
        scan_source_text("include '0'\n", SourceForm::free, "", endless).unfollowed_include);
}

TEST(SourceScanner, ChoosesFormByExtension) {
    EXPECT_EQ(form_of("a.f90", false), SourceForm::free);
    EXPECT_EQ(form_of("A.FOR", false), SourceForm::fixed);
    EXPECT_EQ(form_of("dir.f/a.f", false), SourceForm::fixed);
    EXPECT_EQ(form_of("a.f90", true), SourceForm::fixed);
}

// gfortran tells the language by the extension in lower or upper case, never mixed; .f77 is
// fixed form to the front end but unknown to gfortran.
TEST(SourceScanner, KnowsTheExtensionsGfortranRecognises) {
    const std::pair<const char*, bool> cases[] = {
        {"a.f90", true},  {"a.F90", true},      {"a.f", true},    {"a.FOR", true},
        {"a.For", false}, {"a.f77", false},     {"a.F77", false}, {"a.src", false},
        {"a", false},     {"dir.f90/a", false}, {"a.", false},
    };
    for (const auto& [name, known] : cases)
        EXPECT_EQ(gfortran_knows_extension(name), known) << name;
}

} // namespace
} // namespace toolkit
