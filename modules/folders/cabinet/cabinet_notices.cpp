/*
 * Works out who hears of a changed file and keeps each user's lists of notices and opened files. A
 * change runs from the file to its folder, to the folder's subscriber ids and on to each user's
 * list; subscribing runs from a folder down to its children. Telling and subscribing make missing
 * objects, while clearing and unsubscribing use lookups that make nothing. Both lists share one
 * test of age but are trimmed from opposite ends, since notices keep the newest first and opened
 * files the newest last.
 */
#include "modules/folders/cabinet/cabinet_notices.h"

#include <unordered_set>

#include "framework/office/access.h"
#include "framework/office/office.h"
#include "modules/folders/cabinet/cabinet_folders.h"
#include "modules/folders/cabinet/cabinet_objects.h"
#include "modules/folders/cabinet/shared_folder.h"
#include "modules/folders/folders_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace cabinet {

namespace {

// Subscribing with subfolders reaches this many levels below the folder.
constexpr int32_t kMaxSubscribeLevel = 11;

// User id 0 means nobody is logged in. Callers ask here first, so they fail before any object is
// made or changed.
int32_t CurrentUserId() {
  const int32_t user_id = Root().GetCurrentUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  return user_id;
}

CMapIndex* MapIndexOf(CScriptObject* object) {
  auto* map = object ? static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!map) throw kErrorObjectNotFound;
  return map;
}

// The user's notice record when there is one; nothing is made.
CScriptObject* FindCabinetUser(int32_t user_id) {
  CScriptObject* users = GetCabinet()->GetObject(kUsers);
  auto* map = users ? static_cast<CMapIndex*>(users->GetInterface(kInterfaceMapIndex)) : nullptr;
  return map ? map->OpenRowSet(CValue(user_id)) : nullptr;
}

// Makes the list when the record has none, so it suits adding; FindNotifyFiles serves the paths
// that only remove.
CValueCollection* NotifyFilesOf(CScriptObject* record) {
  return GetValueCollection(
      GetChildObject(record, "NotifyFiles", kInterfaceValueCollection, "Items"));
}

// The user's "NotifyFiles" when it exists; nothing is made.
CValueCollection* FindNotifyFiles(int32_t user_id) {
  CScriptObject* record = FindCabinetUser(user_id);
  CScriptObject* files = record ? record->GetObject("NotifyFiles") : nullptr;
  return files ? GetValueCollection(files) : nullptr;
}

CScriptObject* FolderOfFile(CScriptObject* file) {
  return StoreObjectOf(file)->GetRelation("Folder");
}

// The file's time of change, "MTime" else "CTime"; false when it has none.
bool ChangeTimeOf(CScriptObject* file, int32_t* seconds) {
  const CValue& changed = file->GetProperty("MTime");
  const CValue& time = changed.IsEmpty() ? file->GetProperty("CTime") : changed;
  if (time.IsEmpty()) return false;
  *seconds = time.AsTimeStamp();
  return true;
}

// Whether an entry of that time ends a trim: it is of the last 31 days.
// Older entries and entries dated in the future are dropped instead.
bool IsRecent(int32_t seconds, int32_t now) {
  // Both ends count as recent: with now 1700000000, times from 1697321600 to 1700000000 pass. The
  // subtraction is done in 64 bits so that a very low `now` can't overflow.
  return seconds >= static_cast<int64_t>(now) - kNoticeAgeSeconds && seconds <= now;
}

// Drops entries from the end of the list until one is a file of the
// cabinet changed within the last 31 days.
void TrimNotifyFiles(CValueCollection* list, int32_t now) {
  // The list holds bare ids, so the age is the file's present time of change, not the time of the
  // notice. Each pass either returns or removes the last entry, so the loop ends.
  CObjectCollection* files = GetObjectCollection(GetCabinetFiles());
  while (!list->IsEmpty()) {
    const int32_t last = list->GetCount() - 1;
    const int32_t file_id = list->GetAt(last).AsInt();
    CScriptObject* file = files && files->Contains(file_id) ? files->Get(file_id) : nullptr;
    int32_t changed = 0;
    if (file && ChangeTimeOf(file, &changed) && IsRecent(changed, now)) return;
    list->RemoveAt(last);
  }
}

// The folder's child folders, by id, without loading them.
std::vector<int32_t> ChildIds(CScriptObject* folder) {
  std::vector<int32_t> ids;
  auto* list = dynamic_cast<CList*>(StoreObjectOf(folder)->GetRelationOfKind("Folders", 2));
  if (!list) return ids;
  for (int32_t i = 0, count = list->GetCount(); i < count; ++i) ids.push_back(list->GetIdAt(i));
  return ids;
}

// Subscribing adds the id once. Unsubscribing stops early when the user isn't in the set, and then
// the notices stay as they are.
void SubscribeOne(CScriptObject* folder, int32_t user_id, bool subscribe) {
  const CValue id(user_id);
  if (subscribe) {
    CValueCollection* subscribers = GetValueCollection(
        GetChildObject(folder, "Subscribes", kInterfaceValueCollection, "Items"));
    if (!subscribers->Contains(id)) subscribers->Add(id);
    return;
  }
  CScriptObject* set = folder->GetObject("Subscribes");
  CValueCollection* subscribers = set ? GetValueCollection(set) : nullptr;
  if (!subscribers || !subscribers->Contains(id)) return;
  subscribers->RemoveValue(id);
  CValueCollection* notices = FindNotifyFiles(user_id);
  if (!notices) return;
  // Only ids in this folder's own relation are taken out, so notices from other folders stay.
  auto* files = dynamic_cast<CList*>(StoreObjectOf(folder)->GetRelationOfKind("Files", 2));
  for (int32_t i = 0, count = files ? files->GetCount() : 0; i < count; ++i) {
    notices->RemoveValue(CValue(files->GetIdAt(i)));
  }
}

void SubscribeTree(CScriptObject* folder, int32_t user_id, bool subscribe, bool subfolders,
                   int32_t level) {
  SubscribeOne(folder, user_id, subscribe);
  // The starting folder is level 0, so a folder at level 11 is still subscribed but its children
  // are not visited. The limit also ends the walk should folders ever form a loop.
  if (!subfolders || level >= kMaxSubscribeLevel) return;
  CObjectCollection* folders = GetObjectCollection(GetCabinetFolders());
  for (int32_t id : ChildIds(folder)) {
    if (!folders->Contains(id)) continue;
    if (CScriptObject* child = folders->Get(id)) {
      SubscribeTree(child, user_id, subscribe, subfolders, level + 1);
    }
  }
}

}  // namespace

CScriptObject* GetCabinetUsers() {
  return GetChildObject(GetCabinet(), kUsers, kInterfaceMapIndex, "DWordMap");
}

CScriptObject* GetCabinetUser(int32_t user_id) {
  CScriptObject* users = GetCabinetUsers();
  CMapIndex* map = MapIndexOf(users);
  const CValue key(user_id);
  if (CScriptObject* record = map->OpenRowSet(key)) return record;
  // "UID" is set before the record enters the map, so a record found there by key already carries
  // its id.
  CScriptObject* record = CreateObjectIn("Object", users);
  record->SetProperty("UID", key);
  if (!map->Add(key, record)) throw kErrorObjectNotCreated;
  return record;
}

std::vector<int32_t> CollectFolderSubscribers(CScriptObject* folder) {
  std::vector<int32_t> ids;
  CScriptObject* set = folder->GetObject("Subscribes");
  CValueCollection* subscribers = set ? GetValueCollection(set) : nullptr;
  if (!subscribers) return ids;
  // The first occurrence keeps its place: 3, 5, 3 gives 3, 5. Each subscriber is thus handled once
  // per change.
  std::unordered_set<int32_t> seen;
  for (int32_t i = 0, count = subscribers->GetCount(); i < count; ++i) {
    const int32_t id = subscribers->GetAt(i).AsInt();
    if (seen.insert(id).second) ids.push_back(id);
  }
  return ids;
}

void NotifyFileSubscribers(CScriptObject* file, bool remove_only) {
  CScriptObject* folder = FolderOfFile(file);
  if (!folder) return;
  auto* shared = dynamic_cast<CSharedFolder*>(folder);
  for (int32_t user_id : CollectFolderSubscribers(folder)) {
    // Rights are asked at the time of the notice, not when subscribing, so a subscriber who is
    // denied reading is passed over here.
    if (shared && shared->IsDenied(CAccess::kRead, user_id) != 0) continue;
    NotifyCabinetUser(file, user_id, remove_only);
  }
}

void NotifyCabinetUser(CScriptObject* file, int32_t user_id, bool remove_only) {
  CValueCollection* list = NotifyFilesOf(GetCabinetUser(user_id));
  const CValue id(file->GetId());
  // Removal comes first so the file can't appear twice, and it applies to the changer too. If
  // `one` changes again in {two, one}, the list becomes {two}, then {one, two}. Inserting after
  // the trim keeps the new head out of the age test.
  list->RemoveValue(id);
  COffice& root = Root();
  TrimNotifyFiles(list, root.GetRequestTime());
  if (remove_only || user_id == root.GetCurrentUserId()) return;
  list->InsertAt(0, id);
}

// Subscribers are found through the file's folder, so call this while the file is still linked to
// it.
void ClearFileNotices(CScriptObject* file) {
  CScriptObject* folder = FolderOfFile(file);
  if (!folder) return;
  for (int32_t user_id : CollectFolderSubscribers(folder)) ClearFileNotice(file, user_id);
}

void ClearFileNotice(CScriptObject* file, int32_t user_id) {
  if (CValueCollection* list = FindNotifyFiles(user_id)) list->RemoveValue(CValue(file->GetId()));
}

void SubscribeCabinetFolder(int32_t folder_id, bool subscribe, bool subfolders) {
  const int32_t user_id = CurrentUserId();
  SubscribeTree(GetCabinetFolder(folder_id), user_id, subscribe, subfolders, 0);
}

CScriptObject* GetPersonalFileConfig() {
  // Called only for its throw when nobody is logged in; the id isn't needed.
  CurrentUserId();
  CScriptObject* personal = Root().GetObject("Personal");
  if (!personal) throw kErrorObjectNotFound;
  return GetChildObject(personal, "File", kInterfaceNamedLists, "Object");
}

void UpdateFileAccessTime(int32_t file_id) {
  if (file_id <= 0) throw kErrorObjectNotFound;
  CScriptObject* config = GetPersonalFileConfig();
  CRecord* read = AsRecord(GetChildObject(config, "Read", kInterfaceRecord, "Record"));
  if (!read) throw kErrorObjectNotFound;
  // The old field must go first so that SetField puts the file at the end, keeping the record in
  // order of opening.
  read->RemoveField(file_id);
  const int32_t now = Root().GetRequestTime();
  // Here the entry's own value is the time tested, so no file is looked up. The loop stops at the
  // first recent field or when the record is empty.
  while (read->GetFieldCount() > 0) {
    const CFieldEntry* first = read->fields().GetAt(0);
    if (IsRecent(first->value.AsTimeStamp(), now)) break;
    read->RemoveField(first->number);
  }
  CValue stamp;
  stamp.SetTimeStamp(now);
  read->SetField(file_id, stamp);
}

}  // namespace cabinet
