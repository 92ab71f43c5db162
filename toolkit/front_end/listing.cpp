/*
 * Builds the text of a source listing: the numbered source lines, optionally with included files
 * listed after the line that includes them, then an optional cross reference of names to lines.
 * make_listing reads the source once and feeds both parts through one PagedWriter. The writer
 * wraps long lines to the format's width and starts a new page, headed by the title and page
 * number, whenever the page length is reached. list_source recurses into included files through an
 * IncludeFollower and marks their lines with 'i'. cross_reference collects each name's line
 * numbers from the scanned statements, skipping preprocessor lines and keywords, in name order.
 */
#include "front_end/listing.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

// Names left out of the cross reference. Lookup scans the whole table and compares exactly, so
// only a token spelled in this case matches.
constexpr const char* FORTRAN_KEYWORDS[] = {
    "abstract",
    "allocatable",
    "allocate",
    "and",
    "assign",
    "associate",
    "backspace",
    "bind",
    "block",
    "call",
    "case",
    "character",
    "class",
    "close",
    "common",
    "complex",
    "contains",
    "continue",
    "cycle",
    "data",
    "deallocate",
    "default",
    "dimension",
    "do",
    "double",
    "else",
    "elseif",
    "elsewhere",
    "end",
    "endblock",
    "enddo",
    "endfile",
    "endfunction",
    "endif",
    "endinterface",
    "endmodule",
    "endprogram",
    "endselect",
    "endsubroutine",
    "endtype",
    "endwhere",
    "entry",
    "eq",
    "equivalence",
    "eqv",
    "exit",
    "extends",
    "external",
    "false",
    "forall",
    "format",
    "function",
    "ge",
    "go",
    "goto",
    "gt",
    "if",
    "implicit",
    "import",
    "in",
    "include",
    "inout",
    "inquire",
    "integer",
    "intent",
    "interface",
    "intrinsic",
    "kind",
    "le",
    "len",
    "logical",
    "lt",
    "module",
    "ne",
    "neqv",
    "none",
    "not",
    "nullify",
    "only",
    "open",
    "operator",
    "optional",
    "or",
    "out",
    "parameter",
    "pointer",
    "precision",
    "print",
    "private",
    "procedure",
    "program",
    "protected",
    "public",
    "pure",
    "read",
    "real",
    "recursive",
    "result",
    "return",
    "rewind",
    "save",
    "select",
    "sequence",
    "stop",
    "submodule",
    "subroutine",
    "target",
    "then",
    "to",
    "true",
    "type",
    "use",
    "value",
    "volatile",
    "where",
    "while",
    "write",
    "elemental",
    "non_intrinsic",
};

// Linear, case-sensitive search over the table above.
bool is_keyword(const std::string& name) {
    return std::find(std::begin(FORTRAN_KEYWORDS), std::end(FORTRAN_KEYWORDS), name) !=
           std::end(FORTRAN_KEYWORDS);
}

// A line as the listing shows it: NUL bytes left out.
std::string printable(std::string_view line) {
    std::string text;
    for (char c : line)
        if (c != '\0') text += c;
    return text;
}

// Holds the whole listing in one string. line() cuts a logical line into physical ones, emit()
// counts them per page, and header() opens each page; take() moves the text out, so it is called
// once at the end.
class PagedWriter {
  public:
    PagedWriter(const ListingFormat& format, std::string title)
        : format_(format), title_(std::move(title)) {}

    void line(const std::string& text) {
        // The floor of 20 keeps the continuation width (width - 8) positive. With width 80, a
        // 170-character text becomes 80 characters, then 8 spaces plus 72, then 8 spaces plus the
        // last 18.
        std::size_t width = static_cast<std::size_t>(std::max(format_.width, 20));
        std::string rest = text;
        bool first = true;
        // A do-while, so an empty text still emits one blank line; the cross reference relies on
        // that for its separators.
        do {
            std::string piece;
            if (first) {
                piece = rest.substr(0, width);
                rest = rest.size() > width ? rest.substr(width) : "";
            } else {
                piece = std::string(8, ' ') + rest.substr(0, width - 8);
                rest = rest.size() > width - 8 ? rest.substr(width - 8) : "";
            }
            emit(piece);
            first = false;
        } while (!rest.empty());
    }

    std::string take() { return std::move(out_); }

  private:
    // A header comes before the first line and again once the page holds format_.length lines; a
    // length of 0 or less never breaks after the first page.
    void emit(const std::string& text) {
        if (lines_on_page_ == 0 || (format_.length > 0 && lines_on_page_ >= format_.length))
            header();
        out_ += text + "\n";
        ++lines_on_page_;
    }

    // The header counts as two lines (title and blank), so a length of 60 leaves 58 text lines.
    // The title is cut so at least one space precedes "Page n": width 20 with "Page 3" keeps 13
    // title characters and pads with 1 space.
    void header() {
        ++page_;
        if (page_ > 1) out_ += "\f";
        std::string page = "Page " + std::to_string(page_);
        std::size_t width = static_cast<std::size_t>(std::max(format_.width, 20));
        std::string head = title_.substr(0, width > page.size() + 1 ? width - page.size() - 1 : 0);
        std::size_t pad = width > head.size() + page.size() ? width - head.size() - page.size() : 1;
        out_ += head + std::string(pad, ' ') + page + "\n\n";
        lines_on_page_ = 2;
    }

    ListingFormat format_;
    std::string title_;
    std::string out_;
    int page_ = 0;
    int lines_on_page_ = 0;
};

// The number is right-aligned in 6 columns, then the mark (' ' for the main source, 'i' for
// included text) and a space; 42 gives "    42  " before the text. Longer numbers widen the
// prefix, and 32 bytes hold any int.
std::string numbered(int number, const std::string& text, char mark = ' ') {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%6d%c ", number, mark);
    return prefix + text;
}

// The files included by statements that end on each line (index 0: line 1).
std::vector<std::vector<IncludeLine>> includes_by_line(const std::vector<Statement>& statements,
                                                       std::size_t line_count) {
    // An include statement can be continued over several lines. Attaching its file to the
    // statement's last line lists the included text after the whole statement. Statements that
    // include nothing, and line numbers outside the text, are dropped.
    std::vector<std::vector<IncludeLine>> includes(line_count);
    for (const Statement& statement : statements) {
        IncludeLine included = included_file(statement);
        auto line = static_cast<std::size_t>(statement.last_line());
        if (!included.name.empty() && line >= 1 && line <= line_count)
            includes[line - 1].push_back(std::move(included));
    }
    return includes;
}

// The numbered lines of a text, and with the include setting the files it includes after the
// line that includes them, found and followed as the scanner follows them.
void list_source(PagedWriter& out, std::string_view text, const std::string& dir, SourceForm form,
                 IncludeFollower* includes, int depth) {
    // Without includes, the statements are not read, and each line gets an empty vector, so
    // includes is dereferenced only when some line has an include. Included text is numbered from
    // 1 again, and its own includes resolve from its own directory one depth deeper.
    std::vector<std::string_view> lines = split_lines(text);
    std::vector<std::vector<IncludeLine>> included =
        includes ? includes_by_line(read_statements(text, form), lines.size())
                 : std::vector<std::vector<IncludeLine>>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out.line(numbered(static_cast<int>(i + 1), printable(lines[i]), depth == 0 ? ' ' : 'i'));
        for (const IncludeLine& line : included[i])
            includes->follow(line, dir, depth, [&](const IncludedText& file) {
                list_source(out, file.text, directory_part(file.path), form, includes, depth + 1);
            });
    }
}

// Space-separated, e.g. {3, 10, 12} gives "3 10 12".
std::string numbers_text(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) text += ' ';
        text += std::to_string(n);
    }
    return text;
}

} // namespace

// line_at maps each token to its own physical line, so a name on a continuation line gets that
// line's number. A name seen again on the line last recorded for it is not added twice. The
// std::map keeps names sorted.
std::vector<std::pair<std::string, std::vector<int>>> cross_reference(const std::string& text,
                                                                      SourceForm form) {
    std::map<std::string, std::vector<int>> names;
    for (const Statement& statement : read_statements(text, form)) {
        if (statement.is_preprocessor_line()) continue;
        for (const Token& token : tokens_of(statement.text)) {
            if (!is_name(token.text) || is_keyword(token.text)) continue;
            int number = statement.line_at(token.offset);
            std::vector<int>& lines = names[token.text];
            if (lines.empty() || lines.back() != number) lines.push_back(number);
        }
    }
    return {names.begin(), names.end()};
}

// Every page header carries the source path as its title. Include files are resolved through
// request.includes when set, otherwise through a default resolver. They are followed only when
// format.include is on.
std::optional<std::string> make_listing(const ListingRequest& request) {
    std::optional<std::string> text = read_whole_file(request.source);
    if (!text) return std::nullopt;
    PagedWriter out(request.format, request.source);
    if (request.numbered_source) {
        IncludeResolver resolve =
            request.includes ? request.includes->resolver_for(request.source) : IncludeResolver();
        IncludeFollower includes(resolve);
        list_source(out, *text, directory_part(request.source), request.form,
                    request.format.include ? &includes : nullptr, 0);
    }
    if (request.cross_reference) {
        // Separates the cross reference from the numbered source only when both are listed.
        if (request.numbered_source) out.line("");
        out.line("Cross reference of " + request.source);
        out.line("");
        for (const auto& [name, numbers] : cross_reference(*text, request.form)) {
            std::string entry = name;
            // Pads the name to 32 columns, with at least one space after a longer name: "x"
            // becomes 32 characters, and a 40-character name becomes 41.
            entry.resize(std::max<std::size_t>(entry.size() + 1, 32), ' ');
            out.line(entry + numbers_text(numbers));
        }
    }
    return out.take();
}

} // namespace toolkit
