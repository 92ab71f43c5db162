/*
 * Defines the run in progress and a hooks object, each default-constructed.
 */
#include "host/run_state.hpp"

#include "host/host_hooks.hpp"

RunState run;
HostHooks host_hooks;
