// The workflow database's layout and the small operations the rest of the
// module builds on.
//
// Everything lives under the module root, the root object's "WorkFlow":
// "Collection" (every work by id, class "WorkFlowCollection"), "Forms" and
// "Folders" (lists of definitions), "Titles" (the shared step names),
// "Managers" (user ids of the workflow managers) and "WorkBoxes" (one box
// per user, keyed by user id, with the relations "Sent", "Recept",
// "Handle" and "Verify"). Containers are made on first use; a record or
// child that is missing and may not be made is 501, one that cannot be
// made 502.
//
// Who may do what: "Authorize" off makes every logged-in user a workflow
// manager; on, only the ids in "Managers" are. The office administrator
// passes every manager check of the module as well (it is the way back
// from an emptied manager list), though IsManager itself answers as
// stored. Errors are thrown as plain int.
#ifndef MODULES_WORKFLOW_WORKFLOW_STORE_H_
#define MODULES_WORKFLOW_WORKFLOW_STORE_H_

#include <cstdint>
#include <vector>

#include "framework/groupware/office_administrator.h"
#include "store/maps/tree_set.h"
#include "store/objects/store_object.h"

class CNameValueList;
struct CNameValuePair;
class CObjectCollection;
class CValueCollection;

// "WorkFlowWork": a work. It answers "Readable" itself.
class CWorkFlowWork : public CStoreObject {
 public:
  using CStoreObject::CStoreObject;
  const char* GetClassName() override { return "WorkFlowWork"; }
  // "Readable": true when the current user may read the work, else null
  // (also with nobody logged in).
  const CValue& GetProperty(const char* name) override;
  bool IsReadable();
};

// "WorkFlowCollection": every work, keyed by its own id; removing a member
// deletes it.
class CWorkFlowCollection : public CTreeSet {
 public:
  using CTreeSet::CTreeSet;
  const char* GetClassName() override { return "WorkFlowCollection"; }
};

// --- store access ---------------------------------------------------------
CScriptObject* GetWorkFlowRoot();
CScriptObject* GetWorkCollection();
CScriptObject* GetWork(int32_t work_id);
CScriptObject* GetTitleNameItems();
CScriptObject* GetFormList();
CScriptObject* GetFormFolderList();
CScriptObject* GetManagerList();
// The child "Titles" of a form or work; made of `class_name` when missing
// and one is given, else 501.
CScriptObject* WorkFlowTitles(CScriptObject* record, const char* class_name);
// The user's work box, made on first use.
CScriptObject* GetWorkBox(int32_t user_id);
int32_t WorkFlowAllowChangeRoute();

// The current user's id; 10102 with nobody logged in.
int32_t RequireUserId();
// 10102 without a user; 16308 unless the user is a workflow manager or the
// office administrator.
void RequireManager();
// The office user of that id, or null when there is none.
CScriptObject* FindOfficeUser(int32_t user_id);

// Members of object collections, in order; nothing for a null or
// non-collection object. The walk stops when `visit` answers false.
template <class Visit>
void ForEachMember(CScriptObject* collection, Visit visit);

// --- the tail of the store helpers --------------------------------------
// The first member whose property compares equal to the value; null when
// none does or the object is no collection.
CScriptObject* FindElementByProperty(CScriptObject* collection, const char* property,
                                     const CValue& value);
// The same, ending with null at the member of id `stop_id` (0: no stop).
CScriptObject* FindElementByPropertyExcept(CScriptObject* collection, const char* property,
                                           const CValue& value, int32_t stop_id);
// The first pair of the name (any case) whose value compares equal.
CNameValuePair* FindNameValuePair(const char* name, const CValue& value,
                                  const CNameValueList& list);
// 0 when the texts are equal without regard to case.
int32_t WorkFlowCompareValues(const CValue& a, const CValue& b);
// Takes the form out of its folder and puts it into the folder of that id
// (0: none; 501 when there is no such folder). The add's result, 1 without
// a folder, 0 for a form that is no generic object.
int32_t SetFormFolder(CScriptObject* form, int32_t folder_id);

namespace WorkFlow {

// The current user's id when a manager (everybody while "Authorize" is
// off), else 0; 0 with nobody logged in.
int32_t IsManager();
// Sets "Authorize" and replaces the manager list; managers only.
void SetManager(int32_t authorize, const std::vector<int32_t>& ids);
// Paging over the filed works for the managers' list; managers only.
// Answers 1, or 0 when "Collection" is no collection.
int32_t GetListIndex(int32_t start, int32_t page_size, int32_t* previous, int32_t* next);
// Makes the current user's Personal "WorkFlow" and its "ListSearch".
void CreateListSearchTemporary();
// Takes the work out of the current user's received (or sent) list.
int32_t WorkRemove(int32_t work_id, int32_t received);

}  // namespace WorkFlow

// --- template definitions -------------------------------------------------
#include "store/objects/object_collection.h"

template <class Visit>
void ForEachMember(CScriptObject* collection, Visit visit) {
  CObjectCollection* members = GetObjectCollection(collection);
  if (!members) return;
  CObjectEnumerator* walk = members->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* member = walk->Next();
    if (member && !visit(member)) return;
  }
}

#endif  // MODULES_WORKFLOW_WORKFLOW_STORE_H_
