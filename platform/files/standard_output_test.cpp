#include "platform/files/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files/file_system.h"
#include "platform/files/output_capture.h"
#include "platform/process/unique_fd.h"

namespace platform {
namespace {

std::string ReadFrom(int fd) {
  off_t size = lseek(fd, 0, SEEK_END);
  std::string bytes(static_cast<size_t>(size), '\0');
  ReadAt(fd, bytes.data(), bytes.size(), 0);
  return bytes;
}

TEST(OutputWriter, TextModeWritesLineFeedsAsCrlfAndBinaryModeLeavesBytes) {
  OutputCapture capture;
  OutputWriter& out = StandardOutput();
  out.Write("a\nb\r\n");
  out.SetBinary(true);
  out.Write("c\nd");
  out.SetBinary(false);
  out.WriteChar('\n');
  // A CR already in the text stays, as the system's own writers expect.
  EXPECT_EQ(capture.Take(), "a\r\nb\r\r\nc\nd\r\n");
}

TEST(OutputWriter, DirectWritesComeAfterWhatWasBuffered) {
  OutputCapture capture;
  OutputWriter& out = StandardOutput();
  out.Write("buffered\n");
  out.WriteDirect("direct\n");
  out.SetBinary(true);
  out.WriteDirect("raw\n");
  EXPECT_EQ(capture.Take(), "buffered\r\ndirect\r\nraw\n");
}

TEST(OutputWriter, DiscardingDropsOrdinaryWritesOnly) {
  OutputCapture capture;
  OutputWriter& out = StandardOutput();
  out.SetDiscard(true);
  out.Write("page text\n");
  out.Printf("%d", 42);
  out.WriteThrough("Set-Cookie: a=1\n");
  EXPECT_TRUE(out.IsDiscarding());
  out.SetDiscard(false);
  out.Write("Location: x\n\n");
  EXPECT_EQ(capture.Take(), "Set-Cookie: a=1\r\nLocation: x\r\n\r\n");
}

TEST(OutputWriter, AHeldFirstWriteRunsOnceBeforeTheFirstText) {
  OutputCapture capture;
  OutputWriter& out = StandardOutput();
  int runs = 0;
  out.HoldFirstWrite([&] {
    ++runs;
    out.WriteThrough("Type: a\n");
    out.Write("\n");
  });
  out.WriteThrough("Set-Cookie: a=1\n");
  out.WriteDirect("");
  out.Write("");
  out.SetDiscard(true);
  out.Write("dropped");
  out.SetDiscard(false);
  EXPECT_EQ(runs, 0) << "lines written through, empty and dropped writes do not count";
  out.Write("text\n");
  out.Write("more");
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(capture.Take(), "Set-Cookie: a=1\r\nType: a\r\n\r\ntext\r\nmore");

  out.HoldFirstWrite([&] { ++runs; });
  out.HoldFirstWrite(nullptr);
  out.Write("x");
  EXPECT_EQ(runs, 1) << "a dropped hold never runs";
  capture.Take();
}

TEST(OutputWriter, HoldsBackUpToItsBufferAndSendsMoreInOrder) {
  UniqueFd file = CreateUnlinkedTempFile();
  ASSERT_TRUE(file.valid());
  OutputWriter out(file.get());
  out.SetBinary(true);
  out.Write(std::string(OutputWriter::kBufferSize - 1, 'a'));
  EXPECT_EQ(ReadFrom(file.get()), "");  // nothing leaves before the buffer fills
  out.Write("bc");
  std::string sent = ReadFrom(file.get());
  EXPECT_EQ(sent.size(), OutputWriter::kBufferSize);
  EXPECT_EQ(sent.back(), 'b');
  out.Printf("%s%d", std::string(1000, 'x').c_str(), 42);  // longer than the formatting scratch
  ASSERT_TRUE(out.Flush());
  std::string all = ReadFrom(file.get());
  EXPECT_EQ(all.size(), OutputWriter::kBufferSize + 1 + 1000 + 2);
  EXPECT_EQ(all.substr(all.size() - 4), "xx42");
}

TEST(OutputWriter, AClosedReaderMakesWritesFailInsteadOfEndingTheProcess) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  UniqueFd reader(fds[0]);
  UniqueFd writer(fds[1]);
  OutputWriter out(writer.get());
  reader.Reset();
  out.Write("lost\n");
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(out.failed());
}

// A held answer leaves whole or not at all, in the order and modes it was
// written, whether it stayed in memory or went to the spool file.
TEST(OutputWriter, AHeldAnswerLeavesWholeOnReleaseAndNeverAfterADrop) {
  struct Case {
    const char* what;
    size_t in_memory;
    const char* tmpdir;  // null: the system's own
  };
  const Case cases[] = {
      {"in memory", 1 << 20, nullptr},
      {"spooled", 16, nullptr},
      {"no spool to be had", 16, "/nonexistent-spool-dir"},
  };
  std::string expected;
  for (int i = 0; i < 3000; ++i) expected += "line " + std::to_string(i) + "\r\n";
  expected += "bin\nary";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const char* old_tmp = std::getenv("TMPDIR");
    const std::string saved = old_tmp != nullptr ? old_tmp : "";
    for (bool release : {true, false}) {
      UniqueFd file = CreateUnlinkedTempFile();
      ASSERT_TRUE(file.valid());
      if (c.tmpdir != nullptr) setenv("TMPDIR", c.tmpdir, 1);
      OutputWriter out(file.get());
      out.BeginHold(c.in_memory);
      for (int i = 0; i < 3000; ++i) {
        if (i % 700 == 0) {
          out.WriteDirect("line " + std::to_string(i) + "\n");
        } else {
          out.Write("line " + std::to_string(i) + "\n");
        }
      }
      out.SetBinary(true);
      out.Write("bin\nary");
      ASSERT_TRUE(out.Flush());
      if (old_tmp != nullptr) {
        setenv("TMPDIR", saved.c_str(), 1);
      } else {
        unsetenv("TMPDIR");
      }
      EXPECT_EQ(ReadFrom(file.get()), "") << "nothing leaves while held";
      EXPECT_FALSE(out.HasSent());
      if (release) {
        EXPECT_TRUE(out.ReleaseHold());
        EXPECT_EQ(ReadFrom(file.get()), expected);
      } else {
        out.DropHold();
        out.Write("error page");
        ASSERT_TRUE(out.Flush());
        EXPECT_EQ(ReadFrom(file.get()), "error page");
      }
      EXPECT_FALSE(out.IsHolding());
    }
  }
}

// An answer held whole says its length: the bytes after its header block,
// line ends as they leave, in memory or spooled past the limit (the
// block then in the spool, or begun there). A block with a length of its
// own keeps it alone; a redirect, with nothing after its block, and what
// has no header block leave as they were. A HEAD gets the length of the
// body it drops.
TEST(OutputWriter, AnAnswerHeldWholeSaysItsLength) {
  const std::string big((9u << 20) + 3, 'x');  // past the 8 MiB kept in memory
  struct Case {
    const char* what;
    size_t in_memory;
    std::string header, body;
    bool head_only;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a page", OutputWriter::kHoldInMemory, "Content-Type: text/html\nSet-Cookie: a=1\n\n",
       "<p>one\ntwo</p>\n", false,
       "Content-Type: text/html\r\nSet-Cookie: a=1\r\nContent-Length: 17\r\n\r\n<p>one\r\ntwo</p>\r\n"},
      {"an empty body", OutputWriter::kHoldInMemory, "Location: x\n\n", "", false,
       "Location: x\r\n\r\n"},
      {"a length of its own", OutputWriter::kHoldInMemory, "content-length: 2\n\n", "ab", false,
       "content-length: 2\r\n\r\nab"},
      {"no header block", OutputWriter::kHoldInMemory, "", "plain text\n", false, "plain text\r\n"},
      {"spooled", OutputWriter::kHoldInMemory, "Content-Type: text/csv\n\n", big, false,
       "Content-Type: text/csv\r\nContent-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big},
      {"spooled inside the block", 10, "Content-Type: text/csv\nX-A: 1\n\n", "a,b\n", false,
       "Content-Type: text/csv\r\nX-A: 1\r\nContent-Length: 5\r\n\r\na,b\r\n"},
      {"a HEAD", OutputWriter::kHoldInMemory, "Content-Type: text/html\n\n", "<p>x</p>", true,
       "Content-Type: text/html\r\nContent-Length: 8\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UniqueFd file = CreateUnlinkedTempFile();
    ASSERT_TRUE(file.valid());
    OutputWriter out(file.get());
    out.SetHeadOnly(c.head_only);
    out.BeginHold(c.in_memory);
    out.Write(c.header);
    out.Write(c.body);
    EXPECT_TRUE(out.ReleaseHoldWithLength());
    EXPECT_FALSE(out.IsHolding());
    const std::string sent = ReadFrom(file.get());
    EXPECT_EQ(sent.size(), c.expected.size());
    EXPECT_TRUE(sent == c.expected) << sent.substr(0, 200);
  }
  // A hold released before (a download that streamed) adds nothing.
  UniqueFd file = CreateUnlinkedTempFile();
  OutputWriter out(file.get());
  out.BeginHold();
  out.Write("Content-Type: a/b\n\n");
  out.ReleaseHold();
  out.Write("stream");
  EXPECT_TRUE(out.ReleaseHoldWithLength());
  EXPECT_EQ(ReadFrom(file.get()), "Content-Type: a/b\r\n\r\nstream");
}

// A dropped answer keeps what was held up to a mark (header lines written
// before the page), in memory or spooled, and holds on after it.
TEST(OutputWriter, ADropAfterAMarkKeepsWhatCameBefore) {
  for (const size_t in_memory : {size_t{1} << 20, size_t{16}}) {
    SCOPED_TRACE(in_memory);
    UniqueFd file = CreateUnlinkedTempFile();
    ASSERT_TRUE(file.valid());
    OutputWriter out(file.get());
    EXPECT_EQ(out.HeldSize(), 0u) << "nothing is held before the hold";
    out.BeginHold(in_memory);
    out.Write("Set-Cookie: a=1\nSet-Cookie: b=2\n");
    const uint64_t mark = out.HeldSize();
    EXPECT_EQ(mark, 34u) << "line feeds leave as CR LF";
    for (int i = 0; i < 3000; ++i) out.Write("page line " + std::to_string(i) + "\n");
    out.Write("unflushed");
    out.DropHoldAfter(mark);
    EXPECT_TRUE(out.IsHolding());
    EXPECT_EQ(out.HeldSize(), mark);
    out.Write("error page");
    EXPECT_EQ(ReadFrom(file.get()), "") << "still held";
    EXPECT_TRUE(out.ReleaseHold());
    EXPECT_EQ(ReadFrom(file.get()), "Set-Cookie: a=1\r\nSet-Cookie: b=2\r\nerror page");
  }
}

}  // namespace
}  // namespace platform
