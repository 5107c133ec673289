/*
 * Bytes live either in memory_ or in file_; file_.valid() is the switch that Append sets and
 * ReadAt follows.
 */
#include "httpserver/server/request_body.h"

#include <algorithm>
#include <cstring>

#include "platform/files/file_system.h"

bool CRequestBody::Append(const char* data, size_t size) {
  if (size == 0) return true;
  // A total of exactly 65536 bytes still stays in memory; one byte more moves it.
  if (!file_.valid() && memory_.size() + size <= kMemoryLimit) {
    memory_.append(data, size);
    size_ += size;
    return true;
  }
  if (!file_.valid()) {
    file_ = platform::CreateUnlinkedTempFile();
    // The buffered bytes go in first, so file offsets equal body offsets, as ReadAt needs.
    if (!file_.valid() || !platform::WriteAll(file_.get(), memory_.data(), memory_.size())) {
      file_.Reset();
      return false;
    }
    memory_.clear();
    memory_.shrink_to_fit();
  }
  if (!platform::WriteAll(file_.get(), data, size)) return false;
  size_ += size;
  return true;
}

ssize_t CRequestBody::ReadAt(uint64_t offset, char* buffer, size_t size) const {
  if (file_.valid()) return platform::ReadAt(file_.get(), buffer, size, offset);
  if (offset >= memory_.size()) return 0;
  size_t n = std::min<size_t>(size, memory_.size() - static_cast<size_t>(offset));
  std::memcpy(buffer, memory_.data() + offset, n);
  return static_cast<ssize_t>(n);
}
