/*
 * Turns a stat by path or by descriptor into the same CFileStat, so the two can be compared; a
 * failed call gives a default-constructed one.
 */
#include "httpserver/server/file_stat.h"

#include <sys/stat.h>

namespace {

CFileStat FromStat(const struct stat& st) {
  CFileStat status;
  status.exists = true;
  status.is_directory = S_ISDIR(st.st_mode);
  status.is_regular = S_ISREG(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  status.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  status.device = st.st_dev;
  status.inode = st.st_ino;
  // Moves even when a writer sets the modification time back.
  status.changed = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  return status;
}

}  // namespace

CFileStat StatFile(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? FromStat(st) : CFileStat{};
}

CFileStat StatFile(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 ? FromStat(st) : CFileStat{};
}
