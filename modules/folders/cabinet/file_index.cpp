/*
 * Copies the properties a file list searches and sorts by into rows, so that a list can be
 * answered without loading its files, and stores the rows as one record. FileIndexRow::Of takes
 * the values from a loaded file, and FileKeyText::Of picks the form each text is kept in.
 * FileIndexRows holds the rows by file id and tells its caller whether a call altered them.
 * CFileIndex is the stored object around one such set. Read, Write and StoredSize follow one
 * layout and have to change together.
 */
#include "modules/folders/cabinet/file_index.h"

#include <unordered_set>
#include <utility>

#include "platform/files/file_error.h"
#include "platform/text/text_encoding.h"
#include "platform/text/utf8.h"
#include "store/file/class_registry.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/object_stream.h"
#include "store/objects/value.h"
#include "store/records/list.h"

namespace {

TClassFactory<CFileIndex> file_index_factory("FileIndex");

constexpr int8_t kForm = 1;
constexpr int8_t kEmpty = 0;
constexpr int8_t kBytes = 3;
constexpr int8_t kWide = 8;
constexpr int8_t kWideUtf8 = 9;

// Whether the request's texts are UTF-8, so a wide text kept as UTF-8 is
// already what AsText gives.
bool LocalIsUtf8() {
  const platform::TextEncoding* encoding = GetCurrentLocale()->GetEncoding();
  return encoding == nullptr || encoding->converter_name() == "UTF-8";
}

void ReadKeyText(CObjectStream& stream, FileKeyText& text) {
  text.kind = stream.ReadInt8();
  if (text.kind == kBytes || text.kind == kWideUtf8) {
    stream.ReadString(text.bytes);
  } else if (text.kind == kWide) {
    stream.ReadUString(text.wide);
  } else {
    // Any other kind, the empty one included, has no text read after its byte and ends as empty.
    text.kind = kEmpty;
  }
}

void WriteKeyText(CObjectStream& stream, const FileKeyText& text) {
  stream.WriteInt8(text.kind);
  if (text.kind == kBytes || text.kind == kWideUtf8) stream.WriteString(text.bytes);
  if (text.kind == kWide) stream.WriteUString(text.wide);
}

// Bytes of a key text in the fixed forms, which bound the compact ones.
int32_t KeyTextSize(const FileKeyText& text) {
  if (text.kind == kBytes || text.kind == kWideUtf8) {
    // Kind byte, four bytes of length, then the text: "plan" counts 1 + 4 + 4 = 9.
    return 1 + 4 + static_cast<int32_t>(text.bytes.size());
  }
  if (text.kind == kWide) return 1 + 4 + 2 * text.wide.GetLength();
  return 1;
}

}  // namespace

FileKeyText FileKeyText::Of(const CValue& value) {
  FileKeyText text;
  if (value.GetType() == CValue::kUString) {
    const CUString& wide = value.AsUString();
    // An empty wide text gets kind 0, just as an empty byte text does, so the two compare equal.
    if (wide.IsEmpty()) return text;
    // Kept as UTF-8, which reads and compares without converting; a text
    // that has none (a lone surrogate) keeps its units.
    if (platform::AppendUtf16AsUtf8(wide.text(), text.bytes)) {
      text.kind = kWideUtf8;
    } else {
      // Units converted before the failure may already be here. They must go, since operator==
      // compares bytes for every kind while WriteKeyText stores only the units of this one, and a
      // row read back would differ.
      text.bytes.clear();
      text.kind = kWide;
      text.wide = wide;
    }
    return text;
  }
  text.bytes = value.AsText();
  if (!text.bytes.empty()) text.kind = kBytes;
  return text;
}

std::string FileKeyText::Local() const {
  if (kind == kBytes) return bytes;
  std::string out;
  if (kind == kWideUtf8) {
    if (LocalIsUtf8()) return bytes;
    std::u16string units;
    platform::AppendUtf8AsUtf16(bytes, units);
    CUString::FromUTF16(units).ToLocalInto(out);
  } else if (kind == kWide) {
    wide.ToLocalInto(out);
  }
  return out;
}

bool FileKeyText::operator==(const FileKeyText& other) const {
  // The kind counts too: the same letters held as byte text and as wide text are different keys.
  return kind == other.kind && bytes == other.bytes && wide.text() == other.wide.text();
}

FileIndexRow FileIndexRow::Of(CScriptObject* file) {
  FileIndexRow row;
  row.id = file->GetId();
  row.subject = FileKeyText::Of(file->GetProperty("Subject"));
  row.file_name = FileKeyText::Of(file->GetProperty("FileName"));
  const CValue& changed = file->GetProperty("MTime");
  // GetProperty returns a reference, which may be to a shared result as in
  // CFileIndex::GetProperty, so this value is used up before the next property is asked for.
  const bool was_changed = !changed.IsEmpty();
  row.time = was_changed ? changed.AsTimeStamp() : file->GetProperty("CTime").AsTimeStamp();
  // Chosen by the same test as the time, so that both tell of the same event.
  row.user = FileKeyText::Of(file->GetProperty(was_changed ? "Modifier" : "Creator"));
  row.size = file->GetProperty("Size").AsInt();
  return row;
}

bool FileIndexRow::operator==(const FileIndexRow& other) const {
  return id == other.id && subject == other.subject && file_name == other.file_name &&
         user == other.user && time == other.time && size == other.size;
}

const FileIndexRow* FileIndexRows::Find(int32_t id) const {
  auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : &found->second;
}

bool FileIndexRows::Put(FileIndexRow row) {
  auto found = rows_.find(row.id);
  if (found != rows_.end()) {
    // An equal row reports no change, which spares the caller from storing the index again.
    if (found->second == row) return false;
    found->second = std::move(row);
    return true;
  }
  const int32_t id = row.id;
  rows_.emplace(id, std::move(row));
  return true;
}

bool FileIndexRows::Drop(int32_t id) { return rows_.erase(id) != 0; }

bool FileIndexRows::Complete(CList& list, bool prune) {
  bool changed = false;
  const int32_t count = list.GetCount();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = list.GetIdAt(i);
    // A row already present is not compared with its file; a changed file needs Put.
    if (rows_.count(id) != 0) continue;
    if (CPersistentObject* member = list.GetDatabase()->LoadObject(id)) {
      // Put stands first so that it still runs once changed is true.
      changed = Put(FileIndexRow::Of(member)) || changed;
    }
  }
  // More rows than members, say 6 for 5, means at least one is surplus; only then is the set of
  // ids built.
  if (prune && static_cast<int32_t>(rows_.size()) > count) {
    std::unordered_set<int32_t> members;
    members.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) members.insert(list.GetIdAt(i));
    for (auto row = rows_.begin(); row != rows_.end();) {
      if (members.count(row->first) == 0) {
        row = rows_.erase(row);
        changed = true;
      } else {
        ++row;
      }
    }
  }
  return changed;
}

void FileIndexRows::Read(CObjectStream& stream) {
  // Cleared before the form is checked, so an unknown form leaves no old rows behind.
  rows_.clear();
  // A form this program does not know is left unread: the rows are then
  // made again from the files, as for a folder without an index.
  if (stream.ReadInt8() != kForm) return;
  const int32_t count = stream.ReadCount();
  // Each row takes at least 15 bytes; a count beyond that is damage.
  if (count < 0 || count > stream.remaining() / 15) throw platform::FileError(platform::kFileErrorEndOfFile);
  rows_.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    FileIndexRow row;
    row.id = stream.ReadInt32();
    ReadKeyText(stream, row.subject);
    ReadKeyText(stream, row.file_name);
    ReadKeyText(stream, row.user);
    row.time = stream.ReadInt32();
    row.size = stream.ReadInt32();
    const int32_t id = row.id;
    // If an id occurs twice, the later row wins.
    rows_.insert_or_assign(id, std::move(row));
  }
}

void FileIndexRows::Write(CObjectStream& stream) const {
  stream.WriteInt8(kForm);
  stream.WriteCount(static_cast<int32_t>(rows_.size()));
  // The map has no fixed order, so equal sets of rows may be written in different sequences; Read
  // does not depend on it.
  for (const auto& [id, row] : rows_) {
    stream.WriteInt32(id);
    WriteKeyText(stream, row.subject);
    WriteKeyText(stream, row.file_name);
    WriteKeyText(stream, row.user);
    stream.WriteInt32(row.time);
    stream.WriteInt32(row.size);
  }
}

int32_t FileIndexRows::StoredSize() const {
  int32_t size = 1 + 4;
  for (const auto& [id, row] : rows_) {
    // A single row with subject "Plan", file name "plan.txt" and no user gives 5 + 4 + 9 + 13 + 1
    // + 8 = 40.
    size += 4 + KeyTextSize(row.subject) + KeyTextSize(row.file_name) + KeyTextSize(row.user) + 8;
  }
  return size;
}

CFileIndex::CFileIndex(CObjectDatabase* database) : CPersistentObject(database) {}

CFileIndex::~CFileIndex() = default;

const CValue& CFileIndex::GetProperty(const char* name) {
  if (!NameEquals(name, "Count")) return CValue::Null;
  // The result object is shared, so a caller must take the count before something else sets it.
  CValue::Result.SetInt(rows_.Count());
  return CValue::Result;
}

void CFileIndex::Read(CObjectStream& stream) { rows_.Read(stream); }

void CFileIndex::Write(CObjectStream& stream) { rows_.Write(stream); }

int32_t CFileIndex::SerializedSize() { return GetHeaderSize() + rows_.StoredSize(); }
