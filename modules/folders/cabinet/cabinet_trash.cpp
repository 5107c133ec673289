#include "modules/folders/cabinet/cabinet_trash.h"

#include <algorithm>
#include <string>

#include "framework/files/file_queue.h"
#include "framework/office/office.h"
#include "modules/folders/cabinet/cabinet_files.h"
#include "modules/folders/cabinet/cabinet_folders.h"
#include "modules/folders/cabinet/cabinet_notices.h"
#include "modules/folders/cabinet/cabinet_objects.h"
#include "modules/folders/cabinet/shared_folder.h"
#include "modules/folders/folders_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/records/store_access.h"

namespace cabinet {

namespace {

void RequireUser() {
  if (Root().GetCurrentUserId() == 0) throw kErrorNotLoggedIn;
}

// The trash when a file was ever deleted; nothing is made.
CList* FindTrash() {
  return dynamic_cast<CList*>(StoreObjectOf(GetCabinet())->GetRelationOfKind(kTrash, 2));
}

CScriptObject* RemoveEntryOf(CScriptObject* file) {
  return StoreObjectOf(file)->GetRelationOfKind("Log", 0);
}

int64_t KeepingSeconds() {
  return int64_t{std::max(1, GetCabinet()->GetProperty("Dusts").AsInt())} * kDaySeconds;
}

// Whether the file went into the trash before the limit (or has no
// record of when it went).
bool IsDue(CScriptObject* file, int64_t limit) {
  CScriptObject* entry = RemoveEntryOf(file);
  return !entry || entry->GetProperty("TimeStamp").AsTimeStamp() < limit;
}

// Purges from the front of the trash the files deleted before the keeping
// period, stopping at the first that is still kept.
void PurgeTrash() {
  CList* trash = FindTrash();
  if (!trash) return;
  CObjectCollection* files = CollectionOf(GetCabinetFiles());
  const int64_t limit = int64_t{Root().GetRequestTime()} - KeepingSeconds();
  while (trash->GetCount() > 0) {
    const int32_t count = trash->GetCount();
    const int32_t id = trash->GetIdAt(0);
    CScriptObject* file = files->Contains(id) ? files->Get(id) : nullptr;
    if (file) {
      if (!IsDue(file, limit)) return;
      RemoveFileStorage(file);
      files->Remove(id);
    }
    // A member the set no longer holds is dropped from the list as well;
    // a list that will not shrink ends the purge rather than the request.
    if (trash->GetCount() == count && trash->Remove(id) == 0) return;
  }
}

}  // namespace

void RemoveFileStorage(CScriptObject* file) {
  CFileQueue& queue = Root().GetFileQueue();
  if (auto* log = dynamic_cast<CList*>(file->GetObject("Logs"))) {
    // Every kept backup goes, also one behind a generation that was not
    // kept (backups switched off for a while), which would be left on
    // the disk with nothing pointing at it.
    for (int32_t i = log->GetCount() - 1; i >= 0; --i) {
      CScriptObject* entry = log->Get(log->GetIdAt(i));
      if (!entry || !IsGenerationEntry(entry) || entry->GetProperty("Back").AsInt() == 0) continue;
      queue.QueueRemove(kStoredFiles, nullptr, entry->GetId(), 0);
    }
  }
  queue.QueueRemove(kStoredFiles, nullptr, file->GetId(), 0);
}

int32_t DeleteCabinetFile(int32_t file_id, const char* log) {
  RequireUser();
  CScriptObject* file = GetCabinetFile(file_id);
  CSharedFolder* folder = GetFileFolder(file);
  RequireFolderFullAccess(folder);
  if (IsCabinetLockOn() != 0 && GetFileLocker(file) != 0) throw kErrorLocked;

  PurgeTrash();
  CScriptObject* entry = AddFolderFileLog(folder, file, "FileRemove", log && *log ? log : nullptr);
  // The folder it came from, whose rights a restore asks for as well.
  entry->SetPropertyInt("FID", folder->GetId());
  NotifyFileSubscribers(file, true);
  CScriptObject* list = GetRelationObject(folder, kFiles, 2, "Folder", "FileList");
  CollectionOf(list)->Remove(file_id);
  KeepFileIndex(list, nullptr);
  CScriptObject* trash = GetRelationObject(GetCabinet(), kTrash, 2, "Folder", "Relation");
  if (!CollectionOf(trash)->Add(file)) throw kErrorObjectNotCreated;
  if (!StoreObjectOf(entry)->AddRelation("File", file, "Log", 0)) throw kErrorObjectNotCreated;
  return 1;
}

int32_t RestoreCabinetFile(int32_t folder_id, int32_t file_id, const char* data) {
  RequireUser();
  CList* trash = FindTrash();
  if (!trash) throw kErrorObjectNotFound;
  CSharedFolder* target = GetCabinetFolder(folder_id);
  CScriptObject* file = GetCabinetFile(file_id);
  RequireFolderFullAccess(target);
  CScriptObject* entry = RemoveEntryOf(file);
  CScriptObject* back = entry ? StoreObjectOf(entry)->GetRelationOfKind("File", 0) : nullptr;
  if (!back || back->GetId() != file_id) throw kErrorObjectNotFound;
  // Whoever may not change the folder the file was deleted from may not
  // take it out of the trash either.
  if (const int32_t from_id = entry->GetProperty("FID").AsInt()) {
    RequireFolderFullAccess(GetCabinetFolder(from_id));
  }
  CScriptObject* list = GetRelationObject(target, kFiles, 2, "Folder", "FileList");
  const std::string subject = file->GetProperty("Subject").AsText();
  const std::string file_name = file->GetProperty("FileName").AsText();
  CheckCabinetFileName(list, subject.c_str(), file_name.c_str(), file_id);

  StoreObjectOf(entry)->RemoveRelation("File");
  entry->SetPropertyTimeStamp("RTime", Root().GetRequestTime());
  trash->Remove(file_id);
  if (!CollectionOf(list)->Add(file)) throw kErrorObjectNotCreated;
  KeepFileIndex(list, file);
  CScriptObject* restored = AddFolderFileLog(target, file, "FileRestore", data);
  restored->SetProperty("BTime", CValue(entry->GetProperty("TimeStamp")));
  NotifyFileSubscribers(file, false);
  return 1;
}

bool CanRestoreCabinetFile(CScriptObject* remove_entry) {
  const int64_t removed = remove_entry->GetProperty("TimeStamp").AsTimeStamp();
  return removed + KeepingSeconds() >= Root().GetRequestTime();
}

}  // namespace cabinet
