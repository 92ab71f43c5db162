// The compile cache's remote store: its settings, then real builds against a redis-server that
// each test starts on a socket of its own, as a second machine, a reader, and through failures.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "cache/cache_entry.hpp"
#include "cache/redis_store.hpp"
#include "cache/remote_settings.hpp"
#include "cache/remote_store.hpp"
#include "common/process.hpp"
#include "tool_runner.hpp"

// The process environment, handed to posix_spawn so redis-server inherits it.
extern char** environ;

namespace toolkit_test {
namespace {

namespace fs = std::filesystem;
using toolkit::RemoteAddress;
using toolkit::RemoteSettings;

// Each URL either parses to the expected address or is refused. The shown form keeps everything
// but the password, which it masks as ***, and writes the scheme in lower case.
TEST(RemoteSettings, AddressesAndWhatIsWrongWithThem) {
    struct Case {
        const char* url;
        std::optional<RemoteAddress> address; // none: refused
    };
    // The aggregate's fields, in order, are host, port, socket path, user, password, database and
    // shown text. tcp leaves the path empty.
    auto tcp = [](std::string host, int port, std::string user, std::string password, int db,
                  std::string shown) {
        return RemoteAddress{host, port, "", user, password, db, shown};
    };
    // A socket address has no host and keeps the default port 6379, which goes unused.
    auto unix_socket = [](std::string path, std::string user, std::string password, int db,
                          std::string shown) {
        return RemoteAddress{"", 6379, path, user, password, db, shown};
    };
    // Defaults are port 6379 and database 0. With a bare '@' in the password, the last '@' splits
    // the user part from the host. Refused are other schemes, no scheme, an empty host, ports
    // outside 1 to 65535 or not numeric, a database that is not a number, any query on a TCP URL,
    // a socket path that is not absolute, and any query but db on a socket URL.
    const Case cases[] = {
        {"redis://cache.example", tcp("cache.example", 6379, "", "", 0, "redis://cache.example")},
        {"REDIS://h:7000/3", tcp("h", 7000, "", "", 3, "redis://h:7000/3")},
        {"redis://h/", tcp("h", 6379, "", "", 0, "redis://h/")},
        {"redis://ci:s3cret@h:6380/1",
         tcp("h", 6380, "ci", "s3cret", 1, "redis://ci:***@h:6380/1")},
        {"redis://:s3cret@h", tcp("h", 6379, "", "s3cret", 0, "redis://:***@h")},
        // A password may hold '@', ':' and '/' percent-encoded, or a bare '@' before the host.
        {"redis://ci:a%40b%3Ac%2Fd@h", tcp("h", 6379, "ci", "a@b:c/d", 0, "redis://ci:***@h")},
        {"redis://ci:p@ss@h", tcp("h", 6379, "ci", "p@ss", 0, "redis://ci:***@h")},
        {"redis://[::1]:6390", tcp("::1", 6390, "", "", 0, "redis://[::1]:6390")},
        {"redis+unix:///run/redis.sock",
         unix_socket("/run/redis.sock", "", "", 0, "redis+unix:///run/redis.sock")},
        {"redis+unix://ci:pw@/run/r.sock?db=2",
         unix_socket("/run/r.sock", "ci", "pw", 2, "redis+unix://ci:***@/run/r.sock?db=2")},
        {"rediss://h", std::nullopt},
        {"http://h", std::nullopt},
        {"h:6379", std::nullopt},
        {"redis://", std::nullopt},
        {"redis://:6379", std::nullopt},
        {"redis://h:0", std::nullopt},
        {"redis://h:65536", std::nullopt},
        {"redis://h:port", std::nullopt},
        {"redis://h:", std::nullopt},
        {"redis://h/db", std::nullopt},
        {"redis://h/1?timeout=3", std::nullopt},
        {"redis://ci@h", std::nullopt},      // a user without a password
        {"redis://ci:@h", std::nullopt},     // an empty password
        {"redis://ci:a%4@h", std::nullopt},  // a broken escape
        {"redis://[::1:6390", std::nullopt}, // an unclosed IPv6 address
        {"redis+unix://", std::nullopt},
        {"redis+unix://relative.sock", std::nullopt},
        {"redis+unix:///r.sock?db=x", std::nullopt},
        {"redis+unix:///r.sock?timeout=1", std::nullopt},
    };
    // problem stays empty exactly when an address comes back, and holds the reason for each
    // refusal.
    for (const Case& c : cases) {
        std::string problem;
        std::optional<RemoteAddress> address = toolkit::parse_remote_address(c.url, problem);
        EXPECT_EQ(address, c.address) << c.url;
        EXPECT_EQ(problem.empty(), address.has_value()) << c.url << ": " << problem;
        // The problem never repeats the text: it may hold a password.
        EXPECT_EQ(problem.find("s3cret"), std::string::npos) << c.url;
    }
}

// remote_settings reads its variables through the function it is given, so each row supplies an
// environment without touching the process's own.
TEST(RemoteSettings, LifetimeAndReadOnlyFromTheEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        bool remote;
        std::uint64_t ttl;
        bool read_only;
        std::size_t warnings;
    };
    // The default lifetime, expected whenever the lifetime variable is missing or refused.
    const std::uint64_t week = toolkit::DEFAULT_REMOTE_TTL;
    const std::string url = "redis://ci:s3cret@h";
    // A remote URL of blanks only counts as unset, with no warning. A lifetime of 0, a negative or
    // suffixed number, or one past 64 bits keeps the default and gives one warning. The read-only
    // value is trimmed and compared without regard to case. A URL with a bad port gives no remote
    // and one warning.
    const Case cases[] = {
        {{}, false, week, false, 0},
        {{{"KOVRA_CACHE_REMOTE", "  "}}, false, week, false, 0},
        {{{"KOVRA_CACHE_REMOTE", url}}, true, week, false, 0},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_TTL", "3600"}}, true, 3600, false, 0},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_TTL", "0"}}, true, week, false, 1},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_TTL", "-5"}}, true, week, false, 1},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_TTL", "1d"}}, true, week, false, 1},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_TTL", "99999999999999999999"}},
         true,
         week,
         false,
         1},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_ONLY", "read"}}, true, week, true, 0},
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_ONLY", " READ "}}, true, week, true, 0},
        // A misspelt read-only setting must not write to what others build from.
        {{{"KOVRA_CACHE_REMOTE", url}, {"KOVRA_CACHE_REMOTE_ONLY", "reed"}}, true, week, true, 1},
        {{{"KOVRA_CACHE_REMOTE", "redis://ci:s3cret@h:99999"}}, false, week, false, 1},
    };
    for (const Case& c : cases) {
        RemoteSettings settings = toolkit::remote_settings([&c](const char* name) {
            auto found = c.env.find(name);
            // Returns nullptr for a missing name, as getenv does.
            return found == c.env.end() ? nullptr : found->second.c_str();
        });
        EXPECT_EQ(settings.address.has_value(), c.remote);
        EXPECT_EQ(settings.ttl_seconds, c.ttl);
        EXPECT_EQ(settings.read_only, c.read_only);
        // ASSERT stops the test on a wrong count before the warnings themselves are read.
        ASSERT_EQ(settings.warnings.size(), c.warnings);
        for (const std::string& warning : settings.warnings)
            EXPECT_EQ(warning.find("s3cret"), std::string::npos) << warning;
    }
}

// A redis-server of the test's own, on a Unix socket in a directory of its own, saving nothing;
// killed and waited for when the test ends, however it ends.
class RedisServer {
  public:
    // Port 0 turns off TCP listening in redis, so the server is reached only through its socket.
    // --save "" and --appendonly no keep it from writing data files, and its directory and log
    // stay in its own workspace. Extra words, such as user rules, are appended.
    explicit RedisServer(const std::vector<std::string>& extra = {}) {
        std::string program = toolkit::find_program("redis-server");
        // Without redis-server, pid_ stays -1 and running() is false.
        if (program.empty()) return;
        std::vector<std::string> words{program,
                                       "--port",
                                       "0",
                                       "--unixsocket",
                                       socket(),
                                       "--save",
                                       "",
                                       "--appendonly",
                                       "no",
                                       "--dir",
                                       dir_.dir(),
                                       "--logfile",
                                       dir_.path("redis.log")};
        words.insert(words.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // On failure pid_ goes back to -1, so stop() and the destructor do nothing.
        if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            return;
        }
        // Up when it answers; a server that does not come up within seconds is a failure.
        for (int tries = 0; tries < 100 && !answers(); ++tries)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~RedisServer() { stop(); }
    RedisServer(const RedisServer&) = delete;
    RedisServer& operator=(const RedisServer&) = delete;

    // Checked afresh on each call: true only while the process was started and still answers.
    bool running() const { return pid_ > 0 && answers(); }
    pid_t pid() const { return pid_; }
    std::string socket() const { return dir_.path("redis.sock"); }
    std::string url() const { return "redis+unix://" + socket(); }

    void stop() {
        if (pid_ <= 0) return;
        // SIGKILL ends the server at once. waitpid reaps it, and setting pid_ to -1 makes later
        // calls, the destructor's included, do nothing.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    // What redis-cli prints for the command, without its last newline.
    std::string cli(const std::vector<std::string>& command) const {
        std::vector<std::string> argv{toolkit::find_program("redis-cli"), "-s", socket()};
        argv.insert(argv.end(), command.begin(), command.end());
        std::string out = toolkit::run_process_capturing(argv).output;
        if (out.ends_with('\n')) out.pop_back();
        return out;
    }

    // The entry under the key's remote name, or nothing.
    std::optional<std::string> get(const std::string& key) const {
        // The key is turned into the name the cache stores it under. round pads the values to one
        // per read, so at(0) always exists.
        return round({}, {toolkit::remote_name(key)}).values.at(0);
    }
    void set(const std::string& key, const std::string& bytes) const {
        // A failed write is recorded as a test failure rather than returned.
        EXPECT_EQ(round({{toolkit::remote_name(key), bytes}}, {}).failure, "");
    }

  private:
    // A missing socket file means the server has not started listening yet.
    bool answers() const {
        if (!fs::exists(socket())) return false;
        // A server that wants a password refuses, and so answers.
        std::string failure = round({}, {"ping-by-get"}).failure;
        return failure.empty() || failure.starts_with("the server refused");
    }
    // Each call parses the socket URL, opens a new store, and exchanges the writes (with a
    // 3600-second lifetime) and the reads in one round.
    toolkit::RemoteRound round(const std::vector<toolkit::RemoteWrite>& writes,
                               const std::vector<std::string>& reads) const {
        std::string problem;
        std::optional<RemoteAddress> address =
            toolkit::parse_remote_address("redis+unix://" + socket(), problem);
        auto store = toolkit::open_redis_store(*address);
        toolkit::RemoteRound answer = store->exchange(writes, 3600, reads);
        // Pads with empty values to one per read, so callers may index them even when the exchange
        // failed.
        if (answer.values.size() < reads.size()) answer.values.resize(reads.size());
        return answer;
    }

    // dir_ is declared first, so it exists when the constructor builds paths from it. The
    // destructor body's stop() kills the server before dir_ itself is destroyed.
    Workspace dir_;
    pid_t pid_ = -1;
};

// A socket on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentServer {
  public:
    // The zeroed address asks for port 0, so the kernel picks a free port, and getsockname reads
    // back which one. Connections are never accepted, so they wait in the queue that listen sets
    // up.
    SilentServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(fd_, 64) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        // Reached only when every step succeeded. Otherwise port_ stays 0 and listening() is
        // false.
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (fd_ >= 0) close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    bool listening() const { return port_ != 0; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// Modules and sources that use them (none: plain subroutines): the users of a module are known to
// the cache only once the module is built.
std::map<std::string, std::string> project_of(int modules, int users) {
    std::map<std::string, std::string> sources;
    for (int m = 0; m < modules; ++m)
        sources["mod" + std::to_string(m) + ".f90"] =
            "module mod" + std::to_string(m) + "\n  implicit none\ncontains\n" +
            "  integer function f(i)\n    integer, intent(in) :: i\n    f = i + " +
            std::to_string(m) + "\n  end function\nend module\n";
    for (int u = 0; u < users; ++u)
        sources["user" + std::to_string(u) + ".f90"] =
            "subroutine user" + std::to_string(u) + "(k)\n" +
            (modules > 0 ? "  use mod" + std::to_string(u % modules) + "\n" : "") +
            "  implicit none\n  integer, intent(inout) :: k\n  k = " +
            (modules > 0 ? "f(k)" : "k") + " * " + std::to_string(u + 1) + "\nend subroutine\n";
    return sources;
}

// A compile-time macro from the build, true when the build has Redis support.
const bool HAS_REDIS = KOVRA_HAS_REDIS;

class RemoteBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips rather than fails where the build or the machine cannot run these tests.
        if (!HAS_REDIS) GTEST_SKIP() << "this build has no Redis support (no hiredis)";
        if (toolkit::find_program("redis-server").empty() ||
            toolkit::find_program("redis-cli").empty())
            GTEST_SKIP() << "redis-server is not installed (scripts/packages.sh test brings it)";
        // The default project of six sources. Tests may replace it before building.
        sources = project_of(2, 4);
    }

    void write_sources(const Workspace& w) const {
        for (const auto& [name, text] : sources)
            w.write(name, text);
    }

    // A checkout of the sources whose builds use the remote.
    void check_out(Workspace& w, const RedisServer& redis) const {
        write_sources(w);
        // The variable is set on the workspace, so only tools run through it see the remote.
        w.set_env("KOVRA_CACHE_REMOTE", redis.url());
    }

    // Builds the sources as the driver asks the front end to, with the cache in cache_dir.
    RunResult build(Workspace& w, const std::string& cache_dir) const {
        std::string text = "-g\n-in\n-compiler_to_driver report\n";
        bool first = true;
        for (const auto& [name, ignored] : sources) {
            text += (first ? "-filenames " : "") + name + "*" + object_of(name) + "*\n";
            first = false;
        }
        w.write("fe.args", text);
        w.set_env("KOVRA_CACHE_DIR", cache_dir);
        return w.tool("kovra_1d.exe", {"fe.args"});
    }

    // As a fresh checkout: no object or module file.
    static void remove_outputs(const Workspace& w) {
        for (const std::string& name : w.files())
            if (name.ends_with(".obj") || name.ends_with(".mod")) fs::remove(w.path(name));
    }

    static std::map<std::string, std::string> outputs(const Workspace& w) {
        std::map<std::string, std::string> found;
        for (const std::string& name : w.files())
            if (name.ends_with(".obj") || name.ends_with(".mod")) found[name] = w.read(name);
        return found;
    }

    // Replaces only the last extension, so "user3.f90" gives "user3.obj". A name with no dot gets
    // ".obj" added to the whole name.
    static std::string object_of(const std::string& source) {
        return source.substr(0, source.rfind('.')) + ".obj";
    }

    // How many times gfortran was started to compile.
    static int compiles(const RunResult& r) {
        std::string line_start = "\nkovra_1d: " + toolkit::find_program("gfortran") + " -c ";
        std::string text = "\n" + r.output;
        int count = 0;
        // ++at moves past each match so the next search finds the next line.
        for (std::size_t at = 0; (at = text.find(line_start, at)) != std::string::npos; ++at)
            ++count;
        return count;
    }

    std::size_t count_verdict(const RunResult& r, const std::string& verdict) const {
        std::size_t n = 0;
        for (const auto& [source, said] : cache_verdicts(r))
            n += said == verdict;
        return n;
    }

    static std::size_t warnings_about_remote(const RunResult& r) {
        std::size_t n = 0;
        // Every mention counts, so a warning repeated for each source would show up as many.
        for (std::size_t at = 0;
             (at = r.output.find("warning: the remote cache", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }

    // The keys of the entries in a local cache directory.
    static std::vector<std::string> local_keys(const std::string& cache_dir) {
        std::vector<std::string> keys;
        // Walks the whole directory tree. The file name of each ".entry" file, without its
        // extension, is its key.
        for (const auto& e : fs::recursive_directory_iterator(cache_dir))
            if (e.path().extension() == ".entry") keys.push_back(e.path().stem().string());
        return keys;
    }

    std::map<std::string, std::string> sources;
    Workspace ws;
    // An empty cache directory, standing for a second machine that has never built.
    Workspace second; // another machine's cache directory
};

TEST_F(RemoteBuild, ASecondCacheDirectoryBuildsFortySourcesWithoutCompiling) {
    RedisServer redis;
    ASSERT_TRUE(redis.running());
    // 40 sources: 4 modules and 36 users.
    sources = project_of(4, 36);
    check_out(ws, redis);
    // A 600-second lifetime. The TTL read back after the build must lie in (590, 600], which
    // leaves up to ten seconds for the build to run.
    ws.set_env("KOVRA_CACHE_REMOTE_TTL", "600");
    RunResult first = build(ws, ws.cache_dir());
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(compiles(first), 40) << first.output;
    std::map<std::string, std::string> compiled = outputs(ws);
    // 40 objects and 4 module files.
    ASSERT_EQ(compiled.size(), 44u);
    std::vector<std::string> keys = local_keys(ws.cache_dir());
    ASSERT_EQ(keys.size(), 40u);
    // One remote entry for each local one.
    EXPECT_EQ(redis.cli({"DBSIZE"}), "40");
    int ttl = std::stoi(redis.cli({"TTL", toolkit::remote_name(keys[0])}));
    EXPECT_TRUE(ttl > 590 && ttl <= 600) << ttl;

    // Another machine: its own cache, the project checked out in another directory.
    check_out(second, redis);
    // A fresh checkout and an empty cache, so every source must come from the remote, with
    // identical outputs and no compiler run.
    RunResult from_remote = build(second, second.cache_dir());
    ASSERT_EQ(from_remote.status, 0) << from_remote.output;
    EXPECT_EQ(compiles(from_remote), 0) << from_remote.output;
    EXPECT_EQ(count_verdict(from_remote, "hit (remote)"), 40u) << from_remote.output;
    EXPECT_EQ(outputs(second), compiled);
    EXPECT_EQ(warnings_about_remote(from_remote), 0u) << from_remote.output;

    // The remote's entries were copied in: the next build there is local, even without a remote.
    redis.stop();
    remove_outputs(second);
    RunResult local = build(second, second.cache_dir());
    ASSERT_EQ(local.status, 0) << local.output;
    EXPECT_EQ(count_verdict(local, "hit"), 40u) << local.output;
    EXPECT_EQ(warnings_about_remote(local), 0u) << "a local hit never asks" << local.output;
    EXPECT_EQ(outputs(second), compiled);
}

// Three rounds follow. A read-only machine on an empty remote compiles all six and stores nothing.
// A writer with a fresh cache stores six. A read-only machine with another fresh cache then takes
// all six from the remote.
TEST_F(RemoteBuild, AReadOnlyMachineReadsAndNeverWrites) {
    RedisServer redis;
    ASSERT_TRUE(redis.running());
    check_out(ws, redis);
    ws.set_env("KOVRA_CACHE_REMOTE_ONLY", "read");
    RunResult reader = build(ws, ws.cache_dir());
    ASSERT_EQ(reader.status, 0) << reader.output;
    EXPECT_EQ(compiles(reader), 6);
    EXPECT_EQ(redis.cli({"DBSIZE"}), "0");

    // An empty value makes the machine a writer.
    ws.set_env("KOVRA_CACHE_REMOTE_ONLY", "");
    remove_outputs(ws);
    ASSERT_EQ(build(ws, second.cache_dir()).status, 0); // a writer: CI
    EXPECT_EQ(redis.cli({"DBSIZE"}), "6");

    Workspace third;
    ws.set_env("KOVRA_CACHE_REMOTE_ONLY", "read");
    remove_outputs(ws);
    RunResult read = build(ws, third.cache_dir());
    ASSERT_EQ(read.status, 0) << read.output;
    EXPECT_EQ(compiles(read), 0) << read.output;
    EXPECT_EQ(count_verdict(read, "hit (remote)"), 6u) << read.output;
}

TEST_F(RemoteBuild, ThePasswordNeverShows) {
    const std::string password = "pw-Zq81x";
    // The default user is off. User ci has the password, may use only keys matching the given
    // pattern, and may run only GET, SET, AUTH and SELECT.
    RedisServer redis({"--user", "default", "off", "--user", "ci", "on", ">" + password, "~kovra:*",
                       "+get", "+set", "+auth", "+select"});
    ASSERT_TRUE(redis.running());
    write_sources(ws);
    struct Case {
        std::string url;
        std::string cache_dir;
        int compiles;
        std::size_t warnings;
    };
    const std::string sock = redis.socket();
    // The right password compiles and stores, and another cache then takes everything from the
    // remote. A wrong password, and a URL with no user (so the default user, which is off), each
    // warn once and compile. The last URL has a bad port and the password inside the host, so the
    // warning comes from the settings check instead.
    const Case cases[] = {
        {"redis+unix://ci:" + password + "@" + sock, ws.cache_dir(), 6, 0},
        {"redis+unix://ci:" + password + "@" + sock, second.cache_dir(), 0, 0},
        {"redis+unix://ci:wrong-" + password + "@" + sock, Workspace().cache_dir(), 6, 1},
        {"redis+unix://:" + password + "@" + sock, Workspace().cache_dir(), 6, 1}, // no such user
        {"redis://ci:" + password + "@[" + password + "]:99999", Workspace().cache_dir(), 6, 1},
    };
    for (const Case& c : cases) {
        remove_outputs(ws);
        ws.set_env("KOVRA_CACHE_REMOTE", c.url);
        RunResult r = build(ws, c.cache_dir);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(compiles(r), c.compiles) << r.output;
        EXPECT_EQ(r.output.find(password), std::string::npos) << r.output;
        std::size_t warnings = warnings_about_remote(r);
        // The settings warning is counted here because its text differs from the remote warning.
        if (r.output.find("warning: KOVRA_CACHE_REMOTE is not") != std::string::npos) ++warnings;
        EXPECT_EQ(warnings, c.warnings) << r.output;
        // Each case's cache directory is removed after it, so a later use of the same directory
        // starts empty.
        fs::remove_all(c.cache_dir);
    }
    // Nor does the driver's trace of the tools it runs and their commands.
    ws.set_env("KOVRA_CACHE_REMOTE", cases[2].url);
    ws.set_env("KOVRA_TOOLKIT_VERBOSE", "1");
    ws.set_env("KOVRA_CACHE_DIR", ws.cache_dir());
    RunResult traced = ws.run(bin("kovra"), {"-verbose", "-c", "mod0.f90", "user0.f90"});
    ASSERT_EQ(traced.status, 0) << traced.output;
    EXPECT_NE(traced.output.find("ci:***@"), std::string::npos) << traced.output;
    EXPECT_EQ(traced.output.find(password), std::string::npos) << traced.output;
}

TEST_F(RemoteBuild, ARemoteKilledMidBuildCostsOneWarning) {
    RedisServer redis;
    ASSERT_TRUE(redis.running());
    write_sources(ws);
    // gfortran kills the server as it compiles the first module: what that wave stored and the
    // next wave's questions meet a dead server.
    std::string real = toolkit::find_program("gfortran");
    // The script kills the server with SIGKILL when its arguments name mod0.f90, then runs the
    // real gfortran with the same arguments, so the build goes on without the remote.
    ws.write("bin/gfortran", "#!/bin/sh\ncase \"$*\" in *mod0.f90*) kill -9 " +
                                 std::to_string(redis.pid()) + " ;; esac\nexec " + real +
                                 " \"$@\"\n");
    fs::permissions(ws.path("bin/gfortran"), fs::perms::owner_all);
    // The fake compiler comes first on the path.
    ws.set_env("PATH", ws.path("bin") + ":" + std::getenv("PATH"));
    ws.set_env("KOVRA_CACHE_REMOTE", redis.url());
    RunResult r = build(ws, ws.cache_dir());
    ASSERT_EQ(r.status, 0) << r.output;
    // Every later remote call meets the dead server, yet only one warning is printed. All 8
    // outputs are built and all 6 entries are still stored locally.
    EXPECT_EQ(warnings_about_remote(r), 1u) << r.output;
    EXPECT_EQ(outputs(ws).size(), 8u);
    EXPECT_EQ(local_keys(ws.cache_dir()).size(), 6u) << "the local cache goes on";
}

TEST_F(RemoteBuild, ARemoteThatNeverAnswersCostsOneWarningAndAFewSeconds) {
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    write_sources(ws);
    ws.set_env("KOVRA_CACHE_REMOTE", silent.url());
    // A first build with the cache off is timed as the baseline.
    ws.set_env("KOVRA_CACHE", "off");
    auto started = std::chrono::steady_clock::now();
    RunResult without = build(ws, ws.cache_dir());
    auto plain = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(without.status, 0) << without.output;

    // The same build with the cache on. The baseline is subtracted so that only the time lost to
    // the silent remote is held against 4 seconds.
    ws.set_env("KOVRA_CACHE", "");
    remove_outputs(ws);
    started = std::chrono::steady_clock::now();
    RunResult r = build(ws, ws.cache_dir());
    auto waited = std::chrono::steady_clock::now() - started - plain;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(warnings_about_remote(r), 1u) << r.output;
    EXPECT_NE(r.output.find("no answer within a second"), std::string::npos) << r.output;
    EXPECT_LT(waited, std::chrono::seconds(4)) << r.output;
    // All six still compile despite the remote.
    EXPECT_EQ(compiles(r), 6);
}

TEST_F(RemoteBuild, ADamagedOrForeignRemoteEntryIsAMissAndIsReplaced) {
    RedisServer redis;
    ASSERT_TRUE(redis.running());
    check_out(ws, redis);
    ASSERT_EQ(build(ws, ws.cache_dir()).status, 0);
    std::map<std::string, std::string> compiled = outputs(ws);
    std::vector<std::string> keys = local_keys(ws.cache_dir());
    ASSERT_EQ(keys.size(), 6u);
    // The good remote bytes of each entry, saved for making damaged copies.
    std::map<std::string, std::string> good;
    for (const std::string& key : keys)
        good[key] = redis.get(key).value_or("");

    struct Damage {
        const char* what;
        std::function<std::string(const std::string& key)> bytes;
    };
    // Four kinds of damage, each written under every key: bytes that are no entry, the first half
    // of the good bytes, the good bytes with the lowest bit of the middle byte flipped, and a
    // valid entry stored under the wrong key.
    const Damage damages[] = {
        {"garbage", [](const std::string&) { return std::string("not an entry"); }},
        {"cut short",
         [&](const std::string& key) { return good[key].substr(0, good[key].size() / 2); }},
        {"one byte changed",
         [&](const std::string& key) {
             std::string bytes = good[key];
             bytes[bytes.size() / 2] ^= 0x01;
             return bytes;
         }},
        {"another key's entry",
         [&](const std::string& key) { return good[key == keys[0] ? keys[1] : keys[0]]; }},
    };
    for (const Damage& damage : damages) {
        for (const std::string& key : keys)
            redis.set(key, damage.bytes(key));
        // A fresh local cache sends every lookup to the remote, where it meets the damage.
        Workspace machine;
        remove_outputs(ws);
        RunResult r = build(ws, machine.cache_dir());
        ASSERT_EQ(r.status, 0) << damage.what << "\n" << r.output;
        // All six damaged entries must count as misses and be compiled again with the same
        // outputs.
        EXPECT_EQ(count_verdict(r, "miss: damaged entry"), 6u) << damage.what << "\n" << r.output;
        EXPECT_EQ(outputs(ws), compiled) << damage.what;
        // The fresh compiles replaced the damage, here and in the remote.
        for (const std::string& key : keys) {
            std::optional<std::string> stored = redis.get(key);
            ASSERT_TRUE(stored) << damage.what;
            // The stored bytes must now decode as an entry for this key.
            EXPECT_TRUE(toolkit::decode_entry(key, *stored)) << damage.what;
        }
        remove_outputs(ws);
        // The same local cache now holds the six fresh entries, so the next build hits locally.
        r = build(ws, machine.cache_dir());
        EXPECT_EQ(count_verdict(r, "hit"), 6u) << damage.what << "\n" << r.output;
        EXPECT_EQ(outputs(ws), compiled) << damage.what;
    }
}

TEST_F(RemoteBuild, TwoBuildsWritingTheSameKeysAtOnceLeaveGoodEntries) {
    RedisServer redis;
    ASSERT_TRUE(redis.running());
    // Twelve plain subroutines and no modules.
    sources = project_of(0, 12);
    check_out(ws, redis);
    check_out(second, redis);

    // Two machines, each with its own cache and checkout: the same keys, compiled and written at
    // once.
    RunResult first;
    // The first build runs on a thread while this thread runs the second, so both compile and
    // write the same keys at once.
    std::thread t([&] { first = build(ws, ws.cache_dir()); });
    RunResult second_build = build(second, second.cache_dir());
    t.join();
    ASSERT_EQ(first.status, 0) << first.output;
    ASSERT_EQ(second_build.status, 0) << second_build.output;
    EXPECT_EQ(warnings_about_remote(first) + warnings_about_remote(second_build), 0u);
    std::vector<std::string> keys = local_keys(ws.cache_dir());
    ASSERT_EQ(keys.size(), 12u);
    std::vector<std::string> others = local_keys(second.cache_dir());
    std::sort(keys.begin(), keys.end());
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, keys) << "the checkouts' directories are not in the keys";
    for (const std::string& key : keys) {
        std::optional<std::string> stored = redis.get(key);
        ASSERT_TRUE(stored) << key;
        // Whichever write landed last, each stored entry must decode whole.
        EXPECT_TRUE(toolkit::decode_entry(key, *stored)) << key;
    }
    // A third, empty cache, so all 12 must be remote hits.
    Workspace third;
    remove_outputs(ws);
    RunResult r = build(ws, third.cache_dir());
    EXPECT_EQ(count_verdict(r, "hit (remote)"), 12u) << r.output;
}

} // namespace
} // namespace toolkit_test
