#pragma once
// Small fixtures shared by the unit tests: a scratch directory, guards for the working directory
// and environment variables, and the output of code that ends the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "child_output.hpp"
#include "platform/platform.hpp"

namespace test_support {

// This platform's separators, for PATH values and the directories the driver writes.
inline const std::string sep(1, platform::dir_separator);
inline const std::string list_sep(1, platform::path_list_separator);

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh directory, removed with everything in it at the end of the test. Its name follows
// from the run, the test and how many came before it in the test, so that a death-test child that
// runs the test again from the start (as on Windows) works in the same directories.
class ScratchDir {
  public:
    ScratchDir() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test ? std::string(test->test_suite_name()) + "-" + test->name() : "";
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = testing::TempDir() + "kovra-unit-" + test_run_id() + "-" + name + "-" +
                std::to_string(next_number(name));
        std::filesystem::create_directories(path_);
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
    // 0, 1, 2, ... within one test.
    static int next_number(const std::string& test) {
        static std::string current_test;
        static int next = 0;
        if (test != current_test) {
            current_test = test;
            next = 0;
        }
        return next++;
    }

    std::string path_;
};

// Puts the recording stub at path: a link on POSIX, a copy on Windows.
inline void install_stub(const std::string& stub, const std::string& path) {
#ifdef _WIN32
    std::filesystem::copy_file(stub, path, std::filesystem::copy_options::overwrite_existing);
#else
    std::filesystem::remove(path); // a death-test child that runs the test again finds it there
    std::filesystem::create_symlink(stub, path);
#endif
}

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
#ifdef _WIN32
        // "NAME=" removes the variable; the run-time passes the change on to the process.
        _putenv((std::string(name_) + "=" + value.value_or("")).c_str());
#else
        if (value)
            setenv(name_, value->c_str(), 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
    std::optional<std::string> saved_;
};

// Runs body in a child process whose standard output goes to a file, expects the child to end
// with the status, and returns what it printed. The parent's state is untouched.
inline std::string output_of_exit(const std::function<void()>& body, int status) {
    ChildOutput output;
    std::fflush(stdout);
    EXPECT_EXIT(
        {
            output.capture();
            body();
            std::fflush(stdout);
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(status), "");
    return output.text();
}

} // namespace test_support
