#pragma once
// Nothing a tool starts outlives its run, however the run ends, even killed with SIGKILL.
//
// Each child is started with the parent-death signal (SIGKILL) set, so the kernel ends it when
// this process ends. What a child starts in turn (gfortran's f951, as, collect2 and ld) is not
// covered by that, so a watchdog process, forked at the first child and leading its own process
// group (a signal to the tool's group does not reach it), is told the process group of every
// child: when this process ends, its end of the watchdog's pipe closes, and the watchdog kills
// every group still listed and removes the run's private temporary directory.
//
// The tools start their children from the main thread only: the parent-death signal fires when
// the thread that started the child ends. The guard is set up while the process has that thread
// alone (a worker pool sets it up before its first thread): the watchdog is forked without exec,
// and a child forked beside other threads may find a lock of theirs held for good; and setting
// TMPDIR beside threads that read the environment is a race.
#include <string>

#include <sys/types.h>

namespace toolkit {

// Makes the run's private temporary directory (mode 0700, under TMP when it names a directory,
// else /tmp), points TMPDIR at it for every child, and starts the watchdog. Done once; later calls
// do nothing.
void guard_run();

// The run's private temporary directory ("" before guard_run, or when it could not be made).
const std::string& run_directory();

// Tells the watchdog about a child's process group, and that it has been waited for.
void watch_group(pid_t group);
void unwatch_group(pid_t group);

// Removes the run's private temporary directory (at the end of the run, or when interrupted).
void remove_run_directory();

} // namespace toolkit
