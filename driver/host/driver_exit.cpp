// The one way a run ends: temporary files go (unless kept), deferred warnings print, then exit.
#include <cstdio>
#include <cstdlib>

#include "core/globals.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "options/option_table.hpp"

namespace {
constexpr const char* DELETING_TEMP_FILES = "Deleting temp files:\n";
} // namespace

void driver_exit(int status) {
    if (!opts::keep.value && !temp_files.empty()) {
        if (opts::verbose.value) std::fputs(DELETING_TEMP_FILES, stdout);
        temp_files.for_each(delete_temp_file);
    }
    print_warnings();
    std::fflush(stdout);
    std::exit(status);
}
