// A byte stream over a growable buffer in memory, with one position shared
// by reads and writes (as a file has). Used to compute and check stored forms
// without a file.
#ifndef PLATFORM_FILES_MEMORY_STREAM_H_
#define PLATFORM_FILES_MEMORY_STREAM_H_

#include <string>

#include "platform/files/byte_stream.h"

namespace platform {

class MemoryStream : public ByteStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::string bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t size) override;
  // Overwrites from the position on and extends the buffer as needed.
  void Write(const void* buffer, size_t size) override;

  void Rewind() { position_ = 0; }
  size_t position() const { return position_; }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  size_t position_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILES_MEMORY_STREAM_H_
