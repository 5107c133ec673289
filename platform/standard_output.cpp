/*
 * Buffers output for one descriptor and, in text mode, turns each LF into CR LF before it is
 * stored. Write runs a one-time step before the first bytes and passes them through Put into the
 * buffer, while Flush and WriteDirect hand finished bytes to Send. Send alone decides whether they
 * are captured, cut off after the header block, dropped after a failure or written. Changing the
 * mode, the descriptor or the capture flushes first, so bytes already buffered still go where they
 * were meant to.
 */
#include "platform/standard_output.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file_system.h"
#include "platform/signals.h"

namespace platform {

OutputWriter::OutputWriter(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {
  // A client that hangs up must show up as a failed write, not end the
  // process before it can finish its commit.
  IgnoreBrokenPipe();
}

OutputWriter::~OutputWriter() { Flush(); }

void OutputWriter::Write(std::string_view bytes) {
  if (discard_) return;
  if (before_first_write_ && !bytes.empty()) {
    // Taken first: the step writes through this writer itself.
    std::function<void()> before = std::move(before_first_write_);
    // A moved-from std::function may still hold its target, so it is emptied by hand; otherwise
    // the step's own Write could start the step again.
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
  // The length leaves out the closing NUL that vsnprintf also writes, hence one byte more, cut off
  // again below. The first pass used up the arguments, so they are started anew.
  std::string large(static_cast<size_t>(length) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.resize(static_cast<size_t>(length));
  Write(large);
}

bool OutputWriter::Flush() {
  size_t used = used_;
  // Emptied whether or not Send succeeds, so Append finds room after a failed write and its loop
  // ends.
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
  // Must come before capturing_ is cleared, or the buffered tail would go to the descriptor.
  Flush();
  capturing_ = false;
  std::string kept;
  kept.swap(captured_);
  return kept;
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
  if (head_only_) {
    if (head_ended_) return;
    // The header block ends with its first empty line, CR LF or LF alone.
    for (size_t i = 0; i < size; ++i) {
      // The line state is a member, so an empty line split between two calls is still found. In
      // "A: b\r\n\r\n" the first LF sets at_line_start_, the CR leaves it alone, and the second LF
      // ends the head and is itself still sent.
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
