#include "platform/process/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>

namespace platform {
namespace {

int MillisecondsUntil(Deadline deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>(std::min<long long>(left.count(), 1 << 30));
}

// Everything the child needs, prepared by the parent: between the clone and
// the exec the child shares the parent's memory, so it may only make system
// calls, never allocate or take a lock.
struct ChildSetup {
  std::vector<std::string> candidates;  // program paths to try, in order
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* directory = nullptr;
  int fds[3] = {-1, -1, -1};
  bool new_session = false;
  int error = 0;  // set by a child that could not exec
};

// The paths posix_spawnp would try: the name itself when it holds a "/",
// else the name under every directory of PATH ("/bin:/usr/bin" when unset).
std::vector<std::string> ProgramCandidates(const SpawnOptions& options) {
  if (!options.search_path || options.program.find('/') != std::string::npos) {
    return {options.program};
  }
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  for (;;) {
    size_t colon = directories.find(':');
    std::string_view directory = directories.substr(0, colon);
    std::string candidate(directory.empty() ? std::string_view(".") : directory);
    candidates.push_back(candidate.append("/").append(options.program));
    if (colon == std::string_view::npos) break;
    directories.remove_prefix(colon + 1);
  }
  return candidates;
}

// The code below runs in the child before its exec, in the parent's memory:
// no sanitizer bookkeeping, no library call that could take a lock or act
// on the parent thread's cancellation, only plain system calls.
#define QRV_CHILD_CODE __attribute__((no_sanitize("address", "undefined")))

QRV_CHILD_CODE long PlainCall(long number, long a, long b = 0, long c = 0, long d = 0) {
  return ::syscall(number, a, b, c, d);
}

// The kernel's form of sigaction: the C library's wrapper refuses its own
// internal signals, which the child must reset as well.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};

QRV_CHILD_CODE void SetDefaultDisposition(int signal) {
  KernelSigaction action{SIG_DFL, 0, nullptr, 0};
  PlainCall(SYS_rt_sigaction, signal, reinterpret_cast<long>(&action), 0, sizeof action.mask);
}

// The hexadecimal mask after `name` ("SigCgt:") in /proc/self/status; false
// when the name is not there.
QRV_CHILD_CODE bool StatusMask(const char* text, const char* name, uint64_t* mask) {
  for (const char* line = text; *line != '\0';) {
    const char* c = line;
    const char* n = name;
    while (*n != '\0' && *c == *n) ++c, ++n;
    if (*n == '\0') {
      *mask = 0;
      for (; *c != '\n' && *c != '\0'; ++c) {
        int digit = *c >= '0' && *c <= '9'   ? *c - '0'
                    : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10
                                             : -1;
        if (digit >= 0) *mask = (*mask << 4) | static_cast<uint64_t>(digit);
      }
      return true;
    }
    while (*line != '\0' && *line != '\n') ++line;
    if (*line == '\n') ++line;
  }
  return false;
}

// Gives every signal with a handler, and the ignored ones a program expects
// to find at their default, the default disposition. The kernel's list of
// caught and ignored signals costs one read, where asking for each of the 64
// dispositions would cost 64 system calls, which dominated the spawn.
QRV_CHILD_CODE void ResetSignalDispositions() {
  constexpr int kDefaultSignals[] = {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD};
  uint64_t expected_default = 0;
  for (int signal : kDefaultSignals) expected_default |= uint64_t{1} << (signal - 1);
  char status[4096];
  long size = -1;
  long fd = PlainCall(SYS_openat, AT_FDCWD, reinterpret_cast<long>("/proc/self/status"),
                      O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    size = PlainCall(SYS_read, fd, reinterpret_cast<long>(status), sizeof status - 1);
    PlainCall(SYS_close, fd);
  }
  uint64_t reset = ~uint64_t{0};  // without /proc: every signal
  uint64_t caught = 0, ignored = 0;
  if (size > 0) {
    status[size] = '\0';
    if (StatusMask(status, "SigIgn:", &ignored) && StatusMask(status, "SigCgt:", &caught)) {
      reset = caught | (ignored & expected_default);
    }
  }
  for (int signal = 1; signal <= 64; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    if ((reset >> (signal - 1)) & 1) SetDefaultDisposition(signal);
  }
}

QRV_CHILD_CODE bool PlaceDescriptor(int source, int target) {
  if (source < 0) return true;
  // dup2 onto itself would keep the close-on-exec flag.
  if (source == target) return PlainCall(SYS_fcntl, target, F_SETFD, 0) == 0;
  return PlainCall(SYS_dup3, source, target, 0) == target;
}

QRV_CHILD_CODE void CloseDescriptorsFrom(int first) {
  if (PlainCall(SYS_close_range, first, ~0U, 0) == 0) return;
  rlimit limit{};
  long end = PlainCall(SYS_prlimit64, 0, RLIMIT_NOFILE, 0, reinterpret_cast<long>(&limit)) == 0
                 ? static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20))
                 : 1024;
  for (long fd = first; fd < end; ++fd) PlainCall(SYS_close, fd);
}

// The child between clone and exec. It runs on its own stack in the
// parent's memory while the parent waits (CLONE_VFORK), all signals blocked.
QRV_CHILD_CODE int RunChild(void* argument) {
  ChildSetup* setup = static_cast<ChildSetup*>(argument);
  ResetSignalDispositions();
  long result = 0;
  for (int target = 0; target < 3 && result >= 0; ++target) {
    if (!PlaceDescriptor(setup->fds[target], target)) result = -1;
  }
  if (result >= 0) CloseDescriptorsFrom(3);
  if (result >= 0 && setup->new_session) result = PlainCall(SYS_setsid, 0);
  if (result >= 0 && setup->directory != nullptr) {
    result = PlainCall(SYS_chdir, reinterpret_cast<long>(setup->directory));
  }
  if (result < 0) {
    setup->error = errno;
    PlainCall(SYS_exit_group, 127);
  }
  uint64_t none = 0;
  PlainCall(SYS_rt_sigprocmask, SIG_SETMASK, reinterpret_cast<long>(&none), 0, sizeof none);
  int error = ENOENT;
  for (const std::string& candidate : setup->candidates) {
    PlainCall(SYS_execve, reinterpret_cast<long>(candidate.c_str()),
              reinterpret_cast<long>(setup->argv), reinterpret_cast<long>(setup->envp));
    // Like posix_spawnp: a directory of PATH without the program, or one we
    // may not search, does not end the search.
    if (errno == EACCES) {
      error = EACCES;
    } else if (errno != ENOENT && errno != ENOTDIR) {
      error = errno;
      break;
    }
  }
  setup->error = error;
  PlainCall(SYS_exit_group, 127);
  return 127;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (pid_ < 0 || reaped_ || TryReap()) return;
  pid_t pid = pid_;
  std::thread([pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

// A clone sharing the parent's memory, which the parent leaves only once
// the child has exec'd (CLONE_VFORK), as posix_spawn does; but with a stack
// from the heap instead of a fresh mapping (whose removal interrupts every
// other thread of the server to flush its address translations), the
// process descriptor from the clone itself, and the signals reset from one
// read of the kernel's list instead of one call per signal.
bool ChildProcess::Start(const SpawnOptions& options) {
  ChildSetup setup;
  setup.candidates = ProgramCandidates(options);
  std::vector<char*> argv;
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  static char* const kEmpty[] = {nullptr};
  setup.argv = argv.data();
  setup.envp = options.environment != nullptr ? options.environment : kEmpty;
  if (!options.directory.empty()) setup.directory = options.directory.c_str();
  setup.fds[0] = options.stdin_fd;
  setup.fds[1] = options.stdout_fd;
  setup.fds[2] = options.stderr_fd;
  setup.new_session = options.new_session;

  // One stack per thread, kept: a fresh block each time would be returned
  // to the system and faulted in again on every spawn.
  constexpr size_t kStackSize = 32 * 1024;
  thread_local std::unique_ptr<char[]> stack;
  if (!stack) stack.reset(new char[kStackSize]);
  char* stack_top = stack.get() + kStackSize;
  stack_top -= reinterpret_cast<uintptr_t>(stack_top) % 64;

  // Blocked in the parent thread for the clone, so the child starts with
  // every signal blocked and no handler of the parent can run in it before
  // the dispositions are reset.
  uint64_t all = ~uint64_t{0}, previous = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &previous, sizeof all);
  int pid_fd = -1;
  int flags = CLONE_VM | CLONE_VFORK | SIGCHLD;
  pid_t pid = ::clone(RunChild, stack_top, flags | CLONE_PIDFD, &setup, &pid_fd);
  if (pid < 0 && errno == EINVAL) {  // a kernel without process descriptors
    pid_fd = -1;
    pid = ::clone(RunChild, stack_top, flags, &setup, nullptr);
  }
  int clone_error = errno;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, sizeof previous);
  if (pid < 0) {
    errno = clone_error;
    return false;
  }
  UniqueFd descriptor(pid_fd);
  if (setup.error != 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    errno = setup.error;
    return false;
  }
  pid_ = pid;
  leads_group_ = options.new_session;
  if (!descriptor.valid()) descriptor.Reset(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  pid_fd_ = std::move(descriptor);
  return true;
}

bool ChildProcess::TryReap() {
  int status = 0;
  pid_t result;
  do {
    result = ::waitpid(pid_, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  // ECHILD: somebody else reaped it; either way it is gone.
  if (result == pid_ && WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
  if (result == pid_ || (result < 0 && errno == ECHILD)) reaped_ = true;
  return reaped_;
}

ChildProcess::Ready ChildProcess::Wait(pollfd* items, size_t count, Deadline deadline) {
  constexpr size_t kMaxItems = 4;
  count = std::min(count, kMaxItems);
  pollfd all[kMaxItems + 1];
  for (;;) {
    std::copy(items, items + count, all);
    size_t total = count;
    if (pid_fd_.valid()) all[total++] = {pid_fd_.get(), POLLIN, 0};
    for (size_t i = 0; i < total; ++i) all[i].revents = 0;
    // Without a process descriptor the child's end is noticed by polling.
    int wait = MillisecondsUntil(deadline);
    if (!pid_fd_.valid()) wait = std::min(wait, 20);
    int n = ::poll(all, total, wait);
    if (n < 0 && errno != EINTR) return Ready::kTimedOut;
    bool ready = false;
    for (size_t i = 0; i < count; ++i) {
      items[i].revents = n > 0 ? all[i].revents : 0;
      ready = ready || items[i].revents != 0;
    }
    bool may_have_ended = !pid_fd_.valid() || (n > 0 && all[count].revents != 0);
    if (may_have_ended && TryReap()) return Ready::kEnded;
    if (ready) return Ready::kReady;
    if (MillisecondsUntil(deadline) == 0) return TryReap() ? Ready::kEnded : Ready::kTimedOut;
  }
}

bool ChildProcess::Signal(int signal) {
  if (pid_ < 0) return false;
  if (pid_fd_.valid()) {
    // Fails once the child was reaped, whoever holds its id now.
    if (::syscall(SYS_pidfd_send_signal, pid_fd_.get(), signal, nullptr, 0) != 0) return false;
  } else if (reaped_ || ::kill(pid_, signal) != 0) {
    return false;
  }
  // The group outlives a leader that has not been reaped, and its id is
  // not handed out again while a member of it lives.
  if (leads_group_) ::kill(-pid_, signal);
  return true;
}

bool ChildProcess::WaitUntil(Deadline deadline) {
  for (;;) {
    if (TryReap()) return true;
    int wait = MillisecondsUntil(deadline);
    if (wait == 0) return TryReap();
    if (pid_fd_.valid()) {
      pollfd item = {pid_fd_.get(), POLLIN, 0};
      ::poll(&item, 1, wait);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(wait, 10)));
    }
  }
}

bool CreatePipe(UniqueFd* read_end, UniqueFd* write_end, PipeEnd non_blocking) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end->Reset(fds[0]);
  write_end->Reset(fds[1]);
  // Only the status flags change, so there is no need to read them first.
  return ::fcntl(fds[non_blocking == PipeEnd::kRead ? 0 : 1], F_SETFL, O_NONBLOCK) == 0;
}

ssize_t WriteSome(int fd, const void* data, size_t size) {
  for (;;) {
    ssize_t n = ::write(fd, data, size);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

ssize_t ReadSome(int fd, void* data, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

void DiscardInBackground(UniqueFd fd) {
  if (!fd.valid()) return;
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  try {
    std::thread([fd = std::move(fd)] {
      char buffer[16 * 1024];
      while (ReadSome(fd.get(), buffer, sizeof buffer) > 0) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the pipe closes, and a writer sees a broken pipe.
  }
}

pid_t CurrentProcessId() { return ::getpid(); }

bool ProcessHasEnded(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

bool RunAgain(char* const* arguments, const std::string* input) {
  if (input != nullptr) {
    // The bytes wait in a file of memory, read from its start as the pipe
    // they came by was read.
    const UniqueFd bytes(::memfd_create("input", MFD_CLOEXEC));
    if (!bytes.valid()) return false;
    for (size_t written = 0; written < input->size();) {
      const ssize_t n = ::write(bytes.get(), input->data() + written, input->size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<size_t>(n);
    }
    if (::lseek(bytes.get(), 0, SEEK_SET) != 0 || ::dup2(bytes.get(), STDIN_FILENO) < 0) {
      return false;
    }
  }
  ::execv("/proc/self/exe", arguments);
  return false;
}

}  // namespace platform
