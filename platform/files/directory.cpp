/*
 * Wraps an open directory descriptor and the system calls that work relative to it, with a few
 * helpers that take paths. Open or OpenChild has to succeed first; listing and removal then
 * resolve names against the held descriptor. List passes each accepted name to DescribeEntry,
 * which fills in its kind and flags. The free-space query answers from a process-wide override
 * when one is set, and otherwise from statvfs.
 */
#include "platform/files/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

namespace platform {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

DirectoryEntry DescribeEntry(int dir_fd, const char* name) {
  DirectoryEntry entry;
  entry.name = name;
  struct stat st{};
  // An entry that can't be examined, for instance because it was removed after being read, is
  // still listed, with the defaults: kOther and both flags false.
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return entry;
  if (S_ISLNK(st.st_mode)) {
    entry.kind = EntryKind::kSymbolicLink;
    struct stat target{};
    // Flags of 0 follow the link. A dangling link fails here and so counts as not reaching a
    // directory.
    entry.target_is_directory = ::fstatat(dir_fd, name, &target, 0) == 0 && S_ISDIR(target.st_mode);
    return entry;
  }
  if (S_ISDIR(st.st_mode)) {
    entry.kind = EntryKind::kDirectory;
    entry.target_is_directory = true;
    return entry;
  }
  entry.kind = S_ISREG(st.st_mode) ? EntryKind::kFile : EntryKind::kOther;
  entry.read_only = (st.st_mode & S_IWUSR) == 0;
  return entry;
}

}  // namespace

bool Directory::Open(const std::string& path, LinkRule rule) {
  // A trailing "/" would make open follow a link in the last place.
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  int flags = rule == LinkRule::kRefuse ? kOpenFlags : (kOpenFlags & ~O_NOFOLLOW);
  fd_.Reset(::open(trimmed.c_str(), flags));
  return fd_.valid();
}

bool Directory::OpenChild(const Directory& parent, const std::string& name) {
  fd_.Reset(::openat(parent.fd_.get(), name.c_str(), kOpenFlags));
  return fd_.valid();
}

bool Directory::List(std::vector<DirectoryEntry>* entries,
                     const std::function<bool(const std::string& name)>& wanted) const {
  entries->clear();
  // fdopendir takes over the descriptor it is given, so it gets its own.
  int copy = ::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  // The duplicate shares its read position with fd_, so without the rewind below a second List
  // would start where the first one stopped.
  std::unique_ptr<DIR, DirCloser> dir(::fdopendir(copy));
  if (dir == nullptr) {
    ::close(copy);
    return false;
  }
  ::rewinddir(dir.get());
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared each round because the calls made for the previous entry may have set it.
    errno = 0;
    dirent* found = ::readdir(dir.get());
    if (found == nullptr) return errno == 0;
    std::string_view name = found->d_name;
    if (name == "." || name == "..") continue;
    if (wanted && !wanted(found->d_name)) continue;
    entries->push_back(DescribeEntry(fd_.get(), found->d_name));
  }
}

bool Directory::RemoveFile(const std::string& name) const {
  return ::unlinkat(fd_.get(), name.c_str(), 0) == 0;
}

bool Directory::RemoveEmptyDirectory(const std::string& name) const {
  return ::unlinkat(fd_.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool MakeDirectory(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool RemoveEmptyDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

namespace {

int64_t& InjectedFreeBytes() {
  // Negative means no override; 0 is a real override that reports a full disk.
  static int64_t bytes = -1;
  return bytes;
}

}  // namespace

void SetFreeDiskBytesForTest(int64_t bytes) { InjectedFreeBytes() = bytes; }

bool GetFreeDiskBytes(const std::string& path, uint64_t* bytes) {
  if (InjectedFreeBytes() >= 0) {
    *bytes = static_cast<uint64_t>(InjectedFreeBytes());
    return true;
  }
  struct statvfs st{};
  if (::statvfs(path.c_str(), &st) != 0) return false;
  *bytes = static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
  return true;
}

}  // namespace platform
