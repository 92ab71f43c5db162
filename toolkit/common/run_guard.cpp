#include "common/run_guard.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "common/file_names.hpp"

namespace toolkit {

namespace {

std::string private_directory;
int watchdog_pipe = -1; // this process's writing end
bool guarded = false;

std::string temporary_root() {
    if (const char* tmp = std::getenv("TMP"); tmp && is_directory(strip_quotes(tmp)))
        return strip_quotes(tmp);
    return "/tmp";
}

void tell_watchdog(std::int32_t message) {
    if (watchdog_pipe < 0) return;
    while (write(watchdog_pipe, &message, sizeof message) < 0 && errno == EINTR) {
    }
}

// The watchdog's whole life: collect the groups it is told about until the tool's end of the
// pipe closes, then kill what is left of them and remove the run's directory.
[[noreturn]] void keep_watch(int messages) {
    std::vector<pid_t> groups;
    for (;;) {
        std::int32_t message = 0;
        ssize_t n = read(messages, &message, sizeof message);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof message)) break;
        if (message > 0) {
            groups.push_back(message);
        } else {
            for (auto g = groups.begin(); g != groups.end(); ++g)
                if (*g == -message) {
                    groups.erase(g);
                    break;
                }
        }
    }
    for (pid_t group : groups)
        kill(-group, SIGKILL);
    if (!private_directory.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(private_directory, ignored);
    }
    _exit(0);
}

// Forks the watchdog: it keeps only the pipe's reading end (holding the tool's output pipes or
// standard streams would keep whoever reads them waiting), leads its own process group and takes
// no notice of interrupts, which the tool handles.
void start_watchdog() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        return;
    }
    if (pid == 0) {
        setpgid(0, 0);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
            ::signal(signal, SIG_IGN);
        int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd)
            dup2(null, fd);
        constexpr int MESSAGES = 3;
        if (ends[0] != MESSAGES) dup2(ends[0], MESSAGES);
        closefrom(MESSAGES + 1);
        keep_watch(MESSAGES);
    }
    close(ends[0]);
    watchdog_pipe = ends[1];
}

} // namespace

void guard_run() {
    if (guarded) return;
    guarded = true;
    std::string pattern = join_path(temporary_root(), "kovra-run.XXXXXX");
    if (mkdtemp(pattern.data()) != nullptr) {
        private_directory = pattern;
        setenv("TMPDIR", private_directory.c_str(), 1);
        std::atexit(remove_run_directory);
    }
    start_watchdog();
}

const std::string& run_directory() {
    return private_directory;
}

void watch_group(pid_t group) {
    tell_watchdog(group);
}

void unwatch_group(pid_t group) {
    tell_watchdog(-group);
}

void remove_run_directory() {
    if (private_directory.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(private_directory, ignored);
}

} // namespace toolkit
