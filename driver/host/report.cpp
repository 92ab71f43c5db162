/*
 * Formats and prints the driver's messages and remembers what one run has printed. Errors go out
 * at once, while warnings and notes are formatted into lists and flushed at most once each. Before
 * an error line, print_error_line prints whatever is still pending of the banner, the option
 * listing, the notes and the warnings, in that order. All the printed-once flags live in one
 * ReporterState, so reset_reporter starts a fresh run with a single assignment. Fatal paths leave
 * through driver_exit, which prints the warnings too.
 */
#include "host/report.hpp"

#include <cstdlib>
#include <string>

#include "host/host_hooks.hpp"
#include "support/vlist.hpp"

namespace {

// Two blanks follow the dashes here; the warning prefix has one, and report_message adds another,
// so both come to two.
constexpr std::string_view ERROR_PREFIX = "ERROR --  ";
constexpr std::string_view WARNING_PREFIX = "WARNING -- ";
constexpr std::string_view MESSAGE_END = ".\n";
constexpr const char* PRODUCT_LINE = "Vesk Zarnock Fortran 90 Compiler Release 4.00b";
constexpr const char* DEBUG_SUFFIX = " DEBUG VERS";
constexpr const char* LEGAL_NOTICES =
    "Copyright (c) Zarnock Software Corporation.  All rights reserved.\n"
    "Licensed under the Zarnock software licence agreement; see the accompanying licence.\n";
constexpr const char* ALLOCATION_ERROR =
    "ALLOCATION ERROR\nPlease call Zarnock Technical Support\n";

// Writes exactly size bytes, so a NUL inside the text does not cut it short as fputs would.
void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

// What the reporter has printed, and what it keeps to print later: each is printed once a run.
struct ReporterState {
    // Lines are formatted when reported, because MessageArg holds only views into the caller's
    // strings.
    VList warnings;
    VList notes;
    bool banner_printed = false;
    bool notes_printed = false;
    bool warnings_printed = false;
};

ReporterState reporter;

} // namespace

std::string format_message(std::string_view format, MessageArgs args) {
    std::string out;
    const MessageArg* next = args.begin();
    // Gives the next argument, or null once the arguments run out, so extra specifiers print
    // nothing instead of reading past the list.
    auto take = [&]() -> const MessageArg* { return next != args.end() ? next++ : nullptr; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // A lone '%' at the end of the format is dropped.
        if (++i >= format.size()) break;
        switch (format[i]) {
        case '%':
            out += '%';
            break;
        case 'c':
            // A text argument under %c appends a NUL byte, since as_int gives 0 for text.
            if (const MessageArg* arg = take()) out += static_cast<char>(arg->as_int());
            break;
        case 'd':
            if (const MessageArg* arg = take()) out += std::to_string(arg->as_int());
            break;
        case 's':
            if (const MessageArg* arg = take()) out += arg->as_text();
            break;
        default:
            break;
        }
    }
    return out;
}

void print_message(std::FILE* stream, std::string_view format, MessageArgs args) {
    write_text(stream, format_message(format, args));
}

namespace {

// Before an error line come whatever of the banner, option listing, notes and warnings is still
// pending.
void print_error_line(std::string_view format, MessageArgs args) {
    // The flag inside print_banner stops a second banner even if the first one carried the debug
    // suffix.
    print_banner(false);
    host_hooks.print_pending_option_listing();
    print_notes();
    print_warnings();
    write_text(stdout, ERROR_PREFIX);
    print_message(stdout, format, args);
    write_text(stdout, MESSAGE_END);
}

} // namespace

void report_message(Severity severity, std::string_view format, MessageArgs args) {
    if (severity == SEV_WARNING) {
        reporter.warnings.add(std::string(WARNING_PREFIX) + " " + format_message(format, args) +
                              std::string(MESSAGE_END));
        return;
    }
    if (severity == SEV_NOTE) {
        reporter.notes.add(format_message(format, args) + std::string(MESSAGE_END));
        return;
    }
    print_error_line(format, args);
    // Only SEV_FATAL exits here; SEV_ERROR, or any other value such as 2, prints and returns.
    if (severity == SEV_FATAL) driver_exit(ExitStatus::Failed);
}

void report_fatal(std::string_view format, MessageArgs args) {
    print_error_line(format, args);
    driver_exit(ExitStatus::Failed);
}

void reset_reporter() {
    reporter = ReporterState{};
}

void print_notes() {
    if (reporter.notes_printed) return;
    reporter.notes_printed = true;
    // The flag is set before writing, so later errors that call this again print nothing more.
    reporter.notes.for_each([](const std::string& line) { write_text(stdout, line); });
}

void print_warnings() {
    if (reporter.warnings_printed) return;
    reporter.warnings_printed = true;
    // The flag is set even when warnings are unwanted, so they never print later in that run.
    if (!host_hooks.warnings_wanted()) return;
    reporter.warnings.for_each([](const std::string& line) { write_text(stdout, line); });
}

void print_banner(bool debug) {
    if (reporter.banner_printed) return;
    reporter.banner_printed = true;
    std::fputs(PRODUCT_LINE, stdout);
    if (debug) std::fputs(DEBUG_SUFFIX, stdout);
    std::fputs("\n", stdout);
    std::fputs(LEGAL_NOTICES, stdout);
}

// Reached through std::set_new_handler; a failure while the run is already ending this way stops
// at once instead of trying again.
void allocation_failed() {
    static bool failing = false;
    if (failing) {
        std::fflush(stdout);
        // _Exit skips driver_exit and the atexit handlers, so no cleanup that might allocate runs
        // again.
        std::_Exit(static_cast<int>(ExitStatus::Failed));
    }
    failing = true;
    std::fputs(ALLOCATION_ERROR, stdout);
    driver_exit(ExitStatus::Failed);
}
