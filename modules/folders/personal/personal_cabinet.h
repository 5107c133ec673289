// The personal cabinet: the current user's folders, their elements, the
// filters, the unsent drafts and the subscribed folders, all in the user's
// own "Personal" database under its child "Cabinet":
//   "Folders"    ("List")        every personal folder, fixed and user-made
//   "Elements"   ("MyFolderMap") every element of every folder, by "CTime"
//   "Filters"    ("List")        the mail and message filters
//   "Subscribe"  ("Items")       "inbox", "sent", "trash" and user folder ids
//   "Unsent"     ("Object")      with "Elements" ("MyFolderMap"), the drafts
// and the one-to-one relations "Root", "Inbox", "Sent" and "Trash" to the
// fixed folders (back name "Cabinet" on the folder). Everything is made on
// first use.
//
// Folder ids are looked up in the user's own "Folders" list only, so an id
// from elsewhere finds nothing (501) or one of the user's own folders. User
// folders form a tree below Root or below any other personal folder; the
// tree never gets a cycle (a move below the folder itself is refused).
//
// Errors are thrown as plain int: 501 no "Personal" object (nobody logged
// in) or an unknown folder id, 502 an object that cannot be made or
// attached, 10204 a blank folder name.
#ifndef MODULES_FOLDERS_PERSONAL_PERSONAL_CABINET_H_
#define MODULES_FOLDERS_PERSONAL_PERSONAL_CABINET_H_

#include <cstdint>
#include <string>
#include <vector>

class CScriptObject;

// --- the cabinet and its parts --------------------------------------------
CScriptObject* GetPersonalCabinet();
CScriptObject* GetMyFolderList();
// The folder of that id among the list's members; 501 when there is none
// or it is no generic stored object.
CScriptObject* GetMyFolderItem(CScriptObject* list, int32_t id);
CScriptObject* GetMyFolder(int32_t id);
CScriptObject* GetMyFolderMap();
CScriptObject* GetMyFolderFilters();
CScriptObject* GetUnsentMap();
// The subscription set ("Items"); one that is missing, or no value
// collection, is made anew with "inbox", "sent" and "trash".
CScriptObject* GetMyFolderSubscriptions();

// The fixed folder of the cabinet's relation of that name, made and
// appended to "Folders" when missing.
CScriptObject* GetFixedMyFolder(const char* name);
CScriptObject* GetRootFolder();
CScriptObject* GetInboxFolder();
CScriptObject* GetSentFolder();
CScriptObject* GetTrashFolder();
bool IsRootFolder(CScriptObject* folder);

// --- the folder tree --------------------------------------------------------
// A new folder below the folder of `parent_id` (Root for 0), subscribed;
// answers its id. 10204 for a blank name and 501 for an unknown parent,
// both before anything is made.
int32_t AddMyFolder(const char* name, const char* memo, int32_t parent_id);
// 0 for a fixed folder (nothing changes) and for a folder without "Parent"
// (name and memo change); else 1. A new parent id other than 0 and the
// current parent's moves the folder there: 501 for an unknown parent and
// for the folder itself or one of its descendants. Every check is made
// before anything is written; 10110 (CheckEditStamp) when the folder
// changed after its form was opened.
int32_t ModifyMyFolder(int32_t folder_id, const char* name, const char* memo,
                       int32_t parent_id);
// Deletes a user folder with its subfolders and elements: 0 for id 0 and
// for a fixed folder, else what RemoveEmptyMyFolder answers.
int32_t DeleteMyFolder(int32_t folder_id, bool own_messages, bool sent_messages);
// Deletes the folder's subfolders (depth first) and its elements; the
// folder stays. A pass that removes nothing ends its loop. Answers 1.
int32_t DeleteMyFolderContents(int32_t folder_id, bool own_messages, bool sent_messages);
// Removes a user folder that has no subfolders; 0 when it is fixed or has
// some, else the folder list's answer.
int32_t RemoveEmptyMyFolder(int32_t folder_id);
// True for id 0 and for a folder without "Name"; 501 for an unknown id.
bool IsNamelessFolder(int32_t folder_id);

// --- subscriptions ----------------------------------------------------------
// Adds (on) or removes the folder's key: "inbox", "sent", "trash" for the
// fixed folders, else the folder's id as an integer; a key is kept once.
void SubscribeMyFolder(CScriptObject* folder, bool on);
// The set becomes the texts "inbox", "sent", "trash" that `texts` holds
// exactly (in that order), then every id of `ids`.
void SetMyFolderSubscriptions(const std::vector<std::string>& texts,
                              const std::vector<int32_t>& ids);

#endif  // MODULES_FOLDERS_PERSONAL_PERSONAL_CABINET_H_
