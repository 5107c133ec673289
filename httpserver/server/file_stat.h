// A stat of a file as the server needs it: the platform's status, which
// tells one file from another and a file from itself before a change (its
// device and inode, and the time its contents or attributes last changed),
// so that a descriptor kept open can be checked against the path it was
// opened at.
#ifndef HTTPSERVER_SERVER_FILE_STAT_H_
#define HTTPSERVER_SERVER_FILE_STAT_H_

#include <string>

#include "platform/files/file_system.h"

struct CFileStat : platform::FileStatus {
  CFileStat() = default;
  // Implicit: every stat of the platform is one.
  CFileStat(const platform::FileStatus& status) : platform::FileStatus(status) {}

  // The same file, not changed in between (as far as its change time
  // shows).
  bool IsSameUnchanged(const CFileStat& other) const {
    return exists && other.exists && device == other.device && inode == other.inode &&
           changed == other.changed;
  }
};

// Follows symbolic links; `exists` is false when the path cannot be reached.
inline CFileStat StatFile(const std::string& path) { return platform::GetFileStatus(path); }
inline CFileStat StatFile(int fd) { return platform::GetFileStatus(fd); }

#endif  // HTTPSERVER_SERVER_FILE_STAT_H_
