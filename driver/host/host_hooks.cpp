/*
 * Defines the shared hooks object, which keeps its default members until replaced.
 */
#include "host/host_hooks.hpp"

HostHooks host_hooks;
