// CFolder (class name "Folder", never registered): the base of the personal
// folder and of the cabinet folder. A folder is a generic stored object in
// a tree kept by two relations: "Parent" (kind 1, to the parent, whose
// "Folders" holds it) and "Folders" (kind 2, class "Relation", the children
// in insertion order). The root of a tree has no "Parent".
//
// The base adds what page templates draw a folder tree with, none of it
// stored: "Path" (the names from the top-level folder down, joined by the
// markup " &gt; "), "TopLevel" (the ancestor whose parent is the root),
// "Rank", "IsOpen", "Indent" and "IndentBase", and an enumeration (the
// object collection, interface kind 5) of the open part of the subtree in
// pre-order.
//
// What it guarantees:
// - Names are HTML-escaped as "Path" is built, so the path is markup the
//   system made: pages print it raw, as element content only.
// - Every walk up the "Parent" chain ends: "Path" stops at a folder it met
//   before, "TopLevel" after at most 11 links.
// - The enumeration keeps its place by object references; a folder or
//   relation that left memory during the walk ends that part of the walk
//   instead of leaving a dangling pointer. One enumeration of a folder runs
//   at a time: GetEnumerator restarts it.
#ifndef MODULES_FOLDERS_PERSONAL_FOLDER_H_
#define MODULES_FOLDERS_PERSONAL_FOLDER_H_

#include <cstdint>

#include "store/objects/object_collection.h"
#include "store/objects/object_ref.h"
#include "store/objects/store_object.h"

class CFolder : public CStoreObject, public CObjectCollection, public CObjectEnumerator {
 public:
  // A folder at this rank or deeper is listed but not expanded.
  static constexpr int32_t kMaxOpenRank = 10;
  // The most "Parent" links GetTopLevel follows.
  static constexpr int32_t kMaxTopLevelLinks = 11;

  explicit CFolder(CObjectDatabase* database);
  ~CFolder() override;

  using CObjectCollection::RemoveObject;
  using CStoreObject::RemoveObject;

  // Script-object operations: the members below, other names as the
  // generic object. Kind 5 is the enumeration of the subtree.
  void* GetInterface(int32_t kind) override;
  // "Path", "Rank", "IsOpen", "Indent".
  const CValue& GetProperty(const char* name) override;
  // "Rank" and "IndentBase" (a negative value is 0), "IsOpen".
  void SetProperty(const char* name, const CValue& value) override;
  void SetPropertyInt(const char* name, int32_t value) override;
  // "TopLevel".
  CScriptObject* GetObject(const char* name) override;
  const char* GetClassName() override { return "Folder"; }

  // The breadcrumb: the escaped names from the top-level folder down to
  // this one, joined by " &gt; "; the root's name is never part of it.
  virtual CUString GetPath();
  // The ancestor whose parent is the root (this folder when it is
  // top-level); the tenth ancestor when 11 links did not reach the root;
  // null for the root itself and for a broken link. Kept once found.
  virtual CScriptObject* GetTopLevel();

  // The object collection: only the enumeration does anything.
  int32_t GetCount() override { return 0; }
  bool IsEmpty() override { return true; }
  void RemoveAll() override {}
  CObjectEnumerator* GetEnumerator() override;
  bool HasNext() override;
  // The next folder of the walk; error 1 when there is none.
  CScriptObject* Next() override;

  int32_t GetRank() const { return rank_; }
  bool IsOpen() const { return open_; }

 private:
  // Whether the reference still leads to the object it was taken for,
  // without loading anything.
  bool IsLive(CObjectRef& ref, CPersistentObject* taken);
  void ForgetChild();
  void SetMember(const char* name, int32_t value);
  bool IsMemberName(const char* name) const;

  int32_t rank_ = 0;
  int32_t indent_base_ = 0;
  bool open_ = true;
  // A child was yielded by HasNext and not yet handed out by Next.
  bool pending_ = false;
  CObjectRef top_level_;
  // The walk over the "Folders" relation (the relation is its own
  // enumerator), the child last reached and its own walk.
  CObjectRef children_ref_;
  CPersistentObject* children_ = nullptr;
  CObjectEnumerator* children_walk_ = nullptr;
  CObjectRef child_ref_;
  CPersistentObject* child_ = nullptr;
  CObjectEnumerator* nested_ = nullptr;
};

// Stores "Name" and "Memo" as texts (an empty text stays an empty text),
// then requires the name to be non-blank: 10204 otherwise. The error ends
// the request, which then commits nothing.
void SetFolderNameAndMemo(CScriptObject* folder, const char* name, const char* memo);
// Whether the object's "Name" is null or empty: the fixed personal folders
// have none.
bool HasEmptyName(CScriptObject* object);

#endif  // MODULES_FOLDERS_PERSONAL_FOLDER_H_
