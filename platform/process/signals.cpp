/*
 * Sets SIGPIPE, once per process, and SIGTERM to be ignored through std::signal.
 */
#include "platform/process/signals.h"

#include <csignal>

namespace platform {

void IgnoreBrokenPipe() {
  static const bool done = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  (void)done;
}

void IgnoreTermination() { std::signal(SIGTERM, SIG_IGN); }

}  // namespace platform
