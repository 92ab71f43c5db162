/*
 * Splits switch text into items with quote grouping, and expands "@name" lines.
 * expand_response_lines starts a depth-first recursion at depth 0: each "@name" line is read
 * through read_own_lines and replaced in place by its own expanded lines, so nested files keep
 * their position among the others.
 */
#include "common/words.hpp"

#include "common/file_names.hpp"
#include "common/text_file.hpp"

namespace toolkit {

std::vector<std::string> split_items(std::string_view text, std::string_view separators) {
    std::vector<std::string> items;
    std::string item;
    bool quoted = false;
    bool had_quotes = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            had_quotes = true;
        } else if (!quoted && separators.find(c) != std::string_view::npos) {
            // An item written only as quotes is kept even though empty: with separator ',' the
            // text a,"",b gives a, "" and b, while a,,b gives only a and b.
            if (!item.empty() || had_quotes) items.push_back(item);
            item.clear();
            had_quotes = false;
        } else {
            item += c;
        }
    }
    if (!item.empty() || had_quotes) items.push_back(item);
    return items;
}

namespace {

bool expand_into(const std::vector<std::string>& lines, int depth, ExpandedLines& out) {
    for (const std::string& line : lines) {
        std::string text = trim(line);
        // Only the trimmed text is tested for '@'; a plain line is kept as given, untrimmed.
        if (!text.starts_with('@')) {
            out.lines.push_back(line);
            continue;
        }
        std::string name = file_argument(text.substr(1));
        if (depth >= MAX_RESPONSE_DEPTH) {
            out.error = "response files nested too deeply at " + name;
            return false;
        }
        OwnFile nested = read_own_lines(name);
        if (!nested.lines) {
            out.untrusted = nested.untrusted;
            out.error = nested.untrusted
                            ? "refusing response file " + name + ": it " + nested.error
                            : "cannot read response file " + name + ": " + nested.error;
            return false;
        }
        // The first failure anywhere stops the whole expansion, and lines gathered before it stay
        // in out.
        if (!expand_into(*nested.lines, depth + 1, out)) return false;
    }
    return true;
}

} // namespace

ExpandedLines expand_response_lines(const std::vector<std::string>& lines) {
    ExpandedLines out;
    // The boolean result is dropped here: callers learn of a failure through out.error.
    expand_into(lines, 0, out);
    return out;
}

ExpandedLines expand_arguments(int argc, char** argv) {
    std::vector<std::string> lines;
    for (int i = 1; i < argc; ++i)
        lines.push_back(argv[i]);
    return expand_response_lines(lines);
}

} // namespace toolkit
