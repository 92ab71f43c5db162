#pragma once
// What the host services need from the layers above them: the switches that decide whether
// temporary files are kept, steps traced and warnings printed, and the option listing that goes
// before the first error unless it was printed already. The driver sets them when a run starts;
// until then nothing is kept or traced, and warnings print.
#include <functional>

struct HostHooks {
    bool (*keep_temp_files)() = [] { return false; };
    bool (*verbose)() = [] { return false; };
    bool (*warnings_wanted)() = [] { return true; };
    // May show what the run has worked out so far, so it may hold a reference to the run.
    std::function<void()> print_pending_option_listing = [] {};
};

extern HostHooks host_hooks;
