// A test helper that points the process's standard-output writer at an
// unnamed temporary file for its lifetime, so a test can read back exactly
// the bytes a page would have sent. The writer starts in text mode (or in
// binary mode, for tests that check texts rather than line ends) and gets
// its descriptor and mode back afterwards.
#ifndef PLATFORM_FILES_OUTPUT_CAPTURE_H_
#define PLATFORM_FILES_OUTPUT_CAPTURE_H_

#include <sys/types.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "platform/files/file_system.h"
#include "platform/files/standard_output.h"
#include "platform/process/unique_fd.h"

namespace platform {

class OutputCapture {
 public:
  explicit OutputCapture(bool binary = false)
      : file_(CreateUnlinkedTempFile()),
        old_fd_(StandardOutput().descriptor()),
        old_binary_(StandardOutput().IsBinary()) {
    if (!file_.valid()) throw std::runtime_error("no temporary file for the output");
    StandardOutput().SetDescriptor(file_.get());
    StandardOutput().SetBinary(binary);
  }
  ~OutputCapture() {
    StandardOutput().SetDescriptor(old_fd_);
    StandardOutput().SetBinary(old_binary_);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Everything written since the last Take (the buffer is flushed first).
  std::string Take() {
    StandardOutput().Flush();
    off_t end = ::lseek(file_.get(), 0, SEEK_END);
    std::string bytes(static_cast<size_t>(end > 0 ? end : 0), '\0');
    if (ReadAt(file_.get(), bytes.data(), bytes.size(), 0) < 0) bytes.clear();
    if (::ftruncate(file_.get(), 0) != 0 || ::lseek(file_.get(), 0, SEEK_SET) != 0) {
      throw std::runtime_error("cannot reset the captured output");
    }
    return bytes;
  }

 private:
  UniqueFd file_;
  int old_fd_;
  bool old_binary_;
};

}  // namespace platform

#endif  // PLATFORM_FILES_OUTPUT_CAPTURE_H_
