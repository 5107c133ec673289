#include "platform/files/file_error.h"

#include <cstring>

namespace platform {

FileError::FileError(int32_t cause, int os_error)
    : cause_(cause), os_error_(os_error) {
  message_ = "file error " + std::to_string(cause);
  if (os_error != 0) message_ += std::string(" (") + std::strerror(os_error) + ")";
}

std::string ErrnoName(int error) {
  const char* name = ::strerrorname_np(error);
  if (name == nullptr) return "errno " + std::to_string(error);
  return std::string(name) + " (" + ::strerrordesc_np(error) + ")";
}

}  // namespace platform
