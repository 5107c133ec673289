// The shared file cabinet's folders: the cabinet object (the root of the
// "Cabinet" database) and its folder trees, with the full-rights check that
// guards every change of a folder.
//
// The cabinet object holds:
//   "Folders" ("TreeSet")        every folder ("SharedFolder"), owned
//   "Files"   ("TreeSet")        every file record, owned
//   "Root"    (relation, kind 0) the root of the shared tree
//   "Groups"  ("DWordRelation")  group id to the group's top folder
//   "Trush"   (relation)         the trash list
//   "Users"   ("DWordMap")       per-user notice records (cabinet_notices.h)
// and the settings "UseLock", "UseBack" and "Dusts". A folder has "Name",
// "Memo", "GID" (a group's top folder only), "Private" (the owner, on the
// folders of a private cabinet), "Subscribes" ("Items"), "Access", "Logs"
// ("List", oldest first) and the relations "Parent", "Folders" and
// "Files" ("FileList"). The parts are made on first use.
//
// Three kinds of tree: the root's (shared), one per group below its top
// folder (no parent, no name), and private cabinets, subtrees whose folders
// carry "Private". Rights follow the tree (shared_folder.h). The trees
// never get a cycle: a move below the folder itself or a descendant is
// refused. A user's own private cabinet is named by Config/"PrivateCabinet"
// of the user record in the "Office" database.
//
// Errors are thrown as plain int (modules/folders/folders_errors.h): 501
// an unknown folder, parent, group or user; 502 a part that cannot be made; 10103 a right
// missing; 10204 a blank name; 10102 nobody logged in where a user is
// needed; 403 a change of "Office" that the request would not write.
// Every check of an operation is made before it changes anything.
#ifndef MODULES_FOLDERS_CABINET_CABINET_FOLDERS_H_
#define MODULES_FOLDERS_CABINET_CABINET_FOLDERS_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;
class CSharedFolder;

namespace cabinet {

// The stored names of the cabinet object's members.
constexpr const char* kFolders = "Folders";
constexpr const char* kFiles = "Files";
constexpr const char* kRoot = "Root";
constexpr const char* kGroups = "Groups";
constexpr const char* kTrash = "Trush";
constexpr const char* kUsers = "Users";

// Whose rights a change is checked against: the current user's, or none at
// all when the administrator acts through the user administration.
enum class Rights { kCurrentUser, kAdministrator };

// --- the cabinet and its parts -----------------------------------------------
// The root object's "Cabinet"; 501 without one.
CScriptObject* GetCabinet();
CScriptObject* GetCabinetFiles();
// The member of "Files" of that id; 501 when there is none.
CScriptObject* GetCabinetFile(int32_t file_id);
CScriptObject* GetCabinetFolders();
CSharedFolder* GetCabinetRoot();
// 0: the root; else the member of "Folders" of that id (501 when there is
// none, or it is no cabinet folder).
CSharedFolder* GetCabinetFolder(int32_t folder_id);
// The group's top folder, made on first use for a group of the office
// (501 for an id that names none); 502 when it cannot be found once made.
CSharedFolder* GetGroupCabinetFolder(int32_t group_id);
// The group's top folder when it was made; nothing is made.
CSharedFolder* FindGroupCabinetFolder(int32_t group_id);

// --- rights ---------------------------------------------------------------------
// 10103 when the current user lacks full rights on the folder.
void RequireFolderFullAccess(CSharedFolder* folder);
// As RequireFolderFullAccess for kCurrentUser; nothing for kAdministrator.
void RequireRights(CSharedFolder* folder, Rights rights);
// Whether the visitor passes the administrator check (administration open,
// or the administrator's cookie given).
bool IsCabinetAdministrator();

// --- folders ----------------------------------------------------------------------
// A new folder below the folder of `parent_id` (0: the root), with its log
// entry "Create"; answers its id. Below any folder but the root it takes
// the parent's subscribers that are still users and the parent's owner.
int32_t AddCabinetFolder(const char* name, const char* memo, int32_t parent_id,
                         Rights rights = Rights::kCurrentUser);
// AddCabinetFolder, then the new folder's "Private" is the owner (kept as
// taken from the parent for owner 0).
int32_t AddCabinetFolderEx(const char* name, const char* memo, int32_t parent_id,
                           int32_t owner_user_id, Rights rights = Rights::kCurrentUser);
// The current user's private cabinet "<Yomi> (private)" below the root,
// kept as the user's Config/"PrivateCabinet"; answers its id. 10102
// without a user, 403 unless the request writes "Office".
int32_t AddPrivateCabinetFolder();
// Renames the user's private cabinet to "<text> (private)", keeping its
// memo: 1, or 0 when the user has none (no Config/"PrivateCabinet", or its
// folder was deleted). 501 for an unknown user.
int32_t RenamePrivateCabinetFolder(int32_t user_id, const char* text,
                                   Rights rights = Rights::kCurrentUser);
// Changes name and memo, logging "Rename" when the name changed byte for
// byte. A `new_parent_id` other than 0 moves the folder with its subtree
// below that folder (501 unknown, 10103 without full rights there, below
// the folder itself or a descendant, or from outside private cabinets into
// one). Leaving private cabinets clears "Private" in the whole subtree;
// moving into another owner's cabinet gives the subtree that owner.
// Answers 0 for an unnamed folder (root, group top: nothing changes) and
// for a folder without parent asked to move; else 1.
int32_t ModifyCabinetFolder(int32_t folder_id, const char* name, const char* memo,
                            int32_t new_parent_id, Rights rights = Rights::kCurrentUser);
// Deletes the folder when it has neither subfolders nor files: true when
// it went, false when it stays. The root and the groups' top folders
// (unnamed) always stay. 10103 without full rights.
bool DeleteCabinetFolder(int32_t folder_id);
// Rebuilds the folder's "Access" from the parameters (SetAccessList);
// needs full rights on the folder. The list counts its own changes (10110,
// CheckEditStamp, when it changed after its form was opened). Answers 1.
int32_t SetCabinetFolderAccess(int32_t folder_id, const CNameValueList& parameters);

bool IsPrivateCabinetFolder(CScriptObject* folder);
// "Private", or -1 when the folder has none.
int32_t GetCabinetFolderOwner(CScriptObject* folder);

// --- logs --------------------------------------------------------------------------
// Appends an entry to the folder's "Logs": "TimeStamp" (the request time),
// "UID" and "Name" of the current user (0 and "System" for nobody),
// "FolderName", "Command" and, when given, "Data".
CScriptObject* AddFolderLog(CScriptObject* folder, const char* command, const char* data);
// AddFolderLog with the file's "Subject" and "FileName" in place of
// "FolderName".
CScriptObject* AddFolderFileLog(CScriptObject* folder, CScriptObject* file, const char* command,
                                const char* data);

}  // namespace cabinet

#endif  // MODULES_FOLDERS_CABINET_CABINET_FOLDERS_H_
