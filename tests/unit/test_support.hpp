#pragma once
// Small fixtures shared by the unit tests: a scratch directory, guards for the working directory
// and environment variables, and the output of code that ends the process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace test_support {

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory, removed with everything in it at the end of the test.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kovra-unit-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    std::string write(const std::string& name, const std::string& content = "") const {
        std::filesystem::path file = *this / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
    std::string make_dir(const std::string& name) const {
        std::filesystem::create_directories(*this / name);
        return *this / name;
    }

  private:
    std::string path_;
};

class CurrentDirGuard {
  public:
    explicit CurrentDirGuard(const std::string& dir) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDirGuard() { std::filesystem::current_path(saved_); }

  private:
    std::filesystem::path saved_;
};

// Sets (or with nothing, unsets) an environment variable for the guard's lifetime.
class EnvGuard {
  public:
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        set(value);
    }
    ~EnvGuard() { set(saved_); }

  private:
    void set(const std::optional<std::string>& value) {
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// Runs body in a child process whose standard output goes to a file, expects the child to end
// with the status, and returns what it printed. The parent's state is untouched.
inline std::string output_of_exit(const std::function<void()>& body, int status) {
    ScratchDir dir;
    const std::string file = dir / "stdout";
    std::fflush(stdout);
    EXPECT_EXIT(
        {
            if (!std::freopen(file.c_str(), "w", stdout)) std::_Exit(98);
            body();
            std::fflush(stdout);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(status), "");
    return read_file(file);
}

} // namespace test_support
