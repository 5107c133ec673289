// Starts real programs and looks at what they inherited: signal state,
// descriptors, directory, and the errors of programs that cannot start.
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <string>

#include "platform/files/file_system.h"

namespace platform {
namespace {

// Its empty body is enough: SIGUSR1 only has to count as caught in the parent, since exec resets
// caught signals to their default.
void Handler(int) {}

// Runs `program` with `arguments` and answers its standard output, or
// "errno N" when it cannot start.
std::string RunProgram(const std::string& program, std::vector<std::string> arguments,
                const std::string& directory = "", bool search_path = false) {
  // A file rather than a pipe lets the child write and exit without anyone draining its output
  // meanwhile.
  UniqueFd output = CreateUnlinkedTempFile();
  SpawnOptions options;
  options.program = program;
  options.arguments = std::move(arguments);
  options.directory = directory;
  options.search_path = search_path;
  options.stdout_fd = output.get();
  ChildProcess child;
  // errno is read straight after Start, before another call can overwrite it.
  if (!child.Start(options)) return "errno " + std::to_string(errno);
  EXPECT_TRUE(child.WaitUntil(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  // Output past 4096 bytes is cut off; a failed or empty read gives an empty string.
  std::string text(4096, '\0');
  ssize_t n = ReadAt(output.get(), text.data(), text.size(), 0);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Answers the whole line without its newline, or "" when the name is absent. On a last line
// without a newline the count is huge and substr stops at the end of the text.
std::string StatusLine(const std::string& status, const std::string& name) {
  size_t start = status.find(name + ":\t");
  if (start == std::string::npos) return "";
  return status.substr(start, status.find('\n', start) - start);
}

TEST(ProcessTest, ChildStartsWithDefaultSignalsAndNoBlockedOnes) {
  struct sigaction caught {};
  caught.sa_handler = Handler;
  struct sigaction previous_usr1 {}, previous_usr2 {}, previous_pipe {};
  ASSERT_EQ(::sigaction(SIGUSR1, &caught, &previous_usr1), 0);
  struct sigaction ignored {};
  ignored.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR2, &ignored, &previous_usr2), 0);
  ASSERT_EQ(::sigaction(SIGPIPE, &ignored, &previous_pipe), 0);
  sigset_t blocked, previous_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &previous_mask), 0);

  std::string own;
  // Both status texts must be taken before the signal state is restored below, or the parent's
  // mask would lack the signals ignored above.
  ASSERT_TRUE(ReadWholeFile("/proc/self/status", &own));
  std::string status = RunProgram("/bin/cat", {"cat", "/proc/self/status"});

  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
  ::sigaction(SIGUSR1, &previous_usr1, nullptr);
  ::sigaction(SIGUSR2, &previous_usr2, nullptr);
  ::sigaction(SIGPIPE, &previous_pipe, nullptr);
  EXPECT_EQ(StatusLine(status, "SigBlk"), "SigBlk:\t0000000000000000") << status;
  EXPECT_EQ(StatusLine(status, "SigCgt"), "SigCgt:\t0000000000000000") << status;
  // A broken pipe, an interrupt and the like must end the child as usual;
  // other ignored signals (SIGUSR2 here) stay ignored, as with posix_spawn.
  uint64_t expected = std::stoull(StatusLine(own, "SigIgn").substr(8), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGUSR2 as 12 is 0x800. This shows that the parent
  // really ignored it, without which the final comparison would prove little.
  EXPECT_NE(expected & (1u << (SIGUSR2 - 1)), 0u);
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
    expected &= ~(uint64_t{1} << (signal - 1));
  }
  // substr(8) skips "SigIgn:" and its tab. The whole mask is compared, so signals the test itself
  // inherited as ignored must also reach the child.
  EXPECT_EQ(std::stoull(StatusLine(status, "SigIgn").substr(8), nullptr, 16), expected) << status;
}

TEST(ProcessTest, DirectorySearchAndFailures) {
  // A missing directory reports ENOENT just as a missing program does, while /etc/passwd exists
  // but has no execute permission and gives EACCES.
  struct Case {
    std::string program;
    std::string directory;
    bool search_path;
    std::string output;
  } cases[] = {
      {"/bin/pwd", "/proc", false, "/proc\n"},
      {"pwd", "/", true, "/\n"},
      {"/nonexistent/program", "", false, "errno " + std::to_string(ENOENT)},
      {"no-such-program-anywhere", "", true, "errno " + std::to_string(ENOENT)},
      {"/bin/pwd", "/nonexistent/directory", false, "errno " + std::to_string(ENOENT)},
      {"/etc/passwd", "", false, "errno " + std::to_string(EACCES)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunProgram(c.program, {c.program}, c.directory, c.search_path), c.output) << c.program;
  }
}

}  // namespace
}  // namespace platform
