#include "front_end/source_scanner.hpp"

#include <algorithm>
#include <set>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

constexpr std::size_t FIXED_FORM_LAST_COLUMN = 72;
constexpr int MAX_INCLUDE_DEPTH = 50;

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

bool rest_is_blank_or_comment(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        if (line[i] == '!') return true;
        if (line[i] != ' ' && line[i] != '\t') return false;
    }
    return true;
}

bool is_preprocessor_line(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    return first != std::string_view::npos && line[first] == '#';
}

// Collects statements character by character; the quote state survives continuation lines.
class StatementBuilder {
  public:
    explicit StatementBuilder(std::vector<std::string>& out) : out_(out) {}

    // Appends the code of one line from position `from`; returns true when the line ends with a
    // free-form continuation mark.
    bool add_code(std::string_view line, std::size_t from, bool free_form) {
        for (std::size_t i = from; i < line.size(); ++i) {
            char c = line[i];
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

    void flush() {
        std::string text = trim(current_);
        if (!text.empty()) out_.push_back(text);
        current_.clear();
        quote_ = 0;
    }

    bool in_string() const { return quote_ != 0; }

  private:
    std::vector<std::string>& out_;
    std::string current_;
    char quote_ = 0;
};

void free_form_statements(std::string_view text, std::vector<std::string>& out) {
    StatementBuilder builder(out);
    bool continuing = false;
    for (std::string_view line : split_lines(text)) {
        if (!continuing && is_preprocessor_line(line)) {
            out.push_back(trim(line));
            continue;
        }
        std::size_t from = 0;
        if (continuing) {
            std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos) continue;
            if (line[first] == '!' && !builder.in_string()) continue;
            from = line[first] == '&' ? first + 1 : (builder.in_string() ? 0 : first);
        }
        continuing = builder.add_code(line, from, true);
        if (!continuing) builder.flush();
    }
    builder.flush();
}

bool is_fixed_comment_line(std::string_view line) {
    if (line.empty()) return true;
    char c = line[0];
    if (c == 'c' || c == 'C' || c == '*' || c == '!' || c == 'd' || c == 'D') return true;
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

void fixed_form_statements(std::string_view text, std::vector<std::string>& out) {
    StatementBuilder builder(out);
    for (std::string_view line : split_lines(text)) {
        if (!line.empty() && line[0] == '#') {
            builder.flush();
            out.push_back(trim(line));
            continue;
        }
        if (is_fixed_comment_line(line)) continue;
        std::size_t tab = line.substr(0, 6).find('\t');
        bool continuation;
        std::size_t start;
        if (tab != std::string_view::npos) {
            continuation = tab + 1 < line.size() && line[tab + 1] >= '1' && line[tab + 1] <= '9';
            start = tab + (continuation ? 2 : 1);
        } else {
            continuation = line.size() > 5 && line[5] != ' ' && line[5] != '0';
            start = 6;
        }
        if (!continuation) builder.flush();
        if (start >= line.size()) continue;
        std::string_view code = line.substr(start, FIXED_FORM_LAST_COLUMN - 6);
        builder.add_code(code, 0, false);
    }
    builder.flush();
}

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$';
}

// Tokens of a statement: names and numbers in lower case, string literals with their quotes,
// "::" and "=>" as one token, any other character alone.
std::vector<std::string> tokens_of(const std::string& statement) {
    std::vector<std::string> tokens;
    std::size_t i = 0;
    while (i < statement.size()) {
        char c = statement[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (is_name_char(c)) {
            std::size_t start = i;
            while (i < statement.size() && is_name_char(statement[i]))
                ++i;
            tokens.push_back(lower_ascii(statement.substr(start, i - start)));
        } else if (c == '"' || c == '\'') {
            std::size_t start = i++;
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
            tokens.push_back(statement.substr(start, i - start));
        } else if ((c == ':' || c == '=') && i + 1 < statement.size() &&
                   statement[i + 1] == (c == ':' ? ':' : '>')) {
            tokens.push_back(statement.substr(i, 2));
            i += 2;
        } else {
            tokens.push_back(std::string(1, c));
            ++i;
        }
    }
    return tokens;
}

bool is_name(const std::string& token) {
    return !token.empty() && ((token[0] >= 'a' && token[0] <= 'z') || token[0] == '_') &&
           std::all_of(token.begin(), token.end(), is_name_char);
}

// The text of a string literal token, quotes removed and doubled quotes undone.
std::string literal_text(const std::string& token) {
    if (token.size() < 2) return std::string();
    char quote = token[0];
    std::string text;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        text += token[i];
        if (token[i] == quote && token[i + 1] == quote) ++i;
    }
    return text;
}

// The file named by "#include" (quotes or angle brackets), or "".
std::string preprocessor_include(const std::string& line) {
    std::string body = trim(std::string_view(line).substr(1));
    if (!body.starts_with("include")) return std::string();
    body = trim(std::string_view(body).substr(7));
    if (body.size() < 2) return std::string();
    char close = body[0] == '"' ? '"' : body[0] == '<' ? '>' : 0;
    if (close == 0) return std::string();
    std::size_t end = body.find(close, 1);
    return end == std::string::npos ? std::string() : body.substr(1, end - 1);
}

template <class T> void add_unique(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

class Scanner {
  public:
    Scanner(SourceForm form, const IncludeResolver& resolve) : form_(form), resolve_(resolve) {}

    void scan(std::string_view text, const std::string& dir, int depth) {
        for (const std::string& statement : logical_statements(text, form_)) {
            if (statement.starts_with('#')) {
                std::string name = preprocessor_include(statement);
                if (!name.empty()) include(name, dir, depth);
                continue;
            }
            analyse(tokens_of(statement), dir, depth);
        }
    }

    SourceScan result;

  private:
    void include(const std::string& name, const std::string& dir, int depth) {
        if (depth >= MAX_INCLUDE_DEPTH || !resolve_) return;
        std::optional<IncludedText> found = resolve_(name, dir);
        if (!found || open_.count(found->path) != 0) return;
        add_unique(result.include_files, found->path);
        open_.insert(found->path);
        scan(found->text, directory_part(found->path), depth + 1);
        open_.erase(found->path);
    }

    void analyse(std::vector<std::string> t, const std::string& dir, int depth) {
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        if (!t.empty() && std::all_of(t[0].begin(), t[0].end(), digit)) t.erase(t.begin());
        if (t.empty()) return;
        if (t[0] == "include" && t.size() == 2 && (t[1][0] == '\'' || t[1][0] == '"')) {
            include(literal_text(t[1]), dir, depth);
        } else if (t[0] == "module" && t.size() == 2 && is_name(t[1]) && t[1] != "procedure") {
            add_unique(result.modules, t[1]);
        } else if (t[0] == "submodule") {
            submodule(t);
        } else if (t[0] == "use") {
            use(t);
        }
    }

    // submodule ( parent [: ancestor] ) name
    void submodule(const std::vector<std::string>& t) {
        if (t.size() < 5 || t[1] != "(" || !is_name(t[2])) return;
        std::size_t i = 3;
        std::string ancestor;
        if (t[i] == ":" && i + 1 < t.size() && is_name(t[i + 1])) {
            ancestor = t[i + 1];
            i += 2;
        }
        if (i + 1 >= t.size() || t[i] != ")" || !is_name(t[i + 1])) return;
        const std::string& parent = t[2];
        add_unique(result.submodules, parent + ":" + t[i + 1]);
        add_unique(result.uses, ModuleUse{parent, ModuleNature::non_intrinsic});
        if (!ancestor.empty()) add_unique(result.needed_submodules, parent + ":" + ancestor);
    }

    // use [, intrinsic | non_intrinsic] [::] name [, only: ...]
    void use(const std::vector<std::string>& t) {
        std::size_t i = 1;
        ModuleNature nature = ModuleNature::unspecified;
        if (i + 1 < t.size() && t[i] == ",") {
            if (t[i + 1] == "intrinsic")
                nature = ModuleNature::intrinsic;
            else if (t[i + 1] == "non_intrinsic")
                nature = ModuleNature::non_intrinsic;
            else
                return;
            i += 2;
        }
        if (i < t.size() && t[i] == "::") ++i;
        if (i >= t.size() || !is_name(t[i])) return;
        if (i + 1 < t.size() && t[i + 1] != ",") return;
        add_unique(result.uses, ModuleUse{t[i], nature});
    }

    SourceForm form_;
    const IncludeResolver& resolve_;
    std::set<std::string> open_;
};

} // namespace

SourceForm form_of(const std::string& name, bool force_fixed) {
    if (force_fixed) return SourceForm::fixed;
    std::string ext = extension_of(name);
    return ext == "f" || ext == "for" || ext == "ftn" || ext == "fpp" || ext == "f77"
               ? SourceForm::fixed
               : SourceForm::free;
}

std::vector<std::string> logical_statements(std::string_view text, SourceForm form) {
    std::vector<std::string> out;
    if (form == SourceForm::free)
        free_form_statements(text, out);
    else
        fixed_form_statements(text, out);
    return out;
}

SourceScan scan_source_text(std::string_view text, SourceForm form, const std::string& dir,
                            const IncludeResolver& resolve) {
    Scanner scanner(form, resolve);
    scanner.scan(text, dir, 0);
    return std::move(scanner.result);
}

std::optional<IncludedText> find_include_file(const std::string& name, const std::string& from_dir,
                                              const std::vector<std::string>& include_dirs) {
    std::string wanted = posix_name(name);
    std::vector<std::string> candidates;
    if (wanted.starts_with('/')) {
        candidates.push_back(wanted);
    } else {
        candidates.push_back(join_path(from_dir, wanted));
        for (const std::string& dir : include_dirs)
            candidates.push_back(join_path(dir, wanted));
        candidates.push_back(wanted);
    }
    for (const std::string& candidate : candidates) {
        if (!file_exists(candidate)) continue;
        if (std::optional<std::string> text = read_whole_file(candidate))
            return IncludedText{candidate, std::move(*text)};
    }
    return std::nullopt;
}

std::optional<SourceScan> scan_source_file(const std::string& path, SourceForm form,
                                           const std::vector<std::string>& include_dirs) {
    std::optional<std::string> text = read_whole_file(path);
    if (!text) return std::nullopt;
    IncludeResolver resolve = [&include_dirs](const std::string& name, const std::string& dir) {
        return find_include_file(name, dir, include_dirs);
    };
    return scan_source_text(*text, form, directory_part(path), resolve);
}

} // namespace toolkit
