// CSharedFolder ("SharedFolder"): a folder of the shared file cabinet, the
// folder base (folder.h) with rights looked up along the tree, the group's
// name for a group's top folder, its own breadcrumb and top level, and a
// text search the cabinet pages mark matching files with. What it stores
// is that of the generic object ("Name", "Memo", "GID", "Private",
// "Subscribes", "Access", "Logs" and the relations "Parent", "Folders",
// "Files"); everything it adds lives for the request.
//
// Rights: the cabinet has three kinds of tree, and a folder's rights
// depend on the kind.
// - The shared tree below the cabinet root: the nearest "Access" on the way
//   up rules; without one everybody has every right.
// - A group's tree below its top folder ("GID", no parent): the nearest
//   "Access" on the way up rules; without one the group's members have
//   full rights and nobody else any.
// - A private cabinet (folders with "Private"): the lookup stops at its top
//   folder. The owner ("Private") always has full rights; others have what
//   an "Access" inside grants, else nothing.
// The whole parent chain is walked (no step limit); a chain that comes back
// to a folder it passed is damaged and grants nothing. The lookup is made
// once per folder and request, and made again after the cabinet changed a
// folder's place, owner or access list (ForgetAccessLookups).
//
// "Path" escapes every name (&, <, >, ") as it joins them with " &gt; ", so
// it is markup the system made: pages print it raw, as element content
// only. Every walk up the chain ends: "Path" at a folder it met before,
// "TopLevel" after ten steps.
#ifndef MODULES_FOLDERS_CABINET_SHARED_FOLDER_H_
#define MODULES_FOLDERS_CABINET_SHARED_FOLDER_H_

#include <cstdint>

#include "modules/folders/personal/folder.h"
#include "store/maps/text_search.h"
#include "store/objects/object_ref.h"

class CAccess;

class CSharedFolder : public CFolder {
 public:
  // The most "Parent" steps TopLevel takes.
  static constexpr int32_t kMaxTopLevelSteps = 10;

  explicit CSharedFolder(CObjectDatabase* database);
  ~CSharedFolder() override;

  // "Name" (the stored name, else the group's, else "(name)" of a deleted
  // group, else null), "DenyRead" and "DenyFull" (true or null); other
  // names as the folder base.
  const CValue& GetProperty(const char* name) override;
  // "SearchText" sets the text search; other names as the folder base.
  void SetProperty(const char* name, const CValue& value) override;
  // "SearchItems": what the search looks into.
  CScriptObject* GetObject(const char* name) override;
  // "HitTest" [object]: true when the search text is not empty and the
  // object (without argument: this folder) matches it, else null; null
  // for an argument that is no object reference.
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;
  const char* GetClassName() override { return "SharedFolder"; }

  // The escaped names from the top down; a parentless ancestor shows its
  // name (a group's top folder the group's), the unnamed root none.
  CUString GetPath() override;
  // A group's top folder for itself and its tree; below the root, the
  // folder whose parent is the root; the folder nine steps up when the
  // tenth step still finds a parent; null for the root and a broken link.
  CScriptObject* GetTopLevel() override;

  // 1 when the user (0: the current user of the request, none before
  // login) lacks the level (CAccess levels) on this folder, else 0.
  int32_t IsDenied(int32_t level, int32_t user_id);
  // The stored "Name", without the group's name in its place.
  const CValue& GetOwnName();
  // Every folder looks its rights up again on next use.
  static void ForgetAccessLookups();

 private:
  enum class Tree { kShared, kGroup, kPrivate, kDamaged };

  void LookUpRights();
  // The "Access" child of the folder when it is an access list, else null.
  static CAccess* AccessOf(CScriptObject* folder);
  // The access list the lookup found, loaded again when it left memory.
  CAccess* FoundAccess();

  // The rights lookup: when it was made, what kind of tree, the access list
  // that rules (none: the tree's own rule), the private owner and the group.
  uint64_t looked_up_at_ = 0;
  Tree tree_ = Tree::kShared;
  bool has_access_ = false;
  CObjectRef access_;
  int32_t owner_ = 0;
  int32_t group_ = 0;

  CObjectRef top_level_;
  CTextSearch search_;
};

#endif  // MODULES_FOLDERS_CABINET_SHARED_FOLDER_H_
