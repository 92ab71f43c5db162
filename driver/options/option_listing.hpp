#pragma once
// The option listing: "Options:" and one entry per listed option on a grid of 15-column stops,
// each option as far as the run has worked it out. The column carries over from one listing to
// the next within a run.
class DerivedOptions;

// Printed once a run, or at every call while -_settings is on; with -nco it counts as printed.
void print_option_listing(const DerivedOptions& derived);
// The listing unless it was printed already: what goes before the first error line.
void print_pending_option_listing(const DerivedOptions& derived);
// A fresh run's listing: not printed, starting at column 1.
void reset_option_listing();
