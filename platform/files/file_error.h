// The file error of the platform layer: an exception carrying one of the
// system's file-error causes (0-14) and, when the operating system reported
// it, the errno behind it.
//
// The causes are numbered as the system stores and reports them (an open
// reports its cause through an error record; a read or write throws). The
// framework turns every file error into the request error 3, and a bad seek
// into 4.
#ifndef PLATFORM_FILES_FILE_ERROR_H_
#define PLATFORM_FILES_FILE_ERROR_H_

#include <cstdint>
#include <exception>
#include <string>

namespace platform {

enum FileErrorCause : int32_t {
  kFileErrorNone = 0,
  kFileErrorGeneric = 1,
  kFileErrorFileNotFound = 2,
  kFileErrorBadPath = 3,
  kFileErrorTooManyOpenFiles = 4,
  kFileErrorAccessDenied = 5,
  kFileErrorInvalidFile = 6,
  kFileErrorRemoveCurrentDir = 7,
  kFileErrorDirectoryFull = 8,
  kFileErrorBadSeek = 9,
  kFileErrorHardIO = 10,
  kFileErrorSharingViolation = 11,
  kFileErrorLockViolation = 12,
  kFileErrorDiskFull = 13,
  kFileErrorEndOfFile = 14,
};

class FileError : public std::exception {
 public:
  explicit FileError(int32_t cause, int os_error = 0);

  int32_t cause() const { return cause_; }
  // The errno that caused the error; 0 when the layer found it itself.
  int os_error() const { return os_error_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int32_t cause_;
  int os_error_;
  std::string message_;
};

// errno as an operator reads it in a log: its name and the system's words
// ("ENOSPC (No space left on device)"), "errno N" for a number unknown.
std::string ErrnoName(int error);

// The error as an operator reads it: "file error cause 2: the file does not
// exist (ENOENT (No such file or directory))", the errno when there is one.
std::string FileErrorText(int32_t cause, int os_error);
inline std::string FileErrorText(const FileError& error) {
  return FileErrorText(error.cause(), error.os_error());
}

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_ERROR_H_
