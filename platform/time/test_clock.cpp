/*
 * Parses an environment variable as seconds; strtoll's end pointer must reach the terminator, so
 * "12x" and "1.5" give -1.
 */
#include "platform/time/test_clock.h"

#include <cstdlib>

namespace platform {

int64_t TestClockSeconds(const char* variable) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long long seconds = std::strtoll(text, &end, 10);
  if (*end != '\0' || seconds < 0) return -1;
  return seconds;
}

}  // namespace platform
