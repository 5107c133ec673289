// Process-wide signal dispositions the system relies on.
#ifndef PLATFORM_SIGNALS_H_
#define PLATFORM_SIGNALS_H_

namespace platform {

// A peer that closes a socket or pipe must surface as a write error, never
// kill the process. Safe to call any number of times.
void IgnoreBrokenPipe();

}  // namespace platform

#endif  // PLATFORM_SIGNALS_H_
