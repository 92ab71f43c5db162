// The platform layer for Windows: the Win32 API, with the driver's names as they stand.
// platform.hpp comes first: windows.h defines macros of the same names as its error numbers.
#include "platform/platform.hpp"
#include "platform/portable.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

namespace platform {

namespace {

constexpr const char* DRIVE_ROOT = "\\";
constexpr DWORD SHORT_PATH_BUFFER = 261;

// Closes a handle when it goes out of scope.
class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE get() const { return handle_; }
    // Closes it now, for a caller that needs to know whether closing succeeded.
    bool close() {
        HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
        return CloseHandle(handle) != 0;
    }

  private:
    HANDLE handle_;
};

// A directory search; the search handle is closed when it goes out of scope.
class DirectorySearch {
  public:
    explicit DirectorySearch(const std::string& pattern)
        : handle_(FindFirstFileA(pattern.c_str(), &entry_)) {}
    ~DirectorySearch() {
        if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
    }
    DirectorySearch(const DirectorySearch&) = delete;
    DirectorySearch& operator=(const DirectorySearch&) = delete;

    // Calls visit(entry) for every entry found.
    template <typename Visit> void for_each(Visit visit) {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        do
            visit(entry_);
        while (FindNextFileA(handle_, &entry_));
    }
    bool opened() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    WIN32_FIND_DATAA entry_{};
    HANDLE handle_;
};

// The C run-time's error number for a Win32 error, so that the driver tells the reasons apart the
// same way on every platform.
int error_number_of(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        return ENOEXEC;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    default:
        return EINVAL;
    }
}

bool is_directory(const std::string& name) {
    DWORD attributes = GetFileAttributesA(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool is_dot_or_dot_dot(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// TMP when it names an existing directory, else the root of the current drive, else the current
// directory.
std::string temp_directory() {
    return choose_temp_directory(environment(TEMP_DIR_VARIABLE), DRIVE_ROOT, is_directory);
}

std::string join_path(const std::string& dir, const std::string& file) {
    if (dir.empty() || dir.back() == '\\' || dir.back() == '/' || dir.back() == ':')
        return dir + file;
    return dir + '\\' + file;
}

// The text as a text-mode stream writes it: every newline becomes CR LF.
std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Writes all of the text; 0, or the error number.
int write_all(HANDLE file, std::string_view text) {
    while (!text.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, text.data(), chunk, &written, nullptr))
            return error_number_of(GetLastError());
        text.remove_prefix(written);
    }
    return 0;
}

// The console's control events, as the signal numbers the driver reports.
std::atomic<int> received_interrupt{0};

BOOL WINAPI remember_interrupt(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        received_interrupt = SIGINT;
        return TRUE;
    case CTRL_BREAK_EVENT:
        received_interrupt = SIGBREAK;
        return TRUE;
    default:
        return FALSE;
    }
}

// The words joined with single blanks: the child's run-time splits them again.
std::string command_line_of(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

} // namespace

std::string raw_command_line(int, const char* const*) {
    const char* line = GetCommandLineA();
    return line ? line : "";
}

std::optional<std::string> environment(const char* name) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::string value(size, '\0');
    DWORD length = GetEnvironmentVariableA(name, value.data(), size);
    if (length >= size) return std::nullopt; // changed between the two calls
    value.resize(length);
    return value;
}

void set_environment(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
}

std::string os_name(std::string_view name) {
    return std::string(name);
}

// Opened and closed again: the file exists, is not a directory and may be read.
bool can_open_for_reading(std::string_view name) {
    const std::string path(name);
    if (path.empty()) return false;
    Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid() && GetFileType(file.get()) == FILE_TYPE_DISK;
}

bool is_directory(std::string_view name) {
    const DWORD attributes = GetFileAttributesA(std::string(name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int remove_file(std::string_view name) {
    const std::string path(name);
    if (DeleteFileA(path.c_str())) return 0;
    DWORD error = GetLastError();
    return error == 0 ? -1 : error_number_of(error);
}

NewTempFile create_temp_file(std::string_view contents) {
    const std::string dir = temp_directory();
    const std::string text = with_crlf(contents);
    for (unsigned attempt = 0; attempt < TEMP_NUMBERS; ++attempt) {
        std::string name =
            join_path(dir, TEMP_PREFIX + std::to_string(next_temp_number(
                                             static_cast<unsigned>(GetCurrentProcessId()))));
        Handle file(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid()) {
            DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            return {};
        }
        int write_error = write_all(file.get(), text);
        if (!file.close() && write_error == 0) write_error = error_number_of(GetLastError());
        if (write_error != 0) DeleteFileA(name.c_str());
        return {name, write_error};
    }
    return {};
}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

std::string signal_text(int signal) {
    switch (signal) {
    case SIGINT:
        return "Interrupt";
    case SIGBREAK:
        return "Ctrl-Break";
    case SIGTERM:
        return "Terminated";
    default:
        return "unknown signal";
    }
}

void catch_interrupts() {
    SetConsoleCtrlHandler(remember_interrupt, TRUE);
}

int interrupt_signal() {
    return received_interrupt;
}

std::optional<std::set<std::string>> list_directory(std::string_view dir) {
    DirectorySearch search(join_path(dir.empty() ? CURRENT_DIR : std::string(dir), "*"));
    if (!search.opened()) return std::nullopt;
    std::set<std::string> names;
    search.for_each([&names](const WIN32_FIND_DATAA& entry) {
        if (!is_dot_or_dot_dot(entry.cFileName)) names.insert(entry.cFileName);
    });
    return names;
}

std::vector<std::string> find_files(std::string_view pattern) {
    std::size_t split = pattern.find_last_of("\\/:");
    std::string_view dir_part = split == std::string_view::npos ? "" : pattern.substr(0, split + 1);

    std::vector<std::string> found;
    DirectorySearch search{std::string(pattern)};
    search.for_each([&found](const WIN32_FIND_DATAA& entry) {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) found.push_back(entry.cFileName);
    });
    // The order is the file system's; sorted, a run does not depend on it.
    std::sort(found.begin(), found.end(), less_ignoring_case_then_bytes);
    for (std::string& name : found)
        name.insert(0, dir_part);
    return found;
}

ProgramEnd run_program(const std::string& program, const std::vector<std::string>& words,
                       bool search_path) {
    std::string line = command_line_of(words);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Without an application name the process-start service finds the program named first on
    // the command line itself, along PATH among other places.
    const char* application = search_path ? nullptr : program.c_str();
    if (!CreateProcessA(application, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process))
        return {.status = -1, .error_number = error_number_of(GetLastError())};
    Handle child(process.hProcess);
    Handle thread(process.hThread);

    ProgramEnd end;
    DWORD exit_code = 0;
    if (WaitForSingleObject(child.get(), INFINITE) == WAIT_FAILED ||
        !GetExitCodeProcess(child.get(), &exit_code))
        return {.status = -1, .error_number = error_number_of(GetLastError())};
    end.status = static_cast<int>(exit_code);
    return end;
}

std::optional<std::string> executable_dir() {
    std::string buffer(MAX_PATH, '\0');
    for (;;) {
        DWORD length =
            GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    std::size_t separator = buffer.find_last_of("\\/");
    if (separator == std::string::npos) return std::nullopt;
    return buffer.substr(0, separator + 1);
}

std::string short_path(std::string_view path) {
    const std::string long_path(path);
    char buffer[SHORT_PATH_BUFFER];
    DWORD length = GetShortPathNameA(long_path.c_str(), buffer, SHORT_PATH_BUFFER);
    if (length == 0 || length >= SHORT_PATH_BUFFER) return long_path;
    return std::string(buffer, length);
}

bool extender_present() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel && GetProcAddress(kernel, "IsTNT") != nullptr;
}

void flush_stdout() {
    std::fflush(stdout);
}

} // namespace platform
