// A file opened with a sharing mode, the file errors of the system, and a
// test hook that cuts every write after a given number.
//
// Sharing follows the system's two database modes: read-only with writers
// shut out (flock LOCK_SH), read-write with everybody shut out (flock
// LOCK_EX), or no lock at all. A lock that another open holds is the
// sharing violation (cause 11); every other failure carries the cause that
// errno maps onto.
//
// A file may keep a cache of 4 KiB pages. Reads are then served from it and
// writes collect in it until Flush, Close, a length change or a full cache
// writes them out, in ascending offset order. Nothing promises an order of
// writes between two flushes, so the cache loses no guarantee; Flush is the
// point at which data is on the disk (fdatasync). Without a cache every Read
// and Write goes straight to the operating system.
//
// A cached file that can be read is also mapped read-only, as long as it was
// when opened: pages the cache does not hold are read from the mapping,
// which shares the system's page cache, so reading costs neither a system
// call nor memory of the process's own. Written pages are read from the
// cache until they are written out, and the mapping sees them afterwards
// (the system keeps a shared mapping coherent with writes). The mapping
// relies on the sharing modes: nobody may cut the file while it is open (a
// cut would make reading the lost part fault), and only this open may write
// it; the file is unmapped before this open cuts it itself.
//
// Every operation that fails raises FileError, except Open, which reports
// through its optional error record. The destructor writes what is still
// pending but cannot report a failure: callers that need to know call Close.
#ifndef PLATFORM_FILES_FILE_H_
#define PLATFORM_FILES_FILE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/byte_stream.h"
#include "platform/files/file_error.h"

namespace platform {

// The cause of an errno value.
int32_t FileCauseFromErrno(int error_number);

// The directory that holds `path`: "." for a bare name, "/" for a name in
// the root.
std::string ParentDirectory(const std::string& path);

[[noreturn]] void ThrowFileError(int32_t cause, int os_error = 0);

enum class FileAccess { kRead, kWrite, kReadWrite };
enum class FileShare { kDenyNone, kDenyWrite, kExclusive };
enum class FileCreation {
  kOpenExisting,  // fail when missing
  kCreateNew,     // fail when present
  kCreateAlways,  // create or truncate
  kOpenAlways,    // create when missing, keep the content
};
enum class SeekOrigin { kBegin, kCurrent, kEnd };

struct FileOpenMode {
  FileAccess access = FileAccess::kRead;
  FileShare share = FileShare::kDenyWrite;
  FileCreation creation = FileCreation::kOpenExisting;
  // Pages of 4 KiB the file may hold in memory; 0 means no cache.
  int32_t cache_pages = 0;
  // How long the open waits for other holders of a lock it needs (see
  // platform/files/file_lock.h); 0 fails at once with a sharing violation.
  int32_t lock_wait_ms = 0;
};

class File : public ByteStream {
 public:
  static constexpr int64_t kPageSize = 4096;

  File() = default;
  ~File() override;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens the file; false with the cause in `error` when it cannot be opened
  // or locked (the error keeps its previous content on success). Refuses
  // (generic cause) when this object is already open.
  bool Open(const std::string& path, const FileOpenMode& mode, FileError* error = nullptr);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& GetPath() const { return path_; }
  bool CanWrite() const { return mode_.access != FileAccess::kRead; }

  // Writes what is pending, then releases the lock and the descriptor; the
  // descriptor is released even when the write fails.
  void Close();
  // Releases the lock and the descriptor and drops what was never written.
  void Discard();

  // How many files of this process are open for writing now. While none
  // is, ending the process without running destructors loses nothing a
  // file holds: what was read is only closed, and the system does that.
  static int32_t OpenForWriting();

  // The new position. A position before the start is a bad seek (9).
  int64_t Seek(int64_t offset, SeekOrigin origin);
  int64_t GetPosition() const { return position_; }
  int64_t GetLength() const { return length_; }
  // Grows (the new space is reserved on the disk where the file system can)
  // or cuts the file.
  void SetLength(int64_t length);
  // Makes sure the file can grow to `length` bytes, leaving its length as it
  // is: the room is reserved on the disk (fallocate, keeping the size), or,
  // where the file system cannot, its free space must hold the growth. A
  // full disk raises 13 here, before anything was written there.
  void Reserve(int64_t length);

  // Up to n bytes from the position; fewer only at the end of the file.
  size_t Read(void* buffer, size_t n) override;
  // Exactly n bytes, or the end-of-file error (14).
  void ReadExact(void* buffer, size_t n);
  void Write(const void* buffer, size_t n) override;
  // Writes what is pending and waits until the data is on the disk.
  void Flush();
  // Writes what is pending and waits until the device has taken it, without
  // asking the device to make it durable: the next Flush of any file on the
  // same device does that, since flushing a device's cache makes durable
  // every write it has completed. For a write whose durability can wait for
  // a later flush but must come before whatever that flush orders.
  void WriteBack();
  // Writes what is pending to the system, which takes it to the disk in its
  // own time: for a write that another open must see at once but whose loss
  // at a power cut costs nothing.
  void WriteOut();
  // Whether both files lie on one device, so that a flush of either makes
  // what WriteBack sent of the other durable.
  bool SharesDeviceWith(const File& other) const;
  // The `size` bytes at `offset` where they lie in the read-only mapping,
  // or nullptr when they are not all mapped or the cache holds a page of
  // them (which may be newer). The bytes stay readable until the file is
  // closed or cut, and show what this open writes there once it is written
  // out; a caller that keeps them must not write over them meanwhile.
  const uint8_t* MappedBytes(int64_t offset, int64_t size);

 private:
  struct Page {
    uint8_t bytes[kPageSize];
    bool dirty;
  };

  void CloseDescriptor();
  size_t ReadDirect(void* buffer, size_t n);
  void WriteDirect(const void* buffer, size_t n);
  size_t ReadCached(void* buffer, size_t n);
  void WriteCached(const void* buffer, size_t n);
  Page* GetPage(int64_t index, bool load);
  // The cached page, or nullptr when the cache does not hold it.
  Page* FindPage(int64_t index);
  // n bytes at `at` straight from the descriptor; zeros past its end.
  void ReadAt(uint8_t* out, size_t n, int64_t at);
  void Map();
  void Unmap();
  void WritePending();
  void DropCache();
  // Notes pages first..last as written by this open.
  void MarkWritten(int64_t first, int64_t last);
  // How many of the page's first bytes the disk may hold data in.
  int64_t StoredBytes(int64_t index) const;
  void Fail(int error_number);

  int fd_ = -1;
  std::string path_;
  FileOpenMode mode_;
  int64_t position_ = 0;
  int64_t length_ = 0;
  // What the disk holds of the file that this open did not write there:
  // the bytes below stored_below_ (its length at the open, lowered by cuts).
  // Above it, only the pages this open wrote hold anything; the rest is
  // space the file grew by, zeros that need no read.
  int64_t stored_below_ = 0;
  std::vector<bool> written_pages_;
  bool created_ = false;  // the directory entry still needs a sync
  std::unordered_map<int64_t, std::unique_ptr<Page>> pages_;
  std::vector<std::unique_ptr<Page>> spare_pages_;  // dropped pages, for reuse
  std::vector<int64_t> dirty_;
  // The pages used last, by index modulo kRecent: a commit's writes move
  // between a few pages (a block's head, the free block after it, the
  // record), each found again without a hash lookup.
  struct Recent {
    int64_t index = -1;
    Page* page = nullptr;
  };
  static constexpr size_t kRecent = 16;
  std::array<Recent, kRecent> recent_{};
  const uint8_t* map_ = nullptr;  // the file's first map_length_ bytes
  int64_t map_length_ = 0;
  // Reads through the cache so far; the file is mapped at the read after
  // kReadsBeforeMap while map_pending_ is set, or sooner once reads have
  // landed away from its own window kScatteredReadsBeforeMap times.
  static constexpr int32_t kReadsBeforeMap = 512;
  static constexpr int32_t kScatteredReadsBeforeMap = 8;
  bool map_pending_ = false;
  int32_t unmapped_reads_ = 0;
  int32_t scattered_reads_ = 0;
  // Before the mapping, a read from the descriptor takes a window of the
  // file around it (8 KiB, 64 KiB once the file is walked) into one buffer
  // that the process's files share, and
  // the next reads that fall inside it are served from there: records made
  // together lie together, and a request loads them one after the other. The
  // window is this file's while it carries window_id_, which every write,
  // cut, cache drop and reopen renews.
  void ReadThroughWindow(uint8_t* out, size_t n, int64_t at);
  void ForgetWindow();
  uint64_t window_id_ = 0;
};

// Whether a directory entry of any kind exists at the path.
bool PathExists(const std::string& path);
// Removes a file; false with the cause in `error` when it cannot.
bool RemoveFile(const std::string& path, FileError* error = nullptr);

// Test hook that stands for a power cut: after `writes` more writes (or
// length changes) every write, length change and flush of any file fails with
// a hard I/O error and changes nothing. A negative count disarms it.
void SetWriteCut(int64_t writes);
// Writes counted since the hook was last set.
int64_t WritesSinceCut();

}  // namespace platform

#endif  // PLATFORM_FILES_FILE_H_
