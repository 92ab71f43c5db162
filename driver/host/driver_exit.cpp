// The one way a run ends: temporary files go (unless kept), deferred warnings print, then exit;
// an interrupted run ends with 128 + the signal, whatever step it was in.
#include <cstdio>
#include <cstdlib>

#include "host/host_hooks.hpp"
#include "host/report.hpp"
#include "host/temp_files.hpp"
#include "platform/platform.hpp"

namespace {
constexpr const char* DELETING_TEMP_FILES = "Deleting temp files:\n";

VList* files_to_delete = nullptr;
} // namespace

void delete_at_exit(VList* temp_files) {
    files_to_delete = temp_files;
}

void driver_exit(ExitStatus status) {
    if (int signal = platform::interrupt_signal()) status = interrupted_by(signal);
    if (files_to_delete && !host_hooks.keep_temp_files() && !files_to_delete->empty()) {
        if (host_hooks.verbose()) std::fputs(DELETING_TEMP_FILES, stdout);
        files_to_delete->for_each(delete_temp_file);
    }
    print_warnings();
    std::fflush(stdout);
    std::exit(static_cast<int>(status));
}
