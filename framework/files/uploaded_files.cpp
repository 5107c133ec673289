/*
 * Keeps the bytes of a request's uploads in one run, in memory or in an unlinked temporary file
 * (the spool), and hands them out by entry as ranges with an inclusive end. AppendData gathers
 * small pieces in pending_, which FinishData writes out; reading the spool or naming it needs that
 * done first. SaveToFile tries to give the spool itself a name and otherwise copies the range in
 * blocks. A write failure is remembered until RemoveAll, which also frees the entries that callers
 * point at.
 */
#include "framework/files/uploaded_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/file_names.h"
#include "platform/files/file_system.h"
#include "store/objects/object_stream.h"
#include "store/objects/script_object.h"

namespace {

constexpr int64_t kCopyBlock = 64 * 1024;

}  // namespace

// A main type that is set marks the split as done. image/png gives image and png; a type without a
// slash becomes the main type, with an empty subtype.
void CUploadedFile::SplitContentType() {
  if (!main_type.empty()) return;
  size_t slash = content_type.find('/');
  if (slash == std::string::npos) {
    main_type = content_type;
    subtype.clear();
    return;
  }
  main_type = content_type.substr(0, slash);
  subtype = content_type.substr(slash + 1);
}

// A range that is reversed or reaches past the data counts as empty. With 10 bytes of data, 7 to 9
// gives 3 and 7 to 10 gives 0.
int32_t CUploadedFile::GetSize() const {
  if (owner == nullptr || start < 0 || end < start) return 0;
  if (int64_t{end} >= owner->GetDataLength()) return 0;
  return end - start + 1;
}

std::string CUploadedFile::ReadData() const {
  std::string data(static_cast<size_t>(GetSize()), '\0');
  if (!data.empty() && !owner->ReadData(start, data.data(), data.size())) data.clear();
  return data;
}

bool CUploadedFile::SaveToFile(const std::string& path, platform::FileError* error) const {
  // Every entry with data has at least one byte.
  int32_t size = GetSize();
  if (size == 0) return false;
  platform::File file;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kWrite;
  mode.share = platform::FileShare::kDenyNone;
  mode.creation = platform::FileCreation::kCreateAlways;
  // This must come before Open: linkat refuses a path that exists, and opening would create it.
  if (owner->NameWholeSpool(start, size, path)) return true;
  if (!file.Open(path, mode, error)) return false;
  try {
    file.SetLength(size);
    file.Seek(0, platform::SeekOrigin::kBegin);
    // A block at a time, whatever the size of the upload.
    std::vector<char> block(static_cast<size_t>(std::min<int64_t>(kCopyBlock, size)));
    for (int64_t done = 0; done < size;) {
      const size_t length = static_cast<size_t>(std::min<int64_t>(kCopyBlock, size - done));
      if (!owner->ReadData(start + done, block.data(), length)) {
        throw platform::FileError(platform::kFileErrorGeneric);
      }
      file.Write(block.data(), length);
      done += static_cast<int64_t>(length);
    }
    file.Flush();
    file.Close();
  } catch (const platform::FileError& failure) {
    if (error) *error = failure;
    file.Discard();
    platform::RemoveFile(path);
    return false;
  }
  return true;
}

CUploadedFile* CUploadedFiles::AddNew() {
  auto file = std::make_unique<CUploadedFile>();
  file->owner = this;
  return files_.AddTail(std::move(file));
}

CUploadedFile* CUploadedFiles::FindByName(const char* name) const {
  for (CUploadedFile* file : files_.items()) {
    if (NameEquals(file->name.c_str(), name)) return file;
  }
  return nullptr;
}

CUploadedFile* CUploadedFiles::FindByNumber(int32_t n) const {
  char name[16];
  std::snprintf(name, sizeof name, "%d", n);
  return FindByName(name);
}

void CUploadedFiles::RemoveAll() {
  files_.RemoveAll();
  body_.reset();
  body_length_ = 0;
  spool_.Reset();
  spool_length_ = 0;
  pending_.clear();
  pending_failed_ = false;
  spool_named_ = false;
  written_back_ = 0;
  failed_ = false;
  failed_on_full_disk_ = false;
  failed_too_large_ = false;
}

char* CUploadedFiles::AllocateBody(size_t length) {
  body_.reset(new char[length + 1]());
  body_length_ = length;
  return body_.get();
}

bool CUploadedFiles::AppendData(const char* data, size_t length) {
  if (length == 0) return true;
  // The limit is tested before anything is stored, so a piece that would cross it is refused
  // whole: with a limit of 10 and 8 held, 3 more are refused. A negative limit means none.
  if (data_limit_ >= 0 && spool_length_ + static_cast<int64_t>(length) > data_limit_) {
    SetFailedTooLarge();
    return false;
  }
  if (!spool_.valid()) {
    if (!spool_directory_.empty()) spool_ = platform::CreateUnlinkedTempFile(spool_directory_);
    if (!spool_.valid()) spool_ = platform::CreateUnlinkedTempFile();
  }
  // Entries hold their offsets as int32_t, so the data may not outgrow that type.
  const bool fits = spool_length_ + static_cast<int64_t>(length) <= INT32_MAX;
  if (!spool_.valid() || !fits || pending_failed_) {
    FailWrite(errno, fits);
    return false;
  }
  if (pending_.size() + length > kSpoolBuffer && !FinishData()) return false;
  // With a length of at least kSpoolBuffer, even one held byte exceeds the buffer and was written
  // out above, which keeps the bytes in order.
  if (length >= kSpoolBuffer) {
    // Nothing is held now: a large piece goes straight on.
    if (!platform::WriteAll(spool_.get(), data, length)) {
      FailWrite(errno, true);
      return false;
    }
    spool_length_ += static_cast<int64_t>(length);
    StartWriteBack();
    return true;
  } else {
    if (pending_.capacity() < kSpoolBuffer) pending_.reserve(kSpoolBuffer);
    pending_.insert(pending_.end(), data, data + length);
  }
  spool_length_ += static_cast<int64_t>(length);
  return true;
}

bool CUploadedFiles::FinishData() {
  if (pending_failed_) return false;
  if (pending_.empty()) return true;
  const bool written = platform::WriteAll(spool_.get(), pending_.data(), pending_.size());
  if (!written) FailWrite(errno, true);
  // Cleared before StartWriteBack, which subtracts the held bytes from the spool length to learn
  // what was written.
  pending_.clear();
  if (written) StartWriteBack();
  return written;
}

void CUploadedFiles::StartWriteBack() {
  // A large upload is mostly stored as it is (NameWholeSpool), and then
  // synced: its pages go to the disk while the rest arrives, rather than
  // all at that sync. Small ones are left to the system.
  const int64_t written = spool_length_ - static_cast<int64_t>(pending_.size());
  // Only whole steps are started: after two and a half, two are on their way and the rest waits.
  // The call does not wait for the disk; the fdatasync in NameWholeSpool does.
  while (written - written_back_ >= kWriteBackStep) {
    ::sync_file_range(spool_.get(), written_back_, kWriteBackStep, SYNC_FILE_RANGE_WRITE);
    written_back_ += kWriteBackStep;
  }
}

bool CUploadedFiles::NameWholeSpool(int64_t start, int64_t size, const std::string& path) {
  // Only an entry that is the entire spool can take it over, and only once, since a second name
  // would make two stored files share one content. On false, SaveToFile copies instead.
  if (!spool_.valid() || spool_named_ || start != 0 || size != spool_length_) return false;
  if (!FinishData()) return false;
  // The mode a file created there gets (0666 less the process's mask): the
  // spool was made private.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // Mode and content are settled before the file gets its name, so the path does not show an
  // unfinished file. A mask of 022 gives the mode 0644.
  if (::fchmod(spool_.get(), 0666 & ~mask) != 0 || ::fdatasync(spool_.get()) != 0) return false;
  // A spool made with O_TMPFILE takes a name through its /proc link; one
  // that was named and unlinked (file systems without it) cannot, and is
  // copied.
  const std::string link = "/proc/self/fd/" + std::to_string(spool_.get());
  if (::linkat(AT_FDCWD, link.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return false;
  }
  // Stays set even when the name is taken back below, so later saves copy.
  spool_named_ = true;
  if (!platform::SyncParentDirectory(path)) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

void CUploadedFiles::FailWrite(int cause, bool fits) {
  failed_ = true;
  // If no spool could be made, a later AppendData may try again; once one exists, a failed write
  // blocks further data until RemoveAll.
  pending_failed_ = pending_failed_ || spool_.valid();
  failed_on_full_disk_ = failed_on_full_disk_ || (spool_.valid() && fits &&
                                                  (cause == ENOSPC || cause == EFBIG ||
                                                   cause == EDQUOT));
}

int64_t CUploadedFiles::GetDataLength() const {
  if (spool_.valid()) return spool_length_;
  return body_ ? static_cast<int64_t>(body_length_) : 0;
}

bool CUploadedFiles::ReadData(int64_t offset, char* out, size_t length) {
  if (offset < 0 || offset + static_cast<int64_t>(length) > GetDataLength()) return false;
  if (!spool_.valid()) {
    std::memcpy(out, body_.get() + offset, length);
    return true;
  }
  // The file lacks the held bytes although GetDataLength counts them, so they must be written
  // first.
  if (!pending_.empty() && !FinishData()) return false;
  return platform::ReadAt(spool_.get(), out, length, static_cast<uint64_t>(offset)) ==
         static_cast<ssize_t>(length);
}

void CUploadedFiles::Read(CObjectStream& stream) {
  int32_t count = stream.ReadInt32();
  for (int32_t i = 0; i < count; ++i) {
    CUploadedFile* file = AddNew();
    stream.ReadString(file->name);
    file->value.Read(stream);
  }
}

void CUploadedFiles::Write(CObjectStream& stream) {
  stream.WriteInt32(GetCount());
  for (const CUploadedFile* file : files_.items()) {
    stream.WriteString(file->name);
    file->value.Write(stream);
  }
}

// Must agree with Write: 4 bytes for the count, then 4 and the name's length before each value, so
// the name "File" takes 8.
int32_t CUploadedFiles::SerializedSize() {
  int32_t size = GetHeaderSize() + 4;
  for (const CUploadedFile* file : files_.items()) {
    size += 4 + static_cast<int32_t>(file->name.size()) + file->value.GetStoredSize();
  }
  return size;
}

// Made at the first call and kept until the process ends, so queued writes can point at its
// entries as long as RemoveAll is not called.
CUploadedFiles& GetRequestUploads() {
  static CUploadedFiles uploads;
  return uploads;
}

CUploadedFile& GetUploadedFile() {
  CUploadedFile* file = GetRequestUploads().FindByName("File");
  if (file == nullptr) throw kErrorUploadMissing;
  return *file;
}
