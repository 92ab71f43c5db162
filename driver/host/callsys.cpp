#include "host/callsys.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "host/host_hooks.hpp"
#include "host/names.hpp"
#include "host/report.hpp"
#include "platform/path_search.hpp"
#include "platform/platform.hpp"
#include "support/file_names.hpp"
#include "support/string_utils.hpp"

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
constexpr int NOT_STARTED = -1;

bool has_directory_part(const std::string& name) {
    return name.find_first_of("\\/:") != std::string::npos;
}

// The tool as named (only a name with a directory part, or the user's own program), else beside
// the driver, else along PATH. A bare tool name never finds a file in the working directory, so a
// program planted in a build tree cannot run in a tool's place.
std::optional<std::string> resolve_tool(const std::string& tool, bool user_program,
                                        const std::string& home_dir) {
    if ((user_program || has_directory_part(tool)) && file_exists(tool)) return tool;
    std::string beside_driver = home_dir + tool;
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

// The words after the program: the argument file's name, else the arguments, each after a blank.
std::string rest_of_command_line(const ToolCommand& command, const std::string& argument_file) {
    std::string rest;
    if (argument_file.empty()) {
        command.arguments.for_each([&rest](const std::string& arg) { rest += " " + arg; });
        return rest;
    }
    const bool prefixed = command.passing == ArgumentPassing::PrefixedArgumentFile;
    rest = concat_strings(" ", prefixed ? ARGFILE_PREFIX : "", argument_file);
    if (platform::dot_ends_extensionless_names && argument_file.find('.') == std::string::npos)
        rest += '.';
    return rest;
}

void print_command(const char* heading, const std::string& program,
                   const std::vector<std::string>& words) {
    print_out(heading, program);
    for (std::size_t i = 1; i < words.size(); ++i)
        print_out(MSG_NEXT_WORD, words[i]);
    print_out("\n");
}

} // namespace

std::optional<ResolvedCommand> resolve_command(const ToolCommand& command,
                                               const std::string& argument_file,
                                               const std::string& home_dir) {
    std::optional<std::string> resolved =
        resolve_tool(command.tool, command.user_program, home_dir);
    if (!resolved) return std::nullopt;

    ResolvedCommand resolved_command;
    resolved_command.tool_path = *resolved;
    resolved_command.under_debugger = command.under_debugger;
    resolved_command.program = command.under_debugger ? std::string(DEBUGGER) : *resolved;
    std::vector<std::string>& words = resolved_command.words;
    if (command.under_debugger) words.push_back(DEBUGGER);
    words.push_back(path_word(*resolved));
    add_words_split_at_blanks(words, rest_of_command_line(command, argument_file));
    return resolved_command;
}

void show_command(const ResolvedCommand& command, const std::string& argument_file) {
    print_command(MSG_INVOKING, command.tool_path, command.words);
    if (!argument_file.empty()) show_file(LABEL_ARGFILE, argument_file);
}

platform::ProgramEnd callsys(const ResolvedCommand& command) {
    if (host_hooks.keep_temp_files() || host_hooks.verbose())
        print_command(MSG_CALLING, command.program, command.words);
    platform::flush_stdout();
    platform::ProgramEnd end =
        platform::run_program(command.program, command.words, command.under_debugger);
    if (host_hooks.verbose())
        print_out(MSG_STATUS, end.status, end.error_number, command.words.front());
    return end;
}

void report_tool_failure(const std::string& tool, const platform::ProgramEnd& end) {
    if (end.signal != 0 && end.status != NOT_STARTED) {
        print_out(MSG_KILLED, tool, end.signal, platform::signal_text(end.signal));
        return;
    }
    if (end.status != NOT_STARTED) return;
    print_out(MSG_ERROR_CALLING, tool);
    if (end.error_number == platform::ERROR_NO_SUCH_FILE)
        print_out(MSG_NOT_FOUND);
    else if (end.error_number == platform::ERROR_NO_MEMORY)
        print_out(MSG_NO_MEMORY);
    else
        print_out(MSG_EXEC_FAILED, end.error_number);
}

void show_file(const std::string& label, const std::string& file_name) {
    if (!platform::can_open_for_reading(file_name)) {
        print_out(MSG_CONTAINS, label, file_name);
        return;
    }
    std::ifstream file(platform::os_name(file_name), std::ios::binary);
    show_text(label, file_name,
              std::string{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});
}

void show_text(const std::string& label, const std::string& file_name, std::string_view text) {
    print_out(MSG_CONTAINS, label, file_name);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string line(text.substr(start, end - start));
        // A text file written on Windows ends its lines in CR LF; the output stream writes its own.
        if (line.ends_with("\r\n")) line.erase(line.size() - 2, 1);
        print_out(MSG_FILE_LINE, line);
        start = end;
    }
    print_out("\n");
}
