// The fuzz build's ends of a run, linked in place of the driver's: instead of ending the process
// they hand control back to the fuzz target, which counts the end as a normal outcome. They
// delete nothing, so no name read from an input can remove a file.
#include <cstdio>

#include "fuzz_support.hpp"
#include "host/report.hpp"
#include "options/option_table.hpp"

void delete_at_exit(VList*, const VList*) {}

void driver_exit(ExitStatus status) {
    print_warnings();
    std::fflush(stdout);
    throw fuzz::RunEnded{static_cast<int>(status)};
}

void print_help() {
    print_banner(false);
    std::fflush(stdout);
    throw fuzz::RunEnded{static_cast<int>(ExitStatus::HelpShown)};
}
