#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace platform {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

// Each open is a description of its own, so the locks of one process's
// threads keep each other out as those of two processes do.
class FileLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file_lock_test.XXXXXX";
    const int fd = ::mkstemp(pattern);
    ASSERT_GE(fd, 0);
    ::close(fd);
    path_ = pattern;
  }
  void TearDown() override { ::unlink(path_.c_str()); }
  int Open() const { return ::open(path_.c_str(), O_RDWR | O_CLOEXEC); }

  std::string path_;
};

TEST_F(FileLockTest, AWaitEndsAtItsDeadlineOrTheMomentTheHolderLetsGo) {
  const int holder = Open();
  ASSERT_EQ(LockWholeFile(holder, true, 0), 0);
  const int waiter = Open();
  EXPECT_EQ(LockWholeFile(waiter, false, 0), EWOULDBLOCK);

  Clock::time_point start = Clock::now();
  EXPECT_EQ(LockWholeFile(waiter, false, 300), EWOULDBLOCK);
  EXPECT_GE(MsSince(start), 290);
  EXPECT_LT(MsSince(start), 2000);

  // Let go after 200 ms: a waiter with 10 s left gets the lock right then.
  std::thread release([holder] {
    std::this_thread::sleep_for(milliseconds(200));
    ::close(holder);
  });
  start = Clock::now();
  EXPECT_EQ(LockWholeFile(waiter, false, 10000), 0);
  EXPECT_GE(MsSince(start), 150);
  EXPECT_LT(MsSince(start), 2000);
  release.join();
  ::close(waiter);
}

TEST_F(FileLockTest, AWaitingWriterIsNotOvertakenByLaterReaders) {
  const int reader = Open();
  ASSERT_EQ(LockWholeFile(reader, false, 0), 0);
  std::atomic<bool> written{false};
  std::future<int> writer = std::async(std::launch::async, [&] {
    const int fd = Open();
    const int result = LockWholeFile(fd, true, 10000);
    written = true;
    std::this_thread::sleep_for(milliseconds(100));
    ::close(fd);
    return result;
  });
  std::this_thread::sleep_for(milliseconds(150));
  // A reader that comes after the waiting writer lines up behind it, even
  // though the first reader's shared lock would let it in.
  const int later = Open();
  std::future<bool> later_read = std::async(std::launch::async, [&] {
    const int result = LockWholeFile(later, false, 10000);
    return result == 0 && written.load();
  });
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_FALSE(written.load());
  ::close(reader);
  EXPECT_EQ(writer.get(), 0);
  EXPECT_TRUE(later_read.get()) << "the later reader got in before the writer";
  ::close(later);
}

TEST_F(FileLockTest, TimedOutWaitsLeaveTheThreadFreeToWaitAgain) {
  const int holder = Open();
  ASSERT_EQ(LockWholeFile(holder, true, 0), 0);
  const int waiter = Open();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(LockWholeFile(waiter, true, 20), EWOULDBLOCK);
  // A sleep of the same thread afterwards is not cut short.
  const Clock::time_point start = Clock::now();
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_GE(MsSince(start), 95);
  ::close(holder);
  EXPECT_EQ(LockWholeFile(waiter, true, 1000), 0);
  ::close(waiter);
}

}  // namespace
}  // namespace platform
