/*
 * Turns the library manager's argument lines into a LibraryCommands. The first non-blank line
 * gives the library name and page size. Each later line, up to one starting with ',', adds an add
 * or remove entry. Parsing stops at the first bad line, with error set and whatever was parsed so
 * far kept.
 */
#include "librarian/library_commands.hpp"

#include "common/file_names.hpp"

namespace toolkit {

namespace {

constexpr std::string_view PAGE_SIZE = "/pagesize:";

// The first line: the library name, quoted or not, then an optional "/PAGESIZE:n".
bool parse_library_line(const std::string& line, LibraryCommands& commands) {
    std::string rest;
    // A quoted name may hold spaces or "/pagesize:"; only the text after the closing quote is
    // checked for the option.
    if (line.starts_with('"')) {
        std::size_t close = line.find('"', 1);
        if (close == std::string::npos) return false;
        commands.library = posix_name(line.substr(1, close - 1));
        rest = trim(line.substr(close + 1));
    } else {
        // Unquoted, the name ends where "/pagesize:" starts in any case: "stats.lib /PAGESIZE:64"
        // gives "stats.lib" and page size "64". Without the option, npos keeps the whole line as
        // the name.
        std::size_t slash = lower_ascii(line).find(PAGE_SIZE);
        commands.library = posix_name(trim(line.substr(0, slash)));
        rest = slash == std::string::npos ? "" : line.substr(slash);
    }
    if (!rest.empty()) {
        if (!lower_ascii(rest).starts_with(PAGE_SIZE)) return false;
        commands.page_size = trim(rest.substr(PAGE_SIZE.size()));
    }
    return !commands.library.empty();
}

} // namespace

LibraryCommands parse_library_lines(const std::vector<std::string>& lines) {
    LibraryCommands commands;
    bool have_library = false;
    for (const std::string& raw : lines) {
        std::string line = trim(raw);
        if (line.empty()) continue;
        if (!have_library) {
            if (!parse_library_line(line, commands)) {
                commands.error = "malformed library line: " + line;
                return commands;
            }
            have_library = true;
            continue;
        }
        if (line.starts_with(',')) break; // ",;" closes the list; a listing file is not made
        if (line.ends_with('&')) line = trim(line.substr(0, line.size() - 1));
        // The two-character replace prefixes are tested first; otherwise "-+x" would be taken as
        // removing "+x".
        if (line.starts_with("-+") || line.starts_with("+-")) {
            commands.add.push_back(file_argument(line.substr(2)));
        } else if (line.starts_with('+')) {
            commands.add.push_back(file_argument(line.substr(1)));
        } else if (line.starts_with('-')) {
            // Members are named by a file's last path component, so only that is kept for a
            // removal.
            commands.remove.push_back(final_component(file_argument(line.substr(1))));
        } else {
            commands.error = "malformed library command: " + line;
            return commands;
        }
        if ((!commands.add.empty() && commands.add.back().empty()) ||
            (!commands.remove.empty() && commands.remove.back().empty())) {
            commands.error = "no file named in library command: " + line;
            return commands;
        }
    }
    if (!have_library) commands.error = "no library named";
    return commands;
}

} // namespace toolkit
