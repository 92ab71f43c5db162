// Reading the FIG file and @ response files into a command text, and the verbose FIG-file line.
#include <fstream>
#include <iterator>

#include "core/response_file.hpp"
#include "core/steps.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"
#include "platform/platform.hpp"

namespace {

constexpr const char* MSG_NO_NAME = "No FIG file name was specified\n";
constexpr const char* MSG_READING = "Reading response file %s\n";
constexpr const char* MSG_NOT_FOUND = "Cannot find response file %s";
constexpr const char* MSG_USING_FIG = "Using FIG file %s\n";
constexpr const char* MSG_NO_FIG = "No FIG file could be located\n";

// Closes every response file's text: an ordinary switch whose newline also ends a quoted word or a
// run-on argument left open at the end of the file.
constexpr const char* END_OF_RESPONSE_FILE = " -end_of_response_file\n";

// Text-mode reading ends at this character, as the Windows C run-time does.
constexpr char END_OF_TEXT_MARK = '\x1a';

std::string read_whole_file(const std::string& path) {
    std::ifstream in(platform::os_name(path), std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A CR before LF goes with the line end; every byte but NUL is kept.
std::string response_text(std::string_view raw) {
    std::string text;
    bool line_start = true;
    bool in_comment = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == END_OF_TEXT_MARK) break;
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        if (c == '\n') {
            if (!in_comment) text.push_back(' ');
            in_comment = false;
            line_start = true;
            continue;
        }
        if (in_comment) continue;
        if (line_start && c == COMMENT_CHAR) {
            in_comment = true;
            continue;
        }
        line_start = false;
        if (c != '\0') text.push_back(c);
    }
    return text;
}

bool read_response_file(RunState& run, const std::string& name, StrBuf& text) {
    if (name.empty()) fatal(MSG_NO_NAME);
    if (opts::verbose.value) print_out(MSG_READING, name);

    const bool is_fig_file = name == FIG_FILE;
    std::string path = name;
    if (!platform::can_open_for_reading(path)) {
        path = run.home_dir + name;
        if (!platform::can_open_for_reading(path)) {
            if (is_fig_file) return false;
            fatal(MSG_NOT_FOUND, name);
        }
    }

    text.append(response_text(read_whole_file(path)));
    text.append(END_OF_RESPONSE_FILE);
    if (is_fig_file) run.fig_path = path;
    return true;
}

void show_fig_file(const std::string& fig_path) {
    if (fig_path.empty())
        print_out(MSG_NO_FIG);
    else
        print_out(MSG_USING_FIG, fig_path);
}
