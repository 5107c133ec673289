// What a stored form is written to and read from: an open file positioned at
// a record, or a buffer in memory. Object streams (store/objects/object_stream.h)
// build the system's byte conventions on top of it.
#ifndef PLATFORM_FILES_BYTE_STREAM_H_
#define PLATFORM_FILES_BYTE_STREAM_H_

#include <cstddef>

namespace platform {

class ByteStream {
 public:
  virtual ~ByteStream() = default;

  // Reads up to `size` bytes at the current position and moves past them.
  // Fewer bytes are delivered only at the end of the data; a failure of the
  // device throws FileError.
  virtual size_t Read(void* buffer, size_t size) = 0;
  // Writes every byte at the current position or throws FileError.
  virtual void Write(const void* buffer, size_t size) = 0;
};

}  // namespace platform

#endif  // PLATFORM_FILES_BYTE_STREAM_H_
