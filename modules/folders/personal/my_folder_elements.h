// The elements of the personal folders: received mail ("Mail"), sent mail
// copies ("SentMail"), messages of the message boards ("Message") and
// memos ("Memo"), told apart by "ElementType" (any letter case). Every
// element lives in an element map (the cabinet's, or the unsent drafts'),
// which owns it under its "CTime", and is filed into one folder by being
// added to the folder's five indexes:
//   "Elements"      by "CTime"                        back link "Folder"
//   "WhatsNew"      by "MTime", else "CTime"          back link "WFolder"
//   "SortBySize"    by "SizeKB", else 0               back link "SortBySizeFolder"
//   "SortByFrom"    by "FromName", else "Creator",    back link "SortByFromFolder"
//                   else the current user's "Yomi"
//                   (" " with nobody logged in)
//   "SortBySubject" by "Subject", else " "            back link "SortBySubjectFolder"
// Every key is read through GetProperty, so element classes that compute
// "SizeKB" or "FromName" supply computed keys.
//
// A folder's "UnreadCount" counts the unread mail and messages filed in it;
// it never falls below 0 and, once it rises, is at least 1.
//
// What it guarantees:
// - Element ids are looked up in the element map itself: an id of another
//   object of the database (a folder, a filter, the cabinet) is 501 before
//   anything is written.
// - Deleting an element undoes what it stands for: the folder's unread
//   count, the user's mail size totals, the stored source of a mail and
//   the attachments of a sent copy (queued for removal at the commit), and
//   on request the private message behind a message element.
//
// Errors are thrown as plain int: 101 an index that refuses an element or
// a folder link missing or inconsistent, 501 an unknown element or folder,
// 10204 an empty memo subject.
#ifndef MODULES_FOLDERS_PERSONAL_MY_FOLDER_ELEMENTS_H_
#define MODULES_FOLDERS_PERSONAL_MY_FOLDER_ELEMENTS_H_

#include <cstdint>
#include <vector>

class CScriptObject;
class CValue;

// --- what an element is ------------------------------------------------------
bool IsMailElement(CScriptObject* element);
bool IsSentMailElement(CScriptObject* element);
bool IsMessageElement(CScriptObject* element);
bool IsMemoElement(CScriptObject* element);
// A message whose "Sent" reads non-zero: the writer's own copy.
bool IsSentMessageElement(CScriptObject* element);
// "Read" as an integer.
int32_t IsReadElement(CScriptObject* element);
// A mail whose "Read" reads 0, or a message whose "Sent" and "Read" both
// read 0; never a sent copy or a memo.
bool IsUnreadElement(CScriptObject* element);

// Count + 1 (1 when that is below 1) and count - 1 (0 when below 0).
void IncrementUnreadCount(CScriptObject* folder);
void DecrementUnreadCount(CScriptObject* folder);

// --- lookups -------------------------------------------------------------------
// The object of that id in the database of `stored`, or null.
CScriptObject* FindObjectById(CScriptObject* stored, int32_t id);
// The element of that id in the map; 501 when there is none, it is no
// generic stored object, or the map does not hold it.
CScriptObject* GetElementFromMap(CScriptObject* map, int32_t element_id);
// The same on the cabinet's element map; Find answers null instead of 501.
CScriptObject* GetMyFolderElement(int32_t element_id);
CScriptObject* FindMyFolderElement(int32_t element_id);

// A folder's indexes, made on first use with their classes and back links.
CScriptObject* GetFolderElementsIndex(CScriptObject* folder);
CScriptObject* GetFolderWhatsNewIndex(CScriptObject* folder);
CScriptObject* GetFolderSizeIndex(CScriptObject* folder);
CScriptObject* GetFolderFromIndex(CScriptObject* folder);
CScriptObject* GetFolderSubjectIndex(CScriptObject* folder);
CScriptObject* GetFolderElementsIndexById(int32_t folder_id);
// The same of the fixed folder Sent.
CScriptObject* GetSentElementsIndex();
CScriptObject* GetSentWhatsNewIndex();
CScriptObject* GetSentSizeIndex();
CScriptObject* GetSentFromIndex();
CScriptObject* GetSentSubjectIndex();

// --- filing ----------------------------------------------------------------------
// A new element of the class ("MyFolderElement" for null) in the map's
// database, typed and stamped, in the map under `ctime`; in no folder yet.
// 502 when it cannot be made or the map refuses it.
CScriptObject* CreateMyFolderElement(CScriptObject* map, const char* type, const CValue& ctime,
                                     const CValue& mtime, const char* class_name);
// Adds the element to the folder's five indexes (101 when one refuses);
// with `count`, an unread element raises the folder's unread count.
void AddElementToFolder(CScriptObject* element, CScriptObject* folder, bool count);
// Takes the element out of its folder's five indexes (101 when a link is
// missing); with `count`, an unread element lowers that folder's count.
void DetachMyFolderElement(CScriptObject* element, bool count);
// Puts the element under its current size, sender and subject keys in the
// folder's three sort indexes.
void ResortMyFolderElement(CScriptObject* element, CScriptObject* folder);
// Adds the element to the three sort indexes of Sent.
void AddToSentSortIndexes(CScriptObject* element);
// 1 moved, 0 already in that folder. 501 unknown element, or a folder link
// missing; 101 when "Folder" and "WFolder" disagree.
int32_t MoveMyFolderElement(int32_t element_id, CScriptObject* folder);
// Moves each element to the folder of that id (501 unknown); answers 1.
int32_t MoveMyFolderElements(const std::vector<int32_t>& element_ids, int32_t folder_id);

// --- deleting ----------------------------------------------------------------------
// Deletes the element from the map: 1, or 0 when the map refuses (nothing
// changes then). 501 for an unknown id. A message element also leaves the
// message store: with `sent_messages` a sent copy's message, else with
// `own_messages` a message the user wrote or sent.
int32_t DeleteMyFolderElement(CScriptObject* map, int32_t element_id, bool own_messages,
                              bool sent_messages);
// Each of the cabinet's elements; answers 1.
int32_t DeleteMyFolderElements(const std::vector<int32_t>& element_ids, bool own_messages,
                               bool sent_messages);
// DeleteMyFolderElement on the cabinet's map, for an element of any type.
int32_t DeleteMemo(int32_t element_id, bool own_messages, bool sent_messages);

// --- the watch over what may be new ------------------------------------------
// The top page lists the new messages and unread mail of a few folders,
// newest first. So that it need not read every element to find the few
// new ones, an element that may be new to the user carries "Watched" 1
// and a folder counts its watched elements in "WatchedCount": the top page
// stops reading once it has passed every watched element of its folders.
// Filing a message or an unread mail watches it (a move carries the watch
// to the new folder's count), and so do a follow-up that changes a
// message and subscribing a message again, the only changes that can make
// an element new once more; the top page drops the watch of an element it
// found not new (UnwatchElement). A folder without "WatchedCount" (one
// filed before the count existed) is counted afresh by the top page
// (SetWatchedCount); until then nothing keeps its count.
bool IsWatchedElement(CScriptObject* element);
void WatchElement(CScriptObject* element);
void UnwatchElement(CScriptObject* element);
// The folder's count, or -1 when it was never made.
int32_t GetWatchedCount(CScriptObject* folder);
void SetWatchedCount(CScriptObject* folder, int32_t count);

// --- read state and flags ------------------------------------------------------------
// Marks an unread mail or received message read and lowers its folder's
// count; nothing for anything else.
void MarkElementRead(CScriptObject* element);
void MarkMyFolderElementRead(int32_t element_id);
// "Unsubscribe" set or removed; 501 for an unknown element.
void SetElementUnsubscribe(int32_t element_id);
void ClearElementUnsubscribe(int32_t element_id);

// --- memos -------------------------------------------------------------------------------
// A new memo in the folder of that id, stamped with the request time;
// answers its id. 10204 for an empty subject (blanks are a subject), 501 an
// unknown folder, 101 Root, all before the memo is made.
int32_t AddMemo(const char* subject, const char* data, int32_t folder_id);
// Changes a memo's subject, body and "MTime" (the request time), and its
// keys in its folder's "WhatsNew" and "SortBySubject"; answers whether the
// subject index took the new key. 10204 empty subject, 501 unknown element,
// one that is no memo or not filed; 10110 (CheckEditStamp) when the memo
// changed after its form was opened.
int32_t ModifyMemo(int32_t element_id, const char* subject, const char* data);

#endif  // MODULES_FOLDERS_PERSONAL_MY_FOLDER_ELEMENTS_H_
