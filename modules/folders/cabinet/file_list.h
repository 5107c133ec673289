// CFileList ("FileList"): the files of one cabinet folder, the folder's
// "Files" relation (back name "Folder" on each file). It is stored as a
// "Relation" is and refers to its members; what it adds lives for the
// request: the order its enumeration follows and the place it starts at.
//
// "Sort" chooses one of five orders ("Subject", "FileName", "User",
// "TimeStamp", "Size", any letter case; anything else is "Subject"),
// "Reverse" (the list's own) runs it from the other end, and "Start" skips
// that many files of the order before the first one handed out. The order
// is made from the folder's file index (file_index.h), so only the files
// handed out are loaded, and sorted only as far as the walk goes (a page
// of 20 files sorts about that many, not the whole folder); its keys are
// taken again for a new order, a change of the list's members or of a row. A member without a row is loaded for
// it; one that cannot be loaded is left out. Files that compare equal stay
// in list order, since the text orders count an empty name as equal to
// any other.
#ifndef MODULES_FOLDERS_CABINET_FILE_LIST_H_
#define MODULES_FOLDERS_CABINET_FILE_LIST_H_

#include <cstdint>
#include <string>
#include <vector>

#include "modules/folders/cabinet/file_index.h"
#include "store/records/relation.h"

class CFileList;

class CFileListEnumerator : public CObjectEnumerator {
 public:
  explicit CFileListEnumerator(CFileList& list) : list_(list) {}
  void Restart();
  bool HasNext() override;
  // The next file; error 1 when there is none.
  CScriptObject* Next() override;

 private:
  CFileList& list_;
  int32_t step_ = 0;  // members handed out so far
  CScriptObject* next_ = nullptr;
};

class CFileList : public CRelation {
 public:
  enum Order { kSubject = 0, kFileName = 1, kUser = 2, kTimeStamp = 3, kSize = 4 };
  // A member with what its order compares and its place among the rows.
  struct SortEntry {
    int32_t id;
    int32_t place;
    std::string text;
    int64_t number = 0;
  };

  explicit CFileList(CObjectDatabase* database);
  ~CFileList() override;

  const char* GetClassName() override { return "FileList"; }
  // "Sort" with an order name, "Start" with a place; other names as the
  // list ("Reverse").
  void SetProperty(const char* name, const CValue& value) override;
  // The files in the chosen order.
  CObjectEnumerator* GetEnumerator() override;

  Order GetOrder() const { return order_; }
  int32_t GetStart() const { return start_; }
  // The member at a place of the sorted order (0 first), loaded; null past
  // the end or for a member gone.
  CScriptObject* SortedAt(int32_t index);
  int32_t SortedCount() const;

  // Whether a member other than `excluded_id` goes by the name (its subject,
  // or its file name when the subject is empty), byte for byte.
  bool HasName(const std::string& name, int32_t excluded_id);
  // Brings the folder's stored index up to the list: makes it when the
  // folder has none, drops the rows of files that left, makes those of
  // files that came, and writes the row of `file` (when given and listed)
  // from what it holds now. Without the folder (an unbound list) it does
  // nothing: the next change makes up for it.
  void KeepIndex(CScriptObject* file);
  // The rows of the members: the stored index's, completed in memory, or
  // rows made from the files for a folder without one.
  FileIndexRows& Rows();
  // The folder's stored index, or null.
  CFileIndex* StoredIndex();

 private:
  // Takes the members' keys again when the list, a row or the order
  // changed.
  void Prepare();
  bool MembersChanged();
  // Sorts, from the nearer end, as far as place `index` of the order.
  void SortUpTo(size_t index);

  Order order_ = kSubject;
  int32_t start_ = 0;
  bool sorted_ = false;
  std::vector<int32_t> sorted_from_;  // the list's ids when it was sorted
  // The members with rows; [0, sorted_front_) holds the first of the
  // chosen order in order, [sorted_back_, end) the last, and what lies
  // between is the rest in no order yet.
  std::vector<SortEntry> entries_;
  size_t sorted_front_ = 0;
  size_t sorted_back_ = 0;
  FileIndexRows made_rows_;           // a folder without index: rows made here
  CFileListEnumerator enumerator_{*this};
};

#endif  // MODULES_FOLDERS_CABINET_FILE_LIST_H_
