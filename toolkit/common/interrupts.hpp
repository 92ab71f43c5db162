#pragma once
// What a tool does when SIGINT, SIGTERM or SIGHUP arrives: the handler only notes the signal and
// wakes whoever waits; the waiting code then passes the signal to every child still running,
// waits for them, removes the temporary files this process made and ends with 128 + the signal.
#include <mutex>
#include <string>

#include <sys/types.h>

namespace toolkit {

// Installs the handlers (a signal the tool was started with ignored stays ignored).
void watch_interrupts();

// A descriptor that becomes readable when an interrupt arrives or a child ends; drain it with
// drain_wakeups() before looking again.
int wakeup_descriptor();
void drain_wakeups();

// Stops the children, removes the temporary files and ends with 128 + the signal.
[[noreturn]] void end_interrupted();
void end_if_interrupted();

// The children being run, each the leader of its own process group, so that the signal reaches
// what they start in turn (gfortran's f951 and as).
void remember_child(pid_t pid);
void forget_child(pid_t pid);

// Something to do before an interrupted run ends (erase what it shows on the terminal); one at a
// time, nullptr for none.
void at_interrupt(void (*action)());

// Files this process made that must not outlive an interrupted run. Any thread may make them.
void remember_temporary(const std::string& name);
void forget_temporary(const std::string& name);
// Held while a thread makes a temporary file and remembers it: an interrupt that ends the run
// meanwhile waits, so that no file is made and left behind.
[[nodiscard]] std::unique_lock<std::recursive_mutex> hold_temporaries();

} // namespace toolkit
