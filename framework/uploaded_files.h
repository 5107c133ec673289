// CUploadedFile and CUploadedFiles: the files uploaded with a multipart
// form, and lists of such entries that modules keep.
//
// A list is a persistent object (its class name "UploadedFiles"), so a
// module may keep one in a database; the request's own list belongs to no
// database. An entry is a request parameter (its form field name, and its file's
// base name as text) extended by the part's content type and the offsets
// of its data in the list's body buffer. The process-wide list of the
// request owns that buffer, the whole multipart body, for the rest of the
// process, so an upload can be saved at any later step without a copy.
// Lists read back from a stored form hold names and values only: their
// entries have no data.
//
// The failure flag records a file part that named a file but carried no
// data (or a body that was too large to read); the request then fails with
// 10302.
#ifndef FRAMEWORK_UPLOADED_FILES_H_
#define FRAMEWORK_UPLOADED_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/name_value_list.h"
#include "store/owning_ptr_list.h"
#include "store/persistent_object.h"

class CCgiApplication;
class CObjectDatabase;
class CObjectStream;
class CUploadedFiles;

// The integer error of a missing or empty upload.
constexpr int kErrorUploadMissing = 10302;

struct CUploadedFile : CNameValuePair {
  std::string content_type;
  int32_t start = -1;  // first data byte in the body buffer
  int32_t end = -1;    // last data byte, inclusive
  std::string main_type;
  std::string subtype;
  const CUploadedFiles* owner = nullptr;

  // Fills main type and subtype from the content type once: split at its
  // first "/", or all of it the main type when it has none.
  void SplitContentType();
  // Writes the data bytes to a new file at `path` (replacing one that is
  // there). False when the entry has no data or the file
  // cannot be created or written; a partly written file is removed.
  bool SaveToFile(const std::string& path) const;
  // Bytes of data (0 for an entry without data).
  int32_t GetSize() const;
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

  bool HasFailed() const { return failed_; }
  void SetFailed() { failed_ = true; }

  // The program object whose ParseParameterValue reads field values.
  void SetProgramObject(CCgiApplication* program) { program_ = program; }
  CCgiApplication* GetProgramObject() const { return program_; }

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
  bool failed_ = false;
  CCgiApplication* program_ = nullptr;
};

// The request's uploads.
CUploadedFiles& GetRequestUploads();
// The request's upload of the field "File" (any case); throws 10302 when
// there is none.
CUploadedFile& GetUploadedFile();

#endif  // FRAMEWORK_UPLOADED_FILES_H_
