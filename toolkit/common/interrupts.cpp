#include "common/interrupts.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/run_guard.hpp"

namespace toolkit {

namespace {

constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};
// How long a child may take to end after the signal before it is killed outright.
constexpr auto GRACE = std::chrono::seconds(5);
// How long the rest of a child's process group may take to follow it.
constexpr auto GROUP_GRACE = std::chrono::seconds(1);

volatile sig_atomic_t received_signal = 0;
int wakeup_pipe[2] = {-1, -1};

// Only the main flow touches these; the handler never does.
std::vector<pid_t>& children() {
    static std::vector<pid_t> list;
    return list;
}
void (*interrupt_action)() = nullptr;

// Threads that write outputs beside the main one remember and forget temporary files too.
std::recursive_mutex& temporaries_lock() {
    static std::recursive_mutex lock;
    return lock;
}

std::vector<std::string>& temporaries() {
    static std::vector<std::string> list;
    return list;
}

extern "C" void note_signal(int signal) {
    int saved_errno = errno;
    if (signal != SIGCHLD && received_signal == 0) received_signal = signal;
    if (wakeup_pipe[1] >= 0) {
        char byte = 0;
        [[maybe_unused]] ssize_t n = write(wakeup_pipe[1], &byte, 1);
    }
    errno = saved_errno;
}

void install(int signal) {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (signal == SIGCHLD ? SA_NOCLDSTOP : 0);
    sigaction(signal, &action, nullptr);
}

// The self-pipe and the SIGCHLD handler that feeds it, made once.
void ensure_wakeups() {
    if (wakeup_pipe[0] >= 0) return;
    if (pipe2(wakeup_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    install(SIGCHLD);
}

bool ignored(int signal) {
    struct sigaction current {};
    return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

void pause_briefly() {
    pollfd wakeup{wakeup_descriptor(), POLLIN, 0};
    poll(&wakeup, 1, 20);
    drain_wakeups();
}

template <class Condition> bool within(std::chrono::steady_clock::duration limit, Condition done) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pause_briefly();
    }
    return true;
}

void signal_group(pid_t leader, int signal) {
    if (kill(-leader, signal) != 0) kill(leader, signal);
}

bool reaped(pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
}

// Whether a process of the group still runs. Members whose parent died are reaped by init, not
// by this process, and may linger as zombies for a while; they write nothing any more.
bool group_alive(pid_t group) {
    if (kill(-group, 0) != 0 && errno == ESRCH) return false;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return true;
    bool alive = false;
    while (const dirent* entry = readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
        // After "pid (name) ": state, parent, process group.
        std::istringstream fields(line.substr(line.rfind(')') + 1));
        char state = 0;
        long parent = 0, member_of = 0;
        if (fields >> state >> parent >> member_of && member_of == group && state != 'Z') {
            alive = true;
            break;
        }
    }
    closedir(proc);
    return alive;
}

void stop_children(int signal) {
    for (pid_t pid : children())
        signal_group(pid, signal);
    for (pid_t pid : children()) {
        if (within(GRACE, [pid] { return reaped(pid); })) continue;
        signal_group(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // What the children started (gfortran's f951 and as) may still be writing a temporary
    // output; removing it is only safe once the whole group has gone. A process that ignores
    // the signal is killed: a group that still has members keeps its id, so this reaches no
    // one else.
    for (pid_t pid : children()) {
        auto group_gone = [pid] { return !group_alive(pid); };
        if (within(GROUP_GRACE, group_gone)) continue;
        kill(-pid, SIGKILL);
        within(GROUP_GRACE, group_gone);
    }
    children().clear();
}

template <class T> void erase_one(std::vector<T>& list, const T& value) {
    auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end()) list.erase(found);
}

} // namespace

void watch_interrupts() {
    ensure_wakeups();
    for (int signal : INTERRUPTS)
        if (!ignored(signal)) install(signal);
}

int wakeup_descriptor() {
    ensure_wakeups();
    return wakeup_pipe[0];
}

void drain_wakeups() {
    char buffer[64];
    while (wakeup_pipe[0] >= 0 && read(wakeup_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void at_interrupt(void (*action)()) {
    interrupt_action = action;
}

void end_interrupted() {
    int signal = received_signal != 0 ? received_signal : SIGTERM;
    if (interrupt_action != nullptr) interrupt_action();
    stop_children(signal);
    temporaries_lock().lock(); // held to the end: no thread makes another temporary file
    for (const std::string& name : temporaries())
        unlink(name.c_str());
    remove_run_directory();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(128 + signal);
}

void end_if_interrupted() {
    if (received_signal != 0) end_interrupted();
}

void remember_child(pid_t pid) {
    children().push_back(pid);
}

void forget_child(pid_t pid) {
    erase_one(children(), pid);
}

void remember_temporary(const std::string& name) {
    std::lock_guard<std::recursive_mutex> held(temporaries_lock());
    temporaries().push_back(name);
}

void forget_temporary(const std::string& name) {
    std::lock_guard<std::recursive_mutex> held(temporaries_lock());
    erase_one(temporaries(), name);
}

std::unique_lock<std::recursive_mutex> hold_temporaries() {
    return std::unique_lock<std::recursive_mutex>(temporaries_lock());
}

} // namespace toolkit
