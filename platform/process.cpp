/*
 * Runs child processes through posix_spawn and follows them to their end. Start turns the options
 * into the attributes and file actions of a SpawnSetup, then keeps the process id and, where the
 * kernel offers one, a process descriptor. The waits alternate TryReap with a poll of that
 * descriptor, or with short pauses when there is none. CreatePipe and WriteSome supply the
 * non-blocking writing that goes with WaitWritableOrEnded.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace platform {
namespace {

int MillisecondsUntil(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  // The cap of 2^30 milliseconds, about 12 days, keeps a distant deadline within an int.
  return static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Owns the attributes and file actions of one spawn.
class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawnattr_init(&attributes_);
    posix_spawn_file_actions_init(&actions_);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // File actions run in the child in the order they are added. Closing from 3 upwards must follow
  // the redirections, whose sources may be numbered 3 or above.
  bool Prepare(const SpawnOptions& options) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Blocked and ignored signals survive an exec, so without this the child would inherit, say,
    // an ignored SIGPIPE.
    for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
      sigaddset(&defaults, signal);
    }
    if (posix_spawnattr_setsigmask(&attributes_, &none) != 0 ||
        posix_spawnattr_setsigdefault(&attributes_, &defaults) != 0 ||
        posix_spawnattr_setflags(&attributes_, static_cast<short>(
                                                   POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                   (options.new_session ? POSIX_SPAWN_SETSID : 0))) !=
            0) {
      return false;
    }
    const int sources[] = {options.stdin_fd, options.stdout_fd, options.stderr_fd};
    for (int target = 0; target < 3; ++target) {
      // A negative source leaves the child with the parent's own descriptor at that number.
      if (sources[target] < 0) continue;
      if (posix_spawn_file_actions_adddup2(&actions_, sources[target], target) != 0) return false;
    }
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, 3) != 0) return false;
    if (!options.directory.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions_, options.directory.c_str()) != 0) {
      return false;
    }
    return true;
  }

  const posix_spawnattr_t* attributes() const { return &attributes_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }

 private:
  posix_spawnattr_t attributes_;
  posix_spawn_file_actions_t actions_;
};

}  // namespace

ChildProcess::~ChildProcess() {
  // The test for a negative id comes first, because waitpid with -1 would reap some other child.
  if (pid_ < 0 || reaped_ || TryReap()) return;
  pid_t pid = pid_;
  // A child still running is not killed. The thread waits for it so that it does not remain a
  // zombie, and holds a copy of the id since the object will be gone.
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

bool ChildProcess::Start(const SpawnOptions& options) {
  SpawnSetup setup;
  if (!setup.Prepare(options)) return false;
  std::vector<char*> argv;
  for (const std::string& argument : options.arguments) {
    // The pointers lead into the options' strings, which must stay unchanged until the spawn
    // returns. The program is not added, so the arguments must begin with argv[0].
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  static char* const kEmpty[] = {nullptr};
  char* const* envp = options.environment != nullptr ? options.environment : kEmpty;
  pid_t pid = -1;
  int error = options.search_path
                  ? posix_spawnp(&pid, options.program.c_str(), setup.actions(),
                                 setup.attributes(), argv.data(), envp)
                  : posix_spawn(&pid, options.program.c_str(), setup.actions(),
                                setup.attributes(), argv.data(), envp);
  if (error != 0) {
    // posix_spawn returns its error instead of setting errno, where the caller can look for it.
    errno = error;
    return false;
  }
  pid_ = pid;
  // A child not yet reaped keeps its id, so the descriptor refers to the right process.
  pid_fd_.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return true;
}

bool ChildProcess::TryReap() {
  int status = 0;
  pid_t result;
  do {
    // With WNOHANG a running child gives 0, which leaves reaped_ unchanged. A child ended by a
    // signal counts as reaped but sets no exit code.
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // ECHILD: somebody else reaped it; either way it is gone.
  if (result == pid_ && WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  if (result == pid_ || (result < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

ChildProcess::Ready ChildProcess::WaitWritableOrEnded(int fd, Deadline deadline) {
  for (;;) {
    // The child's end is checked before each poll, so it takes precedence over a writable pipe.
    if (TryReap()) return Ready::kEnded;
    pollfd items[2] = {{fd, POLLOUT, 0}, {pid_fd_.get(), POLLIN, 0}};
    // Without a process descriptor the child's end is noticed by polling.
    int wait = MillisecondsUntil(deadline);
    if (!pid_fd_.valid()) wait = std::min(wait, 20);
    int n = ::poll(items, pid_fd_.valid() ? 2 : 1, wait);
    if (n < 0 && errno != EINTR) return Ready::kTimedOut;
    // Errors and hang-ups count as writable too; the next write then reports them.
    if (n > 0 && items[0].revents != 0) return Ready::kWritable;
    // A short slice that runs out before the deadline goes round again, as does a wake-up by the
    // process descriptor, which TryReap then handles.
    if (n == 0 && MillisecondsUntil(deadline) == 0) return TryReap() ? Ready::kEnded : Ready::kTimedOut;
  }
}

bool ChildProcess::WaitUntil(Deadline deadline) {
  for (;;) {
    if (TryReap()) return true;
    int wait = MillisecondsUntil(deadline);
    // One last look catches a child that ended just before the deadline.
    if (wait == 0) return TryReap();
    if (pid_fd_.valid()) {
      pollfd item = {pid_fd_.get(), POLLIN, 0};
      ::poll(&item, 1, wait);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
    }
  }
}

bool CreatePipe(UniqueFd* read_end, UniqueFd* write_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  // Only the write end stops blocking; the read end keeps the usual behaviour for the process that
  // reads it.
  int flags = ::fcntl(fds[1], F_GETFL);
  return flags >= 0 && ::fcntl(fds[1], F_SETFL, flags | O_NONBLOCK) == 0;
}

ssize_t WriteSome(int fd, const void* data, size_t size) {
  for (;;) {
    ssize_t n = ::write(fd, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    // 0 means that the pipe is full: wait until it is writable and try again. A positive result
    // may be less than the size asked for.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

}  // namespace platform
