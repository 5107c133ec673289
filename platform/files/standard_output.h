// The response writer: every byte the program sends to standard output goes
// through one 64 KiB buffer, in the line-end convention the system was
// written for.
//
// In text mode (the start) every line feed leaves as carriage return + line
// feed; in binary mode bytes leave unchanged. Pages rely on the difference:
// a CSV download ends its records with CRLF but writes a bare LF inside a
// field by switching to binary for that one byte. Switching the mode first
// sends what is buffered, so every byte leaves in the mode it was written in.
//
// A direct write sends the buffer first and then its own bytes straight to
// the descriptor (still in the current mode), so nothing overtakes bytes
// written earlier. Writes never throw: once the descriptor refuses a write
// (the client went away) the writer drops everything after it and failed()
// says so.
//
// While discarding, ordinary writes are dropped; header lines written with
// WriteThrough and direct writes still go out. A request whose response is
// a redirect uses it so that the text of its page cannot land in front of
// the header block.
//
// A held first write runs a step of the caller's once, just before the
// first ordinary write that is not dropped (header lines written through
// and direct writes do not count): a page's header waits so until the page
// either declares its own or begins its text.
//
// While capturing, the bytes that would leave (after the line-end rule of
// their mode) are kept instead, so that a download can be re-encoded whole
// once its last byte is known.
//
// A writer for the head alone (the answer to HEAD) sends every byte up to
// and including the empty line that ends the header block and drops what
// follows, however the page wrote it: the header lines are those its GET
// would send, and no body goes out.
//
// While holding, every byte that would leave (capture and the line-end rule
// apply first) is kept back until the hold is released, in memory and past
// kHoldInMemory in an unlinked file of the system's temporary directory. A
// request holds its whole answer so that a failure found late (in the
// commit, on a full disk) can still drop what the page wrote and answer
// with one whole error page instead of a page with an error inside it.
//
// The process has one thread; nothing here is locked.
#ifndef PLATFORM_FILES_STANDARD_OUTPUT_H_
#define PLATFORM_FILES_STANDARD_OUTPUT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

class OutputWriter {
 public:
  static constexpr size_t kBufferSize = 65536;

  // Writes to `fd`, which it does not own.
  explicit OutputWriter(int fd);
  ~OutputWriter();
  OutputWriter(const OutputWriter&) = delete;
  OutputWriter& operator=(const OutputWriter&) = delete;

  void Write(std::string_view bytes);
  void Write(const char* bytes, size_t size) { Write(std::string_view(bytes, size)); }
  void WriteChar(char c);
  // printf-style; the formatted text is written whole, however long.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Writes even while discarding (header lines).
  void WriteThrough(std::string_view bytes);
  void SetDiscard(bool discard) { discard_ = discard; }
  void SetHeadOnly(bool head_only) {
    head_only_ = head_only;
    head_ended_ = false;
    at_line_start_ = true;
  }
  bool IsDiscarding() const { return discard_; }
  // `before` runs once, ahead of the next ordinary write of at least one
  // byte; a later call replaces it, an empty one drops it.
  void HoldFirstWrite(std::function<void()> before) { before_first_write_ = std::move(before); }

  // Sends the buffered bytes; false when the descriptor refused them now or
  // earlier.
  bool Flush();
  // Flushes, then sends `bytes` past the buffer.
  void WriteDirect(std::string_view bytes);

  // Flushes when the mode changes.
  void SetBinary(bool binary);
  bool IsBinary() const { return binary_; }

  // Flushes, then keeps every byte that would leave until EndCapture.
  void BeginCapture();
  // Flushes and hands back what was kept; writing goes out again.
  std::string EndCapture();
  bool IsCapturing() const { return capturing_; }

  // Keeps back every byte that would leave from now on, past `in_memory`
  // bytes in a spool file.
  void BeginHold(size_t in_memory = kHoldInMemory);
  // Sends what was held, in order, and stops holding; false when the
  // descriptor refused it.
  bool ReleaseHold();
  // ReleaseHold for an answer held whole, header block first: the block
  // gets a "Content-Length" line naming the bytes after it (the client
  // then knows a cut answer from a whole one), unless it has one already,
  // nothing follows the block (a redirect), or what was held holds no
  // whole header block. For a head-only writer
  // the length is that of the body it drops, the one its GET would send.
  bool ReleaseHoldWithLength();
  // Forgets what was held (never sent) and stops holding.
  void DropHold();
  // Flushes and counts the bytes held so far (0 when not holding): a mark
  // for DropHoldAfter.
  uint64_t HeldSize();
  // Forgets what was held and buffered after the first `kept` bytes, which
  // stay held, and goes on holding; nothing while not holding.
  void DropHoldAfter(uint64_t kept);
  bool IsHolding() const { return holding_; }
  static constexpr size_t kHoldInMemory = 8u << 20;

  // Flushes, then writes to another descriptor (tests capture output so).
  void SetDescriptor(int fd);
  int descriptor() const { return fd_; }
  bool failed() const { return failed_; }
  // Whether any byte has left for the descriptor (kept or dropped ones
  // have not): until then the response can still be begun again.
  bool HasSent() const { return sent_; }

 private:
  void Put(std::string_view bytes);
  void Append(const char* bytes, size_t size);
  void Send(const char* bytes, size_t size);
  void Hold(const char* bytes, size_t size);

  int fd_;
  bool binary_ = false;
  bool failed_ = false;
  bool sent_ = false;
  bool discard_ = false;
  bool head_only_ = false;
  bool head_ended_ = false;
  bool at_line_start_ = true;
  bool capturing_ = false;
  std::string captured_;
  bool holding_ = false;
  std::string held_;
  int spool_fd_ = -1;  // the held bytes past kHoldInMemory, when any
  uint64_t spooled_ = 0;
  size_t hold_in_memory_ = kHoldInMemory;
  size_t used_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::function<void()> before_first_write_;
};

// The process's one writer on standard output (descriptor 1).
OutputWriter& StandardOutput();

}  // namespace platform

#endif  // PLATFORM_FILES_STANDARD_OUTPUT_H_
