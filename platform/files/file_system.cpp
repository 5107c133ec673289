/*
 * Reads, writes, replaces and cleans up files through POSIX calls, retrying reads and writes that
 * a signal interrupts. A replacement writes a temporary file beside the target, flushes it and
 * renames it over the target; the sweep later recognises abandoned temporaries by their names
 * alone, so the naming and its parser must change together. Updates under a lock instead rewrite
 * the file in place. The one state shared between calls is the counter that keeps temporary names
 * of one process apart.
 */
#include "platform/files/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/process/process.h"

namespace platform {
namespace {

FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  status.exists = true;
  status.is_directory = S_ISDIR(st.st_mode);
  status.is_regular = S_ISREG(st.st_mode);
  status.size = static_cast<uint64_t>(st.st_size);
  status.modified = {st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  status.device = st.st_dev;
  status.inode = st.st_ino;
  // This is the inode change time, not a creation time; a chmod moves it as well, even when the
  // contents stay the same.
  status.changed = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  return status;
}

// A TMPDIR that is set but empty counts as unset.
std::string TempDirectory() {
  const char* dir = std::getenv("TMPDIR");
  if (dir != nullptr && *dir != '\0') return dir;
  return "/tmp";
}

}  // namespace

FileTime CurrentFileTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return {now.tv_sec, now.tv_nsec};
}

FileStatus GetFileStatus(const std::string& path) {
  struct stat st{};
  // Every failure gives the default status, so a path that is forbidden looks the same here as one
  // that is missing; errno tells them apart.
  if (::stat(path.c_str(), &st) != 0) return {};
  return FromStat(st);
}

FileStatus GetFileStatus(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return {};
  return FromStat(st);
}

UniqueFd OpenForReading(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

UniqueFd OpenForReadingWithoutWaiting(const std::string& path) {
  // O_NOCTTY keeps a terminal opened by this path from becoming the controlling terminal of the
  // process. The descriptor stays in non-blocking mode after the open.
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

UniqueFd OpenForAppending(const std::string& path) {
  return UniqueFd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
}

// Reads until the system reports the end instead of trusting a size taken beforehand, so files
// that report size 0 or grow meanwhile are read too.
bool ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  UniqueFd fd = OpenForReading(path);
  if (!fd.valid()) return false;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      contents->clear();
      return false;
    }
    contents->append(buffer, static_cast<size_t>(n));
  }
}

namespace {

// Writes the contents under a unique name beside the target (the rename
// then stays on one file system; the counter separates threads, the pid
// processes), flushes them and renames the file over the target. A file
// of `private_mode` is 0600 whatever the umask; any other takes the mode
// of the file it replaces.
bool ReplaceThroughTemporary(const std::string& path, std::string_view contents,
                             bool private_mode) {
  static std::atomic<unsigned> counter{0};
  std::string temp = path + ".~" + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1));
  // O_EXCL makes the open fail if the name is already there, for instance left by an ended process
  // that had the same pid, instead of writing into that file.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                     private_mode ? 0600 : 0666));
  if (!fd.valid()) return false;
  bool ok = true;
  if (private_mode) {
    // The umask can take bits away from the mode given to open, but it has no effect on fchmod.
    ok = ::fchmod(fd.get(), 0600) == 0;
  } else if (struct stat old{}; ::stat(path.c_str(), &old) == 0) {
    ::fchmod(fd.get(), old.st_mode & 07777);
  }
  // The flush has to come before the rename; otherwise a crash could leave the new name on disk
  // with contents that never got there.
  ok = ok && WriteAll(fd.get(), contents.data(), contents.size()) && ::fsync(fd.get()) == 0;
  fd.Reset();
  if (ok && ::rename(temp.c_str(), path.c_str()) == 0) {
    // The rename is only durable once the directory entry is.
    SyncDirectoryOf(path);
    return true;
  }
  // The unlink may change errno, so the error of the step that failed is kept for the caller.
  int saved = errno;
  ::unlink(temp.c_str());
  errno = saved;
  return false;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::string_view contents) {
  return ReplaceThroughTemporary(path, contents, false);
}

bool SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // The slash is kept so that a file in the root still has a directory: "/a" gives "/", "etc/a"
  // gives "etc/" and a bare "a" gives ".".
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.valid() && ::fsync(dir.get()) == 0;
}

namespace {

// The writer's process id of a name "<name>.~<pid>" or "<name>.~<pid>.<n>";
// 0 for any other name.
pid_t LeftoverWriter(std::string_view name) {
  // The last mark counts, as the target's own name may contain one. For "a.ini.~41.7" the rest is
  // "41.7", the pid "41" and the counter "7", so the answer is 41. A mark at the very start has no
  // target name before it and is refused.
  size_t mark = name.rfind(".~");
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + 2);
  size_t dot = rest.find('.');
  std::string_view pid = rest.substr(0, dot);
  if (dot != std::string_view::npos) {
    std::string_view counter = rest.substr(dot + 1);
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos) {
      return 0;
    }
  }
  // Nine digits at most keep the number below 2147483647, so std::stol cannot throw and the cast
  // loses nothing.
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return static_cast<pid_t>(std::stol(std::string(pid)));
}

}  // namespace

// Collects the names first and removes the files after the listing is closed, so the directory
// does not change while it is being read. A file that cannot be removed is skipped and not
// counted.
int SweepReplaceLeftovers(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    pid_t writer = LeftoverWriter(entry->d_name);
    if (writer > 0 && ProcessHasEnded(writer)) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : names) {
    std::string path = directory + "/" + name;
    struct stat status{};
    // Only plain files: a directory or link of that name is somebody else's.
    if (::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::unlink(path.c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

bool ReplacePrivateFile(const std::string& path, std::string_view contents) {
  return ReplaceThroughTemporary(path, contents, true);
}

// The lock is taken before the first read and held until `fd` goes out of scope, on every return
// path, so `change` runs under it. `change` must not update the same file through this function:
// the second open would wait for the first one's lock forever. The lock is advisory and holds back
// only those who take it too.
bool UpdateLockedFile(const std::string& path,
                      const std::function<std::string(const std::string&)>& change) {
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  int locked;
  do {
    locked = ::flock(fd.get(), LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return false;
  std::string contents;
  char buffer[8192];
  for (uint64_t offset = 0;;) {
    const ssize_t n = ReadAt(fd.get(), buffer, sizeof buffer, offset);
    if (n < 0) return false;
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
    offset += static_cast<uint64_t>(n);
  }
  const std::string changed = change(contents);
  // Equal contents are not written, which also leaves the modification time alone.
  if (changed == contents) return true;
  // Written in place: a rename would leave the lock behind on the old file.
  if (::ftruncate(fd.get(), 0) != 0) return false;
  // Writes at explicit offsets from 0, going on after a short write where it stopped.
  size_t done = 0;
  while (done < changed.size()) {
    const ssize_t n = ::pwrite(fd.get(), changed.data() + done, changed.size() - done,
                               static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The size is checked before the line is added, so a file of exactly `rotate_at` bytes still takes
// one more line and may end up beyond the limit. With `keep` 4, ".2" becomes ".3", ".1" becomes
// ".2" and the full file becomes ".1"; going from the oldest down keeps a rename from overwriting
// a file not yet moved.
bool AppendPrivateLogLine(const std::string& path, std::string_view line, uint64_t rotate_at,
                          int keep) {
  const FileStatus status = GetFileStatus(path);
  // Two processes may both rotate; the later rename then only drops the
  // few lines written in between, which a log can afford.
  if (status.exists && status.size > rotate_at) {
    // `keep` files in all, the one written included: the rename onto the
    // oldest, ".(keep-1)", drops it.
    for (int k = keep - 2; k >= 1; --k) {
      ::rename((path + "." + std::to_string(k)).c_str(), (path + "." + std::to_string(k + 1)).c_str());
    }
    if (keep >= 2) {
      ::rename(path.c_str(), (path + ".1").c_str());
    } else {
      ::unlink(path.c_str());
    }
  }
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  std::string text(line);
  text.push_back('\n');
  // A short write is reported and not continued, since a second write could land behind another
  // process's line.
  const ssize_t n = ::write(fd.get(), text.data(), text.size());
  return n == static_cast<ssize_t>(text.size());
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Uses pread, so the descriptor's own position neither matters nor moves. An error after some
// bytes arrived still gives -1.
ssize_t ReadAt(int fd, void* data, size_t size, uint64_t offset) {
  size_t done = 0;
  char* p = static_cast<char*>(data);
  while (done < size) {
    ssize_t n = ::pread(fd, p + done, size - done, static_cast<off_t>(offset + done));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// A read error ends the loop like the end of input; the caller sees only a count below `size`.
size_t ReadStandardInput(void* data, size_t size) {
  size_t done = 0;
  char* p = static_cast<char*>(data);
  while (done < size) {
    ssize_t n = ::read(STDIN_FILENO, p + done, size - done);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

UniqueFd CreateUnlinkedTempFile() { return CreateUnlinkedTempFile(TempDirectory()); }

UniqueFd CreateUnlinkedTempFile(const std::string& dir) {
  // O_TMPFILE takes the directory itself as the path and creates a file that never has a name.
  UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (fd.valid()) return fd;
  // File systems without O_TMPFILE: a named file, unlinked at once.
  std::string name = dir + "/zwsXXXXXX";
  // mkostemp replaces the six X's inside `name`, so the unlink below removes the file actually
  // created.
  fd.Reset(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.valid()) ::unlink(name.c_str());
  return fd;
}

std::string GetCurrentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

std::string GetExecutableDirectory() {
  char buffer[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return GetCurrentDirectory();
  std::string path(buffer, static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return GetCurrentDirectory();
  return path.substr(0, slash);
}

}  // namespace platform
