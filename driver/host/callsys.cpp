#include "host/callsys.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "host/host_hooks.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "host/run_state.hpp"
#include "platform/path_search.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"

namespace {

constexpr const char* MSG_INVOKING = "INVOKING: %s";
constexpr const char* MSG_CALLING = "CALLING: %s";
constexpr const char* MSG_NEXT_WORD = " %s";
constexpr const char* MSG_STATUS = "callsys status: %d errno:%d %s\n";
constexpr const char* MSG_CONTAINS = "%s %s contains:\n";
constexpr const char* MSG_FILE_LINE = "    %s";
constexpr const char* MSG_ERROR_CALLING = "Error calling %s: ";
constexpr const char* MSG_NOT_FOUND = "Program not found\n";
constexpr const char* MSG_NO_MEMORY = "Not enough memory\n";
constexpr const char* MSG_EXEC_FAILED = "execution failed (errno=%d)\n";
constexpr const char* MSG_KILLED = "%s was killed by signal %d (%s)\n";
constexpr const char* LABEL_ARGFILE = "ARGFILE";

bool has_directory_part(const std::string& name) {
    return name.find_first_of("\\/:") != std::string::npos;
}

// The tool as named (only a name with a directory part, or the user's own program), else beside
// the driver, else along PATH. A bare tool name never finds a file in the working directory, so a
// program planted in a build tree cannot run in a tool's place.
std::optional<std::string> resolve_tool(const std::string& tool, bool user_program) {
    if ((user_program || has_directory_part(tool)) && file_exists(tool)) return tool;
    std::string beside_driver = run.home_dir + tool;
    if (file_exists(beside_driver)) return beside_driver;
    if (std::optional<std::string> dir = find_along_path(tool)) return *dir + tool;
    return std::nullopt;
}

// A path is one word even when it holds blanks; quoting keeps it whole through the re-splitting.
std::string path_word(const std::string& path) {
    bool has_blank = path.find_first_of(" \t") != std::string::npos;
    if (!has_blank || path.find('"') != std::string::npos) return path;
    return "\"" + path + "\"";
}

// The rest of the command line splits at blanks, as on the Windows command line: an argument
// that holds blanks becomes several words, which the tool's run-time joins again inside quotes.
void add_words_split_at_blanks(std::vector<std::string>& words, const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
}

void print_command(const char* heading, const std::string& program,
                   const std::vector<std::string>& words) {
    print_out(heading, program);
    for (std::size_t i = 1; i < words.size(); ++i)
        print_out(MSG_NEXT_WORD, words[i]);
    print_out("\n");
}

} // namespace

int callsys(const std::string& tool, const VList& arguments, const char* argfile_prefix,
            const char* argfile_name, bool under_debugger, bool user_program) {
    if (argfile_name) run.temp_files.add_copy(argfile_name);
    run.last_tool_signal = 0;

    std::optional<std::string> resolved = resolve_tool(tool, user_program);
    if (!resolved) {
        run.last_start_error = platform::ERROR_NO_SUCH_FILE;
        return -1;
    }

    std::vector<std::string> words;
    if (under_debugger) words.push_back(DEBUGGER);
    words.push_back(path_word(*resolved));

    std::string rest;
    if (argfile_name) {
        rest = std::string(" ") + (argfile_prefix ? argfile_prefix : "") + argfile_name;
        if (platform::dot_ends_extensionless_names && !std::strchr(argfile_name, '.')) rest += '.';
    } else {
        arguments.for_each([&rest](const std::string& arg) { rest += " " + arg; });
    }
    add_words_split_at_blanks(words, rest);

    if (host_hooks.show_only()) {
        print_command(MSG_INVOKING, *resolved, words);
        if (argfile_name) show_file(LABEL_ARGFILE, argfile_name);
        return 0;
    }

    const std::string program = under_debugger ? std::string(DEBUGGER) : *resolved;
    if (host_hooks.keep_temp_files() || host_hooks.verbose())
        print_command(MSG_CALLING, program, words);
    platform::flush_stdout();
    platform::ProgramEnd end = platform::run_program(program, words, under_debugger);
    run.last_start_error = end.error_number;
    run.last_tool_signal = end.signal;
    if (host_hooks.verbose()) print_out(MSG_STATUS, end.status, end.error_number, words.front());
    return end.status;
}

void report_tool_failure(const std::string& tool, int status) {
    if (run.last_tool_signal != 0 && status != -1) {
        print_out(MSG_KILLED, tool, run.last_tool_signal,
                  platform::signal_text(run.last_tool_signal));
        return;
    }
    if (status != -1) return;
    print_out(MSG_ERROR_CALLING, tool);
    if (run.last_start_error == platform::ERROR_NO_SUCH_FILE)
        print_out(MSG_NOT_FOUND);
    else if (run.last_start_error == platform::ERROR_NO_MEMORY)
        print_out(MSG_NO_MEMORY);
    else
        print_out(MSG_EXEC_FAILED, run.last_start_error);
}

void show_file(const std::string& label, const std::string& file_name) {
    print_out(MSG_CONTAINS, label, file_name);
    if (!platform::can_open_for_reading(file_name)) return;
    std::ifstream file(platform::os_name(file_name), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        print_out(MSG_FILE_LINE, std::string_view(text).substr(start, end - start));
        start = end;
    }
    print_out("\n");
}
