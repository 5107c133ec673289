/*
 * Stores what a user sets for the address book: the choice of visible fields, small personal
 * values, and the user's own record in the office. The personal settings hang below the signed-in
 * user's "Personal" object and are reached through GetPersonalAddress, which throws when nobody is
 * signed in. ModifyUserRecord instead works on the office's "Users", checks rights, name and edit
 * stamp first, and then handles file removals before new item values. An empty form entry usually
 * means that the stored value is removed, not kept.
 */
#include "modules/address/address_personal.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/groupware/office_administrator.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/address/address_errors.h"
#include "modules/address/address_records.h"
#include "modules/admin/user_groups.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"

namespace {

// The stored files of user records belong to the office.
constexpr const char* kUserFileModule = "Office";

// Fetches the named child as a record, so callers can use numbered fields on it without testing
// for null.
CRecord* ChildRecord(CScriptObject* owner, const char* name) {
  CRecord* record = AsRecord(GetChildObject(owner, name, kInterfaceNamedLists, "Record"));
  if (!record) throw kErrorObjectNotFound;
  return record;
}

void SetOrRemove(CScriptObject* object, const char* name, const CValue& value) {
  if (value.IsEmpty()) {
    object->ResetProperty(name);
  } else {
    object->SetProperty(name, value);
  }
}

void SetOrRemoveField(CRecord* record, int32_t number, const CValue& value) {
  if (value.IsEmpty()) {
    record->RemoveField(number);
  } else {
    record->SetField(number, value);
  }
}

void SetFlags(CScriptObject* view, const CNameValueList& fields,
              std::initializer_list<std::pair<const char*, const char*>> names) {
  // Each pair is the stored property followed by the form entry it comes from. They differ where
  // one form serves two views: "Yomi" of the person view is read from "PersonYomi".
  for (const auto& [property, entry] : names) SetOrRemove(view, property, fields.GetValue(entry));
}

// Every item of the kind, in list order: the view's field of the item's
// id from the entry of the prefix followed by the id.
void SetItemFlags(CRecord* view, int32_t kind, const CNameValueList& fields, const char* prefix) {
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kind));
  if (!items) return;
  CObjectEnumerator* walk = items->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    if (!item) continue;
    // For item 12 the entry is "12" with an empty prefix and "C12" with the prefix "C", while the
    // field number is 12 in both views.
    const std::string entry = prefix + std::to_string(item->GetId());
    SetOrRemoveField(view, item->GetId(), fields.GetValue(entry.c_str()));
  }
}

// An id that is no longer in the user list gives false, so a leftover field value is not treated
// as a file.
bool IsUserFileItem(int32_t item_id) {
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kAddressUserListKind));
  CScriptObject* item = items && item_id > 0 ? items->Get(item_id) : nullptr;
  return item && IsFileItem(item);
}

// A "Remove" entry clears the item's field. The stored file goes only when
// the item is a file item and the user's own "Files" holds the id, so a
// text value that looks like a file id takes no file with it.
void RemoveUserFiles(CScriptObject* user, CRecord* values, const CNameValueList& fields) {
  CObjectCollection* files =
      GetObjectCollection(GetChildObject(user, "Files", kInterfaceObjectCollection, "List"));
  for (const CNameValuePair* pair : fields.pairs()) {
    if (!NameEquals(pair->name.c_str(), "Remove")) continue;
    const int32_t item_id = pair->value.AsLong();
    if (item_id <= 0) continue;
    // The file id has to be read before the next line clears the field that holds it.
    const int32_t file_id = values->GetField(item_id).AsLong();
    values->RemoveField(item_id);
    // By now the field is cleared whatever this test says; it decides only about the file. An id
    // of 0 or less means the field named no file.
    if (file_id <= 0 || !files || !IsUserFileItem(item_id) || !files->Contains(file_id)) continue;
    GetRoot()->GetFileQueue().QueueRemove(kUserFileModule, nullptr, file_id, 0);
    files->Remove(file_id);
  }
}

// A new file of a file item; a file the item holds stays.
void StoreUserFile(CScriptObject* user, CRecord* values, int32_t item_id,
                   const CUploadedFile* upload) {
  // To replace a file, the form must send "Remove" for the item together with the upload.
  // RemoveUserFiles runs earlier and empties the field, so this test then lets the new file in.
  if (!upload || !values->GetField(item_id).IsEmpty()) return;
  CScriptObject* list = GetChildObject(user, "Files", kInterfaceObjectCollection, "List");
  CScriptObject* file = CreateObjectIn("Object", list);
  // The object must be in the user's "Files", since a later removal takes away only files found
  // there.
  if (!GetObjectCollection(list)->Add(file)) throw kErrorObjectNotCreated;
  file->SetPropertyTimeStamp("TimeStamp", GetRoot()->GetRequestTime());
  file->SetPropertyText("FileName", upload->value.AsText());
  // The stored file is queued under the new object's id, and the same id goes into the item's
  // field; the two must agree for the file to be found again.
  GetRoot()->GetFileQueue().QueueWrite(upload, kUserFileModule, nullptr, file->GetId(), 0);
  values->SetField(item_id, CValue(file->GetId()));
}

// Walks the definitions, not the form entries, so an entry with an unknown number is ignored and a
// required item is noticed even when the form leaves it out.
void SetUserItems(CScriptObject* user, CRecord* values, const CNameValueList& fields,
                  const CUploadedFiles* uploads) {
  CObjectCollection* items = GetObjectCollection(GetAddressItems(kAddressUserListKind));
  if (!items) return;
  CObjectEnumerator* walk = items->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* item = walk->Next();
    if (!item) continue;
    const int32_t id = item->GetId();
    if (IsFileItem(item)) {
      // File items leave the loop here, before the test for required values, because their content
      // comes from the uploads and not from a text entry.
      StoreUserFile(user, values, id, uploads ? uploads->FindByNumber(id) : nullptr);
      continue;
    }
    // The entry is named by the bare item id, such as "12". A missing or empty entry removes the
    // stored value unless the item is required.
    const CValue& value = fields.GetValue(std::to_string(id).c_str());
    if (!item->GetProperty("Necessary").IsEmpty() && value.IsEmpty()) {
      throw kErrorBlankText;
    }
    SetOrRemoveField(values, id, value);
  }
}

}  // namespace

CScriptObject* GetPersonalAddress() {
  COffice* root = GetRoot();
  // User id 0 means nobody is signed in, and there is then no one whose settings could be read.
  if (!root || root->GetCurrentUserId() == 0) throw kErrorNotLoggedIn;
  CScriptObject* personal = root->GetObject("Personal");
  if (!personal) throw kErrorObjectNotFound;
  return GetChildObject(personal, "Address", kInterfaceNamedLists, "Object");
}

// The form is taken as the complete state: a switch that it does not send is removed from the
// view. A caller that wants to change one switch must therefore send the others along with it.
void SetPersonalView(const CNameValueList& fields) {
  CScriptObject* address = GetPersonalAddress();
  CRecord* view = ChildRecord(address, "View");
  CRecord* company_view = ChildRecord(address, "CompanyView");
  SetFlags(view, fields, {{"Yomi", "PersonYomi"}});
  SetFlags(view, fields,
           {{"CompanySign", "CompanySign"},
            {"CompanyYomi", "CompanyYomi"},
            {"CompanySection", "CompanySection"},
            {"CompanyZip", "CompanyZip"},
            {"CompanyAddress", "CompanyAddress"},
            {"CompanyCity", "CompanyCity"},
            {"CompanyState", "CompanyState"},
            {"CompanyCountry", "CompanyCountry"},
            {"CompanyMap", "CompanyMap"},
            {"CompanyRoute", "CompanyRoute"},
            {"CompanyTel", "CompanyTel"},
            {"CompanyFax", "CompanyFax"},
            {"CompanyURL", "CompanyURL"},
            {"CompanyUser", "CompanyUser"}});
  SetFlags(company_view, fields,
           {{"Yomi", "Yomi"},
            {"Sign", "Sign"},
            {"Section", "Section"},
            {"Zip", "Zip"},
            {"Address", "Address"},
            {"City", "City"},
            {"State", "State"},
            {"Country", "Country"},
            {"Map", "Map"},
            {"Route", "Route"},
            {"Tel", "Tel"},
            {"Fax", "Fax"},
            {"URL", "URL"},
            {"User", "User"},
            {"Member", "Member"}});
  // Company items appear in both views, so the prefix tells the entries apart: "7" shows item 7 in
  // the person view, "C7" in the company view.
  SetItemFlags(view, kAddressCompanyKind, fields, "");
  SetItemFlags(company_view, kAddressCompanyKind, fields, "C");
  SetFlags(view, fields,
           {{"Post", "Post"},
            {"Tel", "PersonTel"},
            {"Mail", "Mail"},
            {"PersonZip", "PersonZip"},
            {"PersonAddress", "PersonAddress"},
            {"PersonCity", "PersonCity"},
            {"PersonState", "PersonState"},
            {"PersonCountry", "PersonCountry"},
            {"Image", "Image"},
            {"Memo", "Memo"}});
  SetItemFlags(view, kAddressPersonKind, fields, "");
  SetFlags(view, fields, {{"GID", "GID"}});
}

void SetPersonalInfo(const CNameValueList& fields) {
  CScriptObject* address = GetPersonalAddress();
  // Unlike the view switches, an empty entry leaves the stored value alone here, so a request may
  // send just one of the two names.
  for (const char* name : {"Tab", "MTab"}) {
    const CValue& value = fields.GetValue(name);
    if (!value.IsEmpty()) address->SetProperty(name, value);
  }
}

void SetPersonalArgument(const CValue& value) {
  SetOrRemove(GetPersonalAddress(), "Argument", value);
}

int32_t ModifyUserRecord(int32_t user_id, const CNameValueList& fields,
                         const CUploadedFiles* uploads) {
  // A record's name, mail and primary group are what colleagues see, where
  // memos go and what access checks read: only its user changes them, or
  // the office administrator.
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  // Rights are tested before the user is looked up, so someone without them gets the same error
  // for an unknown id as for an existing one.
  if (user_id != root->GetCurrentUserId() && !IsOfficeAdministrator()) throw kErrorNotAllowed;
  RequireOfficeWritable();
  CObjectCollection* users = GetObjectCollection(root->GetObject("Users"));
  CScriptObject* user = users && user_id > 0 ? users->Get(user_id) : nullptr;
  // An unknown user is answered with 0, not with an error.
  if (!user) return 0;
  // A blank name would leave the user nameless in every list and picker.
  const std::string name_text = fields.GetValue("Name").AsText();
  // The search finds nothing for an empty text as well as for one made only of white space, so one
  // test covers both. It stands before the first write because the loop below would otherwise
  // remove "Name".
  if (name_text.find_first_not_of(" \t\n\v\f\r") == std::string::npos) throw kErrorBlankText;
  // Stops a form opened before someone else's change from overwriting it; CountChange at the end
  // is the counterpart that marks this change.
  CheckEditStamp(user);
  for (const char* name : {"Yomi", "Name", "Mail", "URL", "Tel"}) {
    // Entries missing from the form remove the stored value, so the form must send all five.
    SetOrRemove(user, name, fields.GetValue(name));
  }
  CRecord* values = ChildRecord(user, "Items");
  // Removals come first: an item that still holds a file takes no new one, so in the other order a
  // replacement upload would be dropped.
  RemoveUserFiles(user, values, fields);
  SetUserItems(user, values, fields, uploads);
  admin::SetUserGroup(user, fields.GetValue("FirstGID").AsInt());
  CountChange(user);
  return 1;
}

// Returns the first user in list order whose whole name matches without regard to case; later
// users of the same name are not reached. Null comes back for a null name, without an office or
// user list, and when no name matches.
CScriptObject* FindUserByName(const char* name) {
  COffice* root = GetRoot();
  CObjectCollection* users = root ? GetObjectCollection(root->GetObject("Users")) : nullptr;
  if (!users || !name) return nullptr;
  CObjectEnumerator* walk = users->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* user = walk->Next();
    if (user && CompareNoCase(user->GetProperty("Name").AsText(), name, -1) == 0) return user;
  }
  return nullptr;
}
