#pragma once
// The one reporter: errors print at once (after the banner, listing, notes and warnings still
// pending), warnings and notes are kept and printed later, fatal severities end the run.
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "support/vlist.hpp"

constexpr int SEV_ERROR = 1;
constexpr int SEV_FATAL = 4;
constexpr int SEV_WARNING = 90;
constexpr int SEV_NOTE = 91;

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

void report_message(int severity, std::string_view format, MessageArgs args);

template <class... Args> void report(int severity, std::string_view format, const Args&... args) {
    report_message(severity, format, {MessageArg(args)...});
}

void print_notes();
void print_warnings();
void print_banner(bool debug);
[[noreturn]] void allocation_failed();
// For tests that run many cases in one process: nothing printed yet and nothing kept.
void reset_reporter_for_tests();
[[noreturn]] void driver_exit(int status);

// Prints to standard output through the reporter's formatter (for the "printed" messages).
template <class... Args> void print_out(std::string_view format, const Args&... args) {
    print_message(stdout, format, {MessageArg(args)...});
}

extern VList warnings;
extern VList notes;
