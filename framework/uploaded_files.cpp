/*
 * Keeps the files uploaded with a request as entries that mark byte ranges in one body buffer
 * owned by the collection. An entry reaches its bytes through its owner pointer, so its size and
 * saving depend on the collection still holding that body. Stream reading and writing carry just
 * the names and values, not the body.
 */
#include "framework/uploaded_files.h"

#include <cstdio>
#include <cstring>

#include "platform/file.h"
#include "store/object_stream.h"
#include "store/script_object.h"

// A filled main_type marks the split as done. "image/png" gives "image" and "png"; anything after
// the first slash, parameters included, stays in subtype.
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

// Both offsets are inclusive, so start 10 and end 14 give 5 bytes; a range that does not fit the
// body counts as 0.
int32_t CUploadedFile::GetSize() const {
  if (owner == nullptr || owner->GetBody() == nullptr || start < 0 || end < start) return 0;
  if (static_cast<size_t>(end) >= owner->GetBodyLength()) return 0;
  return end - start + 1;
}

bool CUploadedFile::SaveToFile(const std::string& path) const {
  // Every entry with data has at least one byte.
  int32_t size = GetSize();
  if (size == 0) return false;
  platform::File file;
  platform::FileOpenMode mode;
  mode.access = platform::FileAccess::kWrite;
  mode.share = platform::FileShare::kDenyNone;
  mode.creation = platform::FileCreation::kCreateAlways;
  if (!file.Open(path, mode)) return false;
  try {
    file.Write(owner->GetBody() + start, static_cast<size_t>(size));
    file.Close();
  } catch (const platform::FileError&) {
    file.Close();
    // A failed write must not leave a truncated file behind.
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

// With duplicate names the earliest added entry wins.
CUploadedFile* CUploadedFiles::FindByName(const char* name) const {
  for (CUploadedFile* file : files_.items()) {
    if (NameEquals(file->name.c_str(), name)) return file;
  }
  return nullptr;
}

// Looks for an entry whose name is the decimal number, not for the nth entry.
CUploadedFile* CUploadedFiles::FindByNumber(int32_t n) const {
  char name[16];
  std::snprintf(name, sizeof name, "%d", n);
  return FindByName(name);
}

void CUploadedFiles::RemoveAll() {
  files_.RemoveAll();
  body_.reset();
  body_length_ = 0;
  failed_ = false;
}

char* CUploadedFiles::AllocateBody(size_t length) {
  // The extra byte is zeroed and ends the body as a C string; body_length_ leaves it out.
  body_.reset(new char[length + 1]());
  body_length_ = length;
  return body_.get();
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

// Must stay in step with Write: 4 bytes for the count, then 4 plus the name's length for each
// entry, so "File" takes 8 before its value.
int32_t CUploadedFiles::SerializedSize() {
  int32_t size = GetHeaderSize() + 4;
  for (const CUploadedFile* file : files_.items()) {
    size += 4 + static_cast<int32_t>(file->name.size()) + file->value.GetStoredSize();
  }
  return size;
}

// One collection serves the whole process, and its entries stay until RemoveAll.
CUploadedFiles& GetRequestUploads() {
  static CUploadedFiles uploads;
  return uploads;
}

CUploadedFile& GetUploadedFile() {
  CUploadedFile* file = GetRequestUploads().FindByName("File");
  if (file == nullptr) throw kErrorUploadMissing;
  return *file;
}
