// The stamps that modules put on the records they create and change (who
// and when), and the making of a new object in a named database. Both take
// the request's time, user and databases from the root object (GetRoot).
//
// Stamps are properties of generic stored objects: "CTime", "UID",
// "Creator" and "Group" when made, "MTime", "MID", "Modifier" and
// "ModifierGroup" when changed. With nobody logged in only the time is
// set: the user fields are left as they are rather than naming nobody.
#ifndef FRAMEWORK_OFFICE_RECORD_STAMPS_H_
#define FRAMEWORK_OFFICE_RECORD_STAMPS_H_

class CScriptObject;

// The group property is set only from a non-empty text.
void StampCreated(CScriptObject* record, const char* group = nullptr);
void StampModified(CScriptObject* record, const char* group = nullptr);

// A new object of the class for the database ("Office" or a module
// database, matched exactly), opened when needed (401 when it cannot be);
// 502 when no object results.
CScriptObject* RequireDatabaseObject(const char* class_name, const char* database_name);

#endif  // FRAMEWORK_OFFICE_RECORD_STAMPS_H_
