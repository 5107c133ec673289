// Files as the servers and tools need them: status with nanosecond times,
// whole-file reads, atomic replacement, reads and writes that finish or fail,
// anonymous temporary files and the program's own directory.
//
// Every descriptor opened here is close-on-exec, so a child process started
// later inherits none of them. Failures are reported by result, with errno
// left as the system set it.
#ifndef PLATFORM_FILES_FILE_SYSTEM_H_
#define PLATFORM_FILES_FILE_SYSTEM_H_

#include <sys/types.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/process/unique_fd.h"

namespace platform {

// A point in time as seconds and nanoseconds since 1970 (UTC).
struct FileTime {
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  auto operator<=>(const FileTime&) const = default;
};

// The current time as the kernel stamps file times (its coarse clock, which
// may lag the precise clock by a tick), so that a file written after this
// call never looks older than the time it returned.
FileTime CurrentFileTime();

struct FileStatus {
  bool exists = false;
  bool is_directory = false;
  bool is_regular = false;
  uint64_t size = 0;
  FileTime modified;
  // What tells one file from another (device and inode) and a file from
  // itself before a change of its contents or attributes.
  uint64_t device = 0;
  uint64_t inode = 0;
  FileTime changed;
};

// Follows symbolic links; `exists` is false when the path cannot be reached.
FileStatus GetFileStatus(const std::string& path);
FileStatus GetFileStatus(int fd);

UniqueFd OpenForReading(const std::string& path);
// The same without waiting: a FIFO without a writer or a device that would
// block its open opens at once (or fails), so a caller that serves only
// regular files can look at what it opened and refuse the rest.
UniqueFd OpenForReadingWithoutWaiting(const std::string& path);
// Opens for appending, creating the file (mode 0666 less the umask).
UniqueFd OpenForAppending(const std::string& path);

// False when the file cannot be opened or read; `contents` is then empty.
bool ReadWholeFile(const std::string& path, std::string* contents);

// Writes `contents` to a new file beside `path` ("<path>.~<pid>.<n>"),
// flushes it to disk, renames it over `path` and flushes the directory, so
// a reader, a killed writer and a crash leave the old file or the new one,
// never a mix. An existing file's permission bits are kept.
bool ReplaceFile(const std::string& path, std::string_view contents);
// Flushes the directory that holds `path` (its entries: a new name, a
// rename or a removal); false when it cannot be opened or flushed.
bool SyncDirectoryOf(const std::string& path);
// Removes from `directory` the temporary files that ReplaceFile and its
// kind leave behind when their writer is killed ("<name>.~<pid>" and
// "<name>.~<pid>.<n>") whose process has ended; a live writer's stay.
// Answers how many it removed.
int SweepReplaceLeftovers(const std::string& directory);
// As ReplaceFile for a file only this account may read (mode 0600 whatever
// the old file's mode), with the directory entry synced too: once it
// returns true the new contents survive a crash, and until then the old
// file stays whole.
bool ReplacePrivateFile(const std::string& path, std::string_view contents);

// Reads the file at `path` (created empty with mode 0600 when missing)
// under an exclusive lock of it, hands its contents to `change` and, when
// `change` answers other contents, writes those in place of the old ones
// before the lock is let go; every process that updates the file this way
// sees the others' updates whole. False when the file cannot be opened,
// locked, read or written.
bool UpdateLockedFile(const std::string& path,
                      const std::function<std::string(const std::string&)>& change);

// Appends one line to a log file only this account may read (mode 0600),
// in one write, so lines of concurrent processes never mix. A file already
// past `rotate_at` bytes is first renamed to `path` + ".1", the older ones
// moving up to ".`keep - 1`" (the oldest dropped), so the log is `keep`
// files at most, the one written included (with 1, the full file is
// dropped). False when it cannot be written.
bool AppendPrivateLogLine(const std::string& path, std::string_view line, uint64_t rotate_at,
                          int keep = 1);

// Writes every byte, retrying short writes and interruptions.
bool WriteAll(int fd, const void* data, size_t size);
// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
// -1 on error.
ssize_t ReadAt(int fd, void* data, size_t size, uint64_t offset);

// Reads standard input until `size` bytes arrived or it ends (or fails);
// the bytes read.
size_t ReadStandardInput(void* data, size_t size);

// A read-write file in the temporary directory ($TMPDIR, else /tmp) that has
// no name: it disappears when its last descriptor is closed.
UniqueFd CreateUnlinkedTempFile();
// The same in `directory` (mode 0600).
UniqueFd CreateUnlinkedTempFile(const std::string& directory);

// The directory of the running program file, without a trailing "/"; the
// current directory when the program file cannot be found.
std::string GetExecutableDirectory();
std::string GetCurrentDirectory();

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_SYSTEM_H_
