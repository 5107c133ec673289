// A manual-reset event: once set it stays set, and every waiter, present
// or future, sees it. It is backed by a descriptor, so a wait can watch it
// together with signals, terminals and sockets.
#ifndef PLATFORM_PROCESS_EVENT_H_
#define PLATFORM_PROCESS_EVENT_H_

#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

class Event {
 public:
  Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Callable from any thread, and from a signal handler.
  void Set();
  bool IsSet() const;
  // True once the event is set; false when `timeout_ms` passed first. A
  // negative time-out waits for ever.
  bool Wait(int timeout_ms) const;
  // Readable once the event is set.
  int fd() const { return fd_.get(); }

 private:
  UniqueFd fd_;
};

// Waits until one of `fds` is readable (or at its end); the index of the
// first such descriptor, or -1 when `timeout_ms` passed first. A negative
// time-out waits for ever.
int WaitReadable(const std::vector<int>& fds, int timeout_ms);

}  // namespace platform

#endif  // PLATFORM_PROCESS_EVENT_H_
