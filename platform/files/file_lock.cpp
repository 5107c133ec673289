#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/process/unique_fd.h"

namespace platform {

namespace {

constexpr int64_t kNanosecondsPerMillisecond = 1000000;
constexpr int64_t kNanosecondsPerSecond = 1000000000;
// After the deadline the timer keeps firing at this interval, so that a
// wake-up that came just before the thread entered its wait is followed by
// another one.
constexpr int64_t kRepeatNs = 2 * kNanosecondsPerMillisecond;
// Without a timer (none could be made) a waiter looks again this often.
constexpr int64_t kPollNs = 5 * kNanosecondsPerMillisecond;

int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * kNanosecondsPerSecond + now.tv_nsec;
}

timespec ToTimespec(int64_t ns) {
  timespec time{};
  time.tv_sec = static_cast<time_t>(ns / kNanosecondsPerSecond);
  time.tv_nsec = static_cast<long>(ns % kNanosecondsPerSecond);
  return time;
}

void OnWake(int) {}

// The signal that ends a blocked lock call at its deadline; its handler
// does nothing and is installed without SA_RESTART, so the call returns
// EINTR.
int WakeSignal() {
  static const int number = [] {
    const int wake = SIGRTMIN + 3;
    struct sigaction action {};
    action.sa_handler = OnWake;
    sigemptyset(&action.sa_mask);
    ::sigaction(wake, &action, nullptr);
    return wake;
  }();
  return number;
}

// Interrupts the blocking calls of the thread that made it from the
// deadline on. The wake signal is let through only while the timer lives,
// and a wake-up still on its way when the timer goes is taken before the
// thread's old signal mask comes back, so no later call of the thread is
// interrupted by it.
class DeadlineTimer {
 public:
  explicit DeadlineTimer(int64_t deadline_ns) {
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &old_mask_);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = WakeSignal();
    event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) return;
    itimerspec when{};
    when.it_value = ToTimespec(deadline_ns);
    when.it_interval = ToTimespec(kRepeatNs);
    armed_ = ::timer_settime(timer_, TIMER_ABSTIME, &when, nullptr) == 0;
    if (!armed_) ::timer_delete(timer_);
  }
  ~DeadlineTimer() {
    if (armed_) ::timer_delete(timer_);
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, WakeSignal());
    ::pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    const timespec none{};
    while (::sigtimedwait(&wake, nullptr, &none) > 0) {
    }
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  DeadlineTimer(const DeadlineTimer&) = delete;
  DeadlineTimer& operator=(const DeadlineTimer&) = delete;

  bool armed() const { return armed_; }

 private:
  timer_t timer_{};
  bool armed_ = false;
  sigset_t old_mask_{};
};

bool IsConflict(int error) { return error == EWOULDBLOCK || error == EAGAIN || error == EACCES; }

// One lock taken through `try_now` (never blocks) or `wait` (blocks until
// it is granted or a signal comes) before the deadline.
template <typename TryNow, typename Wait>
int LockBefore(int64_t deadline_ns, std::optional<DeadlineTimer>& timer, TryNow try_now,
               Wait wait) {
  if (try_now() == 0) return 0;
  if (!IsConflict(errno)) return errno;
  if (!timer) timer.emplace(deadline_ns);
  for (;;) {
    if (NowNs() >= deadline_ns) return EWOULDBLOCK;
    if (!timer->armed()) {
      const timespec pause = ToTimespec(kPollNs);
      ::nanosleep(&pause, nullptr);
      if (try_now() == 0) return 0;
      if (!IsConflict(errno)) return errno;
      continue;
    }
    if (wait() == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// A second description of the file, opened for writing, whose first byte
// is the file's queue lock; invalid when the file cannot be opened so.
UniqueFd OpenQueue(int fd) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return UniqueFd(::open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY));
}

}  // namespace

int LockWholeFile(int fd, bool exclusive, int32_t wait_ms) {
  const int operation = exclusive ? LOCK_EX : LOCK_SH;
  if (wait_ms <= 0) return ::flock(fd, operation | LOCK_NB) == 0 ? 0 : errno;
  const int64_t deadline = NowNs() + int64_t{wait_ms} * kNanosecondsPerMillisecond;
  std::optional<DeadlineTimer> timer;
  // The queue is held from before the wait for the file until the file is
  // locked: closing it at the return lets the next waiter in.
  const UniqueFd queue = OpenQueue(fd);
  if (queue.valid()) {
    struct flock first_byte {};
    first_byte.l_type = F_WRLCK;
    first_byte.l_whence = SEEK_SET;
    first_byte.l_start = 0;
    first_byte.l_len = 1;
    const int queued = LockBefore(
        deadline, timer, [&] { return ::fcntl(queue.get(), F_OFD_SETLK, &first_byte); },
        [&] { return ::fcntl(queue.get(), F_OFD_SETLKW, &first_byte); });
    if (queued != 0) return IsConflict(queued) ? EWOULDBLOCK : queued;
  }
  return LockBefore(
      deadline, timer, [&] { return ::flock(fd, operation | LOCK_NB); },
      [&] { return ::flock(fd, operation); });
}

}  // namespace platform
