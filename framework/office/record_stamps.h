// The stamps that modules put on the records they create and change (who
// and when), and the making of a new object in a named database. Both take
// the request's time, user and databases from the root object (GetRoot).
//
// Stamps are properties of generic stored objects: "CTime", "UID",
// "Creator" and "Group" when made, "MTime", "MID", "Modifier" and
// "ModifierGroup" when changed. With nobody logged in only the time is
// set: the user fields are left as they are rather than naming nobody.
//
// Edits carry the version they were made from, so that two people never
// overwrite each other unseen. Every change counts on the record
// ("EditCount", with "EditedBy" and "EditedAt" naming who made the last
// one and when): "MTime" has whole seconds, and two saves in one second
// would look alike. An edit form sends the count it was opened at as the
// parameter "EditStamp"; the save calls CheckEditStamp before it changes
// anything, which refuses a count that is no longer the record's with
// kErrorEditedMeanwhile and keeps who changed it for the refusal's page. A
// request without "EditStamp" (scripts, qrv4-invoke, sync) saves as
// before. A record that never counted a change (made before counts were
// kept) is at 0.
#ifndef FRAMEWORK_OFFICE_RECORD_STAMPS_H_
#define FRAMEWORK_OFFICE_RECORD_STAMPS_H_

#include <cstdint>

#include "framework/office/office_errors.h"

class CScriptObject;

// The group property is set only from a non-empty text.
void StampCreated(CScriptObject* record, const char* group = nullptr);
void StampModified(CScriptObject* record, const char* group = nullptr);

constexpr const char* kEditStampParameter = "EditStamp";

// The record's count of changes, 0 when it has none.
int32_t EditStampOf(CScriptObject* record);
// One change more, by the current user at the request time. StampModified
// counts too; a change that stamps no "MTime" calls this itself.
void CountChange(CScriptObject* record);
// Whether the request names "EditStamp", for a save that must find its
// record before it can check it.
bool HasEditStamp();
// Throws kErrorEditedMeanwhile when the request carries a non-empty
// "EditStamp" that is not the record's count (a text that is no count is
// not either). An empty one is none.
void CheckEditStamp(CScriptObject* record);

// A new object of the class for the database ("Office" or a module
// database, matched exactly), opened when needed (401 when it cannot be);
// 502 when no object results.
CScriptObject* RequireDatabaseObject(const char* class_name, const char* database_name);

#endif  // FRAMEWORK_OFFICE_RECORD_STAMPS_H_
