// The cabinet's files: the file record and its log, adding and changing
// files, the lock that serialises uploads, new content with older
// generations kept as backups, and the rollback to such a backup.
//
// A file is an "Object" owned by the cabinet's "Files" set and listed in
// its folder's "Files" ("FileList"; the file's "Folder" leads back). It
// holds "Subject", "Data", "FileName", "Size", "Mail", "ModifierMail",
// "Backs", "Editor" (the lock holder, absent when unlocked), the record
// stamps, and its log "Logs" ("List", oldest first). A log entry holds
// "TimeStamp", "UID", "Name", "Subject", "FileName", "Size", "Command"
// and, when given, "Data" and "Group". "Create", "Update" and "Rollback"
// entries each start a generation of the content; the newest of them
// stands for the current content. Generation marks: "Back" while a backup
// of that generation is stored; "RID"/"RTime" on a generation a rollback
// brought back (the "Rollback" entry's id and time); "BID"/"BTime" on that
// "Rollback" entry (the generation's).
//
// Stored content: the current content is Cabinet/<file id>, a kept
// generation Cabinet/<log entry id>; no name from a request reaches a
// path. Every write, move and removal goes on the request's general file
// queue, which runs at the commit in the order queued, so the old content
// is moved or removed before the new content is written.
//
// A file in the trash (cabinet_trash.h) is in no folder: every operation
// here answers 501 for it. Every operation makes its checks before it
// changes anything: 10102 nobody logged in, 501 an unknown file, folder
// or log entry, 10103 no full rights on the folder (or the target), 10302
// neither subject nor file name, 14901 a name the folder has already,
// 14902 locked, 14903 an upload without the lock, 14904 a generation
// without backup.
#ifndef MODULES_FOLDERS_CABINET_CABINET_FILES_H_
#define MODULES_FOLDERS_CABINET_CABINET_FILES_H_

#include <cstdint>
#include <string>

class CScriptObject;
class CSharedFolder;
struct CUploadedFile;

namespace cabinet {

// The stored files' directory.
constexpr const char* kStoredFiles = "Cabinet";

// The cabinet's "UseLock" and "UseBack" as integers.
int32_t IsCabinetLockOn();
int32_t IsCabinetBackupOn();

// The folder the file is in; 501 for a file in the trash.
CSharedFolder* GetFileFolder(CScriptObject* file);
// The user id in "Editor" while that user is still one of the office's,
// else 0.
int32_t GetFileLocker(CScriptObject* file);
// The file's name is its subject, or its file name when the subject is
// empty: 10302 when both are empty; 14901 when another file of the list
// (not `excluded_id`) has the same name, byte for byte.
void CheckCabinetFileName(CScriptObject* file_list, const char* subject, const char* file_name,
                          int32_t excluded_id);
// Brings the folder index of the file list up to date after a change of
// its members or of `file` (null: members only); see file_index.h.
void KeepFileIndex(CScriptObject* file_list, CScriptObject* file);
// Appends an entry to the file's "Logs" as described above; "Data" and
// "Group" only when given and not empty.
CScriptObject* AddFileLog(CScriptObject* file, const char* command, const char* data,
                          const char* group);
// Whether a log entry's "Command" starts a generation ("Create", "Update",
// "Rollback" in any case).
bool IsGenerationEntry(CScriptObject* entry);
// A subject as it is kept: control bytes become "_".
std::string CleanSubject(const char* subject);

// A new file in the folder (0: the root) with the upload as its content;
// answers its id. Logs "Create" and tells the folder's subscribers.
int32_t AddCabinetFile(const char* subject, const char* data, const char* group, int32_t backs,
                       const CUploadedFile& upload, int32_t folder_id);
// Changes subject and description ("Backs" too while backups are on) and
// moves the file to the target folder (0: the root). Logs "Rename" when
// the subject changed, else "Text" when there is a log text. Answers 1.
int32_t ModifyCabinetFile(int32_t file_id, const char* subject, const char* data,
                          const char* group, int32_t backs, const char* log,
                          int32_t target_folder_id);
// 0 while locks are off (nothing changes); else the current user becomes
// the holder (1), or 14902 when anybody holds the lock already.
int32_t LockCabinetFile(int32_t file_id);
// Removes the lock. Only the holder, or a user with full rights on the
// folder, may: anyone else gets 10103. Answers 1.
int32_t UnlockCabinetFile(int32_t file_id);
// The upload becomes the current content; while backups are on, the
// replaced content is kept and older backups trimmed to the file's
// "Backs". With locks on, the current user must hold the lock, which the
// upload ends. Logs "Update". Answers 1.
int32_t UploadCabinetFile(int32_t file_id, const char* group, const char* log,
                          const CUploadedFile& upload);
// Brings back the generation of that entry of the file's own log (14904
// without its backup); the current content becomes a backup whatever the
// settings say. Logs "Rollback". Answers 1.
int32_t RollbackCabinetFile(int32_t file_id, int32_t entry_id, const char* group);

}  // namespace cabinet

#endif  // MODULES_FOLDERS_CABINET_CABINET_FILES_H_
