/*
 * Provides a one-way flag on an eventfd and the poll-based wait behind it. Set raises the counter
 * and nothing here reads it, so the descriptor stays readable for later waits. IsSet and Wait both
 * call WaitReadable on that single descriptor, IsSet with a time-out of zero.
 */
#include "platform/process/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace platform {

// Non-blocking, so that Set returns at once even when the counter is full.
Event::Event() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (!fd_.valid()) throw std::runtime_error("cannot create an event descriptor");
}

void Event::Set() {
  // The counter is never read back, so the descriptor stays readable.
  uint64_t one = 1;
  ssize_t written = ::write(fd_.get(), &one, sizeof one);
  (void)written;  // only fails when the counter is already huge: still set
}

bool Event::IsSet() const { return WaitReadable({fd_.get()}, 0) == 0; }

bool Event::Wait(int timeout_ms) const { return WaitReadable({fd_.get()}, timeout_ms) == 0; }

int WaitReadable(const std::vector<int>& fds, int timeout_ms) {
  std::vector<pollfd> items(fds.size());
  for (size_t i = 0; i < fds.size(); ++i) items[i] = {fds[i], POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait = timeout_ms;
    if (timeout_ms > 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      // An interrupted wait goes on with what is left: 500 ms broken off after 200 continues with
      // 300.
      wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
    }
    int n = ::poll(items.data(), items.size(), wait);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    for (size_t i = 0; i < items.size(); ++i) {
      // Hang-ups and errors count as readable too, and the lowest index wins.
      if (items[i].revents != 0) return static_cast<int>(i);
    }
    return -1;
  }
}

}  // namespace platform
