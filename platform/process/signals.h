// Process-wide signal dispositions the system relies on.
#ifndef PLATFORM_PROCESS_SIGNALS_H_
#define PLATFORM_PROCESS_SIGNALS_H_

namespace platform {

// A peer that closes a socket or pipe must surface as a write error, never
// kill the process. Safe to call any number of times.
void IgnoreBrokenPipe();

// From here to the end of the process a stop request (SIGTERM) is ignored:
// called where a commit begins, so that once the data is on its way to the
// disk nothing that depends on it (deleting mail on its server, the
// request's own commit) is cut off half done.
void IgnoreTermination();

}  // namespace platform

#endif  // PLATFORM_PROCESS_SIGNALS_H_
