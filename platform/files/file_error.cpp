/*
 * Turns a cause and an errno into text: a short message built once with the exception, and a
 * fuller one for logs that adds words for the cause and the errno's name.
 */
#include "platform/files/file_error.h"

#include <cstring>
#include <iterator>

namespace platform {

FileError::FileError(int32_t cause, int os_error)
    : cause_(cause), os_error_(os_error) {
  // Built here so that what(), which is noexcept, only hands out a pointer.
  message_ = "file error " + std::to_string(cause);
  if (os_error != 0) message_ += std::string(" (") + std::strerror(os_error) + ")";
}

std::string FileErrorText(int32_t cause, int os_error) {
  // Indexed by cause, so the order must follow FileErrorCause: entry 2 is kFileErrorFileNotFound.
  static const char* const kCauseTexts[] = {
      "no error",
      "the file could not be used",
      "the file does not exist",
      "the path is not valid",
      "too many files are open",
      "access is denied",
      "the file is not open",
      "the current directory cannot be removed",
      "the directory is full",
      "a seek failed",
      "the disk could not be read or written",
      "the file is in use by another process",
      "a locked part of the file was met",
      "the disk is full",
      "the file ended early",
  };
  std::string text = "file error cause " + std::to_string(cause);
  // A cause outside 0-14 keeps just its number, as in "file error cause 15".
  if (cause >= 0 && cause < static_cast<int32_t>(std::size(kCauseTexts))) {
    text += std::string(": ") + kCauseTexts[cause];
  }
  if (os_error != 0) text += " (" + ErrnoName(os_error) + ")";
  return text;
}

std::string ErrnoName(int error) {
  const char* name = ::strerrorname_np(error);
  // An unknown number yields a null name, which std::string must not be given.
  if (name == nullptr) return "errno " + std::to_string(error);
  return std::string(name) + " (" + ::strerrordesc_np(error) + ")";
}

}  // namespace platform
