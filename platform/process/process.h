// Child processes started from a program file and an argument vector, never
// through a shell, with an environment, a working directory and standard
// streams of the caller's choosing.
//
// A child inherits exactly its three standard streams: every other
// descriptor is closed in it, whatever its close-on-exec flag. It starts
// with no blocked signals and default dispositions, whatever the server
// blocks or ignores. A child that is still running when its ChildProcess
// goes away is not killed; it is reaped in the background once it ends, so
// it never stays a zombie.
#ifndef PLATFORM_PROCESS_PROCESS_H_
#define PLATFORM_PROCESS_PROCESS_H_

#include <poll.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/process/unique_fd.h"

namespace platform {

using Deadline = std::chrono::steady_clock::time_point;

struct SpawnOptions {
  std::string program;                 // path of the program file
  std::vector<std::string> arguments;  // argv, starting with argv[0]
  char* const* environment = nullptr;  // NAME=value texts, null-terminated
  std::string directory;               // working directory; empty keeps the caller's
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  bool search_path = false;  // a program name without "/" is looked up in PATH
  bool new_session = false;  // the child leads a session of its own (setsid)
};

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // False, with errno set, when the program cannot be started.
  bool Start(const SpawnOptions& options);

  enum class Ready { kReady, kEnded, kTimedOut };
  // Waits until one of `items` is ready (their `revents` say which; at most
  // four), the child ended or the deadline passed. When the child ended it
  // is reaped and kEnded is answered, whatever else is ready.
  Ready Wait(pollfd* items, size_t count, Deadline deadline);
  // True when the child ended by the deadline; it is then reaped.
  bool WaitUntil(Deadline deadline);
  // Sends `signal` to the child and, when it leads a session of its own, to
  // every process of its group; false when it has ended. Safe from another
  // thread than the one that waits: the child is reached through its
  // process descriptor, so a reaped child's id, given to another process
  // meanwhile, is never signalled.
  bool Signal(int signal);

  pid_t pid() const { return pid_; }
  // The exit status once the child was reaped after ending normally; -1
  // while it runs, or when a signal ended it.
  int exit_code() const { return exit_code_; }

 private:
  bool TryReap();

  pid_t pid_ = -1;
  bool leads_group_ = false;
  bool reaped_ = false;
  int exit_code_ = -1;
  UniqueFd pid_fd_;  // readable once the child ended; invalid on old kernels
};

enum class PipeEnd { kRead, kWrite };
// A pipe whose two ends are close-on-exec; the end named by `non_blocking`
// (the one the caller keeps) does not block.
bool CreatePipe(UniqueFd* read_end, UniqueFd* write_end, PipeEnd non_blocking = PipeEnd::kWrite);
// Bytes written; 0 when the pipe is full; -1 when the reader is gone or on
// another error.
ssize_t WriteSome(int fd, const void* data, size_t size);
// Bytes read; 0 at the end; -1 when nothing is there yet (errno EAGAIN) or
// on an error.
ssize_t ReadSome(int fd, void* data, size_t size);
// Reads `fd` to its end on a thread of its own and drops the bytes, so that
// a process still writing to the pipe is never stopped by its closing.
void DiscardInBackground(UniqueFd fd);

// This process's id, and whether process `pid` has ended: true for an id
// no process has (0 and below too); false while it runs, also when it
// belongs to another account.
pid_t CurrentProcessId();
bool ProcessHasEnded(pid_t pid);

// Runs this process's own program again in place of it, with `arguments`
// (argv, null-terminated) and the environment as it is now; standard input
// becomes `input` when one is given. Every descriptor opened close-on-exec
// closes, and with it every lock taken through one. Returns only when the
// program could not be started again (errno says why), with nothing of
// the process changed but its standard input.
bool RunAgain(char* const* arguments, const std::string* input);

}  // namespace platform

#endif  // PLATFORM_PROCESS_PROCESS_H_
