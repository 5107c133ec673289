/*
 * Copies bytes between callers and one growable buffer; reads and writes advance the same
 * position, so reading back what was written takes a Rewind first.
 */
#include "platform/files/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace platform {

size_t MemoryStream::Read(void* buffer, size_t size) {
  size_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  size_t count = std::min(size, available);
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return count;
}

void MemoryStream::Write(const void* buffer, size_t size) {
  if (size == 0) return;
  // With 10 bytes held and position 8, writing 4 grows the buffer to 12.
  if (bytes_.size() < position_ + size) bytes_.resize(position_ + size);
  std::memcpy(bytes_.data() + position_, buffer, size);
  position_ += size;
}

}  // namespace platform
