#pragma once
// Where gfortran finds the files a source includes, so that the scanner, the listings and the
// compile cache's key see the very files the compile reads, and know which names it looked at in
// vain first.
//
// An INCLUDE line's file is looked for in the source's own directory, then in the -I directories
// in their order, then in the -J one: never beside the file that holds the line, and in the
// current directory only when the source is there. The preprocessor looks for #include "name"
// beside the file that holds the line first, then where it looks for #include <name>: in its own
// chain of the -I and -J directories, CPATH, C_INCLUDE_PATH and the compiler's directories, which
// gfortran itself is asked for (once, at the first #include not found beside its file), so that
// its rules for duplicate and missing directories hold as they are.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "front_end/compile_settings.hpp"
#include "front_end/fortran_source.hpp"
#include "front_end/input_files.hpp"

namespace toolkit {

struct PreprocessorDirs {
    std::vector<std::string> quoted;    // for "name" alone, after the including file's directory
    std::vector<std::string> bracketed; // for both kinds, after those
    bool operator==(const PreprocessorDirs&) const = default;
};

// The directories the preprocessor searches, from what `gfortran -v` prints of a preprocessed
// compile; nothing when the list is not there whole.
std::optional<PreprocessorDirs> parse_search_list(std::string_view verbose_output);

class IncludeSearch {
  public:
    using PreprocessorQuery = std::function<std::optional<PreprocessorDirs>()>;

    // fortran_dirs: where an INCLUDE line's file is looked for after the source's directory.
    // ask: the preprocessor's directories, nothing when they cannot be found out (an #include is
    // then looked for beside its file and in fortran_dirs, and counts as not followed).
    // files: the run's view of the files, through which they are looked for and read (none:
    // each is looked at itself).
    IncludeSearch(std::vector<std::string> fortran_dirs, PreprocessorQuery ask,
                  InputFiles* files = nullptr);

    InputFiles* files() const { return files_; }

    // Looks for the file of an include line of source, held by a file in from_dir.
    IncludeLookup find(const IncludeLine& line, const std::string& source,
                       const std::string& from_dir) const;
    // find for the include lines of one source, as the scanner and the listings take it.
    IncludeResolver resolver_for(const std::string& source) const;
    // resolver_for on a thread that may not ask gfortran, beside others: it may be used on
    // several threads at once, while nothing asks. An include line that needs the preprocessor's
    // directories before they are known is not looked for and sets unasked, and the source is to
    // be scanned again where gfortran may be asked.
    IncludeResolver resolver_without_asking(const std::string& source, bool& unasked) const;

  private:
    const std::optional<PreprocessorDirs>& preprocessor_dirs() const;
    // find; with unasked, gfortran is never asked (as resolver_without_asking says).
    IncludeLookup look_for(const IncludeLine& line, const std::string& source,
                           const std::string& from_dir, bool* unasked) const;

    std::vector<std::string> fortran_dirs_;
    PreprocessorQuery ask_;
    mutable std::optional<std::optional<PreprocessorDirs>> asked_;
    InputFiles* files_;
};

// The search of gfortran run with the settings' flags in the current directory and environment.
IncludeSearch gfortran_include_search(const CompileSettings& settings, const std::string& gfortran,
                                      InputFiles* files = nullptr);

} // namespace toolkit
