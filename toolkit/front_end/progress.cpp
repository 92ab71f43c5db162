#include "front_end/progress.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/interrupts.hpp"

namespace toolkit {

namespace {
constexpr const char* ERASE_LINE = "\r\033[K";
constexpr const char* DUMB_TERMINAL = "dumb";

bool line_showing = false;

// The terminal's width, or 0 when it does not say.
std::size_t terminal_width() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

// A line longer than the terminal would wrap, and "\r" would then rewrite only its last part.
std::string fitted(std::string text) {
    const std::size_t width = terminal_width();
    if (width > 1 && text.size() >= width) text.resize(width - 1);
    return text;
}
} // namespace

bool progress_wanted(bool echoing_commands) {
    if (echoing_commands || isatty(STDERR_FILENO) == 0) return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, DUMB_TERMINAL) != 0;
}

void erase_progress_line() {
    if (!line_showing) return;
    std::fputs(ERASE_LINE, stderr);
    std::fflush(stderr);
    line_showing = false;
}

std::string progress_text(std::size_t n, std::size_t total, const std::string& name) {
    // Appended piece by piece: g++ 12 at -O3 misreads "[" + std::string as overlapping copies.
    std::string text("[");
    text.append(std::to_string(n)).append("/").append(std::to_string(total)).append("] ");
    return text.append(name);
}

ProgressRunner::ProgressRunner(JobRunner& inner, const std::vector<SourceRecord>& records, bool on)
    : inner_(inner), records_(records), on_(on) {
    if (on_) at_interrupt(erase_progress_line);
}

ProgressRunner::~ProgressRunner() {
    if (on_) at_interrupt(nullptr);
    erase_progress_line();
}

bool ProgressRunner::start(std::size_t job) {
    erase_progress_line(); // a compile that cannot start says so
    ++counted_;
    line_ = progress_text(counted_, records_.size(), records_[job].source);
    const bool started = inner_.start(job);
    draw();
    return started;
}

std::pair<std::size_t, bool> ProgressRunner::wait_any() {
    // The runner erases the line itself before it shows a compile's messages.
    std::pair<std::size_t, bool> ended = inner_.wait_any();
    draw();
    return ended;
}

void ProgressRunner::skipped(std::size_t job, const JobOutcome& why) {
    erase_progress_line();
    ++counted_;
    inner_.skipped(job, why);
    draw();
}

void ProgressRunner::draw() {
    if (!on_ || line_.empty()) return;
    std::fputs(ERASE_LINE, stderr);
    std::fputs(fitted(line_).c_str(), stderr);
    std::fflush(stderr);
    line_showing = true;
}

} // namespace toolkit
