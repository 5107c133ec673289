// The message store: public messages on the boards of the "Forum"
// database, private messages in the "Message" database, both "Message"
// records (message_record.h).
//
// "Forum" root: "PublicMessages" (TreeSet, owns every public message),
// "BroadCast" (the office's board), "Groups" and "Folders" (DWordMaps of
// group and folder boards by id), the keyed relations "Update" (update
// counter to message, back name "Top") and "PublicWhatsNew" (time of last
// activity, back name "TopWhatsNew"), and "UpdateIndex", the last counter
// used. A board is an "Object" with "GID", an optional "Access" and the
// keyed relations "Messages", "WhatsNew", "SortBySize", "SortByFrom" and
// "SortBySubject" (back names "Box..." on the message).
//
// "Message" root: "PrivateMessages" (TreeSet) and "Users" (DWordMap of one
// record per user with the lists "RIDs", "WIDs", "SIDs" and the record
// "DIDs").
//
// The kind is 0 for public, 1 for private; the kind's database name also
// names the directory of its stored files ("Forum/<id>", "Message/<id>").
// Stored files are only queued here and written, moved or removed at the
// commit. Errors are plain ints: 101, 501, 502, 10102, 10103, 10201 and
// 14804 (modules/folders/folders_errors.h); the rights checked here are the
// model's own (posting and following up); the commands add theirs.
#ifndef MODULES_FOLDERS_MESSAGES_MESSAGE_STORE_H_
#define MODULES_FOLDERS_MESSAGES_MESSAGE_STORE_H_

#include <cstdint>

class CMessage;
class CNameValueList;
class CScriptObject;
class CUploadedFiles;

constexpr int32_t kPublicMessage = 0;
constexpr int32_t kPrivateMessage = 1;

// "Forum" or "Message".
const char* MessageDatabaseName(int32_t kind);
// The root object of the kind's database; 501 when it cannot be had.
CScriptObject* GetMessageDatabase(int32_t kind);
// "PublicMessages" or "PrivateMessages", made when missing.
CScriptObject* GetMessageSet(int32_t kind);
// The message of that id; 501 when there is none.
CMessage* GetMessage(int32_t id, int32_t kind);
// The message of that id, or none; makes nothing.
CMessage* FindMessage(int32_t id, int32_t kind);
// "Follows" of the message, made when missing.
CScriptObject* GetMessageFollows(CScriptObject* message);

// The board of a group (group id not 0), else of a folder (folder id not
// 0), else "BroadCast"; GetBoard makes what is missing, FindBoard nothing.
CScriptObject* GetBoard(int32_t group_id, int32_t folder_id);
CScriptObject* FindBoard(int32_t group_id, int32_t folder_id);
// The board a public message was posted on (its "BoxMessages"), or none.
CScriptObject* BoardOfMessage(CScriptObject* message);
// Whether the board's "Access" lacks the level for the current user; a
// board without "Access" denies nothing.
bool BoardDenies(CScriptObject* board, int32_t level);

// 1 when the text may be stored as a message's "URL": after blanks are
// trimmed, an http, https, ftp or mailto address (scheme in any case).
// Pages print it as a link, so no other scheme is kept.
bool IsAllowedMessageUrl(const char* text);

// A new message in the set from the request: "Subject", "Data", "URL",
// the creation stamps, the uploads as attachments, else the user's draft
// attachments named by every integer "File". 10201 for a refused "URL"
// and 501 for a "File" that names no draft attachment with a file, both
// before anything is made.
CMessage* CreateMessage(CScriptObject* set, const CNameValueList& parameters,
                        CUploadedFiles& uploads, int32_t kind);
// Posts on the board of the group or folder: 10103 when its "Access"
// denies creating; answers the new id.
int32_t PostPublicMessage(const CNameValueList& parameters, CUploadedFiles& uploads,
                          int32_t group_id, int32_t folder_id);
// A follow-up of the message; answers its id. 501 unknown message, 10103
// denied, 14804 without text (a board's follow-up may carry a file
// instead), 10201 refused "URL"; every check before anything changes.
int32_t FollowMessage(int32_t message_id, const CNameValueList& parameters, CUploadedFiles& uploads,
                      int32_t kind);
// 1, or 0 when the message has no such follow-up. 501 unknown message.
int32_t DeleteMessageFollow(int32_t message_id, int32_t follow_id, int32_t kind);
// True when deleted, false when there is no such message.
bool DeleteMessage(int32_t id, int32_t kind);

// Public messages: a new place at the top of "Update" (101 past the
// counter's range), and the board's and forum's what's-new places and sort
// keys under the key time.
void MarkMessageUpdated(CScriptObject* message);
void ReindexPublicMessage(CScriptObject* message, int32_t key_time);

// Private messages: the id to the head of the sender's "SIDs" and every
// receiver's "WIDs"; the deletion mark in every participant's "DIDs".
void TouchPrivateMessage(CScriptObject* message);
void MarkMessageDeletedForUsers(CScriptObject* message);
// The "Users" map of the private store, made when missing, and the record
// of a user, made when missing (101 when it cannot be found after adding).
CScriptObject* GetMessageUsers();
CScriptObject* GetMessageUser(int32_t user_id);

#endif  // MODULES_FOLDERS_MESSAGES_MESSAGE_STORE_H_
