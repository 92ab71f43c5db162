#pragma once
// The only interface to the operating system. Everything above it speaks Windows file-name
// conventions; the implementation translates (posix.cpp for Linux).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The separator the driver writes itself (the end of home_dir, "./"), and the one between PATH
// entries.
constexpr char dir_separator = '/';
constexpr char path_list_separator = ':';

// The error numbers the driver tells apart.
constexpr int ERROR_NO_SUCH_FILE = 2;
constexpr int ERROR_NO_MEMORY = 12;
constexpr int ERROR_ACCESS_DENIED = 13;

// The raw command line rebuilt from the argument vector: argv[0] as it is, then each argument
// after one blank, quoted where it holds white space.
std::string raw_command_line(int argc, const char* const* argv);

// An environment variable, or nothing when it is not set. The driver reads only PATH and TMP.
std::optional<std::string> environment(const char* name);

// The name as the operating system wants it (every '\' becomes '/').
std::string os_name(std::string_view name);

bool can_open_for_reading(std::string_view name);

// Removes a file: 0, or the error number (2 no such file, 13 access denied, other values), or
// -1 when it failed without one.
int remove_file(std::string_view name);

// Creates a new temporary file "ZFT<digits>" (eight characters at most, no extension) in the TMP
// directory, else /tmp, else the current directory; exclusive creation, mode 0600. Nothing when
// no name could be created.
std::optional<std::string> create_temp_file();

// The files (not directories, not . or ..) of the pattern's directory whose names match its final
// component (* and ?, ignoring case), each with the pattern's directory part, sorted.
std::vector<std::string> find_files(std::string_view pattern);

// Starts the program with the command-line words and waits. The words are joined with blanks and
// re-split by the Windows C run-time's rules, so the child sees the argv a Windows tool would.
// With search_path a bare program name is looked up along PATH. Returns the exit status,
// 128 + signal when the child was killed, or -1 with *error_number set when it cannot start.
int run_program(const std::string& program, const std::vector<std::string>& words, bool search_path,
                int* error_number);

// The directory of the running executable (with a trailing separator), when it can be learnt.
std::optional<std::string> executable_dir();

// The short (8.3) form of a path: the path itself on POSIX.
std::string short_path(std::string_view path);

// Whether the DOS extender's marker export is present: never on POSIX.
bool extender_present();

// Flushes standard output before a child writes to it.
void flush_stdout();

} // namespace platform
