/*
 * Turns a command line into the argv words a Windows C run-time would produce, and turns one
 * argument back into a word of such a line. Splitting walks the line with one shared position.
 * program_name reads the first word, and argument reads each later word where the blanks end; each
 * advances the position past what it consumes. command_line_word works in the other direction,
 * with its own form for suboption lists.
 */
#include "platform/windows_command_line.hpp"
#include "support/string_utils.hpp"

#include <algorithm>

namespace platform {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

std::size_t skip_blanks(std::string_view line, std::size_t pos) {
    while (pos < line.size() && is_blank(line[pos]))
        ++pos;
    return pos;
}

// The program name: no backslash or quote processing beyond one leading quoted part.
std::string program_name(std::string_view line, std::size_t& pos) {
    std::string word;
    if (pos < line.size() && line[pos] == '"') {
        std::size_t close = line.find('"', pos + 1);
        if (close == std::string_view::npos) close = line.size();
        word.assign(line.substr(pos + 1, close - pos - 1));
        // Without a closing quote, the name runs to the end. Otherwise reading resumes right after
        // the quote, so in "a b"c the c begins the next word.
        pos = close < line.size() ? close + 1 : close;
        return word;
    }
    while (pos < line.size() && !is_blank(line[pos]))
        word += line[pos++];
    return word;
}

std::string argument(std::string_view line, std::size_t& pos) {
    std::string word;
    bool in_quotes = false;
    while (pos < line.size()) {
        std::size_t slashes = 0;
        // Backslashes are counted first, since their meaning depends on whether a quote follows
        // them.
        while (pos < line.size() && line[pos] == '\\') {
            ++slashes;
            ++pos;
        }
        bool at_quote = pos < line.size() && line[pos] == '"';
        if (!at_quote) {
            word.append(slashes, '\\');
            // Outside quotes, a blank ends the word and is left for skip_blanks to pass over;
            // inside quotes it is kept.
            if (pos >= line.size() || (!in_quotes && is_blank(line[pos]))) break;
            word += line[pos++];
            continue;
        }
        word.append(slashes / 2, '\\');
        // For example, a, three backslashes, a quote, then b gives a, one backslash, a quote, then
        // b. Half the backslashes are kept, and the odd one escapes the quote.
        if (slashes % 2 == 1) {
            word += '"';
        } else if (in_quotes && pos + 1 < line.size() && line[pos + 1] == '"') {
            word += '"';
            ++pos;
            in_quotes = false;
        } else {
            in_quotes = !in_quotes;
        }
        ++pos;
    }
    return word;
}

} // namespace

std::vector<std::string> split_windows_command_line(std::string_view line) {
    std::vector<std::string> words;
    std::size_t pos = skip_blanks(line, 0);
    // A line of only blanks yields no words, not an empty program name.
    if (pos >= line.size()) return words;
    words.push_back(program_name(line, pos));
    for (pos = skip_blanks(line, pos); pos < line.size(); pos = skip_blanks(line, pos))
        words.push_back(argument(line, pos));
    return words;
}

namespace {

bool holds_space(std::string_view s) {
    return std::any_of(s.begin(), s.end(), is_space);
}

// A suboption list such as "(f=my list.lst, w=132)": each run of white space is quoted, so the
// parser keeps the list whole and the blanks inside it.
std::string quote_space_runs(std::string_view arg) {
    std::string out;
    for (std::size_t i = 0; i < arg.size();) {
        if (!is_space(arg[i])) {
            out += arg[i++];
            continue;
        }
        out += '"';
        while (i < arg.size() && is_space(arg[i]))
            out += arg[i++];
        out += '"';
    }
    return out;
}

} // namespace

std::string command_line_word(std::string_view arg) {
    if (arg.empty()) return "\"\"";
    if (!holds_space(arg) || arg.find('"') != std::string_view::npos) return std::string(arg);
    // For example, (f=my list.lst, w=132) becomes (f=my" "list.lst," "w=132). The splitter keeps
    // it as one word and drops the added quotes.
    if (arg.front() == '(') return quote_space_runs(arg);
    std::string quoted;
    quoted.reserve(arg.size() + 2);
    quoted += '"';
    quoted += arg;
    quoted += '"';
    return quoted;
}

} // namespace platform
