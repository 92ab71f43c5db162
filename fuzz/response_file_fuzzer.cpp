// read_response_file on a file holding the input, named as a response file of the driver's own
// directory, then the text it gives parsed as the command text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/steps.hpp"
#include "fuzz_support.hpp"
#include "support/strbuf.hpp"

namespace {
constexpr const char* RESPONSE_FILE = "input.rsp";
constexpr std::string_view SENTINEL = " -end_of_response_file\n";
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset_driver_state();
    fuzz::write_work_file(RESPONSE_FILE,
                          std::string_view(reinterpret_cast<const char*>(data), size));

    RunState run = fuzz::fresh_run_state();
    StrBuf text;
    bool found = false;
    fuzz::run_input([&] { found = read_response_file(run, RESPONSE_FILE, text); });

    fuzz::check(found, "the response file was not read");
    const std::string& read = text.str();
    fuzz::check(read.ends_with(SENTINEL), "the text does not end with the sentinel");
    fuzz::check(read.find('\0') == std::string::npos, "a NUL reached the command text");
    fuzz::check(read.size() <= size + SENTINEL.size(), "the text grew beyond the file");

    fuzz::run_input([&] { parse_command_text(run, text.text()); });
    return 0;
}
