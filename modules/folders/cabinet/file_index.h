// CFileIndex ("FileIndex"): what a cabinet folder's file list needs of each
// of its files, kept beside the list as the folder's child "FileIndex", so
// that the name check and the list's five orders read one record instead
// of loading every file of the folder.
//
// A row holds a file's id and, exactly as the file holds them, its
// "Subject", "FileName" and order user (the "Modifier" when the file has an
// "MTime", else the "Creator"), its time of change ("MTime", else "CTime")
// and its "Size". Texts keep their stored kind (wide or byte text), so that
// a row gives the same bytes in the request's encoding as the file itself
// would; the comparisons are those of the loaded files. A wide text is kept
// as its UTF-8, which a UTF-8 request uses as it is, and as UTF-16 units
// only when it has no UTF-8 form (a lone surrogate).
//
// The list's own ids stay the authority for membership and order: a row
// without a member is passed over, a member without a row is loaded and
// its row made (FileIndexRows::Complete). Every change of a file's keys
// writes its row anew (cabinet::KeepFileIndex). A folder from before the
// index has none; it is made by the first change of the folder's files and
// kept from then on, and until then a view builds the rows in memory.
//
// Stored form after the record header: int8 form (1), count, then per row
// int32 id, three texts (int8 kind: 0 empty, 3 bytes, 8 UTF-16 units, 9
// UTF-8 of a wide text; then the text), int32 time, int32 size.
#ifndef MODULES_FOLDERS_CABINET_FILE_INDEX_H_
#define MODULES_FOLDERS_CABINET_FILE_INDEX_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/objects/persistent_object.h"
#include "store/objects/u_string.h"

class CList;
class CValue;

// A key text as the file holds it.
struct FileKeyText {
  int8_t kind = 0;  // 0 empty, 3 bytes, 8 wide (units), 9 wide as UTF-8
  std::string bytes;
  CUString wide;

  static FileKeyText Of(const CValue& value);
  // The text as CValue::AsText gives it in the request's encoding.
  std::string Local() const;
  bool operator==(const FileKeyText& other) const;
};

struct FileIndexRow {
  int32_t id = 0;
  FileKeyText subject;
  FileKeyText file_name;
  FileKeyText user;
  int32_t time = 0;
  int32_t size = 0;

  // The row of a loaded file.
  static FileIndexRow Of(CScriptObject* file);
  bool operator==(const FileIndexRow& other) const;
};

class FileIndexRows {
 public:
  const FileIndexRow* Find(int32_t id) const;
  // Adds or replaces the file's row; true when it changed.
  bool Put(FileIndexRow row);
  bool Drop(int32_t id);
  // Makes the rows of the list's members that have none (loading them; a
  // member that cannot be loaded gets none) and, when `prune`, drops the
  // rows of files the list no longer holds. True when the rows changed.
  bool Complete(CList& list, bool prune);
  int32_t Count() const { return static_cast<int32_t>(rows_.size()); }
  void Clear() { rows_.clear(); }

  void Read(CObjectStream& stream);
  void Write(CObjectStream& stream) const;
  int32_t StoredSize() const;

 private:
  std::unordered_map<int32_t, FileIndexRow> rows_;
};

class CFileIndex : public CPersistentObject {
 public:
  explicit CFileIndex(CObjectDatabase* database);
  ~CFileIndex() override;

  const char* GetClassName() override { return "FileIndex"; }
  // "Count": the rows kept.
  const CValue& GetProperty(const char* name) override;
  void Read(CObjectStream& stream) override;
  void Write(CObjectStream& stream) override;
  int32_t SerializedSize() override;

  FileIndexRows& Rows() { return rows_; }

 private:
  FileIndexRows rows_;
};

#endif  // MODULES_FOLDERS_CABINET_FILE_INDEX_H_
