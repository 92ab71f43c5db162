// The state every run starts from besides its RunState: the options as built, the reporter and
// the option listing with nothing printed, no temporary files to delete at exit, and the hooks by
// which the host layer reaches the options.
#include "core/steps.hpp"
#include "host/host_hooks.hpp"
#include "host/report.hpp"
#include "options/derived_options.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

namespace {

void connect_hooks() {
    host_hooks.keep_temp_files = [] { return opts::keep.value != 0; };
    host_hooks.verbose = [] { return opts::verbose.value != 0; };
    host_hooks.warnings_wanted = [] { return opts::w.value != 0; };
    // The options alone, until a run shows its own derived values (start_up).
    host_hooks.print_pending_option_listing = [] {
        static const DerivedOptions none;
        print_pending_option_listing(none);
    };
}

} // namespace

void reset_run_state() {
    reset_options();
    reset_reporter();
    delete_at_exit(nullptr);
    reset_option_listing();
    connect_hooks();
}
