#pragma once
// Runs the built tools and programs in a fresh directory, as the driver would, and collects what
// they print.
#include <map>
#include <string>
#include <vector>

namespace toolkit_test {

struct RunResult {
    int status = -1;
    std::string output; // standard output and error together
};

class Workspace {
  public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const std::string& dir() const { return dir_; }
    // The compile cache of this workspace's runs: a fresh directory beside it, so that no test
    // sees the user's cache or another test's.
    const std::string& cache_dir() const { return cache_dir_; }
    // A variable set for every later run, in place of the inherited one.
    void set_env(const std::string& name, const std::string& value) { env_[name] = value; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Every file name in the directory tree, relative to it, sorted.
    std::vector<std::string> files() const;

    // Runs the program (a path) with the arguments in this directory. PATH is replaced by
    // path_value when one is given.
    RunResult run(const std::string& program, const std::vector<std::string>& args,
                  const std::string* path_value = nullptr) const;
    RunResult tool(const std::string& name, const std::vector<std::string>& args) const;

  private:
    std::string dir_;
    std::string cache_dir_;
    std::map<std::string, std::string> env_;
};

std::string bin(const std::string& name);

// What the front end's verbose output said about each source's cache lookup: "hit",
// "hit (remote)", "miss: no entry", "miss: damaged entry", ...
std::map<std::string, std::string> cache_verdicts(const RunResult& r);

} // namespace toolkit_test
