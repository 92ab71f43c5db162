/*
 * Gives each test a private temporary directory with a sibling cache directory, file helpers
 * relative to it, and a way to spawn a program there with a controlled environment. The
 * constructor creates the directory and seeds the per-workspace variables, and the destructor
 * removes both trees. run builds argv and envp from the inherited environment minus overridden
 * names, sends stdout and stderr into one file inside the directory, waits, and reads that file
 * back into a RunResult. cache_verdicts then parses that combined output.
 */
#include "tool_runner.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace toolkit_test {

namespace fs = std::filesystem;

Workspace::Workspace() {
    // mkdtemp replaces the trailing six X characters in place, so the pattern is copied into a
    // writable, NUL-terminated buffer.
    std::string pattern = (fs::temp_directory_path() / "kovra-toolkit-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // Without its own directory a test cannot go on: it would write wherever a bad name points.
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("cannot create a workspace like " + pattern + ": " +
                                 std::strerror(errno));
    dir_ = buffer.data();
    // The cache sits beside the directory rather than inside it, so files() never lists cache
    // entries.
    cache_dir_ = dir_ + "-cache";
    set_env("KOVRA_CACHE_DIR", cache_dir_);
    set_env("KOVRA_TARGET", ""); // Linux, whatever the shell chose, unless a test chooses
}

Workspace::~Workspace() {
    std::error_code ignored;
    // Errors are ignored so the destructor never throws, even if a directory is already gone.
    fs::remove_all(dir_, ignored);
    fs::remove_all(cache_dir_, ignored);
}

void Workspace::write(const std::string& name, const std::string& text) const {
    // Parent directories are made first, so a name like "src/b.f90" works in a fresh workspace.
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
}

std::string Workspace::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Workspace::exists(const std::string& name) const {
    return fs::exists(path(name));
}

std::vector<std::string> Workspace::files() const {
    std::vector<std::string> names;
    // Only regular files are listed, so empty directories do not appear.
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
        if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir_).string());
    std::sort(names.begin(), names.end());
    return names;
}

RunResult Workspace::run(const std::string& program, const std::vector<std::string>& args,
                         const std::string* path_value) const {
    std::string output_file = path(".run-output");
    // words owns the strings and argv points into them, so words must outlive the spawn.
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        // When a PATH override is given, the inherited PATH is dropped here and the override is
        // added below.
        if (path_value && entry.starts_with("PATH=")) continue;
        std::string name = entry.substr(0, entry.find('='));
        // Names the workspace sets itself come from env_ below instead. Any inherited
        // KOVRA_CACHE... variable is dropped, so runs never share the test runner's cache.
        if (env_.count(name) != 0 || name.starts_with("KOVRA_CACHE")) continue;
        env_strings.push_back(entry);
    }
    if (path_value) env_strings.push_back("PATH=" + *path_value);
    for (const auto& [name, value] : env_)
        env_strings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
    // Descriptor 1 is opened on the output file and then duplicated onto 2, so both streams land
    // in one file in the order written. Standard input reads /dev/null, so a tool that reads input
    // sees end of file at once.
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    RunResult result;
    // If the spawn fails, status stays -1 and the output is whatever the file holds.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A death by signal maps to 128 plus the signal number, as shells report it; SIGKILL (9)
        // gives 137.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The file is read back and then removed, so it never shows up in files().
    result.output = read(".run-output");
    fs::remove(output_file);
    return result;
}

RunResult Workspace::tool(const std::string& name, const std::vector<std::string>& args) const {
    return run(bin(name), args);
}

std::string bin(const std::string& name) {
    // bin("") yields the tools' directory with a trailing slash.
    return std::string(KOVRA_BIN_DIR) + "/" + name;
}

std::map<std::string, std::string> cache_verdicts(const RunResult& r) {
    std::map<std::string, std::string> found;
    const std::string speaker = "kovra_1d: ";
    // Each occurrence of the prefix starts a line, and the rest of that line is split at ": cache
    // ". For example, "kovra_1d: ok.f90: cache hit\n" gives found["ok.f90"] = "hit".
    for (std::size_t at = 0; (at = r.output.find(speaker, at)) != std::string::npos;) {
        std::size_t end = r.output.find('\n', at);
        std::string line = r.output.substr(at + speaker.size(), end - at - speaker.size());
        std::size_t mark = line.find(": cache ");
        // 8 is the length of ": cache ". A later line for the same source overwrites an earlier
        // verdict.
        if (mark != std::string::npos) found[line.substr(0, mark)] = line.substr(mark + 8);
        // If the last line has no newline, end is npos, substr takes the rest, and the next find
        // from npos ends the loop.
        at = end;
    }
    return found;
}

} // namespace toolkit_test
