/*
 * Runs the driver as a child process inside a throwaway directory tree (bin, work, tmp) and
 * reports what it did. Each tool in bin is a stub, and the stub's behaviour per tool and call
 * comes from the actions set through tool() and written to a scenario file at the start of every
 * execute. After the run, the stub's call log and the driver's output pass through a Normaliser.
 * It numbers temporary file names in the order first seen and replaces scenario directories with
 * labels, so tests can compare stable text such as $T1 or $BIN/… . Setups, environment and working
 * directory must be set before run(), which also checks for leftover temporary files and for tools
 * started by a bare name. On POSIX the child is forked with pipes, a time-out and an optional
 * signal; on Windows it is spawned with its output redirected to files.
 */
#include "harness.hpp"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#else
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include "platform/windows_command_line.hpp"
#endif

namespace fs = std::filesystem;

namespace scenario {

// Each name gets a stub in bin. These are also the only calls Scenario::run checks for a bare-name
// start.
const std::vector<std::string> TOOL_NAMES = {
    "kovra_1.exe", "kovra_1d.exe", "386link.exe", "lm.exe",      "rc.exe",
    "res2obj.exe", "implib.exe",   "lib.exe",     "rebindb.exe", "mdb.exe"};
// Placeholder run-time objects written into bin, so a link step can find them there.
const std::vector<std::string> RUNTIME_FILES = {"kovinit.obj", "kovinitw.obj", "zfsold.obj",
                                                "ziskw.obj"};

namespace {

// Copied from the test's own environment into the child's, unless the scenario has set or unset
// the same name.
const char* const PASSED_THROUGH[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"};

// A fresh directory for one scenario. Without one the test cannot go on: every file it writes
// and removes is named under this directory, and an empty name would put them under "/".
std::string make_root() {
    std::random_device random;
    std::error_code ec;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() / ("kovra-scenario-" + std::to_string(random()));
        if (fs::create_directory(dir, ec)) return dir.string();
        if (ec) break;
    }
    throw std::runtime_error("cannot create a scenario directory in " +
                             fs::temp_directory_path().string() + ": " + ec.message());
}

// A leading slash or backslash counts as absolute on every host, so a driver-style "\x" is never
// joined onto the working directory. The empty name counts as relative.
bool is_absolute(const std::string& name) {
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || fs::path(name).is_absolute());
}

// A hard link is tried first, with a copy as the fallback, for example across file systems. A
// failure of both is recorded but does not stop the test.
void install_link_or_copy(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) ADD_FAILURE() << "cannot install " << from << " as " << to << ": " << ec.message();
}

// Escapes every regex metacharacter, so a directory path such as one containing "." or "+" matches
// only itself.
std::string escape_regex(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// The search resumes after the text just inserted, so replacements that contain "from" are not
// rewritten again. For example, "a" becomes "aa" and then stops. An empty "from" would match at
// every position, so it returns at once.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Where the driver makes its temporary files when TMP is of no use: on Windows the root of the
// current drive.
#ifdef _WIN32
const std::string ROOT_PREFIX = "|\\\\";
#else
// On Windows it adds one more alternative to the Normaliser's prefix group, a lone backslash, so
// "\ZFT12" is numbered together with its prefix. Elsewhere it adds nothing.
const std::string ROOT_PREFIX;
#endif

// Numbers the temporary file names of one run and rewrites texts with the numbers and the
// scenario's directory names.
class Normaliser {
  public:
    // A temporary name is ZFT and digits, with an optional prefix: the scenario's tmp directory
    // with either slash, "/tmp/", or "./" or ".\". The prefix is part of the match, so
    // "…/tmp/ZFT7" and a bare "ZFT7" get separate labels. The tmp directory pair comes before the
    // root pair because the root is a prefix of the other three. Replacing it first would leave
    // "$ROOT/tmp".
    Normaliser(const Scenario& s)
        : temp_name_("(?:" + escape_regex(s.tmp()) + "[/\\\\]|/tmp/|\\.[/\\\\]" + ROOT_PREFIX +
                     ")?ZFT[0-9]+\\b"),
          dirs_{{s.bin(), "$BIN"}, {s.work(), "$WORK"}, {s.tmp(), "$TMP"}, {s.root(), "$ROOT"}} {}

    // Labels are given in first-seen order across every call to number(), starting at $T1. A name
    // seen again keeps its first label.
    void number(const std::string& text) {
        for (std::sregex_iterator it(text.begin(), text.end(), temp_name_), end; it != end; ++it) {
            std::string name = it->str();
            if (numbers_.count(name)) continue;
            std::string label = "$T" + std::to_string(numbers_.size() + 1);
            numbers_[name] = label;
            labels_[label] = name;
        }
    }

    // Temporary names are replaced before directories, so a name carrying the tmp directory
    // becomes one $Tn rather than "$TMP/…". A match never passed to number() is copied unchanged.
    std::string apply(const std::string& text) const {
        std::string out;
        std::size_t last = 0;
        for (std::sregex_iterator it(text.begin(), text.end(), temp_name_), end; it != end; ++it) {
            out += text.substr(last, static_cast<std::size_t>(it->position()) - last);
            auto found = numbers_.find(it->str());
            out += found != numbers_.end() ? found->second : it->str();
            last = static_cast<std::size_t>(it->position() + it->length());
        }
        out += text.substr(last);
        for (const auto& [dir, label] : dirs_)
            replace_all(out, dir, label);
        return out;
    }

    // Maps each label back to the text it replaced; Result::real_name reads it.
    const std::map<std::string, std::string>& labels() const { return labels_; }

  private:
    std::regex temp_name_;
    std::vector<std::pair<std::string, std::string>> dirs_;
    std::map<std::string, std::string> numbers_;
    std::map<std::string, std::string> labels_;
};

#ifndef _WIN32
// Takes from this process, and from what it starts, the privilege to read, write and search any
// file whatever its mode (Linux: the two capabilities, out of the bounding and inheritable sets,
// which a program started by root gets back otherwise). Safe between fork and exec.
bool give_up_file_mode_privilege() {
#ifdef __linux__
    // A process that is not root lacks these capabilities already, so there is nothing to drop.
    if (geteuid() != 0) return true;
    // Removing them from the bounding set keeps any program started later from getting them back.
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, sets) != 0) return false;
    // Both capabilities are numbered below 32, so their bits lie in the first data word.
    sets[0].inheritable &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return syscall(SYS_capset, &header, sets) == 0;
#else
    // Without Linux capabilities the privilege cannot be dropped, so a run as root fails the child
    // with status 126.
    return geteuid() != 0;
#endif
}

void set_nonblocking(int fd) {
    // drain reads both pipes in turn after one poll. Non-blocking reads make a quiet pipe return
    // EAGAIN instead of stalling the loop.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// Reads both pipes until they close or the time is up; false on time-out.
bool drain(int out_fd, int err_fd, std::string& out, std::string& err, int timeout_seconds) {
    // Each poll waits only for the time left, so the deadline covers the whole drain and not each
    // wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    char buffer[65536];
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // An EINTR from poll falls through and the loop goes round again; any other poll error
        // ends the drain as a time-out.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has fd -1, which poll skips; a hang-up or error still gets one read so
            // its last bytes and EOF are seen.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EAGAIN) {
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}
#endif

#ifdef _WIN32
// The text as a text-mode reader sees it: CR LF becomes LF.
std::string without_carriage_returns(std::string text) {
    // Only a CR right before an LF is dropped, so a lone CR stays. For example, "a\r\r\nb" becomes
    // "a\r\nb".
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    text.resize(kept);
    return text;
}
#endif

} // namespace

std::vector<std::string> Result::lines() const {
    // The normalised output, not raw_out, is split into lines.
    return stub::split_lines(out);
}

std::vector<std::string> Result::tools() const {
    // Tool names in the order the stub logged the calls.
    std::vector<std::string> names;
    for (const ToolCall& call : calls)
        names.push_back(call.tool);
    return names;
}

std::string Result::real_name(const std::string& normalised) const {
    auto found = temp_names.find(normalised);
    // A name the Normaliser never numbered is returned as given.
    return found == temp_names.end() ? normalised : found->second;
}

// Each setter changes the shared action in place and returns the same setup, so calls can be
// chained. Only print() and writes() add to earlier settings; the others replace them.
ToolSetup& ToolSetup::exits(int status) {
    action_->exit_status = status;
    return *this;
}
ToolSetup& ToolSetup::dies_by_signal(int signal) {
    action_->signal = signal;
    return *this;
}
ToolSetup& ToolSetup::prints(const std::string& text) {
    action_->print += text;
    return *this;
}
ToolSetup& ToolSetup::writes(const std::string& file, const std::string& content) {
    action_->files.emplace_back(file, content);
    return *this;
}
ToolSetup& ToolSetup::reports(const std::string& text) {
    action_->report = text;
    return *this;
}
ToolSetup& ToolSetup::no_default() {
    action_->skip_default = true;
    return *this;
}

// KOVRA_KEEP_SCENARIOS, set to anything, leaves the directory behind for inspection.
Scenario::Scenario(Edition edition) : keep_(std::getenv("KOVRA_KEEP_SCENARIOS") != nullptr) {
    root_ = make_root();
    bin_ = root_ + "/bin";
    work_ = root_ + "/work";
    tmp_ = root_ + "/tmp";
    for (const std::string& dir : {bin_, work_, tmp_})
        fs::create_directory(dir);
    cwd_ = work_;
    scenario_file_ = root_ + "/stub-scenario";
    log_file_ = root_ + "/stub-log";

    // The locked or unlocked driver build is installed in bin under its own file name, and argv[0]
    // is its full path.
    std::string driver = edition == Edition::locked ? KOVRA_BIN : KOVRA_UNLOCKED_BIN;
    driver_ = bin_ + "/" + fs::path(driver).filename().string();
    install_link_or_copy(driver, driver_);
    argv0_ = driver_;
    for (const std::string& tool : TOOL_NAMES)
        install_stub(bin_, tool);
    for (const std::string& file : RUNTIME_FILES)
        write_file(bin_ + "/" + file, "stub run-time object\n");

    // PATH holds only bin, so every tool the driver looks up by PATH is a stub.
    env_["PATH"] = bin_;
    env_["TMP"] = tmp_;
}

Scenario::~Scenario() {
    if (keep_ || root_.empty()) return;
    // Under wine a program that has just ended can hold its image open for a moment longer, and
    // its file cannot be deleted until then: try again for a while before calling it a leak.
    std::error_code ec;
    // Up to 200 tries 50 ms apart, about ten seconds, before the leftover directory is reported.
    for (int attempt = 0; attempt < 200; ++attempt) {
        fs::remove_all(root_, ec);
        if (!ec) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "cannot remove the scenario directory " << root_ << ": " << ec.message();
}

std::string Scenario::absolute(const std::string& name) const {
    // Relative names follow the current working directory, so set_cwd changes how later names
    // resolve.
    return is_absolute(name) ? name : cwd_ + "/" + name;
}

void Scenario::write_file(const std::string& name, const std::string& content) {
    fs::path path = absolute(name);
    fs::create_directories(path.parent_path());
    // Binary mode writes the content byte for byte on every host.
    std::ofstream(path, std::ios::binary) << content;
}

// As text: on Windows the driver writes its text files with CR LF line ends.
std::string Scenario::read_file(const std::string& name) const {
#ifdef _WIN32
    return without_carriage_returns(stub::read_whole_file(absolute(name)));
#else
    return stub::read_whole_file(absolute(name));
#endif
}

bool Scenario::exists(const std::string& name) const {
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, and an error counts as absent.
    return fs::exists(fs::symlink_status(absolute(name), ec));
}

void Scenario::remove(const std::string& name) {
    std::error_code ec;
    // Errors are ignored, so removing a missing name does nothing.
    fs::remove_all(absolute(name), ec);
}

std::string Scenario::make_dir(const std::string& name) {
    // Unlike absolute(), a relative name here is taken under the scenario root, not the working
    // directory.
    std::string path = is_absolute(name) ? name : root_ + "/" + name;
    fs::create_directories(path);
    return path;
}

std::vector<std::string> Scenario::files_in(const std::string& dir) const {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing directory leaves the error in ec and gives an empty list.
    for (const fs::directory_entry& entry : fs::directory_iterator(absolute(dir), ec))
        names.push_back(entry.path().filename().string());
    // Sorted, so lists can be compared without regard to directory order.
    std::sort(names.begin(), names.end());
    return names;
}

void Scenario::remove_tool(const std::string& name) {
    fs::remove(bin_ + "/" + name);
}

void Scenario::install_stub(const std::string& dir, const std::string& name) {
    std::error_code ec;
#ifdef _WIN32
    fs::copy_file(KOVRA_STUB_BIN, absolute(dir) + "/" + name, fs::copy_options::overwrite_existing,
                  ec);
#else
    // A symbolic link on POSIX; Windows gets a copy instead.
    fs::create_symlink(KOVRA_STUB_BIN, absolute(dir) + "/" + name, ec);
#endif
    if (ec) ADD_FAILURE() << "cannot install the stub as " << name << ": " << ec.message();
}

ToolSetup Scenario::tool(const std::string& name) {
    return tool(name, 0);
}

ToolSetup Scenario::tool(const std::string& name, int call) {
    // There is one action per tool and call pair, so asking again returns the same action and
    // further setups add to it.
    for (stub::ToolAction& action : actions_)
        if (action.tool == name && action.call == call) return ToolSetup(action);
    actions_.push_back(stub::ToolAction{});
    actions_.back().tool = name;
    actions_.back().call = call;
    return ToolSetup(actions_.back());
}

void Scenario::set_env(const std::string& name, const std::string& value) {
    env_[name] = value;
}
void Scenario::unset_env(const std::string& name) {
    // nullopt keeps the name in env_. environment() then writes nothing for it and does not pass
    // the test's own value through.
    env_[name] = std::nullopt;
}
void Scenario::set_cwd(const std::string& dir) {
    cwd_ = absolute(dir);
}

// The child sees only the scenario's variables, the passed-through ones and the two stub
// variables. Nothing else comes from the test's environment. The map orders env_ by name.
std::vector<std::string> Scenario::environment() const {
    std::vector<std::string> env;
    for (const auto& [name, value] : env_)
        if (value) env.push_back(name + "=" + *value);
    for (const char* name : PASSED_THROUGH)
        if (const char* value = std::getenv(name); value && !env_.count(name))
            env.push_back(std::string(name) + "=" + value);
    env.push_back(std::string(stub::SCENARIO_VARIABLE) + "=" + scenario_file_);
    env.push_back(std::string(stub::LOG_VARIABLE) + "=" + log_file_);
    return env;
}

namespace {

bool is_driver_temp_file(const std::string& name) {
    // The whole name must match, for example "ZFT12" or "ZFT12.obj" but not "ZFT12.lst".
    static const std::regex temp_name("ZFT[0-9]+(\\.obj)?");
    return std::regex_match(name, temp_name);
}

bool names_keep(const std::vector<std::string>& args) {
    // The argument is copied so it can be lowercased, which lets "-KEEP" count as well.
    return std::any_of(args.begin(), args.end(), [](std::string arg) {
        std::transform(arg.begin(), arg.end(), arg.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return arg == "-keep";
    });
}

} // namespace

Result Scenario::run(const std::vector<std::string>& args, int timeout_seconds) {
    std::vector<std::string> argv{argv0_};
    argv.insert(argv.end(), args.begin(), args.end());
    Result result = execute(driver_, argv, timeout_seconds);

    const std::string what = ::testing::PrintToString(args);
    // Leftover temporary files are looked for in tmp and in the working directory, where the
    // driver may also put them.
    if (!keeps_temp_files_ && !names_keep(args)) {
        for (const std::string& dir : {tmp_, cwd_})
            for (const std::string& name : files_in(dir)) {
                EXPECT_FALSE(is_driver_temp_file(name))
                    << "the driver left " << dir << "/" << name << " after " << what;
            }
    }
    // A tool found by its bare name would have come from the working directory.
    for (const ToolCall& call : result.calls) {
        bool is_tool =
            std::find(TOOL_NAMES.begin(), TOOL_NAMES.end(), call.tool) != TOOL_NAMES.end();
        // The debugger is exempt because the driver starts it by its bare name, as the debug test
        // expects.
        if (is_tool && call.tool != "mdb.exe" && !call.raw.argv.empty()) {
            EXPECT_NE(call.raw.argv[0].find_first_of("/\\"), std::string::npos)
                << call.tool << " was started from the working directory by " << what;
        }
    }
    return result;
}

Result Scenario::run_program(const std::string& program, const std::vector<std::string>& args,
                             int timeout_seconds) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // A bare program name is taken from the working directory, not looked up on PATH, while
    // argv[0] keeps the name as given.
    return execute(program.find_first_of("/\\") == std::string::npos ? absolute(program) : program,
                   argv, timeout_seconds);
}

namespace {

#ifdef _WIN32

// Standard output and error of the program go to files, and its working directory is the
// scenario's, for as long as it is being started: the child inherits them.
class Redirection {
  public:
    // Buffered output is flushed before the swap so it goes to the real streams. The child
    // inherits descriptors 1 and 2 and the working directory at spawn time, and the destructor
    // puts all three back.
    Redirection(const std::string& out, const std::string& err, const std::string& cwd)
        : saved_out_(_dup(1)), saved_err_(_dup(2)), saved_cwd_(fs::current_path()) {
        std::fflush(nullptr);
        redirect(1, out);
        redirect(2, err);
        fs::current_path(cwd);
    }
    ~Redirection() {
        fs::current_path(saved_cwd_);
        _dup2(saved_out_, 1);
        _dup2(saved_err_, 2);
        _close(saved_out_);
        _close(saved_err_);
    }
    // Copying would restore and close the saved descriptors twice.
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

  private:
    static void redirect(int fd, const std::string& file) {
        int new_fd =
            _open(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        _dup2(new_fd, fd);
        _close(new_fd);
    }
    int saved_out_, saved_err_;
    fs::path saved_cwd_;
};

#endif

} // namespace

Result Scenario::execute(const std::string& program, const std::vector<std::string>& argv_words,
                         int timeout_seconds) {
    // The scenario file is rewritten and the log emptied before every run, so setups made since
    // the last run apply and only this run's calls are read back.
    std::ofstream(scenario_file_, std::ios::binary)
        << stub::encode_actions(std::vector<stub::ToolAction>(actions_.begin(), actions_.end()));
    std::ofstream(log_file_, std::ios::binary | std::ios::trunc);

    std::vector<std::string> env_words = environment();
    std::vector<char*> argv, envp;
    // argv and envp point into argv_words and env_words, which must stay alive until the child has
    // started.
    for (const std::string& w : argv_words)
        argv.push_back(const_cast<char*>(w.c_str()));
    for (const std::string& w : env_words)
        envp.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    Result result;
#ifdef _WIN32
    // The run-time joins the words with blanks; each is written as it would be typed.
    std::vector<std::string> typed;
    for (const std::string& w : argv_words)
        typed.push_back(platform::command_line_word(w));
    argv.clear();
    for (const std::string& w : typed)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    const std::string out_file = root_ + "/.stdout", err_file = root_ + "/.stderr";
    intptr_t child = -1;
    {
        // The block limits the redirection to the spawn; output and directory are restored before
        // waiting.
        Redirection redirection(out_file, err_file, cwd_);
        child = _spawnve(_P_NOWAIT, program.c_str(), argv.data(), envp.data());
    }
    if (child == -1) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(errno);
        return result;
    }
    if (interrupt_) {
        ADD_FAILURE() << "interrupting a run is not supported on Windows";
        interrupt_.reset();
    }
    (void)timeout_seconds; // the run-time's wait has no time limit
    int status = 0;
    _cwait(&status, child, 0);
    result.status = status;
    result.raw_out = without_carriage_returns(stub::read_whole_file(out_file));
    result.err = without_carriage_returns(stub::read_whole_file(err_file));
    fs::remove(out_file);
    fs::remove(err_file);
#else
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe failed";
        return result;
    }
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // Standard input comes from /dev/null, so a tool that reads input sees end of file and
        // does not wait.
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], null_fd})
            close(fd);
        // Status 126 means the child failed before exec; status 127 after execve means exec itself
        // failed.
        if (chdir(cwd_.c_str()) != 0) _exit(126);
        if (!file_mode_privilege_ && !give_up_file_mode_privilege()) {
            const char message[] = "harness: cannot give up the privilege over file modes\n";
            (void)!write(2, message, sizeof message - 1);
            _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent closes its write ends so that drain sees end of file once the child and its
    // descendants close theirs.
    close(out_pipe[1]);
    close(err_pipe[1]);
    // The interrupt waits until the named file appears, or the time-out passes, then sends the
    // signal once.
    if (interrupt_) {
        const std::string file = absolute(interrupt_->first);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        kill(child, interrupt_->second);
        interrupt_.reset();
    }
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);
    bool finished = drain(out_pipe[0], err_pipe[0], result.raw_out, result.err, timeout_seconds);
    close(out_pipe[0]);
    close(err_pipe[0]);
    // After a time-out the child is killed, and waitpid below still reaps it.
    if (!finished) {
        kill(child, SIGKILL);
        ADD_FAILURE() << program << " did not finish within " << timeout_seconds << " seconds";
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A death by signal is reported as 128 plus the signal, for example 137 for SIGKILL.
    result.status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
#endif

    std::vector<stub::Call> raw_calls = stub::read_log(log_file_);
    Normaliser normaliser(*this);
    // Every call's text is numbered before the output is, so labels follow the order of the tool
    // calls. Only when no tool ran does the output's order decide the numbering.
    for (const stub::Call& call : raw_calls) {
        for (const std::string& arg : call.argv)
            normaliser.number(arg);
        normaliser.number(call.argfile);
        normaliser.number(call.argfile_text);
    }
    normaliser.number(result.raw_out);
    // Rewriting starts only after all numbering, so every occurrence of a name gets the same label
    // wherever it appears.
    for (const stub::Call& call : raw_calls) {
        ToolCall normalised{call.tool, {}, normaliser.apply(call.argfile), {}, call};
        for (const std::string& arg : call.argv)
            normalised.argv.push_back(normaliser.apply(arg));
        normalised.argfile_lines = stub::split_lines(normaliser.apply(call.argfile_text));
        result.calls.push_back(std::move(normalised));
    }
    result.out = normaliser.apply(result.raw_out);
    result.temp_names = normaliser.labels();
    return result;
}

} // namespace scenario
