/*
 * Turns the -stack text into a byte count and builds the gfortran arguments that link the run-time
 * object into a program, adding a stack size only when one was asked for.
 */
#include "linker/program_runtime.hpp"

#include <charconv>

namespace toolkit {

namespace {
// Above this no program could reserve its stack; a larger text is taken for a mistake.
constexpr unsigned long long LARGEST_STACK = 1ULL << 46;
} // namespace

std::optional<unsigned long long> parse_stack_size(std::string_view text) {
    int base = 10;
    // "0x" alone is not taken as a prefix. It parses as 0, stops early and is rejected.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    } else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) {
        text.remove_suffix(1);
        base = 16;
    }
    unsigned long long bytes = 0;
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, bytes, base);
    if (text.empty() || error != std::errc() || stop != end || bytes > LARGEST_STACK)
        return std::nullopt;
    return bytes;
}

std::vector<std::string> program_runtime_arguments(const std::string& runtime_object,
                                                   unsigned long long stack_bytes) {
    std::vector<std::string> arguments{runtime_object, "-Wl,--wrap=main",
                                       "-Wl,--wrap=_gfortran_set_options"};
    // A size of 0 adds no stack-size switch at all.
    if (stack_bytes > 0) arguments.push_back("-Wl,-z,stack-size=" + std::to_string(stack_bytes));
    return arguments;
}

} // namespace toolkit
