#pragma once
// The one reporter: errors print at once (after the banner, listing, notes and warnings still
// pending), warnings and notes are kept and printed later, fatal severities end the run.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "host/exit_status.hpp"
#include "host/outcome.hpp"
#include "support/vlist.hpp"

// How much a message matters: an error prints at once and the run goes on, a fatal error ends the
// run with its status, warnings and notes are kept for later.
enum Severity : int {
    SEV_ERROR = 1,
    SEV_FATAL = 4,
    SEV_WARNING = 90,
    SEV_NOTE = 91,
};

// One argument of a message format. Outside text (file names, switch words, file lines) is only
// ever an argument, never a format.
class MessageArg {
  public:
    MessageArg(int v) : value_(v) {}
    MessageArg(char c) : value_(static_cast<int>(static_cast<unsigned char>(c))) {}
    MessageArg(const char* s) : value_(s ? std::string_view(s) : std::string_view()) {}
    MessageArg(const std::string& s) : value_(std::string_view(s)) {}
    MessageArg(std::string_view s) : value_(s) {}

    bool is_text() const { return std::holds_alternative<std::string_view>(value_); }
    int as_int() const { return is_text() ? 0 : std::get<int>(value_); }
    std::string_view as_text() const { return is_text() ? std::get<std::string_view>(value_) : ""; }

  private:
    std::variant<int, std::string_view> value_;
};

using MessageArgs = std::initializer_list<MessageArg>;

// The formatter: %c, %d, %s and %%; '%' before any other character gives nothing and takes no
// argument. A missing argument gives nothing.
std::string format_message(std::string_view format, MessageArgs args);
void print_message(std::FILE* stream, std::string_view format, MessageArgs args);

void report_message(Severity severity, std::string_view format, MessageArgs args);
[[noreturn]] void report_fatal(std::string_view format, MessageArgs args);

template <class... Args>
void report(Severity severity, std::string_view format, const Args&... args) {
    report_message(severity, format, {MessageArg(args)...});
}

// Prints the error line and ends the run with ExitStatus::Failed: for the start-up alone.
template <class... Args> [[noreturn]] void fatal(std::string_view format, const Args&... args) {
    report_fatal(format, {MessageArg(args)...});
}
// Prints the error line and gives back the end it calls for (ExitStatus::Failed), for the step to
// hand to the main sequence.
template <class... Args> RunEnd fatal_error(std::string_view format, const Args&... args) {
    report_message(SEV_ERROR, format, {MessageArg(args)...});
    return RunEnd{ExitStatus::Failed};
}
// Prints the error line; the run goes on.
template <class... Args> void error(std::string_view format, const Args&... args) {
    report_message(SEV_ERROR, format, {MessageArg(args)...});
}
// Kept, and printed when the run ends (only with -w on).
template <class... Args> void warning(std::string_view format, const Args&... args) {
    report_message(SEV_WARNING, format, {MessageArg(args)...});
}
// Kept, and printed after the option listing.
template <class... Args> void note(std::string_view format, const Args&... args) {
    report_message(SEV_NOTE, format, {MessageArg(args)...});
}

// Forgets what was printed and kept: a fresh run's reporter.
void reset_reporter();
void print_notes();
void print_warnings();
void print_banner(bool debug);
[[noreturn]] void allocation_failed();
// The one way a run ends: temporary files go (unless kept), deferred warnings print, then exit.
[[noreturn]] void driver_exit(ExitStatus status);
// The list of files driver_exit deletes: the run's temporary files, handed over when the run
// starts and kept by the caller for as long as the run may end; null for none. The files of
// only_named are not deleted: -verbose names them after the others, as if they were (the user's
// files that a show-only run leaves alone).
void delete_at_exit(VList* temp_files, const VList* only_named = nullptr);

// Prints to standard output through the reporter's formatter (for the "printed" messages).
template <class... Args> void print_out(std::string_view format, const Args&... args) {
    print_message(stdout, format, {MessageArg(args)...});
}
