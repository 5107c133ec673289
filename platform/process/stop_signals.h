// The signals that ask a foreground server to stop (SIGINT, SIGTERM and
// SIGHUP, the terminal going away), turned into a readable descriptor.
//
// BlockStopSignals must run before the process starts any thread: threads
// inherit the blocked set, so the signals wait for the descriptor instead of
// interrupting whatever thread happens to run, and a signal that arrives
// during start-up is kept until someone reads it.
#ifndef PLATFORM_PROCESS_STOP_SIGNALS_H_
#define PLATFORM_PROCESS_STOP_SIGNALS_H_

#include "platform/process/unique_fd.h"

namespace platform {

// A descriptor that becomes readable when a stop signal is pending; invalid
// when the system refuses.
UniqueFd BlockStopSignals();
// Takes one pending signal off the descriptor; its number, or 0.
int ReadStopSignal(int fd);

// True when the descriptor is a terminal whose foreground is this process's
// group: only then may the process read it without being stopped.
bool IsForegroundTerminal(int fd);
// Reads what is available on the descriptor; false at its end or on error.
bool DrainInput(int fd, bool* saw_line_end);

}  // namespace platform

#endif  // PLATFORM_PROCESS_STOP_SIGNALS_H_
