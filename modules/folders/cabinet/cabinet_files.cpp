/*
 * Adds, changes, locks, uploads and rolls back files kept in shared folders. Each public operation
 * finds the user, the file and its folder first, throws an error code when a check fails, and only
 * then sets properties on the records. Bytes are not touched here: the operations queue copies,
 * writes and removals, so the order of the queue calls matters as much as the order of the
 * property changes. Upload and rollback share the "Back" and "RID" marks on the log entries, which
 * tell where older content is stored. A log entry copies the file's fields, so it is added after
 * they are set.
 */
#include "modules/folders/cabinet/cabinet_files.h"

#include <strings.h>

#include <algorithm>

#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/folders/cabinet/cabinet_folders.h"
#include "modules/folders/cabinet/cabinet_notices.h"
#include "modules/folders/cabinet/cabinet_objects.h"
#include "modules/folders/cabinet/file_list.h"
#include "modules/folders/cabinet/shared_folder.h"
#include "modules/folders/folders_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/list.h"
#include "store/records/store_access.h"

namespace cabinet {

namespace {

CScriptObject* RequireUser() {
  CScriptObject* user = Root().GetCurrentUser();
  if (!user) throw kErrorNotLoggedIn;
  return user;
}

CScriptObject* FileListOf(CScriptObject* folder) {
  return GetRelationObject(folder, kFiles, 2, "Folder", "FileList");
}

// The name a file goes by in its folder.
std::string NameOf(const std::string& subject, const std::string& file_name) {
  return subject.empty() ? file_name : subject;
}

// The file's log, oldest first, loaded entry by entry; none without a log.
CList* LogOf(CScriptObject* file) {
  CScriptObject* logs = file->GetObject("Logs");
  return logs ? dynamic_cast<CList*>(logs) : nullptr;
}

CScriptObject* LogEntryAt(CList* log, int32_t index) { return log->Get(log->GetIdAt(index)); }

CFileQueue& Queue() { return Root().GetFileQueue(); }

// The final true makes the copy a move: nothing stays under from_id, so the same content is never
// stored under both the file's id and a log entry's id.
void QueueMove(int32_t from_id, int32_t to_id) {
  Queue().QueueCopy(kStoredFiles, from_id, 0, kStoredFiles, to_id, 0, true);
}

void QueueRemove(int32_t id) { Queue().QueueRemove(kStoredFiles, nullptr, id, 0); }

void QueueWrite(const CUploadedFile& upload, int32_t id) {
  Queue().QueueWrite(&upload, kStoredFiles, nullptr, id, 0);
}

// The mail address is copied into the file, next to the stamps that StampModified sets with the
// given group.
void SetModifier(CScriptObject* file, CScriptObject* user, const char* group) {
  StampModified(file, group);
  file->SetProperty("ModifierMail", CValue(user->GetProperty("Mail")));
}

// Sets only the record; the caller queues the bytes itself with QueueWrite.
void SetContent(CScriptObject* file, const CUploadedFile& upload) {
  file->SetPropertyCString("FileName", upload.value.AsText());
  file->SetPropertyInt("Size", upload.GetSize());
}

bool HasBackup(CScriptObject* entry) { return entry->GetProperty("Back").AsInt() != 0; }
bool WasBroughtBack(CScriptObject* entry) { return entry->GetProperty("RID").AsInt() != 0; }

// The file and the folder it is in, with full rights required there.
CSharedFolder* FolderForChange(CScriptObject* file) {
  // The folder lookup comes first, so a file in no folder gives kErrorObjectNotFound before rights
  // are looked at.
  CSharedFolder* folder = GetFileFolder(file);
  RequireFolderFullAccess(folder);
  return folder;
}

// Keeps the replaced content as a backup when the file keeps generations,
// and removes the backups beyond its "Backs"; queued before the new
// content is written.
void KeepGenerations(CScriptObject* file) {
  // Must run before the "Update" entry is added: the newest generation entry in the log then still
  // stands for the content being replaced, and that entry's id is where this content goes.
  const int32_t file_id = file->GetId();
  if (IsCabinetBackupOn() == 0) {
    QueueRemove(file_id);
    return;
  }
  // A negative "Backs" counts as 0, so -4 keeps no backups, like 0.
  const int32_t keep = std::max(0, file->GetProperty("Backs").AsInt());
  CList* log = LogOf(file);
  bool newest = true;
  int32_t counted = 0;
  for (int32_t i = log ? log->GetCount() - 1 : -1; i >= 0; --i) {
    CScriptObject* entry = LogEntryAt(log, i);
    if (!entry || !IsGenerationEntry(entry)) continue;
    if (newest) {
      newest = false;
      if (keep > 0) {
        entry->SetPropertyInt("Back", 1);
        QueueMove(file_id, entry->GetId());
      }
      continue;
    }
    // A generation brought back gave its content to the file and has no backup of its own. It is
    // passed over without being counted; otherwise the next test would end the walk and leave
    // older backups untrimmed.
    if (WasBroughtBack(entry)) continue;
    if (!HasBackup(entry)) break;
    // The content just replaced takes one of the places, so only keep - 1 older backups stay. With
    // "Backs" 2 and v4 replacing v3, v3 is moved to its entry, v2 gives counted 1 and stays, and
    // v1 gives counted 2 and is removed.
    if (++counted < keep) continue;
    QueueRemove(entry->GetId());
    entry->ResetProperty("Back");
  }
  // With nothing to keep, the loop moved no content away from the file's id, so it is removed
  // here.
  if (keep == 0) QueueRemove(file_id);
}

}  // namespace

int32_t IsCabinetLockOn() { return GetCabinet()->GetProperty("UseLock").AsInt(); }

int32_t IsCabinetBackupOn() { return GetCabinet()->GetProperty("UseBack").AsInt(); }

CSharedFolder* GetFileFolder(CScriptObject* file) {
  // A file in the trash leads to the cabinet's trash list, not to a folder.
  auto* folder = dynamic_cast<CSharedFolder*>(StoreObjectOf(file)->GetRelationOfKind("Folder", 1));
  if (!folder) throw kErrorObjectNotFound;
  return folder;
}

int32_t GetFileLocker(CScriptObject* file) {
  const int32_t editor = file->GetProperty("Editor").AsInt();
  if (editor == 0) return 0;
  CObjectCollection* users = CollectionOf(Root().GetObject("Users"));
  // The stale id stays in "Editor" but counts as no lock, so a user who has left cannot block the
  // file for good.
  return users->Contains(editor) ? editor : 0;
}

void CheckCabinetFileName(CScriptObject* file_list, const char* subject, const char* file_name,
                          int32_t excluded_id) {
  // Null counts as empty. Subjects and file names share one set of names: a new subject
  // "report.txt" clashes with a file that has no subject and was uploaded as report.txt.
  const std::string name = NameOf(subject ? subject : "", file_name ? file_name : "");
  if (name.empty()) throw kErrorUploadMissing;
  // The folder's index answers without loading the files.
  if (auto* files = dynamic_cast<CFileList*>(file_list)) {
    if (files->HasName(name, excluded_id)) throw kErrorNameTaken;
    return;
  }
  // Any other kind of list is walked file by file, with the same name rule.
  auto* list = dynamic_cast<CList*>(file_list);
  for (int32_t i = 0, count = list ? list->GetCount() : 0; i < count; ++i) {
    const int32_t id = list->GetIdAt(i);
    if (id == excluded_id) continue;
    CScriptObject* other = list->Get(id);
    if (!other) continue;
    const std::string other_subject = other->GetProperty("Subject").AsText();
    const std::string other_file_name = other->GetProperty("FileName").AsText();
    if (NameOf(other_subject, other_file_name) == name) throw kErrorNameTaken;
  }
}

// Does nothing for a list that is not a CFileList, since the name check reads such a list
// directly. For a CFileList, call it after the subject, file name or membership has changed,
// because HasName answers from the index.
void KeepFileIndex(CScriptObject* file_list, CScriptObject* file) {
  if (auto* files = dynamic_cast<CFileList*>(file_list)) files->KeepIndex(file);
}

CScriptObject* AddFileLog(CScriptObject* file, const char* command, const char* data,
                          const char* group) {
  CScriptObject* logs = GetChildObject(file, "Logs", kInterfaceObjectCollection, "List");
  CScriptObject* entry = CreateObjectIn("Object", logs);
  if (!CollectionOf(logs)->AddTail(entry)) throw kErrorObjectNotCreated;
  COffice& root = Root();
  entry->SetPropertyTimeStamp("TimeStamp", root.GetRequestTime());
  if (CScriptObject* user = root.GetCurrentUser()) {
    entry->SetPropertyInt("UID", user->GetId());
    entry->SetProperty("Name", CValue(user->GetProperty("Name")));
  }
  // A snapshot of the file as it is now, so callers set the new values first. A rollback later
  // takes "FileName" and "Size" back from here; "Subject" is only recorded.
  for (const char* name : {"Subject", "FileName", "Size"}) {
    entry->SetProperty(name, CValue(file->GetProperty(name)));
  }
  entry->SetPropertyText("Command", command);
  if (data && *data) entry->SetPropertyText("Data", data);
  if (group && *group) entry->SetPropertyText("Group", group);
  return entry;
}

// "Rename" and "Text" entries are not generations, as they leave the content alone; walks over the
// log for backups skip them.
bool IsGenerationEntry(CScriptObject* entry) {
  const std::string command = entry->GetProperty("Command").AsText();
  for (const char* name : {"Create", "Update", "Rollback"}) {
    if (strcasecmp(command.c_str(), name) == 0) return true;
  }
  return false;
}

std::string CleanSubject(const char* subject) {
  std::string text = subject ? subject : "";
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    // The test is on the unsigned value, so bytes from 0x80 up, as in UTF-8 text, stay as they
    // are. "Q1", a tab, "plan" and 0x7F become "Q1_plan_"; the length does not change.
    if (u < 0x20 || u == 0x7F) c = '_';
  }
  return text;
}

int32_t AddCabinetFile(const char* subject_text, const char* data, const char* group,
                       int32_t backs, const CUploadedFile& upload, int32_t folder_id) {
  CScriptObject* user = RequireUser();
  GetCabinetRoot();
  CSharedFolder* folder = GetCabinetFolder(folder_id);
  RequireFolderFullAccess(folder);
  const std::string subject = CleanSubject(subject_text);
  const std::string file_name = upload.value.AsText();
  CScriptObject* list = FileListOf(folder);
  // No id is excluded, since the new file does not exist yet. Checking before CreateObjectIn means
  // a refused name leaves no record behind.
  CheckCabinetFileName(list, subject.c_str(), file_name.c_str(), 0);

  CScriptObject* files = GetCabinetFiles();
  CScriptObject* file = CreateObjectIn("Object", files);
  // The file goes into two collections: the cabinet's set of all files and the list of this
  // folder.
  if (!CollectionOf(files)->Add(file) || !CollectionOf(list)->Add(file)) throw kErrorObjectNotCreated;
  file->SetPropertyCString("Subject", subject);
  file->SetPropertyText("Data", data ? data : "");
  SetContent(file, upload);
  QueueWrite(upload, file->GetId());
  StampCreated(file, group);
  file->SetProperty("Mail", CValue(user->GetProperty("Mail")));
  file->SetPropertyInt("Backs", backs);
  AddFileLog(file, "Create", nullptr, group);
  // Adding to the list came before the name was set, so the index is updated only now, with the
  // subject and file name in place.
  KeepFileIndex(list, file);
  NotifyFileSubscribers(file, false);
  return file->GetId();
}

int32_t ModifyCabinetFile(int32_t file_id, const char* subject_text, const char* data,
                          const char* group, int32_t backs, const char* log,
                          int32_t target_folder_id) {
  CScriptObject* user = RequireUser();
  CScriptObject* file = GetCabinetFile(file_id);
  CSharedFolder* folder = FolderForChange(file);
  CheckEditStamp(file);
  const std::string subject = CleanSubject(subject_text);
  const std::string file_name = file->GetProperty("FileName").AsText();
  // No target means the root, so a file already there stays put.
  CSharedFolder* target =
      target_folder_id == 0 ? GetCabinetRoot() : GetCabinetFolder(target_folder_id);
  const bool moves = target->GetId() != folder->GetId();
  if (moves) RequireFolderFullAccess(target);
  CScriptObject* target_list = FileListOf(target);
  // Checked against the list the file will end up in. Excluding its own id lets a file that stays
  // in its folder keep its name.
  CheckCabinetFileName(target_list, subject.c_str(), file_name.c_str(), file_id);

  // Compared before the new subject is stored; afterwards the two would always be equal.
  const bool renamed = subject != file->GetProperty("Subject").AsText();
  file->SetPropertyCString("Subject", subject);
  file->SetPropertyText("Data", data ? data : "");
  SetModifier(file, user, group);
  if (IsCabinetBackupOn() != 0) file->SetPropertyInt("Backs", backs);
  if (moves) {
    // Notices from the old folder go with the move; the call at the end then tells the subscribers
    // of the target.
    ClearFileNotices(file);
    CScriptObject* list = FileListOf(folder);
    CollectionOf(list)->Remove(file_id);
    if (!CollectionOf(target_list)->Add(file)) throw kErrorObjectNotCreated;
    // Null because the file is no longer a member here; its own entry belongs in the target's
    // index, which is updated next.
    KeepFileIndex(list, nullptr);
  }
  KeepFileIndex(target_list, file);
  // A rename is logged even without a log text, and a given text becomes that entry's "Data", so
  // one call adds at most one entry. A move alone, without text, adds none.
  if (renamed) {
    AddFileLog(file, "Rename", log, group);
  } else if (log && *log) {
    AddFileLog(file, "Text", log, group);
  }
  NotifyFileSubscribers(file, false);
  return 1;
}

int32_t LockCabinetFile(int32_t file_id) {
  CScriptObject* user = RequireUser();
  CScriptObject* file = GetCabinetFile(file_id);
  CSharedFolder* folder = GetFileFolder(file);
  // Comes before the rights check, so a user who may only read gets 0 rather than an error while
  // locks are off. An unknown file still throws.
  if (IsCabinetLockOn() == 0) return 0;
  RequireFolderFullAccess(folder);
  // A second lock fails for the holder too: the page tells them it is theirs.
  if (GetFileLocker(file) != 0) throw kErrorLocked;
  file->SetPropertyInt("Editor", user->GetId());
  return 1;
}

int32_t UnlockCabinetFile(int32_t file_id) {
  CScriptObject* user = RequireUser();
  CScriptObject* file = GetCabinetFile(file_id);
  CSharedFolder* folder = GetFileFolder(file);
  // Breaking another user's lock is for those who may change the folder.
  if (file->GetProperty("Editor").AsInt() != user->GetId()) RequireFolderFullAccess(folder);
  file->ResetProperty("Editor");
  return 1;
}

int32_t UploadCabinetFile(int32_t file_id, const char* group, const char* log,
                          const CUploadedFile& upload) {
  CScriptObject* user = RequireUser();
  CScriptObject* file = GetCabinetFile(file_id);
  CSharedFolder* folder = FolderForChange(file);
  const bool locks = IsCabinetLockOn() != 0;
  if (locks) {
    const int32_t holder = GetFileLocker(file);
    if (holder == 0) throw kErrorNotLocked;
    if (holder != user->GetId()) throw kErrorLocked;
  }
  const std::string file_name = upload.value.AsText();
  // Only a file without a subject changes its name with an upload. One known by its subject keeps
  // that name whatever the new file is called.
  if (file->GetProperty("Subject").IsEmpty()) {
    CheckCabinetFileName(FileListOf(folder), "", file_name.c_str(), file_id);
  }

  if (locks) file->ResetProperty("Editor");
  SetContent(file, upload);
  SetModifier(file, user, group);
  KeepFileIndex(FileListOf(folder), file);
  // The order of these three calls matters: the old content is moved or removed, then the new
  // bytes are queued for the same id, and only then does the "Update" entry become the newest
  // generation.
  KeepGenerations(file);
  QueueWrite(upload, file_id);
  AddFileLog(file, "Update", log, group);
  NotifyFileSubscribers(file, false);
  return 1;
}

int32_t RollbackCabinetFile(int32_t file_id, int32_t entry_id, const char* group) {
  CScriptObject* user = RequireUser();
  CScriptObject* file = GetCabinetFile(file_id);
  CSharedFolder* folder = FolderForChange(file);
  const bool locks = IsCabinetLockOn() != 0;
  // Unlike an upload, a rollback does not need the lock; it is refused only while another user
  // holds it. With locks off, a leftover "Editor" is ignored.
  const int32_t holder = locks ? GetFileLocker(file) : 0;
  if (holder != 0 && holder != user->GetId()) throw kErrorLocked;
  // Only a generation of this file's own log: another file's backup must
  // never become this file's content.
  CList* log = LogOf(file);
  CScriptObject* chosen = log && log->Contains(entry_id) ? log->Get(entry_id) : nullptr;
  if (!chosen) throw kErrorObjectNotFound;
  if (!HasBackup(chosen)) throw kErrorNoBackup;

  if (holder != 0) file->ResetProperty("Editor");
  // The newest generation entry stands for the current content, which is parked under that entry's
  // id. This must be queued before the chosen backup moves to the file's id, or the current
  // content would be overwritten.
  for (int32_t i = log->GetCount() - 1; i >= 0; --i) {
    CScriptObject* entry = LogEntryAt(log, i);
    if (!entry || !IsGenerationEntry(entry)) continue;
    entry->SetPropertyInt("Back", 1);
    QueueMove(file_id, entry->GetId());
    break;
  }
  SetModifier(file, user, group);
  file->SetProperty("FileName", CValue(chosen->GetProperty("FileName")));
  file->SetProperty("Size", CValue(chosen->GetProperty("Size")));
  // The backup is moved, not copied, so the entry must stop claiming one; a second rollback to it
  // then gives kErrorNoBackup.
  chosen->ResetProperty("Back");
  QueueMove(entry_id, file_id);
  KeepFileIndex(FileListOf(folder), file);

  const std::string chosen_group = chosen->GetProperty("Group").AsText();
  // The log entry carries the group of the generation brought back, while the group passed in went
  // into the file's modifier stamp.
  CScriptObject* rollback = AddFileLog(file, "Rollback", nullptr, chosen_group.c_str());
  rollback->SetProperty("BTime", CValue(chosen->GetProperty("TimeStamp")));
  rollback->SetPropertyInt("BID", entry_id);
  chosen->SetProperty("RTime", CValue(rollback->GetProperty("TimeStamp")));
  // This mark lets KeepGenerations pass over the entry. With "Backs" 3 and v2 of v1 to v4 brought
  // back, uploading v5 parks v2 under the "Rollback" entry, counts v4 and v3, skips the old v2
  // entry and removes v1.
  chosen->SetPropertyInt("RID", rollback->GetId());
  NotifyFileSubscribers(file, false);
  return 1;
}

}  // namespace cabinet
