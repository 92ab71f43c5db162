#pragma once
// What every fuzz target shares: the driver's global state put back and a fresh run state before
// each input, a private directory for the files a target writes, and start-up code that ends the
// run through driver_exit or print_help taken as a normal outcome (the fuzz build's stand-ins
// throw RunEnded instead of exiting).
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/run_state.hpp"

namespace fuzz {

struct RunEnded {
    int status;
};

// Once per process: standard output to /dev/null, the work directory and TMP in it.
void set_up();

// Options as init_options leaves them at start-up; every global list and scalar as at start-up.
void reset_driver_state();

// A fresh run state whose home_dir is the work directory.
RunState fresh_run_state();

// A fresh directory made by set_up and removed at exit; ends with '/'.
const std::string& work_dir();

// Writes the bytes to a file of the work directory and returns its full name.
std::string write_work_file(const std::string& name, std::string_view bytes);

// Runs one input; the status when the run ended through driver_exit or print_help.
template <class Body> std::optional<int> run_input(Body&& body) {
    try {
        body();
    } catch (const RunEnded& ended) {
        return ended.status;
    }
    return std::nullopt;
}

// Stops the fuzzer with the message when a property of the driver does not hold.
void check(bool holds, const char* what);

// The text as the driver holds it: up to the first NUL, in a buffer of exactly that size, so
// that reading one byte past its terminator is caught.
class ExactText {
  public:
    explicit ExactText(std::string_view bytes);
    const char* begin() const { return text_.get(); }
    const char* end() const { return text_.get() + size_; } // the terminating NUL

  private:
    std::unique_ptr<char[]> text_;
    std::size_t size_;
};

} // namespace fuzz
