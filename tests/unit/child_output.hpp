#pragma once
// Runs a statement that ends the process in a death-test child with its standard output sent to
// a file, so that a test can check the exit status and exactly what was printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "run_id.hpp"

class ChildOutput {
  public:
    ChildOutput() {
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : name)
            if (c == '/') c = '_';
        path_ = testing::TempDir() + "kovra_" + name + "_" + test_run_id() + ".out";
        reset();
    }
    ~ChildOutput() { std::remove(path_.c_str()); }

    // In the child, before the statement: standard output goes to the file.
    void capture() const {
        std::fflush(stdout);
        if (!std::freopen(path_.c_str(), "w", stdout)) std::abort();
    }

    // Forgets the output of an earlier child.
    void reset() const { std::remove(path_.c_str()); }

    // Read as text: on Windows standard output writes each newline as CR LF.
    std::string text() const {
        std::ifstream in(path_);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

  private:
    std::string path_;
};
