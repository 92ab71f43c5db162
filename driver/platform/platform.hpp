#pragma once
// The only interface to the operating system. Everything above it speaks Windows file-name
// conventions; posix.cpp translates them for Linux, windows.cpp calls the Win32 API.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

#ifdef _WIN32
// The separator the driver writes itself (the end of home_dir, ".\\"), and the one between PATH
// entries.
constexpr char dir_separator = '\\';
constexpr char path_list_separator = ';';

// A bare program name is looked for in the current directory before PATH, as the Windows search
// does.
constexpr bool search_current_dir_first = true;

// PATH candidates are tried in lower case; the file system ignores case anyway.
constexpr bool lower_case_path_candidates = true;

// What the driver adds to its own bare name to find itself along PATH.
constexpr const char* executable_suffix = ".exe";

// An empty PATH entry gets its backslash like any other: the root of the current drive.
constexpr const char* empty_path_entry = "\\";

// home_dir is found from the name the driver was started by alone.
constexpr bool home_from_executable_dir = false;

// Windows tools give a name without an extension a default one, so an extension-less argument
// file is written "name." on their command lines.
constexpr bool dot_ends_extensionless_names = true;
#else
// The separator the driver writes itself (the end of home_dir, "./"), and the one between PATH
// entries.
constexpr char dir_separator = '/';
constexpr char path_list_separator = ':';

// Whether a bare program name is looked for in the current directory before PATH. POSIX never
// does, so a program planted in a build tree is not taken for a tool or for the driver's own.
constexpr bool search_current_dir_first = false;

// The file system is case-sensitive: PATH candidates are tried as written.
constexpr bool lower_case_path_candidates = false;

// The driver's executable has no extension.
constexpr const char* executable_suffix = "";

// An empty PATH entry is the current directory.
constexpr const char* empty_path_entry = "./";

// A link to the driver elsewhere may not hold its tools: when the name it was started by leads
// nowhere, the real executable's directory is tried.
constexpr bool home_from_executable_dir = true;

// "name." would be another file: argument files are named as they are.
constexpr bool dot_ends_extensionless_names = false;
#endif

// The error numbers the driver tells apart.
constexpr int ERROR_NO_SUCH_FILE = 2;
constexpr int ERROR_NO_MEMORY = 12;
constexpr int ERROR_ACCESS_DENIED = 13;

// The raw command line: on Windows the process's own; on POSIX rebuilt from the argument vector,
// argv[0] as it is, then each argument after one blank, quoted where it holds white space.
std::string raw_command_line(int argc, const char* const* argv);

// An environment variable, or nothing when it is not set. The driver reads only PATH and TMP.
std::optional<std::string> environment(const char* name);

// Sets a variable in the environment the tools inherit.
void set_environment(const char* name, const char* value);

// The name as the operating system wants it (on POSIX every '\' becomes '/').
std::string os_name(std::string_view name);

// True for a regular file that can be read (directories, devices and pipes never count).
bool can_open_for_reading(std::string_view name);

// Whether the name is that of a directory (through a symbolic link too).
bool is_directory(std::string_view name);

// Removes a file: 0, or the error number (2 no such file, 13 access denied, other values), or
// -1 when it failed without one.
int remove_file(std::string_view name);

// A temporary file made by create_temp_file.
struct NewTempFile {
    std::string name;    // "" when no name could be created
    int write_error = 0; // why the contents could not be written (the file is then removed)
};

// Creates a new temporary file "ZFT<digits>" (eight characters at most, no extension) in the TMP
// directory, else /tmp (on Windows the root of the current drive), else the current directory,
// holding the contents. The file is created exclusively (POSIX: mode 0600) and written through the
// handle that created it, so no one can swap it for a link between creation and writing. On
// Windows it is a text file: each newline is written as CR LF.
NewTempFile create_temp_file(std::string_view contents);

// The system's text for an error number.
std::string error_text(int error_number);

// The files (not directories, not . or ..) of the pattern's directory whose names match its final
// component (* and ?, ignoring case), each with the pattern's directory part, sorted.
std::vector<std::string> find_files(std::string_view pattern);

// How a program ended.
struct ProgramEnd {
    int status = 0;       // the exit status, 128 + signal when killed, -1 when it could not start
    int error_number = 0; // why it could not start
    int signal = 0;       // the signal that killed it, else 0
};

// The names in a directory ("" is the current one), without . and ..; nothing when it cannot be
// listed.
std::optional<std::set<std::string>> list_directory(std::string_view dir);

// Starts the program with the command-line words and waits. The words are joined with blanks into
// the child's command line, which the child's run-time splits (on POSIX the layer splits it by the
// Windows C run-time's rules, so the child sees the argv a Windows tool would). With search_path a
// bare program name is looked up along PATH. While it runs, an interrupt of the driver (POSIX:
// SIGINT, SIGTERM, SIGHUP; Windows: Ctrl-C, Ctrl-Break) reaches it too.
ProgramEnd run_program(const std::string& program, const std::vector<std::string>& words,
                       bool search_path);

// From now on an interrupt does not end the driver at once: it is passed on to the running tool
// (on Windows the console delivers it to the tool itself) and remembered, so that the driver can
// clean up and end with 128 + the signal (Ctrl-C counts as SIGINT, Ctrl-Break as SIGBREAK).
void catch_interrupts();

// The interrupting signal received since catch_interrupts, else 0.
int interrupt_signal();

// The name of a signal ("Killed", "Terminated", ...).
std::string signal_text(int signal);

// The directory of the running executable (with a trailing separator), when it can be learnt.
std::optional<std::string> executable_dir();

// The short (8.3) form of a path; the path itself on POSIX or when it has none.
std::string short_path(std::string_view path);

// Whether kernel32.dll exports the DOS extender's marker "IsTNT": never on POSIX.
bool extender_present();

// Flushes standard output before a child writes to it.
void flush_stdout();

} // namespace platform
