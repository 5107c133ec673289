/*
 * Decides from the current user and the project's record whether a project may be read, modified
 * or managed. Each test of a project answers false without a user and then compares ids in the
 * record with the user's. Reading and modifying also accept a member, found through the user's own
 * "Projects".
 */
#include "modules/projects/project_access.h"

#include "framework/office/office.h"
#include "modules/projects/project_store.h"
#include "modules/workflow/workflow_store.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"

namespace {

CScriptObject* CurrentUser() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUser() : nullptr;
}

bool IsCurrentUser(CScriptObject* record, const char* name, CScriptObject* user) {
  return CValue(record->GetProperty(name)).AsLong() == user->GetId();
}

// The user's "Projects" holds the project's office entry.
bool IsMember(CScriptObject* user, int32_t pid) {
  CObjectCollection* projects = GetRelationCollection(user, "Projects", 3);
  return projects && projects->Contains(pid);
}

}  // namespace

bool CanReadProject(int32_t pid) {
  CScriptObject* user = CurrentUser();
  if (!user) return false;
  // Returns before the record is looked up, so while access is unrestricted a pid without a record
  // also answers true.
  if (!IsProjectAccessRestricted()) return true;
  CScriptObject* record = GetProjectRecord(pid, 0);
  if (CValue(record->GetProperty("Private")).IsEmpty()) return true;
  return IsCurrentUser(record, "UID", user) || IsMember(user, pid);
}

bool CanModifyProject(int32_t pid) {
  CScriptObject* user = CurrentUser();
  if (!user) return false;
  CScriptObject* record = GetProjectRecord(pid, 0);
  // A finished project is closed even to its creator; CanManageProject does not look at "Finish".
  if (!CValue(record->GetProperty("Finish")).IsEmpty()) return false;
  return IsCurrentUser(record, "UID", user) || IsMember(user, pid);
}

bool CanManageProject(int32_t pid) {
  CScriptObject* user = CurrentUser();
  if (!user) return false;
  CScriptObject* record = GetProjectRecord(pid, 0);
  if (IsCurrentUser(record, "LID", user) || IsCurrentUser(record, "UID", user)) return true;
  return FindOfficeUser(CValue(record->GetProperty("LID")).AsLong()) == nullptr;
}

bool IsProjectAccessRestricted() {
  return !CValue(GetProjectModuleRoot()->GetProperty("Access")).IsEmpty();
}
