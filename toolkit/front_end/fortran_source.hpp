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

// How an include line names its file: an INCLUDE line, the preprocessor's #include "name" or
// #include <name>, or an #include whose file cannot be told from the line itself (a macro's,
// #include_next).
enum class IncludeKind { fortran, quoted, bracketed, unknown };

struct IncludeLine {
    std::string name; // "" when the statement includes nothing
    IncludeKind kind = IncludeKind::fortran;
    bool operator==(const IncludeLine&) const = default;
};

// The file a statement includes: "include 'name'" (after a label, if any), "#include "name"" or
// "#include <name>".
IncludeLine included_file(const Statement& statement);

// An include file's text and the name it was found under.
struct IncludedText {
    std::string path;
    std::string text;
};

// What looking for an include file gave: the file, if found, and every name looked at on the way,
// in order, the found one last. followed is false when the file could not be looked for as
// gfortran looks for it.
struct IncludeLookup {
    std::optional<IncludedText> found;
    std::vector<std::string> looked_at;
    bool followed = true;
};

// Looks for the file an include line of a file in from_dir names.
using IncludeResolver =
    std::function<IncludeLookup(const IncludeLine& line, const std::string& from_dir)>;

// Follows include lines into the files they name. A file that is being read already (one that
// includes itself, directly or not) is not entered again, and nesting stops at 50 levels. As in
// gfortran, a file entered through an INCLUDE line is not preprocessed: its #include lines are
// passed over.
class IncludeFollower {
  public:
    explicit IncludeFollower(const IncludeResolver& resolve) : resolve_(resolve) {}

    // Reads the file an include line of a file in dir names, itself included depth levels deep
    // (0: the source), with read, when it can be found and may be entered.
    void follow(const IncludeLine& line, const std::string& dir, int depth,
                const std::function<void(const IncludedText& file)>& read);

    // Every name looked at, found or not, in the order first looked at.
    const std::vector<std::string>& looked_at() const { return looked_at_; }
    // Whether some include line named a file that could not be looked for as gfortran does, or
    // nesting went too deep to follow.
    bool unfollowed() const { return unfollowed_; }

  private:
    const IncludeResolver& resolve_;
    std::set<std::string> open_;
    std::vector<std::string> looked_at_;
    std::set<std::string> seen_;
    int unpreprocessed_depth_ = 0; // how many INCLUDE lines lead to the file being read
    bool unfollowed_ = false;
};

} // namespace toolkit
