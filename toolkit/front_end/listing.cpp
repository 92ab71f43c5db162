#include "front_end/listing.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string_view>

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

namespace {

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

bool is_keyword(const std::string& name) {
    return std::find(std::begin(FORTRAN_KEYWORDS), std::end(FORTRAN_KEYWORDS), name) !=
           std::end(FORTRAN_KEYWORDS);
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            line.clear();
        } else if (c != '\0') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool is_fixed_comment(const std::string& line) {
    if (line.empty()) return true;
    char c = line[0];
    return c == 'c' || c == 'C' || c == '*' || c == '!' || c == 'd' || c == 'D';
}

// The name of an include line ("include 'x'"), or "".
std::string included_name(const std::string& line) {
    std::string text = trim(line);
    if (lower_ascii(text.substr(0, 7)) != "include") return std::string();
    text = trim(std::string_view(text).substr(7));
    if (text.size() < 2 || (text[0] != '\'' && text[0] != '"')) return std::string();
    std::size_t end = text.find(text[0], 1);
    return end == std::string::npos ? std::string() : text.substr(1, end - 1);
}

class PagedWriter {
  public:
    PagedWriter(const ListingFormat& format, std::string title)
        : format_(format), title_(std::move(title)) {}

    void line(const std::string& text) {
        std::size_t width = static_cast<std::size_t>(std::max(format_.width, 20));
        std::string rest = text;
        bool first = true;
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
    void emit(const std::string& text) {
        if (lines_on_page_ == 0 || (format_.length > 0 && lines_on_page_ >= format_.length))
            header();
        out_ += text + "\n";
        ++lines_on_page_;
    }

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

std::string numbered(int number, const std::string& text, char mark = ' ') {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%6d%c ", number, mark);
    return prefix + text;
}

void list_source(PagedWriter& out, const std::string& text, const std::string& dir,
                 const ListingRequest& request, int depth) {
    int number = 0;
    for (const std::string& line : lines_of(text)) {
        ++number;
        out.line(numbered(number, line, depth == 0 ? ' ' : 'i'));
        if (!request.format.include || depth >= 20) continue;
        std::string name = included_name(line);
        if (name.empty()) continue;
        if (std::optional<IncludedText> found = find_include_file(name, dir, request.include_dirs))
            list_source(out, found->text, directory_part(found->path), request, depth + 1);
    }
}

std::string numbers_text(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) text += ' ';
        text += std::to_string(n);
    }
    return text;
}

} // namespace

std::vector<std::pair<std::string, std::vector<int>>> cross_reference(const std::string& text,
                                                                      SourceForm form) {
    std::map<std::string, std::vector<int>> names;
    char quote = 0;
    int number = 0;
    for (const std::string& raw : lines_of(text)) {
        ++number;
        std::string line = raw;
        if (form == SourceForm::fixed) {
            if (is_fixed_comment(line)) continue;
            line = line.size() > 6 ? line.substr(6, 66) : "";
        } else if (!line.empty() && trim(line).starts_with('#')) {
            continue;
        }
        for (std::size_t i = 0; i < line.size();) {
            char c = line[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
                ++i;
            } else if (c == '!') {
                break;
            } else if (c == '\'' || c == '"') {
                quote = c;
                ++i;
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_') {
                std::size_t start = i;
                while (i < line.size() &&
                       ((line[i] >= 'a' && line[i] <= 'z') || (line[i] >= 'A' && line[i] <= 'Z') ||
                        (line[i] >= '0' && line[i] <= '9') || line[i] == '_'))
                    ++i;
                std::string name = lower_ascii(line.substr(start, i - start));
                if (is_keyword(name)) continue;
                std::vector<int>& lines = names[name];
                if (lines.empty() || lines.back() != number) lines.push_back(number);
            } else if (c >= '0' && c <= '9') {
                while (i < line.size() &&
                       ((line[i] >= '0' && line[i] <= '9') || line[i] == '_' ||
                        (line[i] >= 'a' && line[i] <= 'z') || (line[i] >= 'A' && line[i] <= 'Z')))
                    ++i;
            } else {
                ++i;
            }
        }
        // A string left open continues only on a continuation line; free form marks that with
        // '&', so an open quote without one ends with the line.
        if (form == SourceForm::free) {
            auto code = trim(raw);
            if (code.empty() || code.back() != '&') quote = 0;
        }
    }
    return {names.begin(), names.end()};
}

std::optional<std::string> make_listing(const ListingRequest& request) {
    std::optional<std::string> text = read_whole_file(request.source);
    if (!text) return std::nullopt;
    PagedWriter out(request.format, request.source);
    if (request.numbered_source)
        list_source(out, *text, directory_part(request.source), request, 0);
    if (request.cross_reference) {
        if (request.numbered_source) out.line("");
        out.line("Cross reference of " + request.source);
        out.line("");
        for (const auto& [name, numbers] : cross_reference(*text, request.form)) {
            std::string entry = name;
            entry.resize(std::max<std::size_t>(entry.size() + 1, 32), ' ');
            out.line(entry + numbers_text(numbers));
        }
    }
    return out.take();
}

} // namespace toolkit
