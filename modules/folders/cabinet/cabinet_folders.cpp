/*
 * Builds and changes the cabinet's folder trees, from finding the cabinet under the root object to
 * logging a change. A folder starts as a nameless object in the cabinet's set and then becomes the
 * root, a group's top folder or, through AddCabinetFolder, a named child linked to its parent. The
 * changing functions resolve folders by id, check rights and input, and only then write, so a
 * refusal changes no existing folder. Access answers are remembered in CSharedFolder, so moves,
 * explicit owners and rebuilt access lists are followed by ForgetAccessLookups. At load two
 * functions are handed to the user administration, which run the same code under rights picked by
 * the administrator check.
 */
#include "modules/folders/cabinet/cabinet_folders.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "framework/files/database_entry.h"
#include "framework/groupware/groupware_office.h"
#include "framework/module_api/module_services.h"
#include "framework/office/access.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/folders/cabinet/cabinet_objects.h"
#include "modules/folders/cabinet/shared_folder.h"
#include "modules/folders/folders_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace cabinet {

namespace {

// Begins with a space because it is joined straight onto the user's text: "Annie" becomes "Annie
// (private)". Creation and rename share it, so both give the same form of name.
constexpr const char* kPrivateSuffix = " (private)";

// The office's user records under the root object, not the cabinet's own "Users", which holds
// notice records.
CObjectCollection* OfficeUsers() { return CollectionOf(Root().GetObject("Users")); }

// Null for a folder at the top of a tree, which is how the upward walk in IsSelfOrAncestorOf ends.
CStoreObject* ParentOf(CScriptObject* folder) {
  CPersistentObject* parent = StoreObjectOf(folder)->GetRelationOfKind("Parent", 1);
  return parent ? static_cast<CStoreObject*>(parent->GetInterface(kInterfaceNamedLists))
                : nullptr;
}

// Here 0 means that nobody owns the folder, and callers test for it directly.
// GetCabinetFolderOwner answers -1 for a folder without "Private", so the two results must not be
// mixed.
int32_t OwnerOf(CScriptObject* folder) { return folder->GetProperty("Private").AsInt(); }

// The members of a folder's relation of that name, by id, without loading
// them; none when the folder has no such relation.
std::vector<int32_t> RelationIds(CScriptObject* folder, const char* name) {
  std::vector<int32_t> ids;
  auto* list = dynamic_cast<CList*>(StoreObjectOf(folder)->GetRelationOfKind(name, 2));
  if (!list) return ids;
  for (int32_t i = 0, count = list->GetCount(); i < count; ++i) ids.push_back(list->GetIdAt(i));
  return ids;
}

// A relation that was never made counts as empty, so a new folder has neither subfolders nor
// files.
bool HasMembers(CScriptObject* folder, const char* relation) {
  CPersistentObject* members = StoreObjectOf(folder)->GetRelationOfKind(relation, 2);
  CObjectCollection* collection = members ? GetObjectCollection(members) : nullptr;
  return collection && collection->GetCount() > 0;
}

// The folder and every folder below it, each once, however deep.
std::vector<CSharedFolder*> SubtreeOf(CSharedFolder* top) {
  std::vector<CSharedFolder*> folders{top};
  std::unordered_set<int32_t> seen{top->GetId()};
  CObjectCollection* all = CollectionOf(GetCabinetFolders());
  // The vector is both result and queue: children are appended while the loop runs, so it goes by
  // index, as push_back may invalidate iterators. With B and C below A and D below B, the order is
  // A, B, C, D.
  for (size_t next = 0; next < folders.size(); ++next) {
    for (int32_t id : RelationIds(folders[next], "Folders")) {
      // An id already met is skipped, which also ends the walk on a looped tree. An id the
      // cabinet's set no longer holds is passed over before Get is asked for it.
      if (!seen.insert(id).second || !all->Contains(id)) continue;
      if (auto* child = dynamic_cast<CSharedFolder*>(all->Get(id))) folders.push_back(child);
    }
  }
  return folders;
}

// Whether `folder` is `candidate` or one of its ancestors: moving `folder`
// below `candidate` would cut a loop off the tree.
bool IsSelfOrAncestorOf(CScriptObject* folder, CScriptObject* candidate) {
  std::unordered_set<int32_t> seen;
  // Walks upward from the candidate; the seen set stops it should the stored parents already form
  // a loop. With C below B below A, moving A below C visits C, B, A and answers true, while moving
  // C below A never meets C and answers false.
  for (CScriptObject* at = candidate; at && seen.insert(at->GetId()).second; at = ParentOf(at)) {
    if (at->GetId() == folder->GetId()) return true;
  }
  return false;
}

void LinkToParent(CScriptObject* folder, CScriptObject* parent) {
  // Called for its effect, with the result dropped: the parent's "Folders" relation has to be
  // there before the child is linked into it.
  GetRelationObject(parent, "Folders", 2, "Parent", "Relation");
  if (!StoreObjectOf(folder)->AddRelation("Parent", parent, "Folders", 1)) {
    throw kErrorObjectNotCreated;
  }
}

// A new, empty folder in the cabinet's set.
CSharedFolder* NewFolder() {
  CScriptObject* folders = GetCabinetFolders();
  CScriptObject* made = CreateObjectIn("SharedFolder", folders);
  auto* folder = dynamic_cast<CSharedFolder*>(made);
  // The type is tested before Add, so an object that is no CSharedFolder never enters the set. The
  // folder still has no name, parent or group here; the caller supplies what its kind needs.
  if (!folder || !CollectionOf(folders)->Add(folder)) throw kErrorObjectNotCreated;
  return folder;
}

// Makes the list when the folder has none, so it is for writing; readers use
// GetObject("Subscribes") and accept null.
CValueCollection* SubscribersOf(CScriptObject* folder) {
  return GetValueCollection(
      GetChildObject(folder, "Subscribes", kInterfaceValueCollection, "Items"));
}

// The parent's subscribers that are still users of the office.
void InheritSubscribers(CScriptObject* parent, CScriptObject* folder) {
  CScriptObject* from = parent->GetObject("Subscribes");
  CValueCollection* ids = from ? GetValueCollection(from) : nullptr;
  // Leaving before SubscribersOf keeps the new folder without a list when the parent has no
  // subscribers to pass on.
  if (!ids || ids->IsEmpty()) return;
  CObjectCollection* users = OfficeUsers();
  CValueCollection* into = SubscribersOf(folder);
  for (int32_t i = 0, count = ids->GetCount(); i < count; ++i) {
    // Each id is brought to an integer value first, so the duplicate test and the stored entry use
    // the same type.
    const CValue id(ids->GetAt(i).AsInt());
    if (users->Contains(id.AsInt()) && !into->Contains(id)) into->Add(id);
  }
}

// A change of "Office" holds only when the request writes "Office" back:
// a POST with "rw=1", on a database not already opened read-only.
void RequireOfficeWritten() {
  CDatabaseEntry& office = Root().GetOfficeEntry();
  // A database not opened yet passes on the entry's writable mode alone. One already open must
  // also have been opened above read-only, since the entry's mode says nothing about how that was
  // done.
  const bool will_commit = office.open_mode == CDatabaseEntry::kWritable &&
                           (!office.database.IsOpen() ||
                            office.database.GetMode() > CObjectDatabase::kModeReadOnly);
  if (!will_commit) throw kErrorCommitFailed;
}

}  // namespace

// --- the cabinet and its parts -------------------------------------------------

CScriptObject* GetCabinet() {
  CScriptObject* cabinet = Root().GetObject("Cabinet");
  if (!cabinet) throw kErrorObjectNotFound;
  return cabinet;
}

CScriptObject* GetCabinetFiles() {
  return GetChildObject(GetCabinet(), kFiles, kInterfaceObjectCollection, "TreeSet");
}

CScriptObject* GetCabinetFile(int32_t file_id) {
  return GetCollectionMember(GetCabinetFiles(), file_id, 0);
}

CScriptObject* GetCabinetFolders() {
  return GetChildObject(GetCabinet(), kFolders, kInterfaceObjectCollection, "TreeSet");
}

CSharedFolder* GetCabinetRoot() {
  CStoreObject* cabinet = StoreObjectOf(GetCabinet());
  if (auto* root = dynamic_cast<CSharedFolder*>(cabinet->GetRelationOfKind(kRoot, 0))) {
    return root;
  }
  // The root is left unnamed. ModifyCabinetFolder and DeleteCabinetFolder know it by its empty own
  // name, so naming it would open it to renaming and deletion.
  CSharedFolder* root = NewFolder();
  if (!cabinet->AddRelation(kRoot, root, "Cabinet", 0)) throw kErrorObjectNotCreated;
  return root;
}

CSharedFolder* GetCabinetFolder(int32_t folder_id) {
  // 0 is the callers' way to say the root, and this may make the root on first use.
  if (folder_id == 0) return GetCabinetRoot();
  auto* folder = dynamic_cast<CSharedFolder*>(
      GetCollectionMember(GetCabinetFolders(), folder_id, kInterfaceNamedLists));
  if (!folder) throw kErrorObjectNotFound;
  return folder;
}

CSharedFolder* FindGroupCabinetFolder(int32_t group_id) {
  CPersistentObject* groups = StoreObjectOf(GetCabinet())->GetRelationOfKind(kGroups, 4);
  auto* map = groups ? static_cast<CMapIndex*>(groups->GetInterface(kInterfaceMapIndex)) : nullptr;
  // A group without an entry and an entry that is no CSharedFolder both come out as nullptr.
  return map ? dynamic_cast<CSharedFolder*>(map->OpenRowSet(CValue(group_id))) : nullptr;
}

CSharedFolder* GetGroupCabinetFolder(int32_t group_id) {
  // An existing top folder is returned without looking the group up; the office's "Groups" is
  // consulted only before making one.
  if (CSharedFolder* top = FindGroupCabinetFolder(group_id)) return top;
  // A tree is made only for a group the office has: an id from a request
  // must not leave a top folder of nobody's behind.
  if (group_id == 0 || !CollectionOf(Root().GetObject("Groups"))->Contains(group_id)) {
    throw kErrorObjectNotFound;
  }
  CScriptObject* relation = GetRelationObject(GetCabinet(), kGroups, 4, "Cabinet", "DWordRelation");
  auto* map = static_cast<CMapIndex*>(relation->GetInterface(kInterfaceMapIndex));
  // The map is obtained before NewFolder, so a failure here leaves no unattached folder in the
  // set.
  if (!map) throw kErrorObjectNotCreated;
  CSharedFolder* top = NewFolder();
  top->SetPropertyInt("GID", group_id);
  map->Add(CValue(group_id), top);
  // The result of Add is not looked at; reading the entry back through the map is what shows that
  // the folder was filed under its group.
  CSharedFolder* found = FindGroupCabinetFolder(group_id);
  if (!found) throw kErrorObjectNotCreated;
  return found;
}

// --- rights -----------------------------------------------------------------------

void RequireFolderFullAccess(CSharedFolder* folder) {
  // The user id 0 asks about the current user. Any answer other than 0 refuses.
  if (folder->IsDenied(CAccess::kFull, 0) != 0) throw kErrorNoRight;
}

void RequireRights(CSharedFolder* folder, Rights rights) {
  if (rights == Rights::kCurrentUser) RequireFolderFullAccess(folder);
}

bool IsCabinetAdministrator() {
  // A root that is not a groupware office has no administrator check to pass, so the answer is
  // false.
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!office) return false;
  const int32_t check = office->GetAdminAccess().CheckCookie();
  return check == 1 || check == 2;
}

// --- folders ------------------------------------------------------------------------

int32_t AddCabinetFolder(const char* name, const char* memo, int32_t parent_id, Rights rights) {
  // Fetched ahead of the checks, so the root may be made even by an add that is then refused. Its
  // id decides below whether the parent passes anything on.
  CSharedFolder* root = GetCabinetRoot();
  // Every check comes before the folder is made, so a refusal leaves no
  // nameless folder or one without a parent behind.
  RequireNonBlank(name ? name : "");
  CSharedFolder* parent = GetCabinetFolder(parent_id);
  RequireRights(parent, rights);
  CSharedFolder* folder = NewFolder();
  // The name cannot be null here: a null was checked as an empty string above and refused as
  // blank.
  SetFolderNameAndMemo(folder, name, memo);
  LinkToParent(folder, parent);
  // Children of the root start without subscribers or owner. A group's top folder is not the root,
  // so its children do inherit.
  if (parent->GetId() != root->GetId()) {
    InheritSubscribers(parent, folder);
    // Owner 0 is not written: IsPrivateCabinetFolder tests whether "Private" is there, so a shared
    // folder must go without the property.
    if (const int32_t owner = OwnerOf(parent)) folder->SetPropertyInt("Private", owner);
  }
  // Logged after naming, because the entry takes "FolderName" from the folder.
  AddFolderLog(folder, "Create", nullptr);
  return folder->GetId();
}

int32_t AddCabinetFolderEx(const char* name, const char* memo, int32_t parent_id,
                           int32_t owner_user_id, Rights rights) {
  const int32_t id = AddCabinetFolder(name, memo, parent_id, rights);
  if (owner_user_id != 0) {
    // Replaces an owner taken from the parent. The remembered access answers are then dropped,
    // because a folder's owner counts in them.
    GetCabinetFolder(id)->SetPropertyInt("Private", owner_user_id);
    CSharedFolder::ForgetAccessLookups();
  }
  return id;
}

int32_t AddPrivateCabinetFolder() {
  CScriptObject* user = Root().GetCurrentUser();
  if (!user) throw kErrorNotLoggedIn;
  // Checked before the folder is made: its id goes into the user's record in "Office", and if that
  // were not written the cabinet would remain with no user record naming it.
  RequireOfficeWritten();
  const std::string name = std::string(user->GetProperty("Yomi").AsText()) + kPrivateSuffix;
  const int32_t id = AddCabinetFolderEx(name.c_str(), "", 0, user->GetId());
  GetChildObject(user, "Config", 0, "Object")->SetPropertyInt("PrivateCabinet", id);
  return id;
}

int32_t RenamePrivateCabinetFolder(int32_t user_id, const char* text, Rights rights) {
  CScriptObject* user = GetCollectionMember(Root().GetObject("Users"), user_id, 0);
  CScriptObject* config = user->GetObject("Config");
  const int32_t folder_id = config ? config->GetProperty("PrivateCabinet").AsInt() : 0;
  // A cabinet deleted since is no reason to refuse the user's change.
  if (folder_id == 0 || !CollectionOf(GetCabinetFolders())->Contains(folder_id)) return 0;
  const std::string name = std::string(text ? text : "") + kPrivateSuffix;
  // Copied into a string first, because ModifyCabinetFolder writes name and memo together and
  // would otherwise lose the old memo.
  const std::string memo = GetCabinetFolder(folder_id)->GetProperty("Memo").AsText();
  ModifyCabinetFolder(folder_id, name.c_str(), memo.c_str(), 0, rights);
  return 1;
}

int32_t ModifyCabinetFolder(int32_t folder_id, const char* name, const char* memo,
                            int32_t new_parent_id, Rights rights) {
  CSharedFolder* folder = GetCabinetFolder(folder_id);
  // Comes before the rights check, so an unnamed folder answers 0 even to a visitor without rights
  // on it.
  if (folder->GetOwnName().IsEmpty()) return 0;
  RequireRights(folder, rights);
  CheckEditStamp(folder);
  const std::string new_name = name ? name : "";
  RequireNonBlank(new_name.c_str());
  CStoreObject* parent = ParentOf(folder);
  CSharedFolder* new_parent = nullptr;
  // Only a real change of parent sets new_parent. Its checks run before name and memo are written,
  // so a refused move leaves the old name too.
  if (new_parent_id != 0 && parent && parent->GetId() != new_parent_id) {
    new_parent = GetCabinetFolder(new_parent_id);
    RequireRights(new_parent, rights);
    if (IsSelfOrAncestorOf(folder, new_parent)) throw kErrorNoRight;
    // Only the step from shared to private is refused. A move out of a private cabinet, or from
    // one owner's to another's, goes on if the rights allow it.
    if (OwnerOf(parent) == 0 && OwnerOf(new_parent) != 0) throw kErrorNoRight;
  }
  // Compared before the new name overwrites the old one. "Plans" to "plans" counts as a rename,
  // the same name with a new memo does not.
  const bool renamed = folder->GetOwnName().AsText() != new_name;
  SetFolderNameAndMemo(folder, new_name.c_str(), memo);
  CountChange(folder);
  if (renamed) AddFolderLog(folder, "Rename", nullptr);
  if (new_parent_id == 0) return 1;
  // The name and memo are already saved here; 0 only tells that the requested move was not made.
  if (!parent) return 0;
  if (!new_parent) return 1;
  const int32_t old_owner = OwnerOf(parent);
  const int32_t new_owner = OwnerOf(new_parent);
  if (old_owner != new_owner) {
    // The whole subtree is rewritten because each folder carries its own "Private". For a shared
    // target the property is removed rather than set to 0, since its presence alone marks a folder
    // as private.
    for (CSharedFolder* moved : SubtreeOf(folder)) {
      if (new_owner == 0) {
        moved->ResetProperty("Private");
      } else {
        moved->SetPropertyInt("Private", new_owner);
      }
    }
  }
  LinkToParent(folder, new_parent);
  CSharedFolder::ForgetAccessLookups();
  return 1;
}

bool DeleteCabinetFolder(int32_t folder_id) {
  CSharedFolder* folder = GetCabinetFolder(folder_id);
  // Rights come first here, unlike in ModifyCabinetFolder: a visitor without them gets 10103 even
  // for the root.
  RequireFolderFullAccess(folder);
  // The root and the groups' top folders hold the trees: made again on the
  // next use, they would come back without their access lists, subscribers
  // and logs.
  if (folder->GetOwnName().IsEmpty()) return false;
  // Nothing is deleted recursively; the subfolders and files have to be gone first.
  if (HasMembers(folder, "Folders") || HasMembers(folder, "Files")) return false;
  return CollectionOf(GetCabinetFolders())->Remove(folder->GetId()) != 0;
}

int32_t SetCabinetFolderAccess(int32_t folder_id, const CNameValueList& parameters) {
  CSharedFolder* folder = GetCabinetFolder(folder_id);
  RequireFolderFullAccess(folder);
  // The list counts its own changes: the folder's count is its form's.
  CheckEditStamp(folder->GetObject("Access"));
  SetAccessList(folder, nullptr, parameters);
  // The list is fetched again after the rebuild instead of being kept from before it, so the
  // change is counted on the list now in place.
  CountChange(folder->GetObject("Access"));
  CSharedFolder::ForgetAccessLookups();
  return 1;
}

bool IsPrivateCabinetFolder(CScriptObject* folder) {
  return !folder->GetProperty("Private").IsEmpty();
}

int32_t GetCabinetFolderOwner(CScriptObject* folder) {
  const CValue& owner = folder->GetProperty("Private");
  // An absent owner gives -1, so it stays distinct from a stored 0.
  return owner.IsEmpty() ? -1 : owner.AsInt();
}

// --- logs ------------------------------------------------------------------------------

CScriptObject* AddFolderLog(CScriptObject* folder, const char* command, const char* data) {
  CScriptObject* logs = GetChildObject(folder, "Logs", kInterfaceObjectCollection, "List");
  CScriptObject* entry = CreateObjectIn("Object", logs);
  // Appending keeps the log oldest first, so the newest entry is the tail.
  if (!CollectionOf(logs)->AddTail(entry)) throw kErrorObjectNotCreated;
  COffice& root = Root();
  entry->SetPropertyTimeStamp("TimeStamp", root.GetRequestTime());
  CScriptObject* user = root.GetCurrentUser();
  entry->SetPropertyInt("UID", user ? user->GetId() : 0);
  if (user) {
    entry->SetProperty("Name", user->GetProperty("Name"));
  } else {
    entry->SetPropertyText("Name", "System");
  }
  // "Name" can answer for a folder whose own name is empty: a group's top folder is logged under
  // the group's name, such as "Sales".
  entry->SetProperty("FolderName", folder->GetProperty("Name"));
  entry->SetPropertyText("Command", command);
  if (data) entry->SetPropertyText("Data", data);
  return entry;
}

CScriptObject* AddFolderFileLog(CScriptObject* folder, CScriptObject* file, const char* command,
                                const char* data) {
  CScriptObject* entry = AddFolderLog(folder, command, data);
  entry->SetProperty("Subject", file->GetProperty("Subject"));
  entry->SetProperty("FileName", file->GetProperty("FileName"));
  // AddFolderLog has already set the folder's name, so it is removed again; a file's entry carries
  // "Subject" and "FileName" instead.
  entry->ResetProperty("FolderName");
  return entry;
}

}  // namespace cabinet

namespace {

// The user administration makes and renames users' private cabinets
// through these: the administrator acts for the user, so a visitor who
// passes the administrator check needs no rights on the folders.
cabinet::Rights UserAdministrationRights() {
  return cabinet::IsCabinetAdministrator() ? cabinet::Rights::kAdministrator
                                           : cabinet::Rights::kCurrentUser;
}

int32_t AddFolderForUser(const char* name, const char* memo, int32_t parent_id,
                         int32_t owner_user_id) {
  // The administrator check is made on each call, since its answer belongs to the visitor of the
  // current request.
  return cabinet::AddCabinetFolderEx(name, memo, parent_id, owner_user_id,
                                     UserAdministrationRights());
}

void RenameFolderOfUser(int32_t user_id, const char* text) {
  // The answer is dropped, so a user without a private cabinet passes silently, while thrown codes
  // still reach the caller.
  cabinet::RenamePrivateCabinetFolder(user_id, text, UserAdministrationRights());
}

// The constructor of the one instance registers both functions when the module is loaded, without
// a call from elsewhere.
struct ServicesInstaller {
  ServicesInstaller() { SetPrivateCabinetServices(&AddFolderForUser, &RenameFolderOfUser); }
} services_installer;

}  // namespace
