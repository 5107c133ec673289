// The clock that tests (and demonstrations) set: seconds since 1970 taken
// from the environment a program is started with. Only that environment
// sets it, never a request: the server hands a request's headers to the
// program only as HTTP_ variables, so no browser can name these.
//
// QRV_CLOCK stops every clock of the process (the pages' timestamps);
// QRV_THROTTLE_CLOCK moves only the sign-in throttle's, so a test can step
// through pause windows while the pages and sessions keep the real time.
#ifndef PLATFORM_TIME_TEST_CLOCK_H_
#define PLATFORM_TIME_TEST_CLOCK_H_

#include <cstdint>

namespace platform {

inline constexpr const char* kClockVariable = "QRV_CLOCK";
inline constexpr const char* kThrottleClockVariable = "QRV_THROTTLE_CLOCK";

// The seconds the variable holds as a whole decimal number of 0 or more;
// -1 when it is unset, empty or anything else. Read anew on every call.
int64_t TestClockSeconds(const char* variable);

}  // namespace platform

#endif  // PLATFORM_TIME_TEST_CLOCK_H_
