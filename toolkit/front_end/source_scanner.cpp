/*
 * Scans Fortran text statement by statement. Include lines go to the include follower, whose
 * callback scans each included text one level deeper, with that file's directory. Every other
 * statement that is not a preprocessor line is tokenised and checked for module, submodule and
 * use. The findings collect, without repeats, in one SourceScan, which result() moves out along
 * with the include bookkeeping. scan_source_files first scans on the pool with resolvers that do
 * not ask gfortran, then rescans on the calling thread each source that needed an answer.
 */
#include "front_end/source_scanner.hpp"

#include <algorithm>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// A linear search keeps the first-seen order while dropping repeats; SourceScan's == compares that
// order.
template <class T> void add_unique(std::vector<T>& list, const T& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

class Scanner {
  public:
    Scanner(SourceForm form, const IncludeResolver& resolve) : form_(form), includes_(resolve) {}

    void scan(std::string_view text, const std::string& dir, int depth) {
        for (const Statement& statement : read_statements(text, form_)) {
            if (IncludeLine line = included_file(statement); !line.name.empty()) {
                includes_.follow(line, dir, depth, [this, depth](const IncludedText& file) {
                    scan(file.text, directory_part(file.path), depth + 1);
                });
            } else if (!statement.is_preprocessor_line()) {
                analyse(statement_tokens(statement.text));
            }
        }
    }

    // scan_ is moved out, so a second call would return an empty scan.
    SourceScan result() {
        scan_.include_files = includes_.looked_at();
        scan_.unfollowed_include = includes_.unfollowed();
        return std::move(scan_);
    }

  private:
    // In fixed form blanks mean nothing: a use statement may be spelt "U S E M" or "USEM".
    std::vector<Token> statement_tokens(const std::string& text) const {
        if (form_ == SourceForm::fixed) {
            std::string squeezed = without_blanks(text);
            // A statement that merely starts with those three letters also gets a use token; use()
            // keeps it only when the tokens after it form a valid use statement.
            if (squeezed.size() > 3 && lower_ascii(squeezed.substr(0, 3)) == "use") {
                std::vector<Token> tokens = tokens_of(squeezed.substr(3));
                tokens.insert(tokens.begin(), Token{"use", 0});
                return tokens;
            }
        }
        return tokens_of(text);
    }

    // The text without the blanks outside string literals.
    static std::string without_blanks(const std::string& text) {
        std::string kept;
        char quote = 0;
        for (char c : text) {
            if (quote == 0 && (c == ' ' || c == '\t')) continue;
            // A quote opens a literal only outside one and closes it only when it matches the
            // opening quote, so in "x' y" the apostrophe neither closes the literal nor drops the
            // blank.
            if (c == '"' || c == '\'') quote = quote == 0 ? c : quote == c ? 0 : quote;
            kept += c;
        }
        return kept;
    }

    void analyse(std::vector<Token> t) {
        auto digit = [](char c) { return c >= '0' && c <= '9'; };
        // A leading label made of digits is dropped, so "10 use m" is read as "use m".
        if (!t.empty() && std::all_of(t[0].text.begin(), t[0].text.end(), digit))
            t.erase(t.begin());
        if (t.empty()) return;
        // Only the exact two-token form counts: "module procedure" and longer forms such as
        // "module subroutine f" define no module.
        if (t[0].text == "module" && t.size() == 2 && is_name(t[1].text) &&
            t[1].text != "procedure") {
            add_unique(scan_.modules, t[1].text);
        } else if (t[0].text == "submodule") {
            submodule(t);
        } else if (t[0].text == "use") {
            use(t);
        }
    }

    // submodule ( parent [: ancestor] ) name
    void submodule(const std::vector<Token>& t) {
        // The minimum is "submodule ( parent ) name". For "submodule (a:b) c" this records
        // submodule "a:c", a non_intrinsic use of a and needed submodule "a:b".
        if (t.size() < 5 || t[1].text != "(" || !is_name(t[2].text)) return;
        std::size_t i = 3;
        std::string ancestor;
        if (t[i].text == ":" && i + 1 < t.size() && is_name(t[i + 1].text)) {
            ancestor = t[i + 1].text;
            i += 2;
        }
        // Any other shape after the parent drops the whole statement without recording anything.
        if (i + 1 >= t.size() || t[i].text != ")" || !is_name(t[i + 1].text)) return;
        const std::string& parent = t[2].text;
        add_unique(scan_.submodules, parent + ":" + t[i + 1].text);
        add_unique(scan_.uses, ModuleUse{parent, ModuleNature::non_intrinsic});
        if (!ancestor.empty()) add_unique(scan_.needed_submodules, parent + ":" + ancestor);
    }

    // use [, intrinsic | non_intrinsic] [::] name [, only: ...]
    void use(const std::vector<Token>& t) {
        std::size_t i = 1;
        ModuleNature nature = ModuleNature::unspecified;
        // A word after the comma that is neither nature leaves the statement unrecorded.
        if (i + 1 < t.size() && t[i].text == ",") {
            if (t[i + 1].text == "intrinsic")
                nature = ModuleNature::intrinsic;
            else if (t[i + 1].text == "non_intrinsic")
                nature = ModuleNature::non_intrinsic;
            else
                return;
            i += 2;
        }
        if (i < t.size() && t[i].text == "::") ++i;
        if (i >= t.size() || !is_name(t[i].text)) return;
        // Only a comma, which begins the only list, may follow the name; any other trailing token
        // rejects the statement.
        if (i + 1 < t.size() && t[i + 1].text != ",") return;
        add_unique(scan_.uses, ModuleUse{t[i].text, nature});
    }

    SourceForm form_;
    IncludeFollower includes_;
    SourceScan scan_;
};

ScannedSource scan_with(const SourceToScan& source, const IncludeSearch& includes,
                        const IncludeResolver& resolve) {
    // When the search has its own view of the files, the source is read through that view too, so
    // the source and its includes come from the same place.
    std::optional<std::string> text =
        includes.files() ? includes.files()->read(source.path) : read_whole_file(source.path);
    // An unreadable source yields no scan and size 0.
    if (!text) return {};
    return {scan_source_text(*text, source.form, directory_part(source.path), resolve),
            text->size()};
}

} // namespace

SourceScan scan_source_text(std::string_view text, SourceForm form, const std::string& dir,
                            const IncludeResolver& resolve) {
    Scanner scanner(form, resolve);
    scanner.scan(text, dir, 0);
    return scanner.result();
}

std::optional<SourceScan> scan_source_file(const std::string& path, SourceForm form,
                                           const IncludeSearch& includes) {
    return scan_with({path, form}, includes, includes.resolver_for(path)).scan;
}

std::vector<ScannedSource> scan_source_files(const std::vector<SourceToScan>& sources,
                                             const IncludeSearch& includes, WorkerPool* workers) {
    std::vector<ScannedSource> scanned(sources.size());
    // Not vector<bool>, whose elements threads may not write side by side.
    std::vector<char> unasked(sources.size(), 0);
    // Each thread writes only its own index of scanned and unasked, so the threads need no lock.
    auto scan_without_asking = [&](std::size_t i) {
        bool needs_answer = false;
        scanned[i] = scan_with(sources[i], includes,
                               includes.resolver_without_asking(sources[i].path, needs_answer));
        // A set flag discards this provisional scan; the loop below redoes it with the resolver
        // that asks.
        unasked[i] = needs_answer;
    };
    if (workers)
        workers->for_each_index(sources.size(), scan_without_asking);
    else
        std::fill(unasked.begin(), unasked.end(), 1);
    // Each rescan overwrites its entry in place, which keeps the results in source order.
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (unasked[i])
            scanned[i] = scan_with(sources[i], includes, includes.resolver_for(sources[i].path));
    return scanned;
}

} // namespace toolkit
