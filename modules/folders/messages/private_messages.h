// Private messages between users: a message lives once in the "Message"
// database (message_store.h) and each participant sees it as an element
// ("ElementType" "Message") of their personal folders. The sender's copy
// is filed into Sent at once with "Sent" true; receivers' copies are filed
// through their filters when they next fetch (ReceivePrivateMessages),
// which also brings changed messages up to date and removes the elements
// of deleted ones.
//
// A private message carries "UIDs" ("Items", the receivers in the order
// added), "Names" ("Record", each receiver's name when added, so a deleted
// user can still be named) and "LastFollowIDs". The personal cabinet keeps
// "RIDs" ("Items"), the ids already filed, so a message is filed once.
//
// What it guarantees beyond the stored system's rules:
// - Sending, fetching and clearing need a logged-in user (10102) before
//   anything is made: a message without a writer could be deleted or
//   ruled by nobody.
// - Reading and the elements touched are always the current user's own.
// - The first receiver is named only to the message's sender and
//   receivers; anybody else gets an empty name.
//
// Errors are plain ints: 101 an index refuses an element or a link cannot
// be removed, 501 an unknown message or one without "UIDs" or "Names",
// 10102 nobody logged in, 10103 a non-participant adding receivers, 14801
// a message to nobody who exists.
#ifndef MODULES_FOLDERS_MESSAGES_PRIVATE_MESSAGES_H_
#define MODULES_FOLDERS_MESSAGES_PRIVATE_MESSAGES_H_

#include <cstdint>
#include <vector>

#include "store/objects/value.h"

class CNameValueList;
class CScriptObject;
class CUploadedFiles;

// Makes the message, records its receivers (users the office has; others
// are skipped) and files the sender's copy; answers the new id.
int32_t SendPrivateMessage(const CNameValueList& parameters, CUploadedFiles& uploads,
                           const std::vector<int32_t>& receivers);
// Adds the users the office has and the message does not list yet; true
// when at least one was added.
bool AddMessageReceivers(int32_t message_id, const std::vector<int32_t>& user_ids);
// Files the current user's new messages, brings changed ones up to date and
// removes the elements of deleted ones.
void ReceivePrivateMessages();
// For each id of the list: the user's element of that message (sent or
// received copy) takes the message's "MTime" and moves up in its folder's
// what's-new order when the message changed.
void SyncMessageElements(CScriptObject* list, bool sent);
// The element of the map that stands for the message (the sent copy or the
// received one), or null.
CScriptObject* FindMessageElement(CScriptObject* map, CScriptObject* message, bool sent);
// Marks the user's received element of the message read: 1, or 0 when the
// user has none.
int32_t ReadPrivateMessage(int32_t message_id);
// Empties the current user's message lists and the cabinet's "RIDs".
void ClearMessageUserProfile();
// The name of the message's first receiver the office still has; else the
// current user's own name when they are a receiver; else the recorded name
// of the first receiver who is gone. Empty for nobody logged in, an unknown
// message, one without receivers, and a user who is neither its sender nor
// a receiver. The name is the stored value (a copy), null when empty.
CValue GetFirstMessageReceiver(int32_t message_id);

#endif  // MODULES_FOLDERS_MESSAGES_PRIVATE_MESSAGES_H_
