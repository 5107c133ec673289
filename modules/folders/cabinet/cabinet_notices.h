// Subscriptions to cabinet folders and the notices they bring.
//
// A folder's subscribers are the user ids (integers) of its "Subscribes"
// ("Items"). Each user has a notice record in the cabinet's "Users"
// ("DWordMap", user id to an "Object" with "UID"), made on first use,
// whose "NotifyFiles" ("Items") lists the ids of new or changed files,
// the latest first. In the user's own "Personal" database, "File"
// ("Object") holds "Read" ("Record"): one field per file id with the time
// the user last opened the file, the oldest first.
//
// Both lists are trimmed from their oldest end: an entry older than 31
// days, one whose file is gone or has no time, and one dated in the future
// go; trimming stops at the first entry of the last 31 days, so an old
// entry behind a recent one waits for the entries behind it. A subscriber
// is told of a file only when the folder's rights (shared_folder.h) let
// that user read it.
#ifndef MODULES_FOLDERS_CABINET_CABINET_NOTICES_H_
#define MODULES_FOLDERS_CABINET_CABINET_NOTICES_H_

#include <cstdint>
#include <vector>

class CScriptObject;

namespace cabinet {

// How far back the lists reach: 31 days.
constexpr int32_t kNoticeAgeSeconds = 2678400;

CScriptObject* GetCabinetUsers();
// The user's notice record, made with "UID" when missing.
CScriptObject* GetCabinetUser(int32_t user_id);
// The distinct ids of the folder's "Subscribes", in list order.
std::vector<int32_t> CollectFolderSubscribers(CScriptObject* folder);
// For each subscriber of the file's folder who may read it:
// NotifyCabinetUser.
void NotifyFileSubscribers(CScriptObject* file, bool remove_only);
// Takes the file out of the user's "NotifyFiles", trims the list and,
// unless the user is the current user or `remove_only` is set, puts the
// file at its head.
void NotifyCabinetUser(CScriptObject* file, int32_t user_id, bool remove_only);
// Takes the file out of the "NotifyFiles" of every subscriber of its
// folder, and of one user's.
void ClearFileNotices(CScriptObject* file);
void ClearFileNotice(CScriptObject* file, int32_t user_id);
// Subscribes (or unsubscribes) the current user to the folder (0: the
// root) and, with `subfolders`, to the folders below it down to eleven
// levels. Unsubscribing also takes the folder's files out of the user's
// "NotifyFiles". No rights are checked; 10102 without a user.
void SubscribeCabinetFolder(int32_t folder_id, bool subscribe, bool subfolders);
// The current user's personal "File" object, made when missing; 10102
// without a user.
CScriptObject* GetPersonalFileConfig();
// Records that the current user opened the file now: its "Read" field
// moves to the end with the request time, after the trim.
void UpdateFileAccessTime(int32_t file_id);

}  // namespace cabinet

#endif  // MODULES_FOLDERS_CABINET_CABINET_NOTICES_H_
