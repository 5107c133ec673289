#include "platform/files/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <climits>
#include <cstring>
#include <memory>

#include "platform/files/directory.h"
#include "platform/files/file_lock.h"
#include "platform/process/scope_exit.h"

namespace platform {

namespace {

int64_t NowMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// The write-cut hook: the number of writes still allowed, or -1 when off.
std::atomic<int64_t> g_writes_left{-1};
std::atomic<int64_t> g_writes_done{0};
// Set by the first write the hook refused: from then on nothing succeeds.
std::atomic<bool> g_cut{false};

// Counts one write against the hook; false when the cut has happened.
bool AllowWrite() {
  g_writes_done.fetch_add(1);
  int64_t left = g_writes_left.load();
  while (left >= 0) {
    if (left == 0) {
      g_cut.store(true);
      return false;
    }
    if (g_writes_left.compare_exchange_weak(left, left - 1)) return true;
  }
  return true;
}

bool IsCut() { return g_cut.load(); }

std::atomic<int32_t> g_open_for_writing{0};

}  // namespace

std::string ParentDirectory(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int32_t FileCauseFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return kFileErrorNone;
    case ENOENT:
      return kFileErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
      return kFileErrorBadPath;
    case EMFILE:
    case ENFILE:
      return kFileErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ETXTBSY:
      return kFileErrorAccessDenied;
    case EBADF:
      return kFileErrorInvalidFile;
    case ENOTEMPTY:
      return kFileErrorRemoveCurrentDir;
    case EMLINK:
      return kFileErrorDirectoryFull;
    case ESPIPE:
    case EOVERFLOW:
      return kFileErrorBadSeek;
    case EIO:
      return kFileErrorHardIO;
    case EWOULDBLOCK:
    case EBUSY:
      return kFileErrorSharingViolation;
    case ENOLCK:
    case EDEADLK:
      return kFileErrorLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kFileErrorDiskFull;
    default:
      return kFileErrorGeneric;
  }
}

void ThrowFileError(int32_t cause, int os_error) { throw FileError(cause, os_error); }

File::~File() {
  if (!IsOpen()) return;
  try {
    WritePending();
  } catch (const FileError&) {
    // No caller is left to tell; Close is the call that reports.
  }
  CloseDescriptor();
}

bool File::Open(const std::string& path, const FileOpenMode& mode, FileError* error) {
  auto fail = [&](int32_t cause, int os_error) {
    if (error) *error = FileError(cause, os_error);
    return false;
  };
  if (IsOpen()) return fail(kFileErrorGeneric, 0);
  if (path.empty()) return fail(kFileErrorBadPath, 0);

  int flags = O_CLOEXEC;
  switch (mode.access) {
    case FileAccess::kRead: flags |= O_RDONLY; break;
    case FileAccess::kWrite: flags |= O_WRONLY; break;
    case FileAccess::kReadWrite: flags |= O_RDWR; break;
  }
  const bool creates = mode.creation != FileCreation::kOpenExisting;
  if (creates && mode.access == FileAccess::kRead) return fail(kFileErrorAccessDenied, 0);
  switch (mode.creation) {
    case FileCreation::kOpenExisting: break;
    case FileCreation::kCreateNew: flags |= O_CREAT | O_EXCL; break;
    case FileCreation::kCreateAlways: flags |= O_CREAT; break;
    case FileCreation::kOpenAlways: flags |= O_CREAT; break;
  }
  // Only an open that may create asks first whether the file was there: an
  // open of an existing file cannot make one, and an exclusive create always does.
  const bool existed = mode.creation == FileCreation::kOpenExisting ||
                       (mode.creation != FileCreation::kCreateNew && PathExists(path));
  const int64_t wait_end = NowMs() + mode.lock_wait_ms;
  int fd = -1;
  struct stat info;
  for (;;) {
    fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return fail(FileCauseFromErrno(errno), errno);
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
      const int os_error = errno;
      ::close(fd);
      return fail(kFileErrorAccessDenied, os_error);
    }
    if (mode.share == FileShare::kDenyNone) break;
    const int64_t wait = mode.lock_wait_ms > 0 ? std::max<int64_t>(wait_end - NowMs(), 1) : 0;
    const int locked =
        LockWholeFile(fd, mode.share == FileShare::kExclusive, static_cast<int32_t>(wait));
    if (locked != 0) {
      ::close(fd);
      return fail(locked == EWOULDBLOCK ? kFileErrorSharingViolation : FileCauseFromErrno(locked),
                  locked);
    }
    if (mode.lock_wait_ms <= 0) break;
    // While this open waited, the holder may have replaced the file or
    // taken its name away: the lock is only worth something on the file
    // the path names now. And it may have grown or shrunk the file: its
    // length is what it is now that nobody writes it.
    struct stat now;
    const bool same = ::stat(path.c_str(), &now) == 0 && now.st_dev == info.st_dev &&
                      now.st_ino == info.st_ino;
    if (same && ::fstat(fd, &info) == 0) break;
    ::close(fd);
    if (NowMs() >= wait_end) return fail(kFileErrorSharingViolation, EWOULDBLOCK);
  }
  // Truncating only after the lock was taken never cuts a file under a
  // holder's feet.
  if (mode.creation == FileCreation::kCreateAlways && info.st_size > 0) {
    if (!AllowWrite() || ::ftruncate(fd, 0) != 0) {
      const int os_error = IsCut() ? EIO : errno;
      ::close(fd);
      return fail(FileCauseFromErrno(os_error), os_error);
    }
    info.st_size = 0;
  }
  fd_ = fd;
  path_ = path;
  mode_ = mode;
  if (CanWrite()) ++g_open_for_writing;
  position_ = 0;
  length_ = info.st_size;
  stored_below_ = length_;
  written_pages_.clear();
  created_ = !existed;
  // Mapped only once reads show the file is walked: a request reads a few
  // records, and faulting pages of a mapping in (and tearing it down at the
  // end) costs more than reading them.
  map_pending_ = mode_.cache_pages > 0 && mode_.access != FileAccess::kWrite;
  unmapped_reads_ = 0;
  scattered_reads_ = 0;
  ForgetWindow();
  return true;
}

void File::Map() {
  map_pending_ = false;
  if (mode_.cache_pages <= 0 || mode_.access == FileAccess::kWrite || length_ <= 0) return;
  if (static_cast<uint64_t>(length_) > SIZE_MAX) return;
  void* map = ::mmap(nullptr, static_cast<size_t>(length_), PROT_READ, MAP_SHARED, fd_, 0);
  // Without a mapping every page is read into the cache, as before.
  if (map == MAP_FAILED) return;
  // Records are read where they lie: mapping only the pages touched keeps
  // the process small, where the system would otherwise map their
  // neighbours too.
  ::madvise(map, static_cast<size_t>(length_), MADV_RANDOM);
  map_ = static_cast<const uint8_t*>(map);
  map_length_ = length_;
}

void File::Unmap() {
  if (map_ == nullptr) return;
  ::munmap(const_cast<uint8_t*>(map_), static_cast<size_t>(map_length_));
  map_ = nullptr;
  map_length_ = 0;
}

void File::CloseDescriptor() {
  ForgetWindow();
  Unmap();
  map_pending_ = false;
  DropCache();
  spare_pages_.clear();
  ::close(fd_);  // releases the flock as well
  fd_ = -1;
  if (CanWrite()) --g_open_for_writing;
  position_ = 0;
  length_ = 0;
  stored_below_ = 0;
  written_pages_.clear();
}

int32_t File::OpenForWriting() { return g_open_for_writing.load(std::memory_order_relaxed); }

void File::Close() {
  if (!IsOpen()) return;
  ScopeExit close([this] { CloseDescriptor(); });
  WritePending();
}

void File::Discard() {
  if (IsOpen()) CloseDescriptor();
}

void File::Fail(int error_number) {
  ThrowFileError(FileCauseFromErrno(error_number), error_number);
}

int64_t File::Seek(int64_t offset, SeekOrigin origin) {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  int64_t base = 0;
  switch (origin) {
    case SeekOrigin::kBegin: base = 0; break;
    case SeekOrigin::kCurrent: base = position_; break;
    case SeekOrigin::kEnd: base = length_; break;
  }
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
    ThrowFileError(kFileErrorBadSeek);
  }
  position_ = base + offset;
  return position_;
}

void File::SetLength(int64_t length) {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (!CanWrite()) ThrowFileError(kFileErrorAccessDenied);
  if (length < 0) ThrowFileError(kFileErrorBadSeek);
  if (length == length_) return;
  ForgetWindow();
  if (length < length_) {
    WritePending();
    DropCache();
    if (length < map_length_) Unmap();
    if (!AllowWrite()) ThrowFileError(kFileErrorHardIO, EIO);
    if (::ftruncate(fd_, length) != 0) Fail(errno);
    length_ = length;
    // The cut zeroes whatever lies past it.
    stored_below_ = std::min(stored_below_, length_);
    if (static_cast<int64_t>(written_pages_.size()) * kPageSize > length_) {
      written_pages_.resize(static_cast<size_t>((length_ + kPageSize - 1) / kPageSize));
    }
    return;
  }
  if (!AllowWrite()) ThrowFileError(kFileErrorHardIO, EIO);
  // Reserving the space now lets a full disk show up here, before any of the
  // data that is to go there was written.
  const int result = ::posix_fallocate(fd_, length_, length - length_);
  if (result != 0) {
    if (result != EOPNOTSUPP && result != EINVAL) Fail(result);
    if (::ftruncate(fd_, length) != 0) Fail(errno);
  }
  length_ = length;
}

void File::Reserve(int64_t length) {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (!CanWrite()) ThrowFileError(kFileErrorAccessDenied);
  if (length <= length_) return;
  if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, length_, length - length_) == 0) return;
  const int error = errno;
  if (error != EOPNOTSUPP && error != EINVAL && error != ENOSYS) Fail(error);
  uint64_t free_bytes = 0;
  if (GetFreeDiskBytes(path_, &free_bytes) && free_bytes < static_cast<uint64_t>(length - length_)) {
    Fail(ENOSPC);
  }
}

size_t File::Read(void* buffer, size_t n) {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (mode_.access == FileAccess::kWrite) ThrowFileError(kFileErrorAccessDenied);
  if (n == 0 || position_ >= length_) return 0;
  return mode_.cache_pages > 0 ? ReadCached(buffer, n) : ReadDirect(buffer, n);
}

void File::ReadExact(void* buffer, size_t n) {
  if (Read(buffer, n) != n) ThrowFileError(kFileErrorEndOfFile);
}

void File::Write(const void* buffer, size_t n) {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (!CanWrite()) ThrowFileError(kFileErrorAccessDenied);
  if (n == 0) return;
  if (position_ > INT64_MAX - static_cast<int64_t>(n)) ThrowFileError(kFileErrorBadSeek);
  ForgetWindow();
  if (mode_.cache_pages > 0) {
    WriteCached(buffer, n);
  } else {
    WriteDirect(buffer, n);
  }
}

void File::Flush() {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (!CanWrite()) return;
  WritePending();
  if (IsCut()) ThrowFileError(kFileErrorHardIO, EIO);
  if (::fdatasync(fd_) != 0) Fail(errno);
  if (!created_) return;
  // A new file is only durable once its directory entry is.
  const int dir = ::open(ParentDirectory(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) Fail(errno);
  const int result = ::fsync(dir);
  const int os_error = errno;
  ::close(dir);
  if (result != 0) Fail(os_error);
  created_ = false;
}

void File::WriteOut() {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (!CanWrite()) return;
  WritePending();
  if (IsCut()) ThrowFileError(kFileErrorHardIO, EIO);
}

void File::WriteBack() {
  if (!IsOpen()) ThrowFileError(kFileErrorInvalidFile);
  if (!CanWrite()) return;
  WritePending();
  if (IsCut()) ThrowFileError(kFileErrorHardIO, EIO);
  if (::sync_file_range(fd_, 0, 0,
                        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE |
                            SYNC_FILE_RANGE_WAIT_AFTER) != 0) {
    Fail(errno);
  }
}

bool File::SharesDeviceWith(const File& other) const {
  struct stat mine {}, theirs {};
  return IsOpen() && other.IsOpen() && ::fstat(fd_, &mine) == 0 &&
         ::fstat(other.fd_, &theirs) == 0 && mine.st_dev == theirs.st_dev;
}

namespace {

// A file's first reads take small windows; once it has served
// kReadsBeforeWideWindow reads and then reads past its own window, it is
// being walked (a portal's lists load their elements by date, here and
// there in a stretch of the file) and takes wide ones. A miss because
// another file's reads took the window is no walk: the file reads a small
// window again. A window starts at a multiple of half its size, so that it
// also holds what lies just before the read (or at the read, for a record
// too long for that); the small one holds any record's first read (its
// head and up to 4096 bytes) wherever in its half that starts, so a
// record's first read never moves a small window off the table page read
// just before it.
constexpr size_t kNarrowWindow = 16384;
constexpr size_t kWideWindow = 65536;
constexpr int32_t kReadsBeforeWideWindow = 16;

struct ReadWindow {
  uint64_t owner = 0;  // the window_id_ of the file whose bytes these are
  int64_t start = 0;
  size_t size = 0;
  uint8_t bytes[kWideWindow];
};

// One window per thread (made at its first read): a program that reads
// stored files on several threads never copies another thread's bytes.
ReadWindow& SharedWindow() {
  thread_local std::unique_ptr<ReadWindow> window;
  // Default-initialised: the bytes are only read after a read filled them,
  // and zeroing them would touch every page of a window a request may use
  // a few kilobytes of.
  if (!window) window.reset(new ReadWindow);
  return *window;
}

std::atomic<uint64_t> next_window_id{0};

}  // namespace

void File::ForgetWindow() { window_id_ = next_window_id.fetch_add(1) + 1; }

void File::ReadThroughWindow(uint8_t* out, size_t n, int64_t at) {
  ReadWindow& window = SharedWindow();
  const bool inside = window.owner == window_id_ && at >= window.start &&
                      at - window.start <= static_cast<int64_t>(window.size) &&
                      n <= window.size - static_cast<size_t>(at - window.start);
  if (!inside) {
    // A read that lands neither in the file's own window nor in the stretch
    // just after it: once that happens a few times the file is being read
    // here and there (a calendar's entries of a week, a request's look-ups
    // in a large map), where each miss copies a whole window for one record
    // and the mapping serves every read without a copy.
    const bool own = window.owner == window_id_;
    const bool onward = at >= window.start &&
                        at < window.start + static_cast<int64_t>(window.size + kNarrowWindow);
    if (own && !onward) ++scattered_reads_;
    const size_t wanted =
        unmapped_reads_ > kReadsBeforeWideWindow && own ? kWideWindow : kNarrowWindow;
    int64_t start = at - at % static_cast<int64_t>(wanted / 2);
    // A record longer than half the window starts its window.
    if (at + static_cast<int64_t>(n) > start + static_cast<int64_t>(wanted)) start = at;
    if (n >= wanted || length_ - start <= static_cast<int64_t>(n)) {
      ReadAt(out, n, at);
      return;
    }
    const size_t size = static_cast<size_t>(std::min<int64_t>(wanted, length_ - start));
    window.owner = 0;  // a failed read leaves no window behind
    ReadAt(window.bytes, size, start);
    window.owner = window_id_;
    window.start = start;
    window.size = size;
  }
  std::memcpy(out, window.bytes + (at - window.start), n);
}

void File::ReadAt(uint8_t* out, size_t n, int64_t at) {
  size_t have = 0;
  while (have < n) {
    const ssize_t got = ::pread(fd_, out + have, n - have, at + static_cast<int64_t>(have));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (got == 0) break;
    have += static_cast<size_t>(got);
  }
  // Space the file was grown by but that was never written reads as zeros.
  std::memset(out + have, 0, n - have);
}

size_t File::ReadDirect(void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, out + done, n - done, position_);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
    position_ += got;
    // A short read that reached the length the file had is its end: asking
    // again would only answer nothing (a page template is read so, each
    // in one call).
    if (done < n && position_ >= length_) break;
  }
  return done;
}

void File::WriteDirect(const void* buffer, size_t n) {
  if (!AllowWrite()) ThrowFileError(kFileErrorHardIO, EIO);
  const auto* in = static_cast<const uint8_t*>(buffer);
  MarkWritten(position_ / kPageSize, (position_ + static_cast<int64_t>(n) - 1) / kPageSize);
  size_t done = 0;
  while (done < n) {
    const ssize_t put = ::pwrite(fd_, in + done, n - done, position_);
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    done += static_cast<size_t>(put);
    position_ += put;
  }
  length_ = std::max(length_, position_);
}

void File::MarkWritten(int64_t first, int64_t last) {
  if (static_cast<int64_t>(written_pages_.size()) <= last) {
    written_pages_.resize(static_cast<size_t>(last + 1));
  }
  for (int64_t index = first; index <= last; ++index) {
    written_pages_[static_cast<size_t>(index)] = true;
  }
}

int64_t File::StoredBytes(int64_t index) const {
  const int64_t start = index * kPageSize;
  if (index < static_cast<int64_t>(written_pages_.size()) &&
      written_pages_[static_cast<size_t>(index)]) {
    return kPageSize;
  }
  return std::clamp<int64_t>(stored_below_ - start, 0, kPageSize);
}

File::Page* File::GetPage(int64_t index, bool load) {
  Recent& recent = recent_[static_cast<size_t>(index) % kRecent];
  if (recent.index == index) return recent.page;
  auto found = pages_.find(index);
  Page* page = nullptr;
  if (found != pages_.end()) {
    page = found->second.get();
  } else {
    if (static_cast<int64_t>(pages_.size()) >= mode_.cache_pages) {
      WritePending();
      DropCache();
    }
    std::unique_ptr<Page> fresh;
    if (spare_pages_.empty()) {
      fresh.reset(new Page);
    } else {
      fresh = std::move(spare_pages_.back());
      spare_pages_.pop_back();
    }
    fresh->dirty = false;
    const int64_t start = index * kPageSize;
    size_t have = 0;
    if (load && start < map_length_) {
      have = static_cast<size_t>(std::min<int64_t>(kPageSize, map_length_ - start));
      std::memcpy(fresh->bytes, map_ + start, have);
    }
    // Space the file grew by and this open has not written is zeros on the
    // disk: a new block's head written there needs no read.
    const int64_t stored = StoredBytes(index);
    if (load && static_cast<int64_t>(have) < stored) {
      ReadAt(fresh->bytes + have, static_cast<size_t>(stored) - have, start + static_cast<int64_t>(have));
      have = static_cast<size_t>(stored);
    }
    std::memset(fresh->bytes + have, 0, kPageSize - have);
    page = fresh.get();
    pages_.emplace(index, std::move(fresh));
  }
  // Not `recent`: dropping the cache above emptied every slot.
  recent_[static_cast<size_t>(index) % kRecent] = {index, page};
  return page;
}

File::Page* File::FindPage(int64_t index) {
  const Recent& recent = recent_[static_cast<size_t>(index) % kRecent];
  if (recent.index == index) return recent.page;
  if (pages_.empty()) return nullptr;
  auto found = pages_.find(index);
  return found == pages_.end() ? nullptr : found->second.get();
}

const uint8_t* File::MappedBytes(int64_t offset, int64_t size) {
  if (map_ == nullptr || offset < 0 || size < 0 || offset > map_length_ - size ||
      offset > length_ - size) {
    return nullptr;
  }
  if (size > 0 && !pages_.empty()) {
    for (int64_t index = offset / kPageSize; index <= (offset + size - 1) / kPageSize; ++index) {
      if (FindPage(index) != nullptr) return nullptr;
    }
  }
  return map_ + offset;
}

size_t File::ReadCached(void* buffer, size_t n) {
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t available = static_cast<size_t>(std::min<int64_t>(
      static_cast<int64_t>(n), length_ - position_));
  if (map_pending_ &&
      (++unmapped_reads_ > kReadsBeforeMap || scattered_reads_ > kScatteredReadsBeforeMap)) {
    Map();
  }
  size_t done = 0;
  while (done < available) {
    const int64_t index = position_ / kPageSize;
    const size_t offset = static_cast<size_t>(position_ % kPageSize);
    const size_t chunk = std::min(available - done, static_cast<size_t>(kPageSize) - offset);
    const Page* page = FindPage(index);
    if (page == nullptr && position_ + static_cast<int64_t>(chunk) <= map_length_) {
      std::memcpy(out + done, map_ + position_, chunk);
      done += chunk;
      position_ += static_cast<int64_t>(chunk);
      continue;
    }
    if (page == nullptr && map_pending_) {
      // Not mapped yet: the pages the cache does not hold come straight
      // from the file, in one call for the whole run of them.
      size_t run = chunk;
      while (done + run < available &&
             FindPage((position_ + static_cast<int64_t>(run)) / kPageSize) == nullptr) {
        run += std::min(available - done - run, static_cast<size_t>(kPageSize));
      }
      ReadThroughWindow(out + done, run, position_);
      done += run;
      position_ += static_cast<int64_t>(run);
      continue;
    }
    if (page == nullptr) page = GetPage(index, true);
    std::memcpy(out + done, page->bytes + offset, chunk);
    done += chunk;
    position_ += static_cast<int64_t>(chunk);
  }
  return done;
}

void File::WriteCached(const void* buffer, size_t n) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const int64_t index = position_ / kPageSize;
    const size_t offset = static_cast<size_t>(position_ % kPageSize);
    const size_t chunk = std::min(n - done, static_cast<size_t>(kPageSize) - offset);
    // A page written whole needs nothing from the disk; a page at or past
    // the end of the file has nothing there to read.
    const bool whole = offset == 0 && chunk == static_cast<size_t>(kPageSize);
    Page* page = GetPage(index, !whole && index * kPageSize < length_);
    std::memcpy(page->bytes + offset, in + done, chunk);
    if (!page->dirty) {
      page->dirty = true;
      dirty_.push_back(index);
      MarkWritten(index, index);
    }
    done += chunk;
    position_ += static_cast<int64_t>(chunk);
    length_ = std::max(length_, position_);
  }
}

void File::WritePending() {
  if (dirty_.empty()) return;
  ForgetWindow();
  std::sort(dirty_.begin(), dirty_.end());
  std::vector<int64_t> indexes;
  indexes.swap(dirty_);
  // What could not be written is lost; keeping it would let a later flush
  // write it after writes that were meant to follow it.
  ScopeExit drop([this] { DropCache(); });
  {
    size_t i = 0;
    while (i < indexes.size()) {
      // One write per run of adjacent pages.
      std::vector<iovec> run;
      const int64_t first = indexes[i];
      int64_t bytes = 0;
      while (i < indexes.size() && indexes[i] == first + static_cast<int64_t>(run.size()) &&
             run.size() < IOV_MAX) {
        Page* page = pages_.at(indexes[i]).get();
        page->dirty = false;
        const int64_t start = indexes[i] * kPageSize;
        const int64_t size = std::min<int64_t>(kPageSize, length_ - start);
        if (size <= 0) break;
        run.push_back({page->bytes, static_cast<size_t>(size)});
        bytes += size;
        ++i;
        if (size < kPageSize) break;
      }
      if (run.empty()) {
        ++i;
        continue;
      }
      if (!AllowWrite()) ThrowFileError(kFileErrorHardIO, EIO);
      int64_t offset = first * kPageSize;
      size_t k = 0;
      while (bytes > 0) {
        const ssize_t put = ::pwritev(fd_, run.data() + k, static_cast<int>(run.size() - k), offset);
        if (put < 0) {
          if (errno == EINTR) continue;
          Fail(errno);
        }
        bytes -= put;
        offset += put;
        size_t left = static_cast<size_t>(put);
        while (k < run.size() && left >= run[k].iov_len) {
          left -= run[k].iov_len;
          ++k;
        }
        if (k < run.size()) {
          run[k].iov_base = static_cast<uint8_t*>(run[k].iov_base) + left;
          run[k].iov_len -= left;
        }
      }
    }
  }
  drop.Dismiss();
}

void File::DropCache() {
  // Pages are kept for reuse while the file is open; a cache refills at
  // once after it was dropped.
  ForgetWindow();
  if (IsOpen()) {
    for (auto& page : pages_) spare_pages_.push_back(std::move(page.second));
  }
  pages_.clear();
  dirty_.clear();
  recent_.fill(Recent{});
}

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool RemoveFile(const std::string& path, FileError* error) {
  if (::unlink(path.c_str()) == 0) return true;
  if (error) *error = FileError(FileCauseFromErrno(errno), errno);
  return false;
}

void SetWriteCut(int64_t writes) {
  g_writes_done.store(0);
  g_cut.store(false);
  g_writes_left.store(writes < 0 ? -1 : writes);
}

int64_t WritesSinceCut() { return g_writes_done.load(); }

}  // namespace platform
