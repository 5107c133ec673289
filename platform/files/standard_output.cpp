#include "platform/files/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/files/file_system.h"
#include "platform/process/signals.h"

namespace platform {

OutputWriter::OutputWriter(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {
  // A client that hangs up must show up as a failed write, not end the
  // process before it can finish its commit.
  IgnoreBrokenPipe();
}

OutputWriter::~OutputWriter() {
  Flush();
  DropHold();
}

void OutputWriter::Write(std::string_view bytes) {
  if (discard_) return;
  if (before_first_write_ && !bytes.empty()) {
    // Taken first: the step writes through this writer itself.
    std::function<void()> before = std::move(before_first_write_);
    before_first_write_ = nullptr;
    before();
  }
  Put(bytes);
}

void OutputWriter::Put(std::string_view bytes) {
  if (binary_) {
    Append(bytes.data(), bytes.size());
    return;
  }
  while (!bytes.empty()) {
    const void* found = std::memchr(bytes.data(), '\n', bytes.size());
    if (found == nullptr) {
      Append(bytes.data(), bytes.size());
      return;
    }
    size_t before = static_cast<size_t>(static_cast<const char*>(found) - bytes.data());
    Append(bytes.data(), before);
    Append("\r\n", 2);
    bytes.remove_prefix(before + 1);
  }
}

void OutputWriter::WriteThrough(std::string_view bytes) { Put(bytes); }

void OutputWriter::WriteChar(char c) { Write(std::string_view(&c, 1)); }

void OutputWriter::Printf(const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof small) {
    Write(std::string_view(small, static_cast<size_t>(length)));
    return;
  }
  std::string large(static_cast<size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.resize(static_cast<size_t>(length));
  Write(large);
}

bool OutputWriter::Flush() {
  size_t used = used_;
  used_ = 0;
  Send(buffer_.get(), used);
  return !failed_;
}

void OutputWriter::WriteDirect(std::string_view bytes) {
  Flush();
  if (binary_) {
    Send(bytes.data(), bytes.size());
    return;
  }
  // The same line-end rule as the buffer, without keeping anything back.
  std::string text;
  text.reserve(bytes.size() + 16);
  for (char c : bytes) {
    if (c == '\n') text.push_back('\r');
    text.push_back(c);
  }
  Send(text.data(), text.size());
}

void OutputWriter::SetBinary(bool binary) {
  if (binary == binary_) return;
  Flush();
  binary_ = binary;
}

void OutputWriter::SetDescriptor(int fd) {
  Flush();
  fd_ = fd;
  failed_ = false;
}

void OutputWriter::BeginCapture() {
  Flush();
  captured_.clear();
  capturing_ = true;
}

std::string OutputWriter::EndCapture() {
  Flush();
  capturing_ = false;
  std::string kept;
  kept.swap(captured_);
  return kept;
}

void OutputWriter::BeginHold(size_t in_memory) {
  Flush();
  holding_ = true;
  hold_in_memory_ = in_memory;
}

namespace {

// An unlinked file for held bytes, so nothing is left behind by a kill.
int OpenSpoolFile() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string directory = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
  return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace

void OutputWriter::Hold(const char* bytes, size_t size) {
  if (spool_fd_ < 0 && held_.size() + size > hold_in_memory_) {
    const int fd = OpenSpoolFile();
    // Without a spool file (a full disk) the page stays in memory.
    if (fd >= 0 && WriteAll(fd, held_.data(), held_.size())) {
      spool_fd_ = fd;
      spooled_ = held_.size();
      held_.clear();
      held_.shrink_to_fit();
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  if (spool_fd_ >= 0 && WriteAll(spool_fd_, bytes, size)) {
    spooled_ += size;
    return;
  }
  if (spool_fd_ >= 0) {
    // The spool ran out of room half-way: what it held whole comes back
    // into memory so that nothing held is lost.
    std::string spooled(spooled_, '\0');
    const ssize_t n = ReadAt(spool_fd_, spooled.data(), spooled.size(), 0);
    spooled.resize(n > 0 ? static_cast<size_t>(n) : 0);
    ::close(spool_fd_);
    spool_fd_ = -1;
    spooled_ = 0;
    held_ = std::move(spooled);
  }
  held_.append(bytes, size);
}

bool OutputWriter::ReleaseHold() {
  Flush();
  if (!holding_) return !failed_;
  holding_ = false;
  if (spool_fd_ >= 0) {
    char block[65536];
    for (uint64_t at = 0; at < spooled_;) {
      const ssize_t n = ReadAt(spool_fd_, block, sizeof block, at);
      if (n <= 0) break;
      Send(block, static_cast<size_t>(n));
      at += static_cast<uint64_t>(n);
    }
    ::close(spool_fd_);
    spool_fd_ = -1;
    spooled_ = 0;
  }
  std::string held;
  held.swap(held_);
  Send(held.data(), held.size());
  return !failed_;
}

namespace {

// Where the header block at the start of `text` ends: `*blank` the start
// of its empty line, `*body` the first byte after it. False when the text
// has no empty line, or a line before it that is no header line.
bool FindHeaderBlockEnd(std::string_view text, size_t* blank, size_t* body,
                        bool* has_length) {
  *has_length = false;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      *blank = at;
      *body = end + 1;
      return true;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    constexpr std::string_view kLength = "content-length";
    if (colon == kLength.size()) {
      bool same = true;
      for (size_t i = 0; i < colon && same; ++i) {
        same = std::tolower(static_cast<unsigned char>(line[i])) == kLength[i];
      }
      if (same) *has_length = true;
    }
    at = end + 1;
  }
  return false;
}

}  // namespace

bool OutputWriter::ReleaseHoldWithLength() {
  Flush();
  if (!holding_) return !failed_;
  // The header block lies at the start: in the spool, in memory, or (a
  // spool begun within it) across both.
  constexpr size_t kHeadLimit = 64 * 1024;
  std::string head;
  if (spool_fd_ >= 0) {
    head.resize(static_cast<size_t>(std::min<uint64_t>(spooled_, kHeadLimit)));
    const ssize_t n = ReadAt(spool_fd_, head.data(), head.size(), 0);
    if (n < 0 || static_cast<size_t>(n) != head.size()) return ReleaseHold();
  }
  head.append(held_, 0, std::min(held_.size(), kHeadLimit - head.size()));
  size_t blank = 0, body = 0;
  bool has_length = false;
  if (!FindHeaderBlockEnd(head, &blank, &body, &has_length) || has_length) return ReleaseHold();
  const uint64_t total = spooled_ + held_.size();
  // Nothing follows (a redirect): there is nothing to cut short.
  if (total == body) return ReleaseHold();
  const std::string line = "Content-Length: " + std::to_string(total - body) +
                           (head[blank] == '\r' ? "\r\n" : "\n");
  holding_ = false;
  // Bytes [from, to) of what was held, the spool's first.
  const auto send_held = [this](uint64_t from, uint64_t to) {
    char block[65536];
    while (from < to && from < spooled_) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof block, std::min(to, spooled_) - from));
      const ssize_t n = ReadAt(spool_fd_, block, want, from);
      if (n <= 0) return;
      Send(block, static_cast<size_t>(n));
      from += static_cast<uint64_t>(n);
    }
    if (from < to) Send(held_.data() + (from - spooled_), static_cast<size_t>(to - from));
  };
  send_held(0, blank);
  Send(line.data(), line.size());
  send_held(blank, total);
  if (spool_fd_ >= 0) ::close(spool_fd_);
  spool_fd_ = -1;
  spooled_ = 0;
  held_.clear();
  held_.shrink_to_fit();
  return !failed_;
}

void OutputWriter::DropHold() {
  // What is buffered was written under the hold too.
  used_ = 0;
  holding_ = false;
  held_.clear();
  held_.shrink_to_fit();
  if (spool_fd_ >= 0) ::close(spool_fd_);
  spool_fd_ = -1;
  spooled_ = 0;
}

uint64_t OutputWriter::HeldSize() {
  Flush();
  return holding_ ? spooled_ + held_.size() : 0;
}

void OutputWriter::DropHoldAfter(uint64_t kept) {
  if (!holding_) return;
  // What is buffered was written after the mark.
  used_ = 0;
  if (spool_fd_ >= 0) {
    // The kept bytes come back into memory; what follows spools again
    // past the limit.
    std::string prefix(static_cast<size_t>(std::min(kept, spooled_)), '\0');
    const ssize_t n = ReadAt(spool_fd_, prefix.data(), prefix.size(), 0);
    prefix.resize(n > 0 ? static_cast<size_t>(n) : 0);
    ::close(spool_fd_);
    spool_fd_ = -1;
    spooled_ = 0;
    held_ = std::move(prefix);
  } else if (kept < held_.size()) {
    held_.resize(static_cast<size_t>(kept));
  }
}

void OutputWriter::Append(const char* bytes, size_t size) {
  while (size > 0) {
    if (used_ == kBufferSize) Flush();
    size_t room = kBufferSize - used_;
    size_t n = size < room ? size : room;
    std::memcpy(buffer_.get() + used_, bytes, n);
    used_ += n;
    bytes += n;
    size -= n;
  }
}

void OutputWriter::Send(const char* bytes, size_t size) {
  if (size == 0 || failed_) return;
  if (capturing_) {
    captured_.append(bytes, size);
    return;
  }
  if (holding_) {
    Hold(bytes, size);
    return;
  }
  if (head_only_) {
    if (head_ended_) return;
    // The header block ends with its first empty line, CR LF or LF alone.
    for (size_t i = 0; i < size; ++i) {
      if (bytes[i] == '\n') {
        if (at_line_start_) {
          head_ended_ = true;
          size = i + 1;
          break;
        }
        at_line_start_ = true;
      } else if (bytes[i] != '\r') {
        at_line_start_ = false;
      }
    }
  }
  sent_ = true;
  if (!WriteAll(fd_, bytes, size)) failed_ = true;
}

OutputWriter& StandardOutput() {
  static OutputWriter writer(STDOUT_FILENO);
  return writer;
}

}  // namespace platform
