#pragma once
// Finds what a Fortran source defines and needs: module, submodule, use and include statements,
// case-insensitive, in free or fixed form.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

enum class SourceForm { free, fixed };

// Fixed form for .f, .for, .ftn, .fpp (either case) or when forced; free form otherwise.
SourceForm form_of(const std::string& name, bool force_fixed);

enum class ModuleNature { unspecified, intrinsic, non_intrinsic };

struct ModuleUse {
    std::string name; // lower case
    ModuleNature nature = ModuleNature::unspecified;
    bool operator==(const ModuleUse&) const = default;
};

struct SourceScan {
    std::vector<std::string> modules;           // modules defined, lower case
    std::vector<std::string> submodules;        // "parent:name" of each submodule defined
    std::vector<ModuleUse> uses;                // modules used (a submodule uses its parent)
    std::vector<std::string> needed_submodules; // "parent:ancestor" a submodule extends
    std::vector<std::string> include_files;     // include files read, as found
};

// An include file's text and the name it was found under, given the name in the include line and
// the directory of the file that includes it.
struct IncludedText {
    std::string path;
    std::string text;
};
using IncludeResolver = std::function<std::optional<IncludedText>(const std::string& name,
                                                                  const std::string& from_dir)>;

SourceScan scan_source_text(std::string_view text, SourceForm form, const std::string& dir,
                            const IncludeResolver& resolve);

// Scans a file; include files are looked for beside the including file, then in include_dirs,
// then in the current directory. Nothing when the source cannot be read.
std::optional<SourceScan> scan_source_file(const std::string& path, SourceForm form,
                                           const std::vector<std::string>& include_dirs);

// Looks for an include file beside the including file, then in the directories given.
std::optional<IncludedText> find_include_file(const std::string& name, const std::string& from_dir,
                                              const std::vector<std::string>& include_dirs);

// Splits source text into logical statements: continuations joined, comments removed, one entry
// per statement; string literals keep their quotes. Preprocessor lines are kept whole.
std::vector<std::string> logical_statements(std::string_view text, SourceForm form);

} // namespace toolkit
