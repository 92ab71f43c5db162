/*
 * Reads whole files and splits them into lines, and reads argument files only after checking who
 * owns them. Outputs are written to temporary files that are renamed over their targets. A
 * temporary name carries the process id and a counter, plus the host and a random salt when shared
 * across machines. Each is created exclusively and registered while the temporaries lock is held,
 * then forgotten once renamed or removed. remove_stale_temporaries reads the process id back from
 * those names to delete what ended processes left behind.
 */
#include "common/text_file.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "common/file_names.hpp"
#include "common/interrupts.hpp"

namespace toolkit {

bool read_file_into(const std::string& name, std::string& text) {
    UniqueFd fd(open(name.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Each step runs only if the one before succeeded, and the descriptor closes when fd goes out
    // of scope.
    return fd.valid() && fstat(fd.get(), &info) == 0 && read_open_file_into(fd.get(), info, text);
}

bool read_open_file_into(int fd, const struct stat& info, std::string& text) {
    // Room for one byte more than the file holds, so that a file that keeps its size is read by
    // one call and its end seen by the next; one that grows meanwhile is read to its new end.
    std::size_t room = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 4096;
    // text is only ever grown before reading, never shrunk; whatever it held is overwritten and
    // cut to the bytes read.
    if (text.size() < room) {
        reserve_for_filling(text, room);
        text.resize(room);
    }
    std::size_t used = 0;
    for (;;) {
        std::optional<std::size_t> n = read_up_to(fd, text.data() + used, text.size() - used);
        if (!n) return false;
        used += *n;
        if (used < text.size()) break; // the end
        text.resize(text.size() * 2);
    }
    text.resize(used);
    return true;
}

void reserve_for_filling(std::string& text, std::size_t size) {
    if (text.capacity() >= size) return;
    text.reserve(size);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t HUGE_PAGE = std::uintptr_t{2} << 20;
    // Advises huge pages only for sizes of at least 4 MiB, and only on the whole 2 MiB pages
    // inside the buffer. With the data at 0x1000 and 5 MiB, first is 2 MiB and last 4 MiB, so one
    // huge page is advised.
    if (size < 2 * HUGE_PAGE) return;
    auto start = reinterpret_cast<std::uintptr_t>(text.data());
    std::uintptr_t first = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    std::uintptr_t last = (start + size) & ~(HUGE_PAGE - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

std::optional<std::string> read_whole_file(const std::string& name) {
    std::string text;
    if (!read_file_into(name, text)) return std::nullopt;
    return text;
}

// Drops NUL bytes and strips a carriage return before each newline and at the end. "a\r\n\nb"
// gives "a", "" and "b", and a final newline adds no empty line.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\0') continue;
        if (c == '\n') {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

std::optional<std::vector<std::string>> read_lines(const std::string& name) {
    std::optional<std::string> text = read_whole_file(name);
    if (!text) return std::nullopt;
    return text_lines(*text);
}

namespace {
// Argument files hold switches and file names: far less than this.
constexpr off_t OWN_FILE_SIZE_LIMIT = off_t{64} << 20;

// Why the opened file is not the user's own to follow, "" when it is.
std::string distrust_reason(const struct stat& info) {
    // Checked in this order, so the first reason found is the one reported.
    if (!S_ISREG(info.st_mode)) return "is not a regular file";
    if (info.st_uid != geteuid()) return "is owned by another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "is writable by other users";
    if (info.st_size > OWN_FILE_SIZE_LIMIT) return "is too large for an argument file";
    return "";
}

std::optional<std::string> read_to_end(int fd) {
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
        // The size was checked at fstat, but the file may grow while it is read, so the limit is
        // applied again to the bytes actually read.
        if (text.size() > static_cast<std::size_t>(OWN_FILE_SIZE_LIMIT)) {
            errno = EFBIG; // it grew after the check
            return std::nullopt;
        }
    }
}
} // namespace

OwnFile read_own_lines(const std::string& name) {
    OwnFile file;
    // O_NOFOLLOW makes a symbolic link fail with ELOOP, which is reported as untrusted. O_NONBLOCK
    // keeps the open of a FIFO from waiting for a writer before fstat can reject it.
    UniqueFd fd(open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        file.untrusted = errno == ELOOP;
        file.error = file.untrusted ? "is a symbolic link" : std::strerror(errno);
        return file;
    }
    struct stat info {};
    if (fstat(fd.get(), &info) != 0) {
        file.error = std::strerror(errno);
        return file;
    }
    // untrusted is set only by the ownership and type checks, so callers can tell a refused file
    // from one that could not be read.
    file.error = distrust_reason(info);
    file.untrusted = !file.error.empty();
    if (file.untrusted) return file;
    std::optional<std::string> text = read_to_end(fd.get());
    if (!text) {
        file.error = std::strerror(errno);
        return file;
    }
    file.lines = text_lines(*text);
    return file;
}

namespace {
constexpr int CREATE_ATTEMPTS = 100;
std::atomic<unsigned> machine_counter{0};
std::atomic<unsigned> shared_counter{0};
std::atomic<pid_t> known_pid{0};

// The process id, asked of the system once rather than for every temporary name: a child forked
// to go on without exec asks again.
pid_t own_pid() {
    // Registers a child-side fork handler once, on the first call; it clears the cached id so a
    // forked child fetches its own.
    static const bool forgotten_in_children = [] {
        return pthread_atfork(nullptr, nullptr, [] { known_pid = 0; }) == 0;
    }();
    (void)forgotten_in_children;
    pid_t pid = known_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        known_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

std::string unique_suffix() {
    // Gives ".kovtmp<pid>_<n>", the form temporary_owner parses back. The counter is atomic and
    // shared by all threads, so no two calls in one process get the same n.
    return ".kovtmp" + std::to_string(own_pid()) + "_" + std::to_string(machine_counter++);
}

std::string host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "host";
    return name;
}

std::string shared_suffix() {
    static const std::string host = host_name();
    // The host and salt keep names apart between processes with the same id on different machines
    // sharing one directory.
    static const unsigned salt = std::random_device{}();
    return std::string(SHARED_TEMP_MARK) + host + "-" + std::to_string(own_pid()) + "-" +
           std::to_string(salt) + "-" + std::to_string(shared_counter++);
}

// Creates a new file under a fresh name from make_name; a name that exists already (a file, or
// a symbolic link someone planted) is passed over.
template <class NameMaker>
NewFile create_with_fresh_name(const NameMaker& make_name, mode_t mode, std::string& name) {
    NewFile file;
    // Creation and remember_temporary happen under one hold of the temporaries lock.
    std::unique_lock<std::recursive_mutex> held = hold_temporaries();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        name = make_name();
        file = create_new_file(name, mode);
        // Only a name that already exists leads to another try, up to 100 tries. Any other error
        // ends the loop, and name is left as the last one tried.
        if (file.fd.valid() || file.error != std::strerror(EEXIST)) break;
    }
    if (file.fd.valid()) remember_temporary(name);
    return file;
}

std::string temporary_directory() {
    if (const char* tmp = std::getenv("TMP"); tmp && is_directory(strip_quotes(tmp)))
        return strip_quotes(tmp);
    return "/tmp";
}
} // namespace

std::string temporary_name(const std::string& target, TempScope scope) {
    if (scope == TempScope::shared) return target + shared_suffix();
    // Hidden beside the target: "out/a.o" becomes "out/.a.o.kovtmp4321_0", the form
    // remove_stale_temporaries recognizes.
    return directory_part(target) + "." + final_component(target) + unique_suffix();
}

namespace {
// The process id in a machine-scoped temporary name's suffix ("<process>_<n>"), or 0.
pid_t temporary_owner(std::string_view suffix) {
    std::size_t underscore = suffix.find('_');
    // "4321_7" gives 4321, while "_7", "4321", "4321_", "4321_7x" and more than nine digits before
    // the underscore give 0. The nine-digit cap keeps the value within pid_t.
    if (underscore == 0 || underscore == std::string_view::npos || underscore > 9) return 0;
    if (suffix.find_first_not_of("0123456789", underscore + 1) != std::string_view::npos ||
        suffix.size() == underscore + 1)
        return 0;
    pid_t pid = 0;
    for (char c : suffix.substr(0, underscore)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool process_gone(pid_t pid) {
    // A process that exists but belongs to another user gives EPERM and counts as alive.
    return kill(pid, 0) != 0 && errno == ESRCH;
}
} // namespace

void remove_stale_temporaries(const std::vector<std::string>& targets) {
    std::map<std::string, std::set<std::string>> names_by_dir;
    for (const std::string& target : targets)
        names_by_dir[directory_part(target)].insert(final_component(target));
    constexpr std::string_view MARK = ".kovtmp";
    for (const auto& [dir, names] : names_by_dir) {
        std::error_code error;
        std::filesystem::directory_iterator entries(dir.empty() ? "." : dir, error);
        for (; !error && entries != std::filesystem::directory_iterator();
             entries.increment(error)) {
            const std::string name = entries->path().filename().string();
            // A candidate is ".<target's name>.kovtmp<suffix>" for one of the targets in that
            // directory; rfind takes the last mark.
            std::size_t mark = name.rfind(MARK);
            if (!name.starts_with('.') || mark == std::string::npos ||
                names.count(name.substr(1, mark - 1)) == 0)
                continue;
            pid_t owner = temporary_owner(std::string_view(name).substr(mark + MARK.size()));
            // Skipped unless the owner is another process that no longer exists, so temporaries of
            // this run and of running processes stay.
            if (owner <= 0 || owner == own_pid() || !process_gone(owner)) continue;
            const std::string path = dir + name;
            struct stat info {};
            // Uses lstat, so a link by that name is not followed, and removes only regular files
            // owned by this user.
            if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                info.st_uid == geteuid())
                unlink(path.c_str());
        }
    }
}

PendingOutput::PendingOutput(std::string target, mode_t mode, TempScope scope)
    : target_(std::move(target)) {
    NewFile file = create_with_fresh_name([this, scope] { return temporary_name(target_, scope); },
                                          mode, temp_);
    fd_ = std::move(file.fd);
    error_ = std::move(file.error);
    // A failed creation leaves done_ set, so the destructor removes nothing, and the error stays
    // readable.
    done_ = !fd_.valid();
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(std::move(other.fd_)),
      error_(std::move(other.error_)), done_(other.done_) {
    // Marks the moved-from object done, so only the new one removes the temporary.
    other.done_ = true;
}

PendingOutput::~PendingOutput() {
    discard();
}

void PendingOutput::discard() {
    fd_.reset();
    // After the first call done_ is set, and later calls only reset the descriptor.
    if (done_) return;
    std::remove(temp_.c_str());
    forget_temporary(temp_);
    done_ = true;
}

WriteResult PendingOutput::write(std::string_view bytes) {
    if (!fd_.valid()) return {error_.empty() ? std::strerror(EBADF) : error_};
    std::string error = write_all(fd_.get(), bytes);
    // Closes the descriptor after one write, so a second write finds it invalid and gets error_ or
    // EBADF.
    std::string close_error = fd_.close();
    return {error.empty() ? close_error : error};
}

WriteResult PendingOutput::commit() {
    if (done_) return {error_.empty() ? std::strerror(ENOENT) : error_};
    if (std::string error = fd_.close(); !error.empty()) {
        discard();
        return {error};
    }
    // rename replaces the target in one step, so the target is never a partly written file; on
    // failure the temporary is removed.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        std::string reason = std::strerror(errno);
        discard();
        return {reason};
    }
    forget_temporary(temp_);
    done_ = true;
    return {};
}

WriteResult write_file_atomically(const std::string& name, std::string_view text, mode_t new_mode,
                                  TempScope scope) {
    // A file that already exists keeps its permissions (the driver's report file is 0600).
    struct stat existing {};
    // stat follows symbolic links, so the mode comes from a link's target; only the permission
    // bits (07777) are carried over.
    bool keep_mode = stat(name.c_str(), &existing) == 0;
    PendingOutput output(name, keep_mode ? existing.st_mode & 07777 : new_mode, scope);
    if (!output.error().empty()) return {output.error()};
    if (WriteResult written = output.write(text); !written) return written;
    return output.commit();
}

TemporaryFile::TemporaryFile(const char* tag, std::string_view text, std::string_view extension) {
    // Created in TMP or /tmp with mode 0600, named "<dir>/kovra-<tag>.kovtmp<pid>_<n><extension>".
    std::string prefix = join_path(temporary_directory(), std::string("kovra-") + tag);
    NewFile file = create_with_fresh_name(
        [&prefix, extension] { return prefix + unique_suffix() + std::string(extension); }, 0600,
        name_);
    bool made = file.fd.valid();
    std::string error = made ? write_all(file.fd.get(), text) : file.error;
    if (error.empty()) error = file.fd.close();
    if (!error.empty()) error_ = name_ + ": " + error;
    // When the file was made but writing failed, the name stays, so the destructor still removes
    // the file.
    if (!made) name_.clear(); // not ours to remove
}

TemporaryFile::~TemporaryFile() {
    if (!name_.empty()) {
        std::remove(name_.c_str());
        forget_temporary(name_);
    }
}

} // namespace toolkit
