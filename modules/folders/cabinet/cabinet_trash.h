// The cabinet's trash: deleting a file moves it there, it can be restored
// into a folder for "Dusts" days (at least 1), and after that the next
// deletion of any file purges it with its stored content and backups.
//
// The trash is the cabinet's relation "Trush" ("Relation", back name
// "Folder"): the files stay owned by the cabinet's "Files" and are in no
// folder's list. A deleted file's "Log" leads to the "FileRemove" entry of
// its former folder's log (whose "File" leads back, and whose "FID" names
// that folder); the entry's "TimeStamp" is the time of deletion. The trash
// keeps the order of deletion, so a purge takes members from its front and
// stops at the first one still young enough.
//
// Errors: 10102 nobody logged in, 501 an unknown file or folder or a file
// not in the trash (restore), 10103 no full rights on the file's folder
// (delete) or on the target and the former folder (restore), 14902 a
// locked file while locks are on, 10302 and 14901 the name rule in the
// target folder.
#ifndef MODULES_FOLDERS_CABINET_CABINET_TRASH_H_
#define MODULES_FOLDERS_CABINET_CABINET_TRASH_H_

#include <cstdint>

class CScriptObject;

namespace cabinet {

// One day of "Dusts".
constexpr int32_t kDaySeconds = 86400;

// Purges what is due, then moves the file into the trash with a
// "FileRemove" entry (the log text as its data) in its folder's log; the
// file leaves every subscriber's list of new files. Answers 1.
int32_t DeleteCabinetFile(int32_t file_id, const char* log);
// Moves the file from the trash into the folder (0: the root), logs
// "FileRestore" there and tells that folder's subscribers. Answers 1.
int32_t RestoreCabinetFile(int32_t folder_id, int32_t file_id, const char* data);
// Whether the deletion that "FileRemove" entry records lies within the
// keeping period.
bool CanRestoreCabinetFile(CScriptObject* remove_entry);
// Queues the removal of the file's stored content and of every backup of
// its generations.
void RemoveFileStorage(CScriptObject* file);

}  // namespace cabinet

#endif  // MODULES_FOLDERS_CABINET_CABINET_TRASH_H_
