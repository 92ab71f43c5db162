/*
 * Compiles a resource script in two passes. Preprocessor strips comments, joins continued lines,
 * follows #include, #define and the conditionals, and collects the active non-directive lines
 * along with the macros defined. compile_resource_text then tokenizes that output, and
 * ScriptParser expands object-like macros in the tokens and walks the statements, turning each
 * into Resource entries. Both passes stop at their first error, which comes back as ScriptResult's
 * error prefixed with the file name, plus the line for preprocessor errors.
 */
#include "resources/resource_script.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <string_view>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// Bounds the recursion of Preprocessor::run through include, so a header that includes itself ends
// in an error instead of recursing without end.
constexpr int MAX_INCLUDE_DEPTH = 32;
// Beyond this nesting a macro's name is kept as a token instead of being expanded again, so a
// macro defined in terms of itself still ends.
constexpr int MAX_MACRO_DEPTH = 16;

// Words that may follow a resource's type; statement skips them before it decides between a file
// and a block.
constexpr std::string_view MEMORY_OPTIONS[] = {"PRELOAD",  "LOADONCALL",  "FIXED",
                                               "MOVEABLE", "DISCARDABLE", "PURE",
                                               "IMPURE",   "SHARED",      "NONSHARED"};
// These types are always read as a block, even when a word other than BEGIN follows the type, as a
// DIALOG's coordinates do, since digits tokenize as words.
constexpr std::string_view BLOCK_TYPES[] = {"DIALOG",       "DIALOGEX",    "MENU",    "MENUEX",
                                            "ACCELERATORS", "VERSIONINFO", "TOOLBAR", "DLGINIT"};

template <std::size_t N> bool one_of(const std::string& word, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

// Only ASCII letters change; bytes of 128 and above, which tokenize as word characters, stay as
// they are.
std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// Removes // and /* */ comments outside string literals, keeping line ends.
std::string without_comments(const std::string& text) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            out += c;
            // Inside a string, a backslash copies the next character too, so an escaped quote does
            // not end the string; a line end does end it, so an unclosed quote affects only its
            // own line.
            if (c == '\\' && i + 1 < text.size())
                out += text[++i];
            else if (c == '"' || c == '\n')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
            out += c;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            // A line comment keeps its line end, so later lines keep their numbers for error
            // messages.
            if (i < text.size()) out += '\n';
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i += 2;
            while (i < text.size() &&
                   !(text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/')) {
                // Line ends inside a block comment are kept for the same reason.
                if (text[i] == '\n') out += '\n';
                ++i;
            }
            // Steps onto the '/' so that the loop's ++i moves past it.
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits text into lines, drops every carriage return and joins a line that ends in a backslash to
// the next: "A \" followed by "B" gives "A B".
std::vector<std::string> joined_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) {
            while (i + 1 < text.size() && text[i + 1] != '\n')
                ++i;
            ++i;
            continue;
        }
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a line end is still kept; an empty last line is not.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

struct Token {
    enum Kind { word, string, punct } kind;
    std::string text;
};

// Path characters count as word characters, so an unquoted file name such as res/app.ico is one
// word, and so is a number such as -1.
bool is_word_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '\\' || c == '/' || c == ':' || c == '-' || c == '$' ||
           static_cast<unsigned char>(c) >= 128;
}

std::vector<Token> tokenize(const std::string& text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '"' || (c == 'L' && i + 1 < text.size() && text[i + 1] == '"')) {
            if (c == 'L') ++i;
            std::string value;
            ++i;
            while (i < text.size()) {
                char d = text[i++];
                if (d == '"') {
                    // A doubled quote inside a string stands for one quote: "a""b" gives a"b.
                    if (i < text.size() && text[i] == '"') {
                        value += '"';
                        ++i;
                        continue;
                    }
                    break;
                }
                if (d == '\\' && i < text.size()) {
                    char e = text[i++];
                    // A backslash before n, t or 0 gives a line end, tab or NUL byte; before any
                    // other character the backslash is dropped and the character kept.
                    value += e == 'n' ? '\n' : e == 't' ? '\t' : e == '0' ? '\0' : e;
                    continue;
                }
                value += d;
            }
            tokens.push_back({Token::string, value});
        } else if (is_word_char(c)) {
            std::size_t start = i;
            while (i < text.size() && is_word_char(text[i]))
                ++i;
            tokens.push_back({Token::word, text.substr(start, i - start)});
        } else {
            tokens.push_back({Token::punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

// Applies the directives of a script and of the files it includes, appending active lines to
// output; one macro table is shared across all included files.
class Preprocessor {
  public:
    explicit Preprocessor(const std::vector<std::string>& include_dirs) : dirs_(include_dirs) {}

    // directives_only is set for header files: their lines other than directives are dropped, so
    // only their #define values reach the script.
    bool run(const std::string& text, const std::string& name, const std::string& dir, int depth,
             bool directives_only) {
        // For each open conditional, active says whether its lines are kept and taken whether any
        // of its branches was chosen yet. The bottom entry stands for the file itself and is never
        // popped.
        std::vector<bool> active{true};
        std::vector<bool> taken{true};
        int number = 0;
        for (const std::string& raw : joined_lines(without_comments(text))) {
            ++number;
            std::string line = trim(raw);
            if (!line.starts_with('#')) {
                if (active.back() && !directives_only) output += raw + "\n";
                continue;
            }
            std::string body = trim(std::string_view(line).substr(1));
            // The directive name ends at a blank or where its argument starts, so #if(X) gives
            // "if" and #include"a.h" gives "include".
            std::size_t cut = body.find_first_of(" \t(\"<");
            std::string directive = body.substr(0, cut);
            std::string rest = cut == std::string::npos ? "" : trim(body.substr(cut));
            std::string where = name + "(" + std::to_string(number) + "): ";
            if (directive == "ifdef" || directive == "ifndef" || directive == "if") {
                bool value = directive == "if"      ? evaluate(rest)
                             : directive == "ifdef" ? macros_.count(first_word(rest)) != 0
                                                    : macros_.count(first_word(rest)) == 0;
                // A nested conditional is active only if its parent is.
                active.push_back(active.back() && value);
                taken.push_back(value);
            } else if (directive == "elif" || directive == "else") {
                if (active.size() < 2) return fail(where + "#" + directive + " without #if");
                bool value = directive == "else" || evaluate(rest);
                bool outer = active[active.size() - 2];
                // With #if 0, #elif 1, #else: the #elif turns active because no branch was taken
                // yet, and the #else then finds taken set and turns inactive.
                active.back() = outer && !taken.back() && value;
                taken.back() = taken.back() || value;
            } else if (directive == "endif") {
                if (active.size() < 2) return fail(where + "#endif without #if");
                active.pop_back();
                taken.pop_back();
            } else if (!active.back()) {
                continue;
            } else if (directive == "define") {
                std::string macro = first_word(rest);
                if (macro.empty()) return fail(where + "#define without a name");
                // A function-like macro, with a parenthesis right after its name, is not recorded.
                if (rest.size() > macro.size() && rest[macro.size()] == '(') continue;
                // "#define IDI_APP 101" maps IDI_APP to "101"; a define with nothing after the
                // name maps it to "".
                macros_[macro] = trim(std::string_view(rest).substr(macro.size()));
            } else if (directive == "undef") {
                macros_.erase(first_word(rest));
            } else if (directive == "include") {
                if (!include(rest, dir, depth, where)) return false;
            }
        }
        // Each file must close the conditionals it opened.
        if (active.size() != 1) return fail(name + ": #if without #endif");
        return true;
    }

    std::string output;
    std::string error;
    const std::map<std::string, std::string>& macros() const { return macros_; }

  private:
    bool fail(const std::string& message) {
        error = message;
        return false;
    }

    // The leading letters, digits and underscores; empty when the text starts with anything else.
    static std::string first_word(const std::string& text) {
        std::size_t end = 0;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        return text.substr(0, end);
    }

    // "#if" expressions: defined(NAME), numbers and macros that expand to numbers, with "!".
    bool evaluate(std::string text) {
        text = trim(text);
        bool negate = false;
        while (text.starts_with('!')) {
            negate = !negate;
            text = trim(text.substr(1));
        }
        bool value;
        // After any "!", "defined" is read with its parentheses and blanks removed, so defined(X)
        // and defined X name the same macro.
        if (text.starts_with("defined")) {
            std::string name = text.substr(7);
            name.erase(std::remove_if(name.begin(), name.end(),
                                      [](char c) { return c == '(' || c == ')' || c == ' '; }),
                       name.end());
            value = macros_.count(first_word(name)) != 0;
        } else {
            // Otherwise the leading word is looked up once, and the macro's value or else the text
            // itself goes to strtol with base 0, so 0x10 reads as 16 and text without a number
            // counts as false.
            auto found = macros_.find(first_word(text));
            std::string number = found != macros_.end() ? found->second : text;
            value = std::strtol(number.c_str(), nullptr, 0) != 0;
        }
        return negate ? !value : value;
    }

    bool include(const std::string& rest, const std::string& dir, int depth,
                 const std::string& where) {
        // rest is the argument, such as "res.h" in quotes or <windows.h>.
        if (rest.size() < 2) return fail(where + "#include without a file name");
        bool angle = rest[0] == '<';
        char close = angle ? '>' : '"';
        std::size_t end = rest.find(close, 1);
        if ((rest[0] != '"' && !angle) || end == std::string::npos)
            return fail(where + "malformed #include");
        std::string wanted = posix_name(rest.substr(1, end - 1));
        std::vector<std::string> candidates;
        // Quoted names are looked for beside the including file first, then in each include
        // directory, then as given; angle names skip the first place.
        if (!angle) candidates.push_back(join_path(dir, wanted));
        for (const std::string& d : dirs_)
            candidates.push_back(join_path(d, wanted));
        candidates.push_back(wanted);
        for (const std::string& candidate : candidates) {
            if (!file_exists(candidate)) continue;
            // The depth check comes only once a file is found, so a missing angle header never
            // reaches it.
            if (depth >= MAX_INCLUDE_DEPTH) return fail(where + "#include nested too deeply");
            std::optional<std::string> text = read_whole_file(candidate);
            // A file that exists but cannot be read ends the search, and is then treated like a
            // missing one.
            if (!text) break;
            std::string ext = extension_of(candidate);
            bool header = ext == "h" || ext == "hpp" || ext == "hh";
            // The included file's own directory becomes dir for its quoted includes, and its
            // macros stay in macros_ for the rest of the script.
            return run(*text, candidate, directory_part(candidate), depth + 1, header);
        }
        // System headers of Windows compilers do not exist here; what they define is not needed.
        if (angle) return true;
        return fail(where + "cannot open include file " + wanted);
    }

    const std::vector<std::string>& dirs_;
    std::map<std::string, std::string> macros_;
};

// Reads the token stream of the preprocessed text one statement at a time and appends resources to
// result_.
class ScriptParser {
  public:
    ScriptParser(std::vector<Token> tokens, const std::map<std::string, std::string>& macros,
                 std::string name, std::string dir, const std::vector<std::string>& dirs)
        : macros_(macros), name_(std::move(name)), dir_(std::move(dir)), dirs_(dirs) {
        // Macros are expanded once, in advance, so the statement code sees only final tokens; a
        // macro's value is tokenized again and may itself hold macros.
        expand(tokens, 0);
    }

    ScriptResult parse() {
        // fail moves at_ to the end, so the first error also ends this loop.
        while (at_ < tokens_.size() && result_.error.empty())
            statement();
        return std::move(result_);
    }

  private:
    void expand(const std::vector<Token>& tokens, int depth) {
        for (const Token& token : tokens) {
            // Only words are looked up; a string whose text matches a macro name stays a string.
            auto found = token.kind == Token::word ? macros_.find(token.text) : macros_.end();
            if (found != macros_.end() && depth < MAX_MACRO_DEPTH)
                expand(tokenize(found->second), depth + 1);
            else
                tokens_.push_back(token);
        }
    }

    bool at_end() const { return at_ >= tokens_.size(); }
    const Token& peek(std::size_t ahead = 0) const {
        // Reading past the end gives an empty punctuation token, so lookahead needs no bounds
        // check and no keyword or brace test matches it.
        static const Token none{Token::punct, ""};
        return at_ + ahead < tokens_.size() ? tokens_[at_ + ahead] : none;
    }
    std::string upper_peek(std::size_t ahead = 0) const {
        return peek(ahead).kind == Token::word ? upper_ascii(peek(ahead).text) : "";
    }

    void fail(const std::string& message) {
        result_.error = name_ + ": " + message;
        at_ = tokens_.size();
    }

    // BEGIN and END match in any case, like the braces.
    bool is_begin(const Token& t) const {
        return (t.kind == Token::punct && t.text == "{") ||
               (t.kind == Token::word && upper_ascii(t.text) == "BEGIN");
    }
    bool is_end(const Token& t) const {
        return (t.kind == Token::punct && t.text == "}") ||
               (t.kind == Token::word && upper_ascii(t.text) == "END");
    }

    void statement() {
        std::string first = upper_peek();
        if (first == "STRINGTABLE") return string_table();
        if (first == "LANGUAGE") {
            // LANGUAGE 9, 1 is the four tokens LANGUAGE, 9, the comma and 1; they are skipped
            // without being checked.
            at_ += 4; // LANGUAGE primary , secondary
            return;
        }
        if (first == "VERSION" || first == "CHARACTERISTICS") {
            // VERSION and CHARACTERISTICS take a single value.
            at_ += 2;
            return;
        }
        if (peek().kind == Token::punct) return fail("unexpected '" + peek().text + "'");
        std::string name = peek().kind == Token::string ? peek().text : peek().text;
        ++at_;
        if (at_end()) return fail("resource " + name + " has no type");
        // A type given as a word is upper-cased, so icon matches ICON; a quoted type keeps its
        // case.
        std::string type = peek().kind == Token::word ? upper_ascii(peek().text) : peek().text;
        ++at_;
        while (one_of(upper_peek(), MEMORY_OPTIONS))
            ++at_;
        // A type outside BLOCK_TYPES followed by a string, or by a word other than BEGIN, names a
        // file: IDI_APP ICON "app.ico" embeds app.ico, while ID RCDATA BEGIN ... END stays a
        // block.
        if (!one_of(type, BLOCK_TYPES) &&
            (peek().kind == Token::string || (peek().kind == Token::word && !is_begin(peek()))))
            return file_resource(name, type);
        block_resource(name, type);
    }

    void file_resource(const std::string& name, const std::string& type) {
        std::string wanted = posix_name(peek().text);
        ++at_;
        // The file is searched for beside the script, then in the include directories, then as
        // given; the first one that can be read becomes the data.
        std::vector<std::string> candidates{join_path(dir_, wanted)};
        for (const std::string& d : dirs_)
            candidates.push_back(join_path(d, wanted));
        candidates.push_back(wanted);
        for (const std::string& candidate : candidates) {
            if (!file_exists(candidate)) continue;
            if (std::optional<std::string> data = read_whole_file(candidate)) {
                result_.resources.push_back({type, name, std::move(*data)});
                return;
            }
        }
        fail("cannot open " + type + " file " + wanted + " of resource " + name);
    }

    // A block is kept as the text of its tokens, from the options after the type to the END.
    void block_resource(const std::string& name, const std::string& type) {
        std::string text;
        // depth counts BEGINs and opening braces, and the block ends at the END that brings it
        // back to zero, so nested POPUP blocks of a MENU stay inside. An END before any BEGIN also
        // ends it.
        int depth = 0;
        while (!at_end()) {
            const Token& t = tokens_[at_++];
            if (is_begin(t)) ++depth;
            if (!text.empty()) text += ' ';
            // Tokens are joined by single blanks and strings are quoted again: BEGIN MENUITEM
            // "Open", 1 END is stored as BEGIN MENUITEM "Open" , 1 END.
            text += t.kind == Token::string ? "\"" + t.text + "\"" : t.text;
            if (is_end(t) && --depth <= 0) {
                result_.resources.push_back({type, name, text});
                return;
            }
        }
        fail("resource " + name + " of type " + type + " has no END");
    }

    void string_table() {
        ++at_;
        // Options between STRINGTABLE and BEGIN are skipped unread.
        while (!at_end() && !is_begin(peek()))
            ++at_;
        if (at_end()) return fail("STRINGTABLE without BEGIN");
        ++at_;
        while (!at_end() && !is_end(peek())) {
            // Each entry is an id, an optional comma and a string, and becomes its own STRING
            // resource. Because macros are already expanded, an id defined by #define is named by
            // its value.
            std::string id = peek().text;
            ++at_;
            if (peek().kind == Token::punct && peek().text == ",") ++at_;
            if (peek().kind != Token::string) return fail("string " + id + " has no text");
            result_.resources.push_back({"STRING", id, peek().text});
            ++at_;
        }
        if (at_end()) return fail("STRINGTABLE without END");
        ++at_;
    }

    const std::map<std::string, std::string>& macros_;
    std::string name_;
    std::string dir_;
    const std::vector<std::string>& dirs_;
    std::vector<Token> tokens_;
    // at_ is the index of the next unread token in tokens_.
    std::size_t at_ = 0;
    ScriptResult result_;
};

} // namespace

ScriptResult compile_resource_text(const std::string& text, const std::string& name,
                                   const std::string& dir,
                                   const std::vector<std::string>& include_dirs) {
    Preprocessor preprocessor(include_dirs);
    if (!preprocessor.run(text, name, dir, 0, false)) return {{}, preprocessor.error};
    // The parser receives the macros as they stand after all preprocessing, so a name defined
    // below its use in the script is still replaced.
    ScriptParser parser(tokenize(preprocessor.output), preprocessor.macros(), name, dir,
                        include_dirs);
    return parser.parse();
}

ScriptResult compile_resource_script(const std::string& script,
                                     const std::vector<std::string>& include_dirs) {
    std::optional<std::string> text = read_whole_file(script);
    if (!text) return {{}, "cannot read resource script " + script};
    // Relative names in the script are looked for first in the script's own directory.
    return compile_resource_text(*text, script, directory_part(script), include_dirs);
}

} // namespace toolkit
