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
const VList* files_only_named = nullptr;

bool holds_files(const VList* files) {
    return files && !files->empty();
}

// The temporary files go, unless kept; the ones only named get their -verbose lines alone.
void delete_files() {
    if (host_hooks.keep_temp_files()) return;
    const bool named = host_hooks.verbose() && holds_files(files_only_named);
    if (!holds_files(files_to_delete) && !named) return;
    if (host_hooks.verbose()) std::fputs(DELETING_TEMP_FILES, stdout);
    if (files_to_delete) files_to_delete->for_each(delete_temp_file);
    if (named) files_only_named->for_each(name_temp_file);
}
} // namespace

void delete_at_exit(VList* temp_files, const VList* only_named) {
    files_to_delete = temp_files;
    files_only_named = only_named;
}

void driver_exit(ExitStatus status) {
    if (int signal = platform::interrupt_signal()) status = interrupted_by(signal);
    delete_files();
    print_warnings();
    std::fflush(stdout);
    std::exit(static_cast<int>(status));
}
