#include "platform/files/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {
namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/file_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    SetWriteCut(-1);
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string PathOf(const std::string& name) const { return dir_ + "/" + name; }
  void MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(PathOf(name), std::ios::binary) << content;
  }
  std::string Content(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

  std::string dir_;
};

const FileOpenMode kReadOnly{FileAccess::kRead, FileShare::kDenyWrite, FileCreation::kOpenExisting, 0};
const FileOpenMode kReadWrite{FileAccess::kReadWrite, FileShare::kExclusive,
                              FileCreation::kOpenExisting, 0};
const FileOpenMode kUnlocked{FileAccess::kRead, FileShare::kDenyNone, FileCreation::kOpenExisting, 0};

TEST_F(FileTest, SharingModesFollowTheDatabaseRules) {
  MakeFile("db", "data");
  struct Case {
    FileOpenMode first;
    FileOpenMode second;
    int32_t second_cause;  // kFileErrorNone when the second open succeeds
  } cases[] = {
      {kReadOnly, kReadOnly, kFileErrorNone},
      {kReadOnly, kReadWrite, kFileErrorSharingViolation},
      {kReadWrite, kReadOnly, kFileErrorSharingViolation},
      {kReadWrite, kReadWrite, kFileErrorSharingViolation},
      {kReadWrite, kUnlocked, kFileErrorNone},
  };
  for (const Case& c : cases) {
    File first;
    ASSERT_TRUE(first.Open(PathOf("db"), c.first));
    File second;
    FileError error(kFileErrorNone);
    EXPECT_EQ(second.Open(PathOf("db"), c.second, &error), c.second_cause == kFileErrorNone);
    EXPECT_EQ(error.cause(), c.second_cause);
  }
  // Closing releases the lock.
  File holder;
  ASSERT_TRUE(holder.Open(PathOf("db"), kReadWrite));
  holder.Close();
  File next;
  EXPECT_TRUE(next.Open(PathOf("db"), kReadWrite));
}

// An open that waits for the holder finds the file as the holder left it:
// grown, or replaced by another file under the same name.
TEST_F(FileTest, AnOpenThatWaitedSeesTheFileTheHolderLeft) {
  MakeFile("db", "data");
  FileOpenMode waiting = kReadOnly;
  waiting.lock_wait_ms = 10000;
  {
    File holder;
    ASSERT_TRUE(holder.Open(PathOf("db"), kReadWrite));
    std::thread grow([&holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      holder.Seek(0, SeekOrigin::kEnd);
      holder.Write("-and-more", 9);
      holder.Close();
    });
    File reader;
    FileError error(kFileErrorNone);
    EXPECT_TRUE(reader.Open(PathOf("db"), waiting, &error)) << error.cause();
    grow.join();
    EXPECT_EQ(reader.GetLength(), 13);
  }
  {
    File holder;
    ASSERT_TRUE(holder.Open(PathOf("db"), kReadWrite));
    std::thread replace([this, &holder] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      MakeFile("db.new", "new");
      ::rename(PathOf("db.new").c_str(), PathOf("db").c_str());
      holder.Close();
    });
    File reader;
    EXPECT_TRUE(reader.Open(PathOf("db"), waiting));
    replace.join();
    EXPECT_EQ(reader.GetLength(), 3);
  }
  // Without a wait a held file is refused at once.
  File holder;
  ASSERT_TRUE(holder.Open(PathOf("db"), kReadWrite));
  File reader;
  FileError error(kFileErrorNone);
  EXPECT_FALSE(reader.Open(PathOf("db"), kReadOnly, &error));
  EXPECT_EQ(error.cause(), kFileErrorSharingViolation);
}

TEST_F(FileTest, OpenFailuresCarryTheirCauses) {
  MakeFile("plain", "x");
  ASSERT_EQ(mkdir(PathOf("dir").c_str(), 0755), 0);
  const FileOpenMode create_new{FileAccess::kReadWrite, FileShare::kExclusive,
                                FileCreation::kCreateNew, 0};
  struct Case {
    std::string path;
    FileOpenMode mode;
    int32_t cause;
  } cases[] = {
      {PathOf("missing"), kReadOnly, kFileErrorFileNotFound},
      {PathOf("plain/below"), kReadOnly, kFileErrorBadPath},
      {PathOf("dir"), kReadWrite, kFileErrorAccessDenied},
      {PathOf("dir"), kReadOnly, kFileErrorAccessDenied},
      {PathOf("plain"), create_new, kFileErrorAccessDenied},
      {"", kReadOnly, kFileErrorBadPath},
  };
  for (const Case& c : cases) {
    File file;
    FileError error(kFileErrorNone);
    EXPECT_FALSE(file.Open(c.path, c.mode, &error)) << c.path;
    EXPECT_EQ(error.cause(), c.cause) << c.path;
    EXPECT_FALSE(file.IsOpen());
  }
}

TEST_F(FileTest, ExactReadsAndSeeksRaiseTheirCauses) {
  MakeFile("db", "abcdef");
  File file;
  ASSERT_TRUE(file.Open(PathOf("db"), kReadOnly));
  EXPECT_EQ(file.GetLength(), 6);
  char buffer[8] = {};
  file.Seek(-2, SeekOrigin::kEnd);
  try {
    file.ReadExact(buffer, 3);
    FAIL() << "short read accepted";
  } catch (const FileError& error) {
    EXPECT_EQ(error.cause(), kFileErrorEndOfFile);
  }
  try {
    file.Seek(-7, SeekOrigin::kEnd);
    FAIL() << "seek before the start accepted";
  } catch (const FileError& error) {
    EXPECT_EQ(error.cause(), kFileErrorBadSeek);
  }
  file.Seek(1, SeekOrigin::kBegin);
  file.ReadExact(buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "bcdef");
  try {
    file.Write("x", 1);
    FAIL() << "write to a read-only file accepted";
  } catch (const FileError& error) {
    EXPECT_EQ(error.cause(), kFileErrorAccessDenied);
  }
}

// The cache must look exactly like the file: scattered writes, overwrites
// across page borders and growth, read back through the cache and, after a
// flush, through another descriptor.
TEST_F(FileTest, CachedWritesReadBackAndReachTheFile) {
  FileOpenMode mode{FileAccess::kReadWrite, FileShare::kExclusive, FileCreation::kCreateNew, 2};
  File file;
  ASSERT_TRUE(file.Open(PathOf("db"), mode));
  std::string expected(10000, '\0');
  auto put = [&](int64_t at, const std::string& bytes) {
    file.Seek(at, SeekOrigin::kBegin);
    file.Write(bytes.data(), bytes.size());
    if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size());
    expected.replace(at, bytes.size(), bytes);
  };
  file.SetLength(10000);
  put(4090, "across-the-border");
  put(9000, std::string(3000, 'z'));  // grows the file, more pages than the cache holds
  put(0, "head");
  put(4094, "AB");
  EXPECT_EQ(file.GetLength(), 12000);

  std::string back(expected.size(), '?');
  file.Seek(0, SeekOrigin::kBegin);
  EXPECT_EQ(file.Read(back.data(), back.size() + 5), expected.size());
  EXPECT_EQ(back, expected);

  file.Flush();
  EXPECT_EQ(Content("db"), expected);
  put(100, "written back");
  file.WriteBack();  // out of the cache without a flush
  EXPECT_EQ(Content("db"), expected);
  file.SetLength(5);
  file.Close();
  EXPECT_EQ(Content("db"), std::string("head\0", 5));
}

TEST_F(FileTest, ReadsOfAnOpenedFileSeeEveryWriteOfTheOpen) {
  // An existing file is read straight from the descriptor at first and
  // through its mapping once it has been read often; either way the one-page
  // cache wins wherever it holds something newer.
  for (const bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "mapped" : "read from the descriptor");
    std::string expected(3 * 4096 + 100, 'a');
    expected[5000] = 'b';
    MakeFile("db", expected);
    File file;
    ASSERT_TRUE(file.Open(PathOf("db"), {FileAccess::kReadWrite, FileShare::kExclusive,
                                         FileCreation::kOpenExisting, 1}));
    char byte = 0;
    for (int i = 0; mapped && i < 1000; ++i) {
      file.Seek(5000, SeekOrigin::kBegin);
      ASSERT_EQ(file.Read(&byte, 1), 1u);
      ASSERT_EQ(byte, 'b');
    }
    EXPECT_EQ(file.MappedBytes(0, 4) != nullptr, mapped);
    auto put = [&](int64_t at, const std::string& bytes) {
      file.Seek(at, SeekOrigin::kBegin);
      file.Write(bytes.data(), bytes.size());
      if (expected.size() < at + bytes.size()) expected.resize(at + bytes.size());
      expected.replace(at, bytes.size(), bytes);
    };
    auto all = [&] {
      std::string back(static_cast<size_t>(file.GetLength()), '?');
      file.Seek(0, SeekOrigin::kBegin);
      back.resize(file.Read(back.data(), back.size() + 3));
      return back;
    };
    EXPECT_EQ(all(), expected);
    put(4090, "across");  // two pages: the first is written out to make room
    EXPECT_EQ(all(), expected);
    put(9000, "third page");
    EXPECT_EQ(all(), expected);
    file.SetLength(20000);  // past the mapping
    expected.resize(20000, '\0');
    put(19990, "tail");
    EXPECT_EQ(all(), expected);  // the tail's page is written out and read back
    EXPECT_EQ(all(), expected);
    file.SetLength(4000);  // below it: nothing is read from the cut part
    expected.resize(4000);
    EXPECT_EQ(all(), expected);
    file.Seek(5000, SeekOrigin::kBegin);
    EXPECT_EQ(file.Read(&byte, 1), 0u);
    file.SetLength(13000);  // grown again: what was cut away reads as zeros
    expected.resize(13000, '\0');
    put(12290, "grown");
    put(3998, "edge");  // across the end before the growth
    put(8100, "between");
    EXPECT_EQ(all(), expected);
    file.Close();
    EXPECT_EQ(Content("db"), expected);
  }
}

TEST_F(FileTest, AFileReadHereAndThereIsMappedSoonerThanOneReadInAStretch) {
  // Reads that stay near each other are served by the wide windows; reads
  // that keep landing away from the window read last (a record here, one
  // there) map the file after a few of them instead of copying a window for
  // each, before the file ever takes wide windows.
  std::string bytes(4 << 20, 'r');
  MakeFile("db", bytes);
  auto open = [&](File& file) {
    ASSERT_TRUE(file.Open(PathOf("db"), {FileAccess::kRead, FileShare::kDenyNone,
                                         FileCreation::kOpenExisting, 1}));
  };
  char record[200];
  File stretch;
  open(stretch);
  for (int i = 0; i < 400; ++i) {  // 400 records of 200 bytes, one after the other
    stretch.Seek(i * 200, SeekOrigin::kBegin);
    ASSERT_EQ(stretch.Read(record, sizeof record), sizeof record);
  }
  EXPECT_EQ(stretch.MappedBytes(0, 4), nullptr);
  File scattered;
  open(scattered);
  int reads = 0;
  for (; reads < 400 && scattered.MappedBytes(0, 4) == nullptr; ++reads) {
    scattered.Seek(static_cast<int64_t>(reads) * 100000 % (4 << 20), SeekOrigin::kBegin);
    ASSERT_EQ(scattered.Read(record, sizeof record), sizeof record);
  }
  EXPECT_LE(reads, 12);
  scattered.Seek(3 << 20, SeekOrigin::kBegin);
  ASSERT_EQ(scattered.Read(record, sizeof record), sizeof record);
  EXPECT_EQ(std::string(record, sizeof record), bytes.substr(3 << 20, sizeof record));
}

TEST_F(FileTest, SmallReadsBeforeTheMappingSeeEveryWriteAndTheirOwnFile) {
  // Records are read a few hundred bytes at a time, from windows of the file
  // that the process's files share; a write of the open, written out and
  // dropped again by the one-page cache, shows in the next read all the
  // same, in the narrow windows of the first reads and of reads after the
  // other file's, and in the wide ones of the last round, where the file is
  // read on its own.
  std::string expected(40 * 4096, '?');
  for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + i % 26);
  MakeFile("db", expected);
  MakeFile("other", std::string(expected.size(), 'z'));
  File file;
  ASSERT_TRUE(file.Open(PathOf("db"), {FileAccess::kReadWrite, FileShare::kExclusive,
                                       FileCreation::kOpenExisting, 1}));
  File other;
  ASSERT_TRUE(other.Open(PathOf("other"), {FileAccess::kRead, FileShare::kDenyNone,
                                           FileCreation::kOpenExisting, 1}));
  auto read = [](File& from, int64_t at, size_t n) {
    from.Seek(at, SeekOrigin::kBegin);
    std::string bytes(n, '?');
    bytes.resize(from.Read(bytes.data(), n));
    return bytes;
  };
  auto put = [&](int64_t at, const std::string& bytes) {
    file.Seek(at, SeekOrigin::kBegin);
    file.Write(bytes.data(), bytes.size());
    expected.replace(static_cast<size_t>(at), bytes.size(), bytes);
  };
  const int64_t far = 20 * 4096;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    for (int64_t at : {100, 5000, 4000, 70000, 150000, 163000}) {
      // The other file's read comes first, so the jump to the next place
      // never counts as this file's scattered read that maps it; the six
      // jumps of the last round stay below the count that would.
      if (round < 3) {
        EXPECT_EQ(read(other, at, 300), std::string(300, 'z'));
      }
      EXPECT_EQ(read(file, at, 300), expected.substr(static_cast<size_t>(at), 300));
      put(at + 50, "round " + std::to_string(round));
      put((at + far) % static_cast<int64_t>(expected.size() - 100), "pushes the page out");
      EXPECT_EQ(read(file, at, 300), expected.substr(static_cast<size_t>(at), 300));
      EXPECT_EQ(read(file, at - 60, 40), expected.substr(static_cast<size_t>(at - 60), 40));
    }
  }
  EXPECT_EQ(file.MappedBytes(0, 4), nullptr);  // all of it read before the mapping
  file.Close();
  EXPECT_EQ(Content("db"), expected);
}

TEST_F(FileTest, FilesShareADeviceWhereTheyLieOnOneFileSystem) {
  MakeFile("db", "data");
  MakeFile("db.mrr", "data");
  File db, beside, elsewhere;
  ASSERT_TRUE(db.Open(PathOf("db"), kReadWrite));
  EXPECT_FALSE(db.SharesDeviceWith(beside));  // not open
  ASSERT_TRUE(beside.Open(PathOf("db.mrr"), kReadWrite));
  EXPECT_TRUE(db.SharesDeviceWith(beside));
  struct stat here {}, shm {};
  if (::stat(dir_.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 &&
      here.st_dev != shm.st_dev) {
    const std::string path = "/dev/shm/file_test." + std::to_string(::getpid());
    std::ofstream(path) << "data";
    ASSERT_TRUE(elsewhere.Open(path, kReadWrite));
    EXPECT_FALSE(db.SharesDeviceWith(elsewhere));
    elsewhere.Close();
    ::unlink(path.c_str());
  }
}

TEST_F(FileTest, FilesOpenForWritingAreCountedUntilTheyClose) {
  // The CGI program ends without its destructors only while none is open.
  MakeFile("a", "a");
  MakeFile("b", "b");
  const int32_t before = File::OpenForWriting();
  File reader;
  ASSERT_TRUE(reader.Open(PathOf("a"), kReadOnly));
  EXPECT_EQ(File::OpenForWriting(), before);
  {
    File writer;
    ASSERT_TRUE(writer.Open(PathOf("b"), kReadWrite));
    File second;
    EXPECT_FALSE(second.Open(PathOf("b"), kReadWrite));  // locked: not counted
    ASSERT_TRUE(second.Open(PathOf("new"), {FileAccess::kWrite, FileShare::kExclusive,
                                            FileCreation::kCreateNew, 0}));
    EXPECT_EQ(File::OpenForWriting(), before + 2);
    second.Discard();
    EXPECT_EQ(File::OpenForWriting(), before + 1);
  }
  EXPECT_EQ(File::OpenForWriting(), before);
  reader.Close();
  EXPECT_EQ(File::OpenForWriting(), before);
}

TEST_F(FileTest, WriteCutStopsEveryLaterWrite) {
  for (int32_t cache : {0, 4}) {
    MakeFile("db", "........");
    FileOpenMode mode{FileAccess::kReadWrite, FileShare::kExclusive, FileCreation::kOpenExisting,
                      cache};
    File file;
    ASSERT_TRUE(file.Open(PathOf("db"), mode));
    SetWriteCut(1);
    file.Write("a", 1);
    if (cache > 0) file.Flush();  // the one allowed write
    file.Seek(4, SeekOrigin::kBegin);
    try {
      file.Write("b", 1);
      file.Flush();
      FAIL() << "write after the cut accepted";
    } catch (const FileError& error) {
      EXPECT_EQ(error.cause(), kFileErrorHardIO);
    }
    EXPECT_EQ(WritesSinceCut(), 2);
    SetWriteCut(-1);
    file.Close();
    EXPECT_EQ(Content("db"), "a.......") << "cache " << cache;
  }
}

}  // namespace
}  // namespace platform
