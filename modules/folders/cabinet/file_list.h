// CFileList ("FileList"): the files of one cabinet folder, the folder's
// "Files" relation (back name "Folder" on each file). It is stored as a
// "Relation" is and refers to its members; what it adds lives for the
// request: the order its enumeration follows.
//
// "Sort" chooses one of five orders ("Subject", "FileName", "User",
// "TimeStamp", "Size", any letter case; anything else is "Subject"), and
// "Reverse" (the list's own) runs it from the other end. The members are
// loaded once and sorted once per order: sorting again only for a new
// order, loading again only when the list itself changed since. A member
// that cannot be loaded is left out. Files that compare equal stay in list
// order, since the text orders count an empty name as equal to any other.
#ifndef MODULES_FOLDERS_CABINET_FILE_LIST_H_
#define MODULES_FOLDERS_CABINET_FILE_LIST_H_

#include <cstdint>
#include <vector>

#include "store/object_ref.h"
#include "store/relation.h"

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

  explicit CFileList(CObjectDatabase* database);
  ~CFileList() override;

  const char* GetClassName() override { return "FileList"; }
  // "Sort" with an order name; other names as the list ("Reverse").
  void SetProperty(const char* name, const CValue& value) override;
  // The files in the chosen order.
  CObjectEnumerator* GetEnumerator() override;

  Order GetOrder() const { return order_; }
  // The loaded member at a place of the sorted order (0 first), loaded
  // again when it left memory; null past the end or for a member gone.
  CScriptObject* SortedAt(int32_t index);
  int32_t SortedCount() const { return static_cast<int32_t>(members_.size()); }

 private:
  // Loads the members when the list changed since, and sorts them when
  // they are not in the chosen order.
  void Prepare();
  bool MembersChanged();

  Order order_ = kSubject;
  bool sorted_ = false;
  bool loaded_ = false;
  std::vector<int32_t> loaded_ids_;  // the list's ids when it was loaded
  std::vector<CObjectRef> members_;  // the loaded members, sorted
  CFileListEnumerator enumerator_{*this};
};

#endif  // MODULES_FOLDERS_CABINET_FILE_LIST_H_
