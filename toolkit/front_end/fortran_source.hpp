#pragma once
// Fortran source as every part of the front end reads it (the scanner, the listings, the
// compiles): its form by its extension, its lines and statements, and the files it includes.
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toolkit {

enum class SourceForm { free, fixed };

// Fixed form for .f, .for, .ftn, .fpp, .f77 (any case) or when forced; free form otherwise.
SourceForm form_of(const std::string& name, bool force_fixed);

// Whether gfortran tells the language of the source from its extension (.f90, .F, .FOR, ...).
// It takes a file with any other extension for a linker input.
bool gfortran_knows_extension(const std::string& name);

// The physical lines of a text, without their line ends (a carriage return before one included).
std::vector<std::string_view> split_lines(std::string_view text);

// One statement: continuation lines joined, comments removed, string literals kept with their
// quotes. A preprocessor line is a statement of its own, kept whole.
struct Statement {
    std::string text;
    int first_line = 0; // the number (from 1) of the line it begins on
    // Where the part of each further line begins in text, and that line's number: nothing for
    // the statement of one line, as most are.
    std::vector<std::pair<std::size_t, int>> continued = {};

    // The number of the line that holds text[offset].
    int line_at(std::size_t offset) const;
    int last_line() const { return continued.empty() ? first_line : continued.back().second; }
    bool is_preprocessor_line() const { return text.starts_with('#'); }
};

std::vector<Statement> read_statements(std::string_view text, SourceForm form);

// A statement's tokens: names and numbers in lower case, string literals with their quotes, "::"
// and "=>" as one token, any other character alone; each with its offset in the statement.
struct Token {
    std::string text;
    std::size_t offset;
};
std::vector<Token> tokens_of(const std::string& statement);

// Whether a token is a name (a letter or '_' first).
bool is_name(const std::string& token);

// The file a statement includes, "include 'name'" (after a label, if any) or "#include "name""
// (or <name>); "" when it includes none.
std::string included_name(const Statement& statement);

// An include file's text and the name it was found under, given the name in the include line and
// the directory of the file that includes it.
struct IncludedText {
    std::string path;
    std::string text;
};
using IncludeResolver = std::function<std::optional<IncludedText>(const std::string& name,
                                                                  const std::string& from_dir)>;

// Looks for an include file beside the including file, then in the directories given, then in
// the current directory.
std::optional<IncludedText> find_include_file(const std::string& name, const std::string& from_dir,
                                              const std::vector<std::string>& include_dirs);

// Follows include statements into the files they name. A file that is being read already (one
// that includes itself, directly or not) is not entered again, and nesting stops at 50 levels.
class IncludeFollower {
  public:
    explicit IncludeFollower(const IncludeResolver& resolve) : resolve_(resolve) {}

    // Reads the file named in an include statement of a file in dir, itself included depth
    // levels deep (0: the source), with read, when it can be found and may be entered.
    void follow(const std::string& name, const std::string& dir, int depth,
                const std::function<void(const IncludedText& file)>& read);

    // Every file entered, in the order first entered.
    const std::vector<std::string>& files() const { return files_; }

  private:
    const IncludeResolver& resolve_;
    std::set<std::string> open_;
    std::vector<std::string> files_;
};

} // namespace toolkit
