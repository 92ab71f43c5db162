/*
 * Reads Fortran source the way the rest of the front end needs it. It picks fixed or free form
 * from the extension, splits text into physical lines, joins those lines into statements,
 * tokenises statements and recognises include lines. Both form readers feed one StatementBuilder,
 * which keeps the quote state across lines and notes where each continued part begins, so
 * Statement::line_at can map an offset back to its physical line. included_file recognises INCLUDE
 * and #include lines. IncludeFollower resolves them through the caller's resolver, refuses cycles
 * and deep nesting, and records every name looked at.
 */
#include "front_end/fortran_source.hpp"

#include <algorithm>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// Columns 1 to 6 are the label and continuation field, so at most 66 characters of code are read
// from a fixed-form line.
constexpr std::size_t FIXED_FORM_LAST_COLUMN = 72;
constexpr int MAX_INCLUDE_DEPTH = 50;

// The extensions of Fortran sources, in lower case: each one's form, and whether gfortran
// recognises it (spelt in lower or in upper case) without being told the language.
struct FortranExtension {
    std::string_view name;
    SourceForm form;
    bool known_to_gfortran;
};

// The lookup is linear, by lower-case name. "f77" is fixed form but not known to gfortran, so
// gfortran_knows_extension rejects it.
constexpr FortranExtension FORTRAN_EXTENSIONS[] = {
    {"f", SourceForm::fixed, true},    {"for", SourceForm::fixed, true},
    {"ftn", SourceForm::fixed, true},  {"fpp", SourceForm::fixed, true},
    {"f77", SourceForm::fixed, false}, {"f90", SourceForm::free, true},
    {"f95", SourceForm::free, true},   {"f03", SourceForm::free, true},
    {"f08", SourceForm::free, true},
};

const FortranExtension* fortran_extension(std::string_view lower_case_extension) {
    for (const FortranExtension& extension : FORTRAN_EXTENSIONS)
        if (extension.name == lower_case_extension) return &extension;
    return nullptr;
}

// An '&' counts as a continuation mark only when blanks, tabs or a comment follow it. In "a & b"
// it is ordinary text.
bool rest_is_blank_or_comment(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] == '!') return true;
        if (line[i] != ' ' && line[i] != '\t') return false;
    }
    return true;
}

bool starts_preprocessor_line(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

// Collects statements character by character; the quote state survives continuation lines.
class StatementBuilder {
  public:
    explicit StatementBuilder(std::vector<Statement>& out) : out_(out) {}

    // The code of physical line `number` begins here.
    void begin_line(int number) {
        number_ = number;
        if (current_.empty())
            first_line_ = number;
        else
            continued_.emplace_back(current_.size(), number);
    }

    // Appends the code of one line from position `from`; returns true when the line ends with a
    // free-form continuation mark.
    bool add_code(std::string_view line, std::size_t from, bool free_form) {
        for (std::size_t i = from; i < line.size(); ++i) {
            char c = line[i];
            // Inside a string, a doubled quote is kept as two characters and the string stays
            // open.
            if (quote_ != 0) {
                if (c == quote_) {
                    if (i + 1 < line.size() && line[i + 1] == quote_) {
                        current_ += c;
                        current_ += c;
                        ++i;
                        continue;
                    }
                    quote_ = 0;
                } else if (free_form && c == '&' && rest_is_blank_or_comment(line, i + 1)) {
                    return true;
                }
                current_ += c;
                continue;
            }
            if (c == '!') break;
            // A ';' outside a string ends the statement, and the rest of the line starts the next
            // one.
            if (c == ';') {
                flush();
                continue;
            }
            if (free_form && c == '&' && rest_is_blank_or_comment(line, i + 1)) return true;
            if (c == '"' || c == '\'') quote_ = c;
            current_ += c;
        }
        return false;
    }

    // Ends the statement; what follows on the same line starts the next one.
    void flush() {
        // Empty statements, as from ";;", produce nothing, but the state is reset all the same.
        if (std::string text = trim(current_); !text.empty()) {
            // The offsets count from the first character the trimmed text keeps.
            std::size_t lead = continued_.empty() ? 0 : current_.find(text.front());
            for (auto& [offset, number] : continued_)
                offset = offset > lead ? offset - lead : 0;
            out_.push_back(Statement{std::move(text), first_line_, std::move(continued_)});
        }
        current_.clear();
        continued_.clear();
        // Text after a ';' begins on the current line, so the next statement starts there.
        first_line_ = number_;
        quote_ = 0;
    }

    // A preprocessor line, whole.
    void add_whole_line(std::string_view line, int number) {
        out_.push_back(Statement{trim(line), number});
    }

    bool in_string() const { return quote_ != 0; }

  private:
    std::vector<Statement>& out_;
    std::string current_;
    int first_line_ = 0;
    std::vector<std::pair<std::size_t, int>> continued_;
    int number_ = 0;
    char quote_ = 0;
};

void free_form_statements(std::string_view text, std::vector<Statement>& out) {
    StatementBuilder builder(out);
    bool continuing = false;
    int number = 0;
    for (std::string_view line : split_lines(text)) {
        ++number;
        // A '#' line that turns up while a statement is being continued is read as code, not as a
        // preprocessor line.
        if (!continuing && starts_preprocessor_line(line)) {
            builder.add_whole_line(line, number);
            continue;
        }
        std::size_t from = 0;
        if (continuing) {
            std::size_t first = line.find_first_not_of(" \t");
            // Blank lines inside a continuation are skipped. Comment lines are skipped too, except
            // inside a string, where '!' is string text.
            if (first == std::string_view::npos) continue;
            if (line[first] == '!' && !builder.in_string()) continue;
            // After a leading '&', code resumes just past it. Inside a string without one, the
            // whole line belongs to the string, blanks included; otherwise code resumes at the
            // first non-blank.
            from = line[first] == '&' ? first + 1 : (builder.in_string() ? 0 : first);
        }
        builder.begin_line(number);
        continuing = builder.add_code(line, from, true);
        if (!continuing) builder.flush();
    }
    // Flushes what a final line ending in '&' left open.
    builder.flush();
}

bool is_fixed_comment_line(std::string_view line) {
    if (line.empty()) return true;
    char c = line[0];
    // Column 1 decides: 'C', '*', '!' or 'D' in either case make the whole line a comment, so
    // debug lines are dropped.
    if (c == 'c' || c == 'C' || c == '*' || c == '!' || c == 'd' || c == 'D') return true;
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

void fixed_form_statements(std::string_view text, std::vector<Statement>& out) {
    StatementBuilder builder(out);
    int number = 0;
    for (std::string_view line : split_lines(text)) {
        ++number;
        // Unlike free form, a '#' line closes any open statement first, and only '#' in column 1
        // counts.
        if (!line.empty() && line[0] == '#') {
            builder.flush();
            builder.add_whole_line(line, number);
            continue;
        }
        if (is_fixed_comment_line(line)) continue;
        // A tab within the first six columns selects the tab layout. "\t1x" is a continuation
        // whose code starts after the digit; "\tx = 1" starts a new statement right after the tab.
        std::size_t tab = line.substr(0, 6).find('\t');
        bool continuation;
        std::size_t start;
        if (tab != std::string_view::npos) {
            continuation = tab + 1 < line.size() && line[tab + 1] >= '1' && line[tab + 1] <= '9';
            start = tab + (continuation ? 2 : 1);
        } else {
            // A non-blank, non-zero column 6 marks a continuation. Lines of five characters or
            // fewer never continue.
            continuation = line.size() > 5 && line[5] != ' ' && line[5] != '0';
            start = 6;
        }
        if (!continuation) builder.flush();
        // A line holding only a label field adds no code, but it has already closed the previous
        // statement.
        if (start >= line.size()) continue;
        builder.begin_line(number);
        // The builder is called in fixed mode, so '&' is plain text here, and code past column 72
        // is dropped.
        builder.add_code(line.substr(start, FIXED_FORM_LAST_COLUMN - 6), 0, false);
    }
    builder.flush();
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// The text of a string literal token, quotes removed and doubled quotes undone.
std::string literal_text(const std::string& token) {
    if (token.size() < 2) return std::string();
    char quote = token[0];
    std::string text;
    // The loop stops before the closing quote and skips the second of each doubled quote, so
    // 'it''s' gives it's.
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        text += token[i];
        if (token[i] == quote && token[i + 1] == quote) ++i;
    }
    return text;
}

// The file named by "#include" (quotes or angle brackets); of unknown kind when the line names
// it otherwise (a macro) or is "#include_next".
IncludeLine preprocessor_include(const std::string& line) {
    // Blanks are allowed after '#', so "#  include" is still an include line.
    std::string body = trim(std::string_view(line).substr(1));
    if (!body.starts_with("include")) return {};
    std::string_view rest = std::string_view(body).substr(7);
    if (rest.starts_with("_next")) return {trim(rest.substr(5)), IncludeKind::unknown};
    // A name character right after "include" means some other directive, such as "#includes".
    if (!rest.empty() && is_name_char(rest[0])) return {}; // another directive
    std::string named = trim(rest);
    char close = named.starts_with('"') ? '"' : named.starts_with('<') ? '>' : 0;
    std::size_t end = close == 0 ? std::string::npos : named.find(close, 1);
    // Without a closing quote or bracket, or with an empty name like "", the text is returned with
    // an unknown kind.
    if (end == std::string::npos || end == 1) return {named, IncludeKind::unknown};
    return {named.substr(1, end - 1), close == '"' ? IncludeKind::quoted : IncludeKind::bracketed};
}

// Only a statement that begins with "include", after a label, can be an include line: a quick
// look that spares the other statements the tokens.
bool may_be_include_line(const std::string& text) {
    constexpr std::string_view KEYWORD = "include";
    std::size_t at = 0;
    // Leading digits and blanks are passed over as a label. The 0x20 bit then compares the letters
    // without regard to case, so "INCLUDE" matches. Longer words such as "includes" also pass here
    // and are rejected later on their tokens.
    while (at < text.size() &&
           ((text[at] >= '0' && text[at] <= '9') || text[at] == ' ' || text[at] == '\t'))
        ++at;
    if (text.size() - at < KEYWORD.size()) return false;
    for (char k : KEYWORD)
        if ((text[at++] | 0x20) != k) return false;
    return true;
}

} // namespace

SourceForm form_of(const std::string& name, bool force_fixed) {
    // Forcing wins. An unknown extension, or none at all, means free form.
    if (force_fixed) return SourceForm::fixed;
    const FortranExtension* extension = fortran_extension(extension_of(name));
    return extension ? extension->form : SourceForm::free;
}

bool gfortran_knows_extension(const std::string& name) {
    std::string file = final_component(name);
    std::size_t dot = file.rfind('.');
    if (dot == std::string::npos) return false;
    std::string extension = file.substr(dot + 1);
    std::string lower = lower_ascii(extension);
    const FortranExtension* known = fortran_extension(lower);
    // The extension must be all lower case or contain no lower-case letters: "F90" and "for" pass,
    // while "For" does not.
    bool one_case = extension == lower || std::none_of(extension.begin(), extension.end(),
                                                       [](char c) { return c >= 'a' && c <= 'z'; });
    return known && known->known_to_gfortran && one_case;
}

// A final '\n' adds no empty line; "a\n\nb" gives three lines, and empty text gives none.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

int Statement::line_at(std::size_t offset) const {
    // Finds the first continued part that starts after offset; the part before it holds the
    // offset. With first_line 3 and continued {(10,4),(25,5)}, offset 9 gives 3, offset 10 gives 4
    // and offset 30 gives 5.
    auto after = std::upper_bound(continued.begin(), continued.end(), offset,
                                  [](std::size_t at, const auto& line) { return at < line.first; });
    return after == continued.begin() ? first_line : std::prev(after)->second;
}

std::vector<Statement> read_statements(std::string_view text, SourceForm form) {
    std::vector<Statement> out;
    if (form == SourceForm::free)
        free_form_statements(text, out);
    else
        fixed_form_statements(text, out);
    return out;
}

std::vector<Token> tokens_of(const std::string& statement) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < statement.size()) {
        char c = statement[i];
        std::size_t start = i;
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        // Numbers take this path too, because digits are name characters.
        if (is_name_char(c)) {
            while (i < statement.size() && is_name_char(statement[i]))
                ++i;
            tokens.push_back(
                {lower_ascii(std::string_view(statement).substr(start, i - start)), start});
            continue;
        }
        // A literal runs to its matching quote, skipping doubled quotes. An unterminated literal
        // runs to the end of the statement.
        if (c == '"' || c == '\'') {
            ++i;
            while (i < statement.size()) {
                if (statement[i] == c) {
                    if (i + 1 < statement.size() && statement[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if ((c == ':' || c == '=') && i + 1 < statement.size() &&
                   statement[i + 1] == (c == ':' ? ':' : '>')) {
            i += 2;
        } else {
            ++i;
        }
        tokens.push_back({statement.substr(start, i - start), start});
    }
    return tokens;
}

bool is_name(const std::string& token) {
    return !token.empty() && ((token[0] >= 'a' && token[0] <= 'z') || token[0] == '_') &&
           std::all_of(token.begin(), token.end(), is_name_char);
}

IncludeLine included_file(const Statement& statement) {
    if (statement.is_preprocessor_line()) return preprocessor_include(statement.text);
    if (!may_be_include_line(statement.text)) return {};
    std::vector<Token> t = tokens_of(statement.text);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // first is 1 when the first token is all digits, i.e. a label, and 0 otherwise.
    std::size_t first = !t.empty() && std::all_of(t[0].text.begin(), t[0].text.end(), digit);
    // Exactly "include" and one more token are needed, so "include 'a' x" is rejected.
    if (t.size() != first + 2 || t[first].text != "include") return {};
    const std::string& literal = t[first + 1].text;
    if (literal[0] != '\'' && literal[0] != '"') return {};
    return {literal_text(literal), IncludeKind::fortran};
}

void IncludeFollower::follow(const IncludeLine& line, const std::string& dir, int depth,
                             const std::function<void(const IncludedText& file)>& read) {
    bool preprocessor_line = line.kind != IncludeKind::fortran;
    // Inside a file entered through INCLUDE, every #include is passed over, even one of unknown
    // kind, which then does not set unfollowed_.
    if (preprocessor_line && unpreprocessed_depth_ > 0) return;
    if (line.kind == IncludeKind::unknown) {
        unfollowed_ = true;
        return;
    }
    if (!resolve_) return;
    if (depth >= MAX_INCLUDE_DEPTH) { // what lies deeper is not known
        unfollowed_ = true;
        return;
    }
    IncludeLookup lookup = resolve_(line, dir);
    if (!lookup.followed) unfollowed_ = true;
    // seen_ keeps looked_at_ free of repeats while keeping the order of first lookup.
    for (std::string& name : lookup.looked_at)
        if (seen_.insert(name).second) looked_at_.push_back(std::move(name));
    // A file already open, i.e. a cycle, is not entered again, but the names looked at are still
    // recorded.
    if (!lookup.found || open_.count(lookup.found->path) != 0) return;
    const std::string path = lookup.found->path;
    open_.insert(path);
    if (!preprocessor_line) ++unpreprocessed_depth_;
    read(*lookup.found);
    if (!preprocessor_line) --unpreprocessed_depth_;
    // The path leaves open_ after reading, so a file included twice one after the other is read
    // both times.
    open_.erase(path);
}

} // namespace toolkit
