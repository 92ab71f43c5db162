#include "common/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/command_echo.hpp"
#include "common/file_names.hpp"
#include "common/interrupts.hpp"
#include "common/messages.hpp"
#include "common/run_guard.hpp"
#include "common/target.hpp"
#include "common/words.hpp"

extern char** environ;

namespace toolkit {

std::string find_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : "";
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::string();
    std::string entries = path;
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t end = entries.find(':', start);
        if (end == std::string::npos) end = entries.size();
        std::string dir = entries.substr(start, end - start);
        std::string candidate = join_path(dir.empty() ? "." : dir, name);
        if (access(candidate.c_str(), X_OK) == 0 && !is_directory(candidate)) return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string find_target_program(const std::string& gnu_tool) {
    return find_program(target().program(gnu_tool));
}

std::string find_required_program(const RequiredProgram& program, const std::string& purpose) {
    const Target& chosen = target();
    std::string name = chosen.program(program.name);
    std::string path = find_program(name);
    if (!path.empty()) return path;
    std::string cross_package = chosen.package_of(program.name);
    if (!cross_package.empty()) {
        print_error(name + " was not found on PATH; install " + cross_package + " to " + purpose +
                    " for " + chosen.description + " (" + TARGET_VARIABLE + "=" + chosen.name +
                    ")");
        return path;
    }
    std::string package = *program.package ? std::string(" (") + program.package + ")" : "";
    print_error(name + package + " was not found on PATH; install it to " + purpose);
    return path;
}

namespace {

// Runs in the child between fork and exec (async-signal-safe calls only): it leads its own
// process group, is killed when this process ends, and writes errno to report a failed exec.
[[noreturn]] void become_program(char* const* args, const char* working_dir, int output, int errors,
                                 int exec_error, pid_t parent, const sigset_t& mask) {
    // The tool's handlers are not the program's; signals it ignores stay ignored.
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler != SIG_IGN &&
            action.sa_handler != SIG_DFL)
            ::signal(signal, SIG_DFL);
    }
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the parent died before the signal was set
    dup2(output, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (working_dir == nullptr || chdir(working_dir) == 0) execve(args[0], args, environ);
    int error = errno;
    ssize_t ignored = write(exec_error, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// Starts the program with fork and exec rather than posix_spawn, so that the child can ask for
// the parent-death signal: its id, or -1 when it could not be started. Its standard output goes
// to output, its standard error to error_output (the same descriptor unless read apart).
pid_t start_program(char* const* args, const char* working_dir, int output, int error_output) {
    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return -1;
    UniqueFd error_read(errors[0]), error_write(errors[1]);
    pid_t parent = getpid();
    // No handler of the tool's may run in the child before its own are reset.
    sigset_t all, mask;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &mask);
    pid_t pid = fork();
    if (pid == 0)
        become_program(args, working_dir, output, error_output, error_write.get(), parent, mask);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    if (pid < 0) return -1;
    setpgid(pid, pid); // both sides set it, so that it holds before either goes on
    error_write.reset();
    int error = 0;
    ssize_t n;
    while ((n = read(error_read.get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return pid;
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// A pipe whose read end does not block: false when it cannot be made.
bool make_pipe(UniqueFd& read_end, UniqueFd& write_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    read_end = UniqueFd(ends[0]);
    write_end = UniqueFd(ends[1]);
    fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
    return true;
}

// Reads what is there now: false at the end of the output or on an error.
bool read_available(int fd, std::string& text) {
    char buffer[8192];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

RunningProcesses::~RunningProcesses() {
    stop_all();
}

pid_t RunningProcesses::start(const std::vector<std::string>& argv, const std::string& working_dir,
                              bool errors_apart) {
    if (argv.empty()) return -1;
    echo_command(argv);
    UniqueFd read_end, write_end, errors_read, errors_write;
    if (!make_pipe(read_end, write_end)) return -1;
    if (errors_apart && !make_pipe(errors_read, errors_write)) return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    guard_run();
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = start_program(args.data(), working_dir.empty() ? nullptr : working_dir.c_str(),
                              write_end.get(), errors_apart ? errors_write.get() : write_end.get());
    if (pid < 0) return -1;
    watch_group(pid);
    remember_child(pid);
    Child child;
    child.pid = pid;
    child.output = std::move(read_end);
    child.errors = std::move(errors_read);
    children_.push_back(std::move(child));
    return pid;
}

void RunningProcesses::reap(Child& child) {
    int status = 0;
    pid_t r = waitpid(child.pid, &status, WNOHANG);
    if (r == child.pid || (r < 0 && errno == ECHILD)) {
        child.exited = true;
        child.status = r == child.pid ? exit_status_of(status) : 1;
        forget_child(child.pid);
        unwatch_group(child.pid);
    }
}

// Sleeps until a child's output arrives, a child ends or an interrupt arrives.
void RunningProcesses::wait_for_news() {
    std::vector<pollfd> watched{{wakeup_descriptor(), POLLIN, 0}};
    for (const Child& child : children_)
        for (const UniqueFd* fd : {&child.output, &child.errors})
            if (fd->valid()) watched.push_back({fd->get(), POLLIN, 0});
    if (poll(watched.data(), watched.size(), -1) <= 0) return;
    for (Child& child : children_) {
        if (child.output.valid() && !read_available(child.output.get(), child.text))
            child.output.reset();
        if (child.errors.valid() && !read_available(child.errors.get(), child.error_text))
            child.errors.reset();
    }
}

RunningProcesses::Ended RunningProcesses::wait_any() {
    for (;;) {
        end_if_interrupted();
        // Emptied first, so that a child ending from here on wakes the poll.
        drain_wakeups();
        for (auto child = children_.begin(); child != children_.end(); ++child) {
            if (!child->exited) reap(*child);
            if (!child->exited) continue;
            // Its output is in the pipe by now; whatever it left running may keep the pipe open.
            if (child->output.valid()) read_available(child->output.get(), child->text);
            if (child->errors.valid()) read_available(child->errors.get(), child->error_text);
            Ended ended{child->pid,
                        {child->status, std::move(child->text), std::move(child->error_text)}};
            children_.erase(child);
            return ended;
        }
        wait_for_news();
    }
}

void RunningProcesses::stop_all() {
    for (const Child& child : children_)
        if (!child.exited && kill(-child.pid, SIGTERM) != 0) kill(child.pid, SIGTERM);
    for (const Child& child : children_) {
        if (child.exited) continue;
        while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        forget_child(child.pid);
        unwatch_group(child.pid);
    }
    children_.clear();
}

int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

ProcessResult run_process_capturing(const std::vector<std::string>& argv,
                                    const std::string& working_dir) {
    RunningProcesses running;
    if (running.start(argv, working_dir) < 0) return {};
    return running.wait_any().result;
}

ProcessResult run_process_errors_apart(const std::vector<std::string>& argv) {
    RunningProcesses running;
    if (running.start(argv, "", true) < 0) return {};
    return running.wait_any().result;
}

int run_process(const std::vector<std::string>& argv) {
    ProcessResult result = run_process_capturing(argv);
    std::fwrite(result.output.data(), 1, result.output.size(), stderr);
    std::fflush(stderr);
    return result.status;
}

unsigned processor_count() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? hardware : 1;
}

std::string gnu_response_text(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        if (argument.empty()) text += "\"\"";
        for (char c : argument) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\'' || c == '"' || c == '\\')
                text += '\\';
            text += c;
        }
        text += '\n';
    }
    return text;
}

} // namespace toolkit
