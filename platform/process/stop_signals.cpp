/*
 * Turns stop signals into descriptor reads by blocking them and opening a signalfd over the same
 * set, with two helpers for terminal input.
 */
#include "platform/process/stop_signals.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

UniqueFd BlockStopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  if (::pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return UniqueFd();
  return UniqueFd(::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK));
}

int ReadStopSignal(int fd) {
  signalfd_siginfo info{};
  ssize_t n = ::read(fd, &info, sizeof info);
  // The descriptor does not block, so with nothing pending read gives -1 and the answer is 0.
  return n == static_cast<ssize_t>(sizeof info) ? static_cast<int>(info.ssi_signo) : 0;
}

bool IsForegroundTerminal(int fd) {
  return ::isatty(fd) == 1 && ::tcgetpgrp(fd) == ::getpgrp();
}

// Takes at most 256 bytes a call and only ever sets the flag, so the caller clears it first.
bool DrainInput(int fd, bool* saw_line_end) {
  char buffer[256];
  ssize_t n;
  do {
    n = ::read(fd, buffer, sizeof buffer);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return false;
  for (ssize_t i = 0; i < n; ++i) {
    if (buffer[i] == '\n' || buffer[i] == '\r') *saw_line_end = true;
  }
  return true;
}

}  // namespace platform
