/*
 * Finds or makes the workflow's containers and runs the small operations on them: permission
 * checks, paging, filing forms and lookups by property. The container accessors start at
 * GetWorkFlowRoot, which throws when the module root is unusable, and pass through GetChildObject
 * with the interface the caller will need. Operations bound to a user call RequireUserId or
 * RequireManager before they touch the store. Reading a work's "Readable" is kept apart from this:
 * it looks at the tree directly and answers false where the accessors would throw or create.
 */
#include "modules/workflow/workflow_store.h"

#include "framework/office/office.h"
#include "modules/workflow/workflow_errors.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Ties the stored class names to the C++ classes. Each string must stay equal to the GetClassName
// of its class and to the name passed when a record is created, as GetWorkCollection does with
// "WorkFlowCollection".
TClassFactory<CWorkFlowWork> work_factory("WorkFlowWork");
TClassFactory<CWorkFlowCollection> collection_factory("WorkFlowCollection");

// Null both without an office root and with nobody logged in, so callers need a single test.
CScriptObject* CurrentUser() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUser() : nullptr;
}

bool HasProperty(CScriptObject* record, const char* name, const CValue& value) {
  // Compare answers 0 for equal values.
  return record->GetProperty(name).Compare(value) == 0;
}

// Whether a member of the work's kind-4 relation "ChangedMembers" names the
// user as a previous holder.
bool IsChangedMember(CStoreObject& work, const CValue& id) {
  CPersistentObject* relation = work.GetRelationOfKind("ChangedMembers", 4);
  auto* index = relation ? static_cast<CMapIndex*>(relation->GetInterface(kInterfaceMapIndex))
                         : nullptr;
  // A work without this relation has no previous holders to look through, which is an ordinary
  // case and not an error.
  if (!index) return false;
  // Set on the relation before the walk is started through its index; both pointers lead to the
  // same object.
  relation->SetProperty("CanIterate", CValue::True);
  CMapIterator* walk = index->StartIteration();
  while (walk && walk->Next()) {
    CScriptObject* record = walk->Current();
    if (record && HasProperty(record, "UID", id)) return true;
  }
  return false;
}

}  // namespace

// --- the work record ---------------------------------------------------------

const CValue& CWorkFlowWork::GetProperty(const char* name) {
  // Worked out anew at each read for whoever is logged in, so an answer must not be kept for
  // another user.
  if (NameEquals(name, "Readable")) return IsReadable() ? CValue::True : CValue::Null;
  return CStoreObject::GetProperty(name);
}

// Tries the grounds for reading in turn: owner of the work, member of a step, previous holder of a
// step, and last the workflow managers. With "Authorize" off the last ground lets in every
// logged-in user.
bool CWorkFlowWork::IsReadable() {
  CScriptObject* user = CurrentUser();
  if (!user) return false;
  const CValue id(user->GetId());
  if (HasProperty(this, "UID", id)) return true;
  bool member = false;
  ForEachMember(GetObject("Titles"), [&](CScriptObject* step) {
    ForEachMember(step->GetObject("Members"), [&](CScriptObject* slot) {
      // Each slot overwrites `member`, so the walk has to stop at the first hit or a later slot
      // would erase it. Answering false ends the inner walk, and the outer one then stops for the
      // same reason.
      member = HasProperty(slot, "UID", id);
      return !member;
    });
    return !member;
  });
  if (member || IsChangedMember(*this, id)) return true;
  // Uses GetObject and not GetWorkFlowRoot or GetManagerList, so reading a property neither throws
  // for a missing root nor creates a manager list. GetRoot cannot be null here, since the user was
  // found through it.
  CScriptObject* root = GetRoot()->GetObject("WorkFlow");
  if (!root) return false;
  if (root->GetProperty("Authorize").AsInt() == 0) return true;
  CValueCollection* managers = GetValueCollection(root->GetObject("Managers"));
  return managers && managers->Contains(id);
}

// --- store access --------------------------------------------------------------

CScriptObject* GetWorkFlowRoot() {
  COffice* office = GetRoot();
  CScriptObject* root = office ? office->GetObject("WorkFlow") : nullptr;
  // Unlike the containers below it, the module root is not made when missing.
  if (!root || !root->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  return root;
}

CScriptObject* GetWorkCollection() {
  return GetChildObject(GetWorkFlowRoot(), "Collection", kInterfaceObjectCollection,
                        "WorkFlowCollection");
}

CScriptObject* GetWork(int32_t work_id) {
  return GetCollectionMember(GetWorkCollection(), work_id, kInterfaceNamedLists);
}

// These "Titles" are plain values below the module root. The "Titles" of a form or work, reached
// through WorkFlowTitles, are objects: its steps.
CScriptObject* GetTitleNameItems() {
  return GetChildObject(GetWorkFlowRoot(), "Titles", kInterfaceValueCollection, "Items");
}

CScriptObject* GetFormList() {
  return GetChildObject(GetWorkFlowRoot(), "Forms", kInterfaceObjectCollection, "List");
}

CScriptObject* GetFormFolderList() {
  return GetChildObject(GetWorkFlowRoot(), "Folders", kInterfaceObjectCollection, "List");
}

CScriptObject* GetManagerList() {
  return GetChildObject(GetWorkFlowRoot(), "Managers", kInterfaceValueCollection, "Items");
}

CScriptObject* WorkFlowTitles(CScriptObject* record, const char* class_name) {
  return GetChildObject(record, "Titles", kInterfaceObjectCollection, class_name);
}

CScriptObject* GetWorkBox(int32_t user_id) {
  CScriptObject* map = GetChildObject(GetWorkFlowRoot(), "WorkBoxes", kInterfaceMapIndex,
                                      "DWordMap");
  auto* index = static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
  const CValue key(user_id);
  // Only a miss goes on to create a box, so a user keeps one box under the key of the user id.
  if (CScriptObject* box = index->OpenRowSet(key)) return box;
  CScriptObject* box = CreateObjectIn("Object", map);
  // A box that could not be entered in the map is not handed out: the next call would not find it
  // and would make another.
  if (!index->Add(key, box)) throw kErrorObjectNotCreated;
  return box;
}

int32_t WorkFlowAllowChangeRoute() {
  // Reduces the stored number to 1 or 0, so a stored 5 answers 1.
  return GetWorkFlowRoot()->GetProperty("AllowChangeRoute").AsInt() != 0 ? 1 : 0;
}

// --- who may do what -------------------------------------------------------------

int32_t RequireUserId() {
  CScriptObject* user = CurrentUser();
  if (!user) throw kErrorNotLoggedIn;
  return user->GetId();
}

void RequireManager() {
  // Comes first because IsManager answers 0 for nobody logged in as well, which would be reported
  // as 16308 instead of 10102.
  RequireUserId();
  if (WorkFlow::IsManager() == 0 && !IsOfficeAdministrator()) throw kErrorNotManager;
}

CScriptObject* FindOfficeUser(int32_t user_id) {
  COffice* root = GetRoot();
  CObjectCollection* users = root ? GetObjectCollection(root->GetObject("Users")) : nullptr;
  // Zero and negative ids answer null without a lookup.
  return users && user_id > 0 ? users->Get(user_id) : nullptr;
}

int32_t WorkFlow::IsManager() {
  CScriptObject* user = CurrentUser();
  if (!user) return 0;
  const int32_t id = user->GetId();
  // While "Authorize" is off the manager list is not consulted, whatever it holds.
  if (GetWorkFlowRoot()->GetProperty("Authorize").AsInt() == 0) return id;
  CValueCollection* managers = GetValueCollection(GetManagerList());
  return managers && managers->Contains(CValue(id)) ? id : 0;
}

void WorkFlow::SetManager(int32_t authorize, const std::vector<int32_t>& ids) {
  // Checked before anything is written. The new list may leave out the caller, who then fails this
  // check on the next call unless he is the office administrator or "Authorize" was switched off.
  RequireManager();
  CScriptObject* root = GetWorkFlowRoot();
  if (authorize != 0) {
    root->SetProperty("Authorize", CValue::True);
  } else {
    // Off is stored as the absence of the property, which the readers see as 0.
    root->ResetProperty("Authorize");
  }
  CValueCollection* managers = GetValueCollection(GetManagerList());
  // The list is replaced, not extended, even when "Authorize" is switched off. Repeated ids are
  // entered once: 7, 9, 7 gives 7, 9.
  managers->RemoveAll();
  for (int32_t id : ids) {
    const CValue value(id);
    if (!managers->Contains(value)) managers->Add(value);
  }
}

// --- lists ---------------------------------------------------------------------

int32_t WorkFlow::GetListIndex(int32_t start, int32_t page_size, int32_t* previous,
                               int32_t* next) {
  RequireManager();
  *previous = -1;
  *next = -1;
  // No page can be formed, so the call succeeds with both positions at -1 and without walking the
  // works.
  if (page_size <= 0) return 1;
  CObjectCollection* works = GetObjectCollection(GetWorkCollection());
  if (!works) return 0;
  // In 64 bits: a start near the top of int32 must not wrap to a small end.
  const int64_t end = int64_t{start} + page_size;
  int64_t count = 0;
  CObjectEnumerator* walk = works->GetEnumerator();
  // Counts until one work beyond `end` is seen, which is enough to know that another page follows.
  // With start 0 and page size 2 the walk stops at a count of 3 and `next` becomes 2.
  while (count <= end && walk->HasNext()) {
    CScriptObject* work = walk->Next();
    if (!work) continue;
    if (!work->GetProperty("Status").IsEmpty()) ++count;
    auto* stored = static_cast<CPersistentObject*>(work->GetInterface(kInterfaceStoredObject));
    // Keeps a walk over a long collection from holding every record in memory. Records with
    // unsaved changes stay loaded so that the changes are not lost. "Status" is read before this,
    // and `work` is not used after it.
    if (stored && stored->IsClean()) stored->Unload();
  }
  if (count == 0) return 1;
  // Less than a page lies before `start`: from 1 with page size 2 the way back is 0, and from 0
  // there is none.
  if (start < page_size) {
    *previous = start < 1 ? -1 : 0;
  } else {
    int64_t back = int64_t{start} - page_size;
    // A start far past the end is led back to the last full page: start 50, page size 10 and 23
    // works give 40, which becomes 13; with 4 works it becomes 0. The count is the full total
    // here, because the walk stops early only beyond `end`.
    if (back >= count) back = count < page_size ? 0 : count - page_size;
    *previous = static_cast<int32_t>(back);
  }
  *next = count > end ? static_cast<int32_t>(end) : -1;
  return 1;
}

void WorkFlow::CreateListSearchTemporary() {
  RequireUserId();
  // RequireUserId has already thrown if there is no office root, so GetRoot is not null here.
  CScriptObject* personal = GetRoot()->GetObject("Personal");
  if (!personal || !personal->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  CScriptObject* own = GetChildObject(personal, "WorkFlow", kInterfaceNamedLists, "Object");
  GetChildObject(own, "ListSearch", kInterfaceNamedLists, "Object");
}

int32_t WorkFlow::WorkRemove(int32_t work_id, int32_t received) {
  // The box is always the current user's own, so a caller cannot name another user's list.
  CScriptObject* box = GetWorkBox(RequireUserId());
  CScriptObject* list = received != 0
                            ? GetRelationObject(box, "Recept", 3, "Receivers", "RelationSet")
                            : GetRelationObject(box, "Sent", 2, "Sender", "RelationSet");
  CObjectCollection* works = GetObjectCollection(list);
  return works ? works->Remove(work_id) : 0;
}

int32_t SetFormFolder(CScriptObject* form, int32_t folder_id) {
  auto* generic = form ? static_cast<CStoreObject*>(form->GetInterface(kInterfaceNamedLists))
                       : nullptr;
  if (!generic) return 0;
  // The form leaves its old folder before the new one is looked up. An unknown folder id therefore
  // throws with the form already taken out, and relies on the error ending the request before
  // anything is committed.
  generic->RemoveRelation("Folder");
  if (folder_id == 0) {
    // Called for its effect only: it makes the "Folders" list on first use and throws when the
    // module root is missing.
    GetFormFolderList();
    return 1;
  }
  CScriptObject* folder =
      GetCollectionMember(GetFormFolderList(), folder_id, kInterfaceNamedLists);
  // The kind 2 and the opposite name "Folder" describe this relation and must match wherever it is
  // opened; "Folder" is also the name removed above.
  CObjectCollection* forms =
      GetObjectCollection(GetRelationObject(folder, "Forms", 2, "Folder", "Relation"));
  return forms ? forms->Add(form) : 0;
}

// --- helpers ---------------------------------------------------------------------

CScriptObject* FindElementByPropertyExcept(CScriptObject* collection, const char* property,
                                           const CValue& value, int32_t stop_id) {
  CScriptObject* found = nullptr;
  ForEachMember(collection, [&](CScriptObject* member) {
    // Tested before the comparison, so the stop member itself is never found. With ids 4, 5, 6 and
    // stop 5, only member 4 is compared.
    if (stop_id != 0 && member->GetId() == stop_id) return false;
    if (HasProperty(member, property, value)) found = member;
    return found == nullptr;
  });
  return found;
}

CScriptObject* FindElementByProperty(CScriptObject* collection, const char* property,
                                     const CValue& value) {
  return FindElementByPropertyExcept(collection, property, value, 0);
}

CNameValuePair* FindNameValuePair(const char* name, const CValue& value,
                                  const CNameValueList& list) {
  for (CNameValuePair* pair : list.pairs()) {
    // Name and value must match in the same pair, so with "UID" given twice the second pair is
    // found by its own value.
    if (NameEquals(pair->name.c_str(), name) && pair->value.Compare(value) == 0) return pair;
  }
  return nullptr;
}

int32_t WorkFlowCompareValues(const CValue& a, const CValue& b) {
  // The sign gives the order as text, not as numbers: 10 comes before 9.
  return a.AsUString().CompareNoCase(b.AsUString());
}
