/*
 * Writes each message as one line on standard error, prefixed by the name set_tool_name stores in
 * a function-local static.
 */
#include "common/messages.hpp"

#include <cstdio>

namespace toolkit {

namespace {
std::string& name_storage() {
    static std::string name = "kovra-tool";
    return name;
}

void print_line(const char* kind, const std::string& text) {
    // Flushed first so that buffered standard output lands before the message when both share a
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s%s\n", name_storage().c_str(), kind, text.c_str());
    std::fflush(stderr);
}
} // namespace

void set_tool_name(const char* name) {
    name_storage() = name;
}
const std::string& tool_name() {
    return name_storage();
}

void print_error(const std::string& text) {
    print_line("error: ", text);
}
void print_warning(const std::string& text) {
    print_line("warning: ", text);
}

void print_note(const std::string& text) {
    print_line("", text);
}

} // namespace toolkit
