// CUploadedFile and CUploadedFiles: the files uploaded with a multipart
// form, and lists of such entries that modules keep.
//
// A list is a persistent object (its class name "UploadedFiles"), so a
// module may keep one in a database; the request's own list belongs to no
// database. An entry is a request parameter (its form field name, and its file's
// base name as text) extended by the part's content type and the offsets
// of its data in the list's data. The process-wide list of the request
// keeps the data of every file part for the rest of the process, so an
// upload can be saved at any later step: the request's parser streams it
// into a spool, an unlinked temporary file that disappears with the
// process, so an upload of any size takes only a buffer of memory. A list
// may hold its data in a memory buffer instead (AllocateBody; tests and
// tools fill one); the spool, once made, is the data.
// Lists read back from a stored form hold names and values only: their
// entries have no data.
//
// The failure flag records a file part that named a file but carried no
// data, a body that was too large to read, or data that could not be
// spooled; the request then fails with 10302. Files whose data together
// outgrow the data limit (the instance's upload cap, which counts file
// bytes, not the form's fields and part headers) set the too-large flag as
// well: what is past the limit is dropped, and the request fails with
// 10304, which names the limit.
#ifndef FRAMEWORK_FILES_UPLOADED_FILES_H_
#define FRAMEWORK_FILES_UPLOADED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/files/files_errors.h"
#include "platform/files/file_error.h"
#include "platform/process/unique_fd.h"
#include "store/base/owning_ptr_list.h"
#include "store/objects/name_value_list.h"
#include "store/objects/persistent_object.h"

class CObjectDatabase;
class CObjectStream;
class CUploadedFiles;

struct CUploadedFile : CNameValuePair {
  std::string content_type;
  int32_t start = -1;  // first data byte in the body buffer
  int32_t end = -1;    // last data byte, inclusive
  std::string main_type;
  std::string subtype;
  // Not const: reading writes the spool's buffered bytes first.
  CUploadedFiles* owner = nullptr;

  // Fills main type and subtype from the content type once: split at its
  // first "/", or all of it the main type when it has none.
  void SplitContentType();
  // Writes the data bytes to a new file at `path` (replacing one that is
  // there) and waits until they are on the disk; the space is reserved
  // first, so a full disk fails before a byte is written. False when the
  // entry has no data or the file cannot be created or written (the cause
  // in `error` when given); a partly written file is removed.
  bool SaveToFile(const std::string& path, platform::FileError* error = nullptr) const;
  // Bytes of data (0 for an entry without data).
  int32_t GetSize() const;
  // The data bytes, whole; empty for an entry without data or when they
  // cannot be read. For small uploads: SaveToFile copies in blocks.
  std::string ReadData() const;
};

class CUploadedFiles : public CPersistentObject {
 public:
  // Empty, with no body buffer and a clear failure flag.
  explicit CUploadedFiles(CObjectDatabase* database = nullptr) : CPersistentObject(database) {}
  ~CUploadedFiles() override = default;

  const char* GetClassName() override { return "UploadedFiles"; }

  // Appends an empty entry of this list (throws std::bad_alloc).
  CUploadedFile* AddNew();
  int32_t GetCount() const { return files_.GetCount(); }
  CUploadedFile* GetAt(int32_t index) const { return files_.GetAt(index); }
  // The first entry of the name (ASCII case-insensitive), or null.
  CUploadedFile* FindByName(const char* name) const;
  // The first entry named by the decimal text of n, or null.
  CUploadedFile* FindByNumber(int32_t n) const;
  // Entries, body buffer and failure flag.
  void RemoveAll();

  // A zero-filled buffer of length + 1 bytes that replaces the old one.
  char* AllocateBody(size_t length);
  const char* GetBody() const { return body_.get(); }
  size_t GetBodyLength() const { return body_length_; }

  // Where the spool is made: a directory (the instance's data directory,
  // on the disk the uploads are stored on), else $TMPDIR or /tmp.
  void SetSpoolDirectory(std::string directory) { spool_directory_ = std::move(directory); }
  // Appends bytes to the spool, making it on first use; false (and the
  // failure flag set) when it cannot be made or written, or would outgrow
  // the int32 offsets of the entries.
  // The bytes are collected in a buffer of kSpoolBuffer bytes and reach
  // the spool in writes of that size (a file's lines come one by one), at
  // FinishData or at the first read.
  bool AppendData(const char* data, size_t length);
  // Writes what AppendData still holds; false (and the failure flags set
  // as AppendData sets them) when that fails. The body's reader calls it
  // at the body's end, before the request looks at the flags.
  bool FinishData();
  // When the data [start, start + size) is the whole spool and the spool
  // has not been given a name before: gives it `path` (which must be free,
  // on the spool's file system), as a file created there would be, synced
  // with its directory entry, and answers true. The upload of one file is
  // thus stored without being written a second time; otherwise false, and
  // the caller copies.
  bool NameWholeSpool(int64_t start, int64_t size, const std::string& path);
  static constexpr size_t kSpoolBuffer = 256 * 1024;
  // The most bytes of file data the spool takes (negative: no limit);
  // AppendData past it sets the failure and too-large flags.
  void SetDataLimit(int64_t bytes) { data_limit_ = bytes; }
  int64_t GetDataLimit() const { return data_limit_; }
  bool HasFailedTooLarge() const { return failed_too_large_; }
  void SetFailedTooLarge() { failed_ = failed_too_large_ = true; }
  // The bytes of data the entries' offsets count in: the spool's when
  // there is one, else the memory buffer's.
  int64_t GetDataLength() const;
  // Reads `length` bytes of data at `offset`; false when they are not all
  // there.
  bool ReadData(int64_t offset, char* out, size_t length);

  bool HasFailed() const { return failed_; }
  void SetFailed() { failed_ = true; }
  // Whether the spool could not be written for want of room (a full disk,
  // a quota, a file-size limit): the request then answers as a full disk
  // does rather than as an upload that came without data.
  bool HasFailedOnFullDisk() const { return failed_on_full_disk_; }

  // Stored form: the entry count (int32), then each entry's name (counted
  // text) and value (stored CValue). Reading appends the stored entries.
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  // The record header and the stored form.
  int32_t SerializedSize() override;

 private:
  COwningPtrList<CUploadedFile> files_;
  std::unique_ptr<char[]> body_;
  size_t body_length_ = 0;
  // The spool's error flags from a failed write (errno's cause).
  void FailWrite(int cause, bool fits);
  platform::UniqueFd spool_;
  // The data appended, with what `pending_` still holds.
  int64_t spool_length_ = 0;
  // Appended bytes not yet in the spool; a read writes them first.
  std::vector<char> pending_;
  bool pending_failed_ = false;
  // The spool has a name: later saves copy it, so that no two stored files
  // share one.
  bool spool_named_ = false;
  // Starts the disk's writing of the spool's written pages, a step at a time.
  void StartWriteBack();
  static constexpr int64_t kWriteBackStep = 8 * 1024 * 1024;
  int64_t written_back_ = 0;
  std::string spool_directory_;
  bool failed_ = false;
  bool failed_on_full_disk_ = false;
  bool failed_too_large_ = false;
  int64_t data_limit_ = -1;
};

// The request's uploads.
CUploadedFiles& GetRequestUploads();
// The request's upload of the field "File" (any case); throws 10302 when
// there is none.
CUploadedFile& GetUploadedFile();

#endif  // FRAMEWORK_FILES_UPLOADED_FILES_H_
