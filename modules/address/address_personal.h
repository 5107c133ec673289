// What the address book keeps outside the cards: each user's personal
// address settings (the columns of the person and company lists, the tabs
// last chosen, a free argument of the pages) and the office's user records
// as the address book's user list edits them.
//
// The personal record is the child "Address" of the top object of the
// current user's "Personal" database: "View" and "CompanyView" ("Record":
// one property per column flag, numbered fields per item), "MailDraft",
// "Tab", "MTab" and "Argument". Column flags are stored as the pages send
// them; the address book does not read them.
//
// A user record of the office holds "Yomi", "Name", "Mail", "URL", "Tel",
// the child "Items" ("Record": the user-list items' values under their
// item ids) and "Files" ("List": the file objects of file items, whose
// content is the stored file of module "Office").
#ifndef MODULES_ADDRESS_ADDRESS_PERSONAL_H_
#define MODULES_ADDRESS_ADDRESS_PERSONAL_H_

#include <cstdint>

class CNameValueList;
class CScriptObject;
class CUploadedFiles;
class CValue;

// The current user's personal "Address" record, made on first use; 10102
// with nobody logged in.
CScriptObject* GetPersonalAddress();

// The list views from the field list, in their fixed order: each column
// flag from its entry (an absent entry removes it), then the item fields.
void SetPersonalView(const CNameValueList& fields);
// "Tab" and "MTab" from entries that are not empty; the others stay.
void SetPersonalInfo(const CNameValueList& fields);
// "Argument" becomes the value; a null value removes it.
void SetPersonalArgument(const CValue& value);

// Changes the office's user record of that id. A user changes their own
// record; any other needs the office administrator (10104, before
// anything is looked at). The record lives in the "Office" database, which
// the request must write (502 otherwise). 0 for an id the office has no
// user of; 10204 for a necessary user-list item left empty (after the
// fields before it changed: the request is not committed); 1 otherwise.
// A file item keeps the file it holds: a page replaces it by a "Remove"
// entry first. "FirstGID" becomes the primary group (0: none).
int32_t ModifyUserRecord(int32_t user_id, const CNameValueList& fields,
                         const CUploadedFiles* uploads);

// The first user of the office whose "Name" equals the text without regard
// to case, or null.
CScriptObject* FindUserByName(const char* name);

#endif  // MODULES_ADDRESS_ADDRESS_PERSONAL_H_
