// The body of one request. Small bodies stay in memory; once a body grows
// past kMemoryLimit it moves to a temporary file that has no name, so an
// upload of any size costs disk rather than memory and leaves nothing
// behind when the request ends.
#ifndef HTTPSERVER_SERVER_REQUEST_BODY_H_
#define HTTPSERVER_SERVER_REQUEST_BODY_H_

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/process/unique_fd.h"

class CRequestBody {
 public:
  static constexpr size_t kMemoryLimit = 64 * 1024;

  // False when the temporary file cannot be created or written; the body
  // is then incomplete and the request must not be answered from it.
  bool Append(const char* data, size_t size);
  uint64_t size() const { return size_; }
  bool in_file() const { return file_.valid(); }
  // Up to `size` bytes from `offset`; fewer only at the end; -1 on error.
  ssize_t ReadAt(uint64_t offset, char* buffer, size_t size) const;

 private:
  std::string memory_;
  platform::UniqueFd file_;
  uint64_t size_ = 0;
};

#endif  // HTTPSERVER_SERVER_REQUEST_BODY_H_
