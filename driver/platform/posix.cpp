// The platform layer for Linux: Windows names in, POSIX calls out.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/portable.hpp"
#include "platform/windows_command_line.hpp"
#include "support/string_utils.hpp"

extern char** environ;

namespace platform {

namespace {

constexpr const char* SYSTEM_TEMP_DIR = "/tmp";
constexpr int SIGNAL_STATUS_BASE = 128;

bool is_directory(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// TMP when it names an existing directory, else /tmp, else the current directory.
std::string temp_directory() {
    std::optional<std::string> tmp = environment(TEMP_DIR_VARIABLE);
    // TMP may be written with backslashes, so it becomes a POSIX path before stat sees it.
    if (tmp) tmp = os_name(*tmp);
    return choose_temp_directory(tmp, SYSTEM_TEMP_DIR, is_directory);
}

std::string join_path(const std::string& dir, const std::string& file) {
    // An empty dir leaves the bare file name, which is relative to the current directory; a
    // trailing slash is not doubled.
    if (dir.empty() || dir.back() == '/') return dir + file;
    return dir + '/' + file;
}

// '*' matches any run of characters and '?' one character, ignoring case. Backtracks only to
// the last '*', so no pattern can make the search slow.
bool glob_matches(std::string_view pattern, std::string_view name) {
    // star holds the position of the last '*' seen in the pattern, and star_n the name position
    // that star was last tried against.
    std::size_t p = 0, n = 0, star = std::string_view::npos, star_n = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_n = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || to_lower(pattern[p]) == to_lower(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            // After a '*', a mismatch lets that star take one more name character, and matching
            // resumes just past it. For example, "a*c" against "abxc" fails at 'b', then at 'x',
            // and matches at 'c'.
            p = star + 1;
            n = ++star_n;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// As the Windows search does, a final ".*" also matches a name without it ("*.*" matches every
// name, "prog.*" matches "prog").
bool matches_pattern(std::string_view pattern, std::string_view name) {
    if (glob_matches(pattern, name)) return true;
    constexpr std::string_view any_extension = ".*";
    // "prog.*" is retried as "prog", which matches the name "prog"; "prog.c" already matched in
    // the first call.
    return pattern.size() >= any_extension.size() && pattern.ends_with(any_extension) &&
           glob_matches(pattern.substr(0, pattern.size() - any_extension.size()), name);
}

bool is_regular_file(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The tool running now (0 when none) and the interrupt received; both are read by the handler.
volatile sig_atomic_t running_child = 0;
volatile sig_atomic_t received_interrupt = 0;

void pass_on_interrupt(int signal) {
    received_interrupt = signal;
    // Only a store and kill() happen here, both usable in a handler. A positive running_child
    // means a tool is being waited for, so it receives the same signal.
    if (running_child > 0) kill(static_cast<pid_t>(running_child), signal);
}

ProgramEnd wait_for(pid_t child) {
    ProgramEnd end;
    int status = 0;
    // waitpid is retried when a caught interrupt breaks it with EINTR; any other failure gives
    // status -1 and the errno.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            end.status = -1;
            end.error_number = errno;
            return end;
        }
    }
    if (WIFSIGNALED(status)) {
        end.signal = WTERMSIG(status);
        // As shells report it: death by SIGINT (2) gives 128 + 2 = 130.
        end.status = SIGNAL_STATUS_BASE + end.signal;
    } else {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

// Writes all of the text; 0, or the error number.
int write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t written = write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take only part of the text, so the loop writes the rest in later rounds. EINTR
        // from a caught signal simply retries.
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// Joins the words with blanks and splits the line again as a Windows tool's run-time would.
std::vector<std::string> child_arguments(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line += ' ';
        line += word;
    }
    // The words are not quoted here, so quotes and backslashes inside them take effect when the
    // line is split, as they would for the Windows tool.
    return split_windows_command_line(line);
}

} // namespace

std::string raw_command_line(int argc, const char* const* argv) {
    // argv[0] goes in as it is. Only later arguments pass through command_line_word, and a null
    // entry counts as an empty word.
    std::string line = argc > 0 && argv[0] ? argv[0] : "";
    for (int i = 1; i < argc; ++i) {
        line += ' ';
        line += command_line_word(argv[i] ? argv[i] : "");
    }
    return line;
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void set_environment(const char* name, const char* value) {
    setenv(name, value, 1);
}

std::string os_name(std::string_view name) {
    std::string out(name);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// One stat per question: a regular file whose permission bits let this process read it. Only when
// the bits say no is access() asked, since an access list may still allow it.
bool can_open_for_reading(std::string_view name) {
    const std::string path = os_name(name);
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const uid_t user = geteuid();
    // The effective root user passes without looking at the permission bits.
    if (user == 0) return true;
    if (info.st_uid == user) {
        if (info.st_mode & S_IRUSR) return true;
    } else if (info.st_mode & S_IROTH) {
        return true;
    }
    // Reached when the owner lacks the read bit, or another user lacks the other-read bit. Group
    // permission is left to access() as well.
    return access(path.c_str(), R_OK) == 0;
}

bool is_directory(std::string_view name) {
    struct stat info;
    return stat(os_name(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int remove_file(std::string_view name) {
    errno = 0;
    if (unlink(os_name(name).c_str()) == 0) return 0;
    // errno is cleared first, so a failure that sets no errno still returns nonzero, as -1.
    return errno != 0 ? errno : -1;
}

NewTempFile create_temp_file(std::string_view contents) {
    const std::string dir = temp_directory();
    for (unsigned attempt = 0; attempt < TEMP_NUMBERS; ++attempt) {
        std::string name = join_path(
            dir, TEMP_PREFIX + std::to_string(next_temp_number(static_cast<unsigned>(getpid()))));
        // With O_CREAT, O_EXCL makes creation fail with EEXIST on any existing name. O_NOFOLLOW
        // rejects a symbolic link as the final component, and 0600 limits the file to its owner.
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Any other error ends the search at once, such as a missing directory or one that
            // cannot be written.
            if (errno != EEXIST) return {};
            continue;
        }
        int error = write_all(fd, contents);
        if (close(fd) != 0 && error == 0) error = errno;
        // A file that could not be fully written or closed is removed, but its name and the error
        // are still returned.
        if (error != 0) unlink(name.c_str());
        return {name, error};
    }
    return {};
}

std::string error_text(int error_number) {
    return std::strerror(error_number);
}

std::string signal_text(int signal) {
    const char* text = strsignal(signal);
    return text ? text : "unknown signal";
}

void catch_interrupts() {
    struct sigaction action {};
    action.sa_handler = pass_on_interrupt;
    // No SA_RESTART flag is set, so a blocking call interrupted by these signals fails with EINTR,
    // which wait_for and write_all retry.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

int interrupt_signal() {
    return received_interrupt;
}

std::optional<std::set<std::string>> list_directory(std::string_view dir) {
    // An empty dir means the current directory. The std::set holds names in byte order, not in the
    // case-folded order that find_files uses.
    DIR* stream = opendir(dir.empty() ? CURRENT_DIR : os_name(dir).c_str());
    if (!stream) return std::nullopt;
    std::set<std::string> names;
    while (const dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(std::move(name));
    }
    closedir(stream);
    return names;
}

std::vector<std::string> find_files(std::string_view pattern) {
    std::size_t split = pattern.find_last_of("\\/");
    std::string_view dir_part = split == std::string_view::npos ? "" : pattern.substr(0, split + 1);
    std::string_view name_pattern = pattern.substr(dir_part.size());
    std::string dir = dir_part.empty() ? CURRENT_DIR : os_name(dir_part);

    std::vector<std::string> found;
    DIR* stream = opendir(dir.c_str());
    if (!stream) return found;
    while (const dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        if (name == "." || name == ".." || !matches_pattern(name_pattern, name)) continue;
        // stat follows symbolic links, so a link to a regular file is listed, and directories and
        // other kinds are skipped.
        if (is_regular_file(join_path(dir, name))) found.push_back(name);
    }
    closedir(stream);
    std::sort(found.begin(), found.end(), less_ignoring_case_then_bytes);
    for (std::string& name : found)
        name.insert(0, dir_part);
    return found;
}

ProgramEnd run_program(const std::string& program, const std::vector<std::string>& words,
                       bool search_path) {
    // The argv pointers point into args, which lives until the spawn returns. The array ends with
    // the null entry that posix_spawn requires.
    std::vector<std::string> args = child_arguments(words);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::string path = os_name(program);
    pid_t child = 0;
    // posix_spawnp looks the program up along PATH, while posix_spawn uses the path as given. Both
    // return an error number rather than setting errno.
    int error = search_path
                    ? posix_spawnp(&child, path.c_str(), nullptr, nullptr, argv.data(), environ)
                    : posix_spawn(&child, path.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error != 0) return {.status = -1, .error_number = error};
    // Set before the interrupt check, so a signal arriving after this line is passed on by the
    // handler instead.
    running_child = child;
    // An interrupt that came while the tool was being started has not reached it yet.
    if (received_interrupt) kill(child, received_interrupt);
    ProgramEnd end = wait_for(child);
    // Cleared once the child is reaped, so a later interrupt is not sent to a process id that may
    // have been reused.
    running_child = 0;
    return end;
}

std::optional<std::string> executable_dir() {
    std::string buffer(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A length that fills the buffer may mean the path was cut short, so it counts as unknown.
    // readlink writes no terminating null, hence the resize.
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(length));
    std::size_t slash = buffer.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // The trailing slash is kept, so a file name can be appended directly.
    return buffer.substr(0, slash + 1);
}

std::string short_path(std::string_view path) {
    // POSIX has no short names, so the path is returned unchanged.
    return std::string(path);
}

bool extender_present() {
    return false;
}

void flush_stdout() {
    std::fflush(stdout);
}

} // namespace platform
