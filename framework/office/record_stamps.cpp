#include "framework/office/record_stamps.h"

#include "framework/office/office.h"
#include "store/store_errors.h"
#include "store/value.h"

namespace {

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

void StampModified(CScriptObject* record, const char* group) {
  Stamp(record, "MTime", "MID", "Modifier", "ModifierGroup", group);
}

CScriptObject* RequireDatabaseObject(const char* class_name, const char* database_name) {
  COffice* root = GetRoot();
  CScriptObject* object = root ? root->CreateDatabaseObject(class_name, database_name) : nullptr;
  if (!object) throw kErrorObjectNotCreated;
  return object;
}
