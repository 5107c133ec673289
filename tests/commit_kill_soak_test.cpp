// Commits killed at random points, round after round, through odbtool as a
// user runs it: a database with its mirror; each round sets the root's
// "Name" to a new value of random size and kills the process after a random
// delay (SIGKILL) or lets its commit write a random number of times before
// every further write fails, as a power cut would. After each round the
// database is read; one refused as damaged is restored from its mirror and
// read again. The value read must be the value being written or the last
// value read before: never an older one.
//
// QRV_SOAK_ROUNDS sets the number of rounds (200 unless set; 1000 or more
// for a long run by hand), QRV_SOAK_SEED repeats a run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "store/base/scratch_dir.h"

namespace {

int64_t EnvironmentNumber(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtoll(text, nullptr, 10) : fallback;
}

struct Outcome {
  bool killed = false;
  int status = -1;  // exit status when it exited
  std::string out;  // standard output and error together
};

// Runs odbtool with `arguments`, without a shell. With `kill_after_us` not
// negative the process is killed (SIGKILL) that many microseconds after it
// started, unless it ended before; with `write_cut` not negative its commit
// may write that many times (ODBTOOL_WRITE_CUT).
Outcome RunOdbtool(const std::vector<std::string>& arguments, int64_t kill_after_us = -1,
               int64_t write_cut = -1) {
  std::vector<char*> argv{const_cast<char*>("odbtool")};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    if (write_cut >= 0) setenv("ODBTOOL_WRITE_CUT", std::to_string(write_cut).c_str(), 1);
    execv(ODBTOOL_PATH, argv.data());
    _exit(127);
  }
  close(out[1]);
  Outcome run;
  if (kill_after_us >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(kill_after_us));
    kill(child, SIGKILL);
  }
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.killed = WIFSIGNALED(status);
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

// A value that names its round, of a random size. Most are up to 6 KB; one
// in five is so large (up to 120 KB, below the limit of one argument) that
// its record takes a block of 256 KB, and two of those in a row no longer
// fit the file beside each other: the file grows.
std::string MakeValue(int round, std::mt19937_64& random) {
  std::uniform_int_distribution<int> share(0, 4);
  const int size = share(random) == 0 ? std::uniform_int_distribution<int>(66000, 120000)(random)
                                      : std::uniform_int_distribution<int>(0, 6144)(random);
  std::string value = "r" + std::to_string(round) + ":";
  std::uniform_int_distribution<int> letter('a', 'z');
  while (static_cast<int>(value.size()) < size) value += static_cast<char>(letter(random));
  return value;
}

struct Counts {
  int opened_old = 0;
  int opened_new = 0;
  int restored_old = 0;
  int restored_new = 0;
  int older = 0;        // a value older than the last one read: lost data
  int unopenable = 0;   // neither opened nor restorable
  int killed = 0;
};

TEST(CommitKillSoak, NoValueReadIsOlderThanTheLastOneRead) {
  const int64_t rounds = EnvironmentNumber("QRV_SOAK_ROUNDS", 200);
  const uint64_t seed =
      static_cast<uint64_t>(EnvironmentNumber("QRV_SOAK_SEED", std::random_device{}()));
  std::mt19937_64 random(seed);
  std::cout << "seed " << seed << ", " << rounds << " rounds" << std::endl;

  ScratchDir dir;
  const std::string path = dir.Path("t.odb");
  ASSERT_EQ(RunOdbtool({"create", path}).status, 0);
  std::filesystem::copy_file(path, path + ".mrr");
  std::string last = "r0:";
  ASSERT_EQ(RunOdbtool({"set", path, "1", "Name", last}).status, 0);

  Counts counts;
  std::uniform_int_distribution<int> coin(0, 1);
  std::uniform_int_distribution<int64_t> delay_us(0, 9999);
  std::uniform_int_distribution<int64_t> writes(0, 14);
  for (int round = 1; round <= rounds; ++round) {
    const std::string value = MakeValue(round, random);
    const bool by_signal = coin(random) == 1;
    const Outcome set = RunOdbtool({"set", path, "1", "Name", value}, by_signal ? delay_us(random) : -1,
                               by_signal ? -1 : writes(random));
    if (set.killed) ++counts.killed;

    const std::vector<std::string> get{"get", path, "1", "Name"};
    Outcome read = RunOdbtool(get);
    bool restored = false;
    if (read.status != 0 && read.out.find("error 404") != std::string::npos) {
      const Outcome restore = RunOdbtool({"restore", path});
      ASSERT_EQ(restore.status, 0) << "round " << round << ": " << restore.out;
      restored = true;
      read = RunOdbtool(get);
    }
    if (read.status != 0) {
      ++counts.unopenable;
      ADD_FAILURE() << "round " << round << ": " << read.out;
      break;
    }
    const std::string got = read.out.substr(0, read.out.size() - 1);
    if (got == value) {
      ++(restored ? counts.restored_new : counts.opened_new);
    } else if (got == last) {
      ++(restored ? counts.restored_old : counts.opened_old);
    } else {
      ++counts.older;
      ADD_FAILURE() << "round " << round << (restored ? " (restored)" : "") << " read "
                    << got.substr(0, got.find(':')) << " after " << last.substr(0, last.find(':'));
    }
    last = got;
  }

  // An uncut commit leaves the mirror a byte copy of the database again.
  ASSERT_EQ(RunOdbtool({"set", path, "1", "Name", "end"}).status, 0);
  EXPECT_TRUE(ScratchDir::ReadAll(path) == ScratchDir::ReadAll(path + ".mrr"))
      << "the mirror differs from the database";

  std::cout << "opened with old " << counts.opened_old << ", opened with new "
            << counts.opened_new << ", restored old " << counts.restored_old
            << ", restored new " << counts.restored_new << ", older " << counts.older
            << ", unopenable " << counts.unopenable << " (" << counts.killed
            << " killed by the signal; file " << std::filesystem::file_size(path) << " bytes)"
            << std::endl;
  EXPECT_EQ(counts.older, 0);
}

}  // namespace
