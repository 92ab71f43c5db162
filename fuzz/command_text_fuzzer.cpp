// parse_command_text on any text: switches, '?', @ response files and file words. Response
// files of the work directory are found through home_dir; fuzz/run.sh starts the fuzzer in a
// directory that holds an object, a library, a resource script and a compiled resource.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/steps.hpp"
#include "fuzz_support.hpp"

namespace {
void write_response_files() {
    fuzz::write_work_file("switches.rsp",
                          "# defaults\n-c -lst (f=a b.lst, w=80)\r\n  -zbe x \"a b\"\n");
    fuzz::write_work_file("files.rsp", "a.f90 @switches.rsp \"b c.f90\" -nc\n");
    fuzz::write_work_file("self.rsp", "x.f90 @self.rsp\n");
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    write_response_files();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::reset_driver_state();
    const fuzz::ExactText text(std::string_view(reinterpret_cast<const char*>(data), size));
    RunState run = fuzz::fresh_run_state();
    fuzz::run_input([&] { parse_command_text(run, text.begin()); });

    fuzz::check(run.rc_scripts.count() <= 1 && run.res_files.count() <= 1, "two resource inputs");
    fuzz::check(run.rc_scripts.count() <= run.res_files.count(),
                "a resource script without its result");
    return 0;
}
