// The state every run starts from: a fresh run state, the options as built, and the hooks by
// which the lower layers reach the options and the steps above them.
#include "core/steps.hpp"
#include "host/host_hooks.hpp"
#include "host/run_state.hpp"
#include "options/option_listing.hpp"
#include "options/option_table.hpp"

namespace {

void connect_hooks() {
    host_hooks.keep_temp_files = [] { return opts::keep.value != 0; };
    host_hooks.verbose = [] { return opts::verbose.value != 0; };
    host_hooks.warnings_wanted = [] { return opts::w.value != 0; };
    host_hooks.print_option_listing = print_option_listing;
    opts::file.on_text_set = file_option_text_set;
}

} // namespace

void reset_run_state() {
    run = RunState{};
    reset_options();
    connect_hooks();
}
