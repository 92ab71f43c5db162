/*
 * Shared setup for the fuzz targets. set_up runs once: it sends standard output to /dev/null,
 * makes a private temporary directory, points TMP at it and resets the driver. Each input then
 * gets reset_driver_state and a RunState whose home_dir is that directory, and its files come from
 * write_work_file. check aborts, and the fuzzer records that as a crash.
 */
#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/steps.hpp"
#include "host/report.hpp"

namespace fuzz {
namespace {

std::string& work_dir_name() {
    // A function-local static is built on first use, so it exists before any other static code
    // calls work_dir().
    static std::string name;
    return name;
}

void remove_work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir_name(), ignored);
}

void make_work_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovra-fuzz-XXXXXX").string();
    // mkdtemp writes the unique name over the trailing X's of pattern in place.
    check(mkdtemp(pattern.data()) != nullptr, "cannot make the work directory");
    // The trailing '/' lets callers append a file name directly.
    work_dir_name() = pattern + "/";
    std::atexit(remove_work_dir);
}

} // namespace

void set_up() {
    static bool done = false;
    if (done) return;
    done = true;
    check(std::freopen("/dev/null", "w", stdout) != nullptr, "cannot silence standard output");
    make_work_dir();
    // Temporary files the driver makes then land in the work directory and are removed with it.
    setenv("TMP", work_dir().c_str(), 1);
    reset_driver_state();
}

void reset_driver_state() {
    reset_run_state();
}

RunState fresh_run_state() {
    RunState run;
    run.home_dir = work_dir();
    return run;
}

const std::string& work_dir() {
    return work_dir_name();
}

std::string write_work_file(const std::string& name, std::string_view bytes) {
    std::string path = work_dir() + name;
    // A new file each time: rewriting one in place makes some file systems flush it on close.
    std::remove(path.c_str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out), "cannot write a work file");
    return path;
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "kovra fuzz check failed: %s\n", what);
    std::abort();
}

// A find that returns npos becomes the full size, so input with no NUL is kept whole.
ExactText::ExactText(std::string_view bytes) : size_(std::min(bytes.find('\0'), bytes.size())) {
    text_ = std::make_unique<char[]>(size_ + 1);
    std::memcpy(text_.get(), bytes.data(), size_);
    text_[size_] = '\0';
}

} // namespace fuzz
