/*
 * Writes company information, the support contact, the office time zone and the shared links into
 * the Office database through the request's root object. The setters first run
 * RequireOfficeWritable, then check the edit stamp where a form edits an existing record, write
 * the properties and count the change last. Links live in a list under "Bookmark", which
 * GetLinkList finds or builds. ImportLinkRow applies the same name and address rule as AddLink and
 * ModifyLink, but hands its own refusals back as return values, one row at a time.
 */
#include "modules/admin/office_settings.h"

#include <string>

#include "framework/files/database_entry.h"
#include "framework/files/file_queue.h"
#include "framework/files/uploaded_files.h"
#include "framework/formats/arg_list.h"
#include "framework/formats/file_extension.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/admin/admin_errors.h"
#include "modules/admin/admin_support.h"
#include "modules/admin/link_url.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"

namespace admin {

namespace {

constexpr const char* kOfficeDirectory = "Office";

CScriptObject* RootObject(const char* name) {
  CScriptObject* object = Root().GetObject(name);
  if (object == nullptr) throw kErrorObjectNotFound;
  return object;
}

// Empty text and text made only of these six characters both give npos and count as blank.
bool IsBlank(const CValue& value) {
  const std::string text = value.AsText();
  return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos;
}

// The one rule for a link that may be stored, shared by adding, changing and importing. The memo
// is not part of it and may be blank.
bool IsUsableLink(const CValue& name, const CValue& url) {
  return !IsBlank(name) && IsAllowedLinkUrl(url.AsText());
}

void SetLinkFields(CScriptObject* link, const CValue& name, const CValue& url, const CValue& memo) {
  link->SetProperty("Name", name);
  link->SetProperty("URL", url);
  link->SetProperty("Memo", memo);
}

// Takes the argument at `position` and moves `position` on to the next, so calls must follow the
// column order of the row.
CValue RowText(const CArgList& row, int32_t& position) {
  CValue value;
  value.SetUString(CArgList::NextArg(row, position));
  return value;
}

}  // namespace

void RequireOfficeWritable() {
  CDatabaseEntry& office = Root().GetOfficeEntry();
  // Writable mode on the entry is not enough: a database already open must itself be in a mode
  // above read-only. One that is not open yet passes on the entry's mode alone.
  const bool will_commit = office.open_mode == CDatabaseEntry::kWritable &&
                           (!office.database.IsOpen() ||
                            office.database.GetMode() > CObjectDatabase::kModeReadOnly);
  if (!will_commit) throw kErrorCommitFailed;
}

CScriptObject* OfficeRoot() { return RootObject("Office"); }

CScriptObject* ConfigRoot() { return RootObject("Config"); }

void SetCompanyInformation(const CNameValueList& parameters, const CUploadedFile* image) {
  RequireOfficeWritable();
  CScriptObject* office = OfficeRoot();
  CheckEditStamp(office);
  // Checked before the first SetProperty, so a picture with a wrong name refuses the request while
  // the record is still as it was.
  if (image != nullptr) RequireImageFileName(image->value.AsText());
  office->SetProperty("Name", parameters.GetValue("Name"));
  // Only this copy is trimmed, to find out whether the name is blank. A name " Head Office " is
  // stored with its spaces, while one of spaces alone is replaced by the "Yomi" parameter.
  CUString name = CUString::FromLocal(office->GetProperty("Name").AsText());
  name.TrimLeft();
  name.TrimRight();
  if (name.IsEmpty()) office->SetProperty("Name", parameters.GetValue("Yomi"));
  for (const char* field : {"Yomi", "Mail", "URL", "Tel", "Fax", "ImageURL"}) {
    office->SetProperty(field, parameters.GetValue(field));
  }
  CFileQueue& queue = Root().GetFileOperations().GetFileQueue();
  // The "ImageFile" property and the queued file operation must change together, both keyed to the
  // id of "Office". An upload wins when "Delete" is sent as well.
  if (image != nullptr) {
    office->SetProperty("ImageFile", image->value);
    queue.QueueWrite(image, kOfficeDirectory, nullptr, office->GetId(), 0);
  } else if (parameters.Find("Delete") != nullptr) {
    office->ResetProperty("ImageFile");
    queue.QueueRemove(kOfficeDirectory, nullptr, office->GetId(), 0);
  }
  CountChange(office);
}

// Replaces the whole list, so an empty vector leaves no support users. The ids are stored as
// given, without a look-up among the users.
void SetSupportUsers(const std::vector<int32_t>& ids) {
  RequireOfficeWritable();
  CScriptObject* support = GetChildObject(ConfigRoot(), "Support", 0, "Object");
  CValueCollection* users =
      GetValueCollection(GetChildObject(support, "UIDs", kInterfaceValueCollection, "Items"));
  if (users == nullptr) throw kErrorObjectNotFound;
  users->RemoveAll();
  for (int32_t id : ids) users->Add(CValue(id));
}

void SetSupportInformation(const CNameValueList& parameters) {
  RequireOfficeWritable();
  // Refused before GetChildObject can make a missing "Support" object.
  RequireNonBlank(parameters.GetValue("Name").AsText());
  CScriptObject* support = GetChildObject(ConfigRoot(), "Support", 0, "Object");
  CheckEditStamp(support);
  support->SetProperty("Name", parameters.GetValue("Name"));
  support->SetProperty("Yomi", parameters.GetValue("Yomi"));
  CScriptObject* hidden = GetChildObject(support, "Hidden", 0, "Object");
  for (const char* field : {"ServerOS", "WebServer", "DocumentRoot", "Dir"}) {
    hidden->SetProperty(field, parameters.GetValue(field));
  }
  // Kept out of the loop because the parameter "Ver" and the property "Version" have different
  // names.
  hidden->SetProperty("Version", parameters.GetValue("Ver"));
  CountChange(support);
}

void SetOfficeTimeZone(const CValue& zone) {
  RequireOfficeWritable();
  const std::string text = zone.AsText();
  RequireNonBlank(text.c_str());
  // Stored unchecked, a text the conversions refuse would be skipped on
  // every request, silently, and the users left in another zone.
  std::string checked = text;
  // Works on a copy, so whatever the check does to its argument, the text stored below is the one
  // that was given.
  CheckZoneText(checked);
  ConfigRoot()->SetPropertyText("TimeZone", text.c_str());
}

// Without `create` this changes nothing and returns null when "Bookmark" or a usable "Links" list
// is missing, so such callers must test the result.
CScriptObject* GetLinkList(bool create) {
  COffice& root = Root();
  CScriptObject* bookmark = root.GetObject("Bookmark");
  if (bookmark == nullptr) {
    if (!create) return nullptr;
    CObjectDatabase& office = root.GetOfficeEntry().database;
    if (office.IsOpen()) {
      if (CPersistentObject* made = office.CreateObject("Object")) {
        office.SetRootObject("Bookmark", made);
      }
    }
    // Looking the root up again covers every way the creation can fail: a closed database, no
    // object made, or a root that was not set. Each ends in the same 501.
    bookmark = root.GetObject("Bookmark");
    if (bookmark == nullptr) throw kErrorObjectNotFound;
  }
  if (!create) {
    CScriptObject* links = bookmark->GetObject("Links");
    return GetObjectCollection(links) != nullptr ? links : nullptr;
  }
  return GetChildObject(bookmark, "Links", kInterfaceObjectCollection, "List");
}

int32_t AddLink(const CValue& name, const CValue& url, const CValue& memo) {
  RequireOfficeWritable();
  // Comes before GetLinkList(true), so a refused link does not leave a newly made "Bookmark" or
  // list behind.
  if (!IsUsableLink(name, url)) throw kErrorBlankText;
  CScriptObject* links = GetLinkList(true);
  CScriptObject* link = CreateObjectIn("Object", links);
  if (!GetObjectCollection(links)->Add(link)) throw kErrorObjectNotCreated;
  SetLinkFields(link, name, url, memo);
  return link->GetId();
}

void ModifyLink(int32_t id, const CValue& name, const CValue& url, const CValue& memo) {
  RequireOfficeWritable();
  CScriptObject* links = GetLinkList(false);
  if (links == nullptr) throw kErrorObjectNotFound;
  CScriptObject* link = GetCollectionMember(links, id, 0);
  // The stamp is compared before the texts, so an outdated form is reported as such even when its
  // name is blank too.
  CheckEditStamp(link);
  if (!IsUsableLink(name, url)) throw kErrorBlankText;
  SetLinkFields(link, name, url, memo);
  CountChange(link);
}

// With only "Wiki" at address A in the list, a row "Wiki" at A rewrites that link and its memo,
// while a row "Wiki" at address B adds a second link.
int32_t ImportLinkRow(CArgList& row, void*) {
  int32_t position = 0;
  const CValue name = RowText(row, position);
  const CValue url = RowText(row, position);
  const CValue memo = RowText(row, position);
  if (!IsUsableLink(name, url)) return kErrorBlankText;
  CScriptObject* link = nullptr;
  // The search does not create the list; that is left to the branch below, which runs when a link
  // has to be added.
  if (CScriptObject* links = GetLinkList(false)) {
    CScriptObject* same_name = GetMemberObject(links, name.AsText(), "Name");
    if (same_name != nullptr && std::string(same_name->GetProperty("URL").AsText()) == url.AsText()) {
      link = same_name;
    }
  }
  if (link == nullptr) {
    CScriptObject* links = GetLinkList(true);
    link = CreateObjectIn("Object", links);
    if (!GetObjectCollection(links)->Add(link)) return 502;
  }
  SetLinkFields(link, name, url, memo);
  return 0;
}

}  // namespace admin
