/*
 * Wraps the system calls that rename, link, flush and compare files by path. Each function stands
 * alone and keeps no state; only the rename and the link fill the error record, through a shared
 * helper.
 */
#include "platform/files/file_names.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/file.h"
#include "platform/process/unique_fd.h"

namespace platform {

namespace {

// Reads errno before any other call can change it. The constant false lets a caller write `call ==
// 0 || Fail(error)`.
bool Fail(FileError* error) {
  const int os_error = errno;
  if (error) *error = FileError(FileCauseFromErrno(os_error), os_error);
  return false;
}

}  // namespace

bool RenameFile(const std::string& from, const std::string& to, FileError* error) {
  return ::rename(from.c_str(), to.c_str()) == 0 || Fail(error);
}

bool LinkFile(const std::string& existing, const std::string& new_name, FileError* error) {
  return ::link(existing.c_str(), new_name.c_str()) == 0 || Fail(error);
}

bool SyncParentDirectory(const std::string& path) {
  UniqueFd directory(::open(ParentDirectory(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return directory.valid() && ::fsync(directory.get()) == 0;
}

bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat first{};
  // Inode numbers repeat across file systems, so device and inode must both match.
  struct stat second{};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace platform
