// process_report_file on a compiler-to-driver file holding the input after its first byte, whose
// bits choose the caller's flags and the options the reader consults. The library manager is not
// run: the module libraries are handed to a builder that makes nothing and removes no file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/steps.hpp"
#include "fuzz_support.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* REPORT_FILE = "report.c2d";
constexpr std::uint8_t SINGLE_SOURCE = 1;
constexpr std::uint8_t FRONT_END_FAILED = 2;
constexpr std::uint8_t VERBOSE = 4;
constexpr std::uint8_t LIBRARIES_FAIL = 8;
constexpr std::uint8_t ASM = 16;

bool libraries_fail = false;

Outcome<bool> build_nothing(const std::string&, const VList&) {
    return !libraries_fail;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::set_up();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::reset_driver_state();
    const std::uint8_t flags = data[0];
    libraries_fail = flags & LIBRARIES_FAIL;
    opts::verbose.value = (flags & VERBOSE) ? 1 : 0;
    opts::asm_.value = (flags & ASM) ? 1 : 0;
    RunState run = fuzz::fresh_run_state();
    run.asm_file_name = "a.asm";
    run.compiled_objects.add_copy("a.obj");
    run.compiled_objects.add_copy("b.obj");
    run.report_file_name = fuzz::write_work_file(
        REPORT_FILE, std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));

    const bool front_end_failed = flags & FRONT_END_FAILED;
    const Outcome<bool> result =
        process_report_file(run, flags & SINGLE_SOURCE, front_end_failed, build_nothing);

    if (result.ended()) {
        // Only a report without its closing line (1) or an unknown status (4) ends the run.
        const ExitStatus status = result.end().status;
        fuzz::check(status == ExitStatus::NoCompleteReport || status == ExitStatus::Failed,
                    "the report ended the run with another status");
        return 0;
    }
    fuzz::check(!(front_end_failed && *result), "a failed front end reported success");
    return 0;
}
