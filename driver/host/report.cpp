#include "host/report.hpp"

#include <cstdlib>
#include <string>

#include "options/option_listing.hpp"
#include "options/option_table.hpp"

VList warnings;
VList notes;

namespace {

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

bool banner_printed = false;
bool notes_printed = false;
bool warnings_printed = false;

// Severities that print an error line and let the run go on; every other one ends the run.
bool continues_after(int severity) {
    return severity == 0 || severity == SEV_ERROR || severity == 2 || severity == 3 ||
           severity == 7;
}

void write_text(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace

std::string format_message(std::string_view format, MessageArgs args) {
    std::string out;
    const MessageArg* next = args.begin();
    auto take = [&]() -> const MessageArg* { return next != args.end() ? next++ : nullptr; };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (++i >= format.size()) break;
        switch (format[i]) {
        case '%':
            out += '%';
            break;
        case 'c':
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

void report_message(int severity, std::string_view format, MessageArgs args) {
    if (severity == SEV_WARNING) {
        warnings.add(std::string(WARNING_PREFIX) + " " + format_message(format, args) +
                     std::string(MESSAGE_END));
        return;
    }
    if (severity == SEV_NOTE) {
        notes.add(format_message(format, args) + std::string(MESSAGE_END));
        return;
    }
    print_banner(false);
    if (!listing_printed) print_option_listing();
    print_notes();
    print_warnings();
    write_text(stdout, ERROR_PREFIX);
    print_message(stdout, format, args);
    write_text(stdout, MESSAGE_END);
    if (!continues_after(severity)) driver_exit(severity);
}

void print_notes() {
    if (notes_printed) return;
    notes_printed = true;
    notes.for_each([](const std::string& line) { write_text(stdout, line); });
}

void print_warnings() {
    if (warnings_printed) return;
    warnings_printed = true;
    if (!opts::w.value) return;
    warnings.for_each([](const std::string& line) { write_text(stdout, line); });
}

void print_banner(bool debug) {
    if (banner_printed) return;
    banner_printed = true;
    std::fputs(PRODUCT_LINE, stdout);
    if (debug) std::fputs(DEBUG_SUFFIX, stdout);
    std::fputs("\n", stdout);
    std::fputs(LEGAL_NOTICES, stdout);
}

void reset_reporter_for_tests() {
    banner_printed = notes_printed = warnings_printed = false;
    warnings.clear();
    notes.clear();
}

// Reached through std::set_new_handler; a failure while the run is already ending this way stops
// at once instead of trying again.
void allocation_failed() {
    static bool failing = false;
    if (failing) {
        std::fflush(stdout);
        std::_Exit(4);
    }
    failing = true;
    std::fputs(ALLOCATION_ERROR, stdout);
    driver_exit(4);
}
