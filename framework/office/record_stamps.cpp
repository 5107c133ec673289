/*
 * Writes onto records who created or changed them and when, and keeps the count that detects two
 * people editing the same record. A form carries the "EditCount" it was shown; CheckEditStamp
 * compares it before the save assigns anything, and CountChange raises it afterwards, directly or
 * through StampModified. User and time come from the root object, without which nothing is
 * stamped.
 */
#include "framework/office/record_stamps.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/office/office.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

namespace {

// With nobody signed in, the id and name properties keep their earlier values; a null or empty
// group likewise leaves the group property alone.
void Stamp(CScriptObject* record, const char* time_name, const char* id_name,
           const char* user_name, const char* group_name, const char* group) {
  COffice* root = GetRoot();
  if (!record || !root) return;
  CValue time;
  time.SetTimeStamp(root->GetRequestTime());
  record->SetProperty(time_name, time);
  if (CScriptObject* user = root->GetCurrentUser()) {
    record->SetProperty(id_name, CValue(user->GetId()));
    // A copy: the user's value may be the shared result of its getter.
    const CValue name = user->GetProperty("Name");
    record->SetProperty(user_name, name);
  }
  if (group && *group != '\0') {
    CValue text;
    text.SetText(group);
    record->SetProperty(group_name, text);
  }
}

}  // namespace

void StampCreated(CScriptObject* record, const char* group) {
  Stamp(record, "CTime", "UID", "Creator", "Group", group);
}

// Counts the change itself, so a caller that also calls CountChange would raise the count twice
// for one save.
void StampModified(CScriptObject* record, const char* group) {
  Stamp(record, "MTime", "MID", "Modifier", "ModifierGroup", group);
  CountChange(record);
}

int32_t EditStampOf(CScriptObject* record) {
  return record ? static_cast<int32_t>(record->GetProperty("EditCount").AsInt()) : 0;
}

void CountChange(CScriptObject* record) {
  COffice* root = GetRoot();
  if (!record || !root) return;
  // A form shown at count 4 no longer matches once this has stored 5.
  record->SetProperty("EditCount", CValue(EditStampOf(record) + 1));
  CValue time;
  time.SetTimeStamp(root->GetRequestTime());
  record->SetProperty("EditedAt", time);
  // Nobody logged in (a script) leaves no name rather than a wrong one.
  CScriptObject* user = root->GetCurrentUser();
  const CValue name = user ? user->GetProperty("Name") : CValue::Null;
  record->SetProperty("EditedBy", name);
}

// True for an empty stamp too, which CheckEditStamp lets pass.
bool HasEditStamp() { return GetRequestParameters().Find(kEditStampParameter) != nullptr; }

void CheckEditStamp(CScriptObject* record) {
  const CNameValuePair* sent = GetRequestParameters().Find(kEditStampParameter);
  if (!sent || !record) return;
  const std::string text = sent->value.AsText();
  // A page that passes a stamp along passes an empty one when it had none.
  if (text.empty()) return;
  // Digits only, no sign or blank: what the form wrote, nothing read around.
  const bool is_count = text.size() <= 9 && std::all_of(text.begin(), text.end(), [](char c) {
    return c >= '0' && c <= '9';
  });
  // "12" gives 12, while "+12" or a ten-digit text gives -1 and is refused like an outdated count,
  // not ignored.
  const long count = is_count ? std::strtol(text.c_str(), nullptr, 10) : -1;
  if (is_count && count == EditStampOf(record)) return;
  if (COffice* root = GetRoot()) {
    // Handed over before the throw, so that the page reporting the refusal can read both from the
    // root object.
    root->SetEditedMeanwhile(record->GetProperty("EditedBy"), record->GetProperty("EditedAt"));
  }
  throw kErrorEditedMeanwhile;
}

// Never returns null: a missing root and a failed creation both end in the same exception, so
// callers can use the result unchecked.
CScriptObject* RequireDatabaseObject(const char* class_name, const char* database_name) {
  COffice* root = GetRoot();
  CScriptObject* object = root ? root->CreateDatabaseObject(class_name, database_name) : nullptr;
  if (!object) throw kErrorObjectNotCreated;
  return object;
}
