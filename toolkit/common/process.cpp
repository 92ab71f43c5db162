#include "common/process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/command_echo.hpp"
#include "common/file_names.hpp"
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

pid_t start_process(const std::vector<std::string>& argv, const std::string& output_file) {
    if (argv.empty()) return -1;
    echo_command(argv);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output_file.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

int run_process(const std::vector<std::string>& argv, const std::string& output_file) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = start_process(argv, output_file);
    if (pid < 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return exit_status_of(status);
}

void copy_to_stderr(const std::string& name) {
    std::FILE* in = std::fopen(name.c_str(), "rb");
    if (in == nullptr) return;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        std::fwrite(buffer, 1, n, stderr);
    std::fclose(in);
    std::fflush(stderr);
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
