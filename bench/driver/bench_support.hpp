#pragma once
// What the driver benchmarks share: sizes, a clean global state for every iteration, a scratch
// directory on a memory file system where there is one, and standard output silenced while the
// driver prints.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/steps.hpp"
#include "host/report.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

namespace bench {

// From 256 to 65536 items, by fours.
inline void sizes(benchmark::internal::Benchmark* b) {
    b->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity(benchmark::oN);
}

inline void reset_driver_state() {
    reset_run_state();
}

// A directory for the files a benchmark writes, removed at the end.
class ScratchDir {
  public:
    ScratchDir() {
        std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                         ? std::filesystem::path("/dev/shm")
                                         : std::filesystem::temp_directory_path();
        std::string pattern = (base / "kovra-bench-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, std::string_view text) const {
        std::string file = *this / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

  private:
    std::string path_;
};

// Standard output goes to /dev/null while this lives; the benchmark's report is printed later.
class SilencedStdout {
  public:
    SilencedStdout() : saved_(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilencedStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;

  private:
    int saved_;
};

// The pattern n times, each "%d" in it replaced by the copy's number.
inline std::string numbered_words(int n, std::string_view pattern, std::string_view separator) {
    std::string text;
    for (int i = 0; i < n; ++i) {
        if (i > 0) text += separator;
        std::string_view rest = pattern;
        for (std::size_t mark; (mark = rest.find("%d")) != std::string_view::npos;) {
            text += rest.substr(0, mark);
            text += std::to_string(i);
            rest.remove_prefix(mark + 2);
        }
        text += rest;
    }
    return text;
}

} // namespace bench
