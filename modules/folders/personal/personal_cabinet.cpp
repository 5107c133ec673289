/*
 * Finds or makes the parts of the logged-in user's cabinet and keeps the folder tree and the
 * subscription set in it. The parts are reached through GetPersonalCabinet, which throws when
 * nobody is logged in; since missing parts are made on the way, even a getter can write to the
 * database. A tree link has two ends, "Parent" on the child and "Folders" on the parent. A folder
 * without a name counts as fixed, and that test keeps changes and deletion away from it.
 * DeleteMyFolder and DeleteMyFolderContents call each other, so a subtree is removed from its
 * leaves upwards.
 */
#include "modules/folders/personal/personal_cabinet.h"

#include <iterator>
#include <unordered_set>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/folders/folders_errors.h"
#include "modules/folders/personal/folder.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Runs parallel to kFixedNames: the same position must mean the same folder in both, as
// SubscribeMyFolder finds a folder by relation name and stores the key at that position. The order
// here is also the order in which SetMyFolderSubscriptions writes the texts.
constexpr const char* kFixedKeys[] = {"inbox", "sent", "trash"};
constexpr const char* kFixedNames[] = {"Inbox", "Sent", "Trash"};

// Turns both a null object and one without the named-lists interface into 501, so callers can use
// the result without a check.
CStoreObject* RequireStoreObject(CScriptObject* object) {
  auto* stored =
      object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
  if (!stored) throw kErrorObjectNotFound;
  return stored;
}

// Null for a folder without a "Parent" link, such as Root; that ends the upward walk in
// IsSelfOrAncestorOf.
CStoreObject* ParentOf(CScriptObject* folder) {
  CPersistentObject* parent = RequireStoreObject(folder)->GetRelationOfKind("Parent", 1);
  return parent ? static_cast<CStoreObject*>(parent->GetInterface(kInterfaceNamedLists))
                : nullptr;
}

// The fixed folder of that relation name when the cabinet has it; nothing
// is made.
CScriptObject* FindFixedMyFolder(const char* name) {
  return RequireStoreObject(GetPersonalCabinet())->GetRelationOfKind(name, 0);
}

// The parent's children relation, made when missing, so that a "Parent"
// link to it can be added.
void RequireChildFolders(CScriptObject* parent) {
  GetRelationObject(parent, "Folders", 2, "Parent", "Relation");
}

// Also serves to move a folder: ModifyMyFolder calls it while the old parent is still linked, and
// the folder then leaves the old parent's children.
void LinkToParent(CScriptObject* folder, CScriptObject* parent) {
  RequireChildFolders(parent);
  if (!RequireStoreObject(folder)->AddRelation("Parent", parent, "Folders", 1)) {
    throw kErrorObjectNotCreated;
  }
}

// Whether `folder` is `candidate` or one of its ancestors: moving `folder`
// below `candidate` would then cut a loop off the tree.
bool IsSelfOrAncestorOf(CScriptObject* folder, CScriptObject* candidate) {
  // Remembers the visited folders so that the walk ends even if the stored tree already has a
  // loop. With Work > Sub > Leaf, moving Work below Leaf walks Leaf, Sub, Work and answers true at
  // the third step.
  std::unordered_set<CScriptObject*> seen;
  for (CScriptObject* at = candidate; at && seen.insert(at).second; at = ParentOf(at)) {
    if (at->GetId() == folder->GetId()) return true;
  }
  return false;
}

// A folder that never had children has no "Folders" relation; that gives a count of 0 and null,
// and no relation is made. The count is set on every return.
CScriptObject* FirstChildFolder(CScriptObject* folder, int32_t* count) {
  CPersistentObject* relation = RequireStoreObject(folder)->GetRelationOfKind("Folders", 2);
  CObjectCollection* children = relation ? GetObjectCollection(relation) : nullptr;
  *count = children ? children->GetCount() : 0;
  return *count > 0 ? children->GetHead() : nullptr;
}

// The first element of the folder's "Elements" index, or null.
CScriptObject* FirstElement(CScriptObject* folder) {
  CPersistentObject* index = RequireStoreObject(folder)->GetRelationOfKind("Elements", 4);
  CScriptObject* rows = index ? index->GetObject("RowSet") : nullptr;
  if (!rows) return nullptr;
  // Only the first element is wanted, so one row is asked for before the page is walked.
  rows->SetProperty("Rows", CValue(1));
  CObjectCollection* page = GetObjectCollection(rows);
  CObjectEnumerator* walk = page ? page->GetEnumerator() : nullptr;
  return walk && walk->HasNext() ? walk->Next() : nullptr;
}

void AddFixedKeys(CValueCollection* set) {
  for (const char* key : kFixedKeys) {
    CValue text;
    text.SetText(key);
    set->Add(text);
  }
}

}  // namespace

// --- the cabinet and its parts ----------------------------------------------

CScriptObject* GetPersonalCabinet() {
  COffice* root = GetRoot();
  CScriptObject* personal = root ? root->GetObject("Personal") : nullptr;
  if (!personal) throw kErrorObjectNotFound;
  return GetChildObject(personal, "Cabinet", kInterfaceNamedLists, "Object");
}

CScriptObject* GetMyFolderList() {
  return GetChildObject(GetPersonalCabinet(), "Folders", kInterfaceObjectCollection, "List");
}

CScriptObject* GetMyFolderItem(CScriptObject* list, int32_t id) {
  return GetCollectionMember(list, id, kInterfaceNamedLists);
}

CScriptObject* GetMyFolder(int32_t id) { return GetMyFolderItem(GetMyFolderList(), id); }

CScriptObject* GetMyFolderMap() {
  return GetChildObject(GetPersonalCabinet(), "Elements", kInterfaceMapIndex, "MyFolderMap");
}

CScriptObject* GetMyFolderFilters() {
  return GetChildObject(GetPersonalCabinet(), "Filters", kInterfaceObjectCollection, "List");
}

CScriptObject* GetUnsentMap() {
  CScriptObject* unsent =
      GetChildObject(GetPersonalCabinet(), "Unsent", kInterfaceNamedLists, "Object");
  return GetChildObject(unsent, "Elements", kInterfaceMapIndex, "MyFolderMap");
}

CScriptObject* GetMyFolderSubscriptions() {
  CScriptObject* cabinet = GetPersonalCabinet();
  CScriptObject* set = cabinet->GetObject("Subscribe");
  if (set && GetValueCollection(set)) return set;
  set = CreateObjectIn("Items", cabinet);
  if (!cabinet->SetObject("Subscribe", set)) throw kErrorObjectNotCreated;
  // The defaults go only into a newly made set. A set the user has emptied is still a value
  // collection, is returned above, and stays empty.
  AddFixedKeys(GetValueCollection(set));
  return set;
}

// The relation is looked up first, which is why repeated calls give the same folder. A new one
// gets no name, and the rest of the code recognises a fixed folder by that.
CScriptObject* GetFixedMyFolder(const char* name) {
  if (CScriptObject* folder = FindFixedMyFolder(name)) return folder;
  CScriptObject* list = GetMyFolderList();
  CScriptObject* folder = CreateObjectIn("MyFolder", list);
  if (!GetObjectCollection(list)->AddTail(folder)) throw kErrorObjectNotCreated;
  if (!RequireStoreObject(GetPersonalCabinet())->AddRelation(name, folder, "Cabinet", 0)) {
    throw kErrorObjectNotCreated;
  }
  return folder;
}

CScriptObject* GetRootFolder() { return GetFixedMyFolder("Root"); }
CScriptObject* GetInboxFolder() { return GetFixedMyFolder("Inbox"); }
CScriptObject* GetSentFolder() { return GetFixedMyFolder("Sent"); }
CScriptObject* GetTrashFolder() { return GetFixedMyFolder("Trash"); }

// Makes Root when it is missing, unless `folder` is null.
bool IsRootFolder(CScriptObject* folder) {
  return folder && folder->GetId() == GetRootFolder()->GetId();
}

// --- the folder tree -----------------------------------------------------------

int32_t AddMyFolder(const char* name, const char* memo, int32_t parent_id) {
  // Fetched even when another parent is given, so Root exists from the first call on.
  CScriptObject* root = GetRootFolder();
  // Checked before the folder is made: a caller that goes on after the
  // error must not find a nameless folder or one without a parent.
  RequireNonBlank(name ? name : "");
  CScriptObject* list = GetMyFolderList();
  CScriptObject* parent = parent_id == 0 ? root : GetMyFolderItem(list, parent_id);
  CScriptObject* folder = CreateObjectIn("MyFolder", list);
  if (!GetObjectCollection(list)->AddTail(folder)) throw kErrorObjectNotCreated;
  SetFolderNameAndMemo(folder, name, memo);
  LinkToParent(folder, parent);
  SubscribeMyFolder(folder, true);
  return folder->GetId();
}

int32_t ModifyMyFolder(int32_t folder_id, const char* name, const char* memo,
                       int32_t parent_id) {
  CScriptObject* folder = GetMyFolder(folder_id);
  if (HasEmptyName(folder)) return 0;
  CheckEditStamp(folder);
  RequireNonBlank(name ? name : "");
  CStoreObject* parent = ParentOf(folder);
  CScriptObject* new_parent = nullptr;
  // The new parent stays null when there is nothing to move. With current parent 7, the ids 0 and
  // 7 leave it null, while 9 looks folder 9 up and checks it against the loop rule before the name
  // is written.
  if (parent_id != 0 && parent && parent->GetId() != parent_id) {
    new_parent = GetMyFolder(parent_id);
    if (IsSelfOrAncestorOf(folder, new_parent)) throw kErrorObjectNotFound;
  }
  SetFolderNameAndMemo(folder, name, memo);
  CountChange(folder);
  if (parent_id == 0) return 1;
  if (!parent) return 0;
  if (new_parent) LinkToParent(folder, new_parent);
  return 1;
}

// The contents go first because RemoveEmptyMyFolder refuses a folder that still has a subfolder.
// If one could not be removed the answer is 0, though its siblings and the elements may already be
// gone.
int32_t DeleteMyFolder(int32_t folder_id, bool own_messages, bool sent_messages) {
  if (IsNamelessFolder(folder_id)) return 0;
  DeleteMyFolderContents(folder_id, own_messages, sent_messages);
  return RemoveEmptyMyFolder(folder_id);
}

int32_t DeleteMyFolderContents(int32_t folder_id, bool own_messages, bool sent_messages) {
  // Each pass takes the first remaining child; one that is still first
  // after its pass (a fixed folder, say) ends the loop instead of
  // repeating it.
  int32_t last_child = 0;
  for (;;) {
    int32_t count = 0;
    // Folder and first child are looked up again on each pass, as the deletion below changes the
    // list. The result of that deletion is not used; a child that stays shows itself by coming
    // first again.
    CScriptObject* child = FirstChildFolder(GetMyFolder(folder_id), &count);
    if (!child || child->GetId() == last_child) break;
    last_child = child->GetId();
    DeleteMyFolder(last_child, own_messages, sent_messages);
  }
  int32_t last_element = 0;
  for (;;) {
    CScriptObject* element = FirstElement(GetMyFolder(folder_id));
    if (!element || element->GetId() == last_element) break;
    last_element = element->GetId();
    if (!DeleteMyFolderElement(GetMyFolderMap(), last_element, own_messages, sent_messages)) {
      break;
    }
  }
  return 1;
}

// Looks for subfolders only. Elements are not checked here, so a caller that wants them deleted
// calls DeleteMyFolderContents first.
int32_t RemoveEmptyMyFolder(int32_t folder_id) {
  CScriptObject* list = GetMyFolderList();
  CScriptObject* folder = GetMyFolderItem(list, folder_id);
  if (HasEmptyName(folder)) return 0;
  int32_t children = 0;
  FirstChildFolder(folder, &children);
  if (children > 0) return 0;
  return GetObjectCollection(list)->Remove(folder_id);
}

bool IsNamelessFolder(int32_t folder_id) {
  // Id 0 is answered before the lookup, which would throw 501 for it.
  return folder_id == 0 || HasEmptyName(GetMyFolder(folder_id));
}

// --- subscriptions ------------------------------------------------------------

void SubscribeMyFolder(CScriptObject* folder, bool on) {
  CValueCollection* set = GetValueCollection(GetMyFolderSubscriptions());
  // The key starts as the folder's id and becomes a text if the folder is one of the three fixed
  // ones: folder 12 gives 12, the trash folder gives "trash". FindFixedMyFolder is used so that
  // subscribing does not make fixed folders that are not there yet.
  CValue key(folder->GetId());
  for (size_t i = 0; i < std::size(kFixedNames); ++i) {
    CScriptObject* fixed = FindFixedMyFolder(kFixedNames[i]);
    if (fixed && fixed->GetId() == folder->GetId()) key.SetText(kFixedKeys[i]);
  }
  if (!on) {
    set->RemoveValue(key);
  } else if (!set->Contains(key)) {
    set->Add(key);
  }
}

void SetMyFolderSubscriptions(const std::vector<std::string>& texts,
                              const std::vector<int32_t>& ids) {
  CValueCollection* set = GetValueCollection(GetMyFolderSubscriptions());
  set->RemoveAll();
  // The outer loop runs over the keys and not over `texts`, which gives the fixed order; the break
  // adds a repeated text once. For example {"trash", "inbox", "trash"} becomes "inbox", "trash".
  for (const char* key : kFixedKeys) {
    for (const std::string& text : texts) {
      if (text != key) continue;
      CValue value;
      value.SetText(key);
      set->Add(value);
      break;
    }
  }
  for (int32_t id : ids) set->Add(CValue(id));
}
