/*
 * Finds the report containers by starting at the office root on each call and descending one named
 * child at a time, keeping no pointers of its own. GetReportRoot and GetPersonalReportRoot are the
 * two starting points; the getters built on them pass a child's name, interface kind and class.
 * Failures detected here are thrown as error codes rather than returned as null.
 */
#include "modules/projects/report_store.h"

#include "framework/office/office.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

COffice& RequireRoot() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  return *root;
}

}  // namespace

CScriptObject* GetReportRoot() {
  CScriptObject* root = RequireRoot().GetObject("Report");
  // A root that offers no named lists counts as missing, because the getters below look up its
  // children by name.
  if (!root || !root->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  return root;
}

CScriptObject* GetReportSet() {
  return GetChildObject(GetReportRoot(), "Reports", kInterfaceObjectCollection, "TreeSet");
}

CScriptObject* GetReportCalendar() {
  return GetRelationObject(GetReportRoot(), "Calendar", 4, "Calendar", "ReportDateRelation");
}

CScriptObject* GetReportForm() {
  return GetChildObject(GetReportRoot(), "Form", kInterfaceNamedLists, "Object");
}

CScriptObject* GetReportFormItems() {
  return GetChildObject(GetReportForm(), "Items", kInterfaceObjectCollection, "List");
}

CScriptObject* GetReportQueries() {
  return GetChildObject(GetReportRoot(), "Queries", kInterfaceObjectCollection, "List");
}

CScriptObject* GetReportManagers() {
  return GetChildObject(GetReportRoot(), "Managers", kInterfaceValueCollection, "Items");
}

CScriptObject* GetReportUserEntry(int32_t user_id) {
  CScriptObject* users =
      GetChildObject(GetReportRoot(), "Users", kInterfaceMapIndex, "DWordMap");
  // An existing entry is answered as it stands, so its "Name" is not refreshed from the office
  // user here.
  if (CScriptObject* entry = FindInMap(users, user_id)) return entry;
  // The user is looked up first, so an unknown id leaves no entry behind.
  CScriptObject* user = FindOfficeUser(user_id);
  if (!user) throw kErrorObjectNotFound;
  // Copied at once: a property getter can answer a reference to the shared CValue::Result, as the
  // banner view does, and later calls could overwrite it.
  const CValue name(user->GetProperty("Name"));
  CScriptObject* entry = CreateObjectIn("Object", users);
  auto* index = static_cast<CMapIndex*>(users->GetInterface(kInterfaceMapIndex));
  // The entry goes into the map before its properties are set, so a refused add throws without
  // filling it in.
  if (!index->Add(CValue(user_id), entry)) throw kErrorObjectNotCreated;
  entry->SetProperty("UID", CValue(user_id));
  entry->SetProperty("Name", name);
  return entry;
}

CScriptObject* GetPersonalReportRoot() {
  CScriptObject* personal = RequireRoot().GetObject("Personal");
  if (!personal) throw kErrorObjectNotFound;
  return GetChildObject(personal, "Report", kInterfaceNamedLists, "Object");
}

CScriptObject* GetPersonalReportChild(const char* name, int32_t kind, const char* class_name) {
  return GetChildObject(GetPersonalReportRoot(), name, kind, class_name);
}

int32_t RequireReportUser() {
  const int32_t user_id = CurrentProjectUserId();
  // Id 0 stands for nobody logged in.
  if (user_id == 0) throw kErrorNotLoggedIn;
  return user_id;
}
