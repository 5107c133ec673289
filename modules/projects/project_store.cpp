#include "modules/projects/project_store.h"

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

COffice& RequireRoot() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  return *root;
}

CMapIndex* MapIndexOf(CScriptObject* map) {
  return map ? static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex)) : nullptr;
}

// The member under the integer key of a map, made as a generic "Object"
// when missing.
CScriptObject* GetOrAddInMap(CScriptObject* map, int32_t key, bool* made = nullptr) {
  if (made) *made = false;
  if (CScriptObject* member = FindInMap(map, key)) return member;
  CMapIndex* index = MapIndexOf(map);
  if (!index) throw kErrorObjectNotFound;
  CScriptObject* member = CreateObjectIn("Object", map);
  if (!index->Add(CValue(key), member)) throw kErrorObjectNotCreated;
  if (made) *made = true;
  return member;
}

CValue WideText(const CUString& text) {
  CValue value;
  value.SetUString(text);
  return value;
}

}  // namespace

// --- containers -------------------------------------------------------------

CScriptObject* GetOfficeProjectList() {
  COffice& root = RequireRoot();
  CScriptObject* list = root.GetObject("Projects");
  if (!list) {
    root.SetObject("Projects", RequireDatabaseObject("ProjectList", "Office"));
    list = root.GetObject("Projects");
  }
  if (!list || !list->GetInterface(kInterfaceObjectCollection)) throw kErrorObjectNotFound;
  return list;
}

CScriptObject* GetProjectModuleRoot() {
  CScriptObject* root = RequireRoot().GetObject("Project");
  if (!root || !root->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  return root;
}

CScriptObject* GetProjectRecord(int32_t pid, int32_t create) {
  CScriptObject* root = GetProjectModuleRoot();
  if (create == 0) {
    // A lookup makes nothing: without the map there is no record either.
    CScriptObject* record = FindInMap(root->GetObject("Projects"), pid);
    if (!record) throw kErrorObjectNotFound;
    return record;
  }
  CScriptObject* map = GetChildObject(root, "Projects", kInterfaceMapIndex, "DWordMap");
  if (CScriptObject* record = FindInMap(map, pid)) return record;
  CScriptObject* record = CreateObjectIn("Project", map);
  if (!MapIndexOf(map)->Add(CValue(pid), record)) throw kErrorObjectNotCreated;
  record->SetProperty("PID", CValue(pid));
  return record;
}

CScriptObject* GetProjectItemList(int32_t pid) {
  return GetChildObject(GetProjectRecord(pid, 0), "Items", kInterfaceObjectCollection, "List");
}

CScriptObject* GetProjectMember(CScriptObject* project, int32_t user_id) {
  CScriptObject* map = GetChildObject(project, "Users", kInterfaceMapIndex, "DWordMap");
  bool made = false;
  CScriptObject* member = GetOrAddInMap(map, user_id, &made);
  if (!made) return member;
  member->SetProperty("UID", CValue(user_id));
  CScriptObject* user = FindOfficeUser(user_id);
  if (!user) throw kErrorObjectNotFound;
  const CValue name(user->GetProperty("Name"));
  member->SetProperty("Name", name);
  return member;
}

CScriptObject* GetProjectUserState(int32_t user_id) {
  CScriptObject* map =
      GetChildObject(GetProjectModuleRoot(), "Users", kInterfaceMapIndex, "DWordMap");
  return GetOrAddInMap(map, user_id);
}

namespace {

CScriptObject* RequirePersonalRoot() {
  CScriptObject* personal = RequireRoot().GetObject("Personal");
  if (!personal) throw kErrorObjectNotFound;
  return personal;
}

}  // namespace

CScriptObject* GetPersonalProjectRoot() {
  return GetChildObject(RequirePersonalRoot(), "Project", kInterfaceNamedLists, "Object");
}

CScriptObject* GetPersonalProjectState(int32_t pid) {
  CScriptObject* map =
      GetChildObject(GetPersonalProjectRoot(), "Projects", kInterfaceMapIndex, "DWordMap");
  return GetOrAddInMap(map, pid);
}

CScriptObject* GetPersonalProjectDraft() {
  return GetChildObject(GetPersonalProjectRoot(), "Draft", kInterfaceNamedLists, "Object");
}

// --- lookups that make nothing ----------------------------------------------

CScriptObject* FindOfficeUser(int32_t user_id, const CUString& name) {
  CScriptObject* users = RequireRoot().GetObject("Users");
  CObjectCollection* collection = GetObjectCollection(users);
  if (!collection) throw kErrorObjectNotFound;
  if (user_id > 0) {
    if (CScriptObject* user = collection->Get(user_id)) return user;
  }
  return FindElementByProperty(users, "Name", WideText(name));
}

CScriptObject* FindThemeByName(int32_t pid, int32_t parent_id, const CUString& name) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* parent = record;
  if (parent_id != record->GetId()) {
    CObjectCollection* themes = GetObjectCollection(record->GetObject("ThemeSet"));
    parent = themes ? themes->Get(parent_id) : nullptr;
    if (!parent) return nullptr;
  }
  CStoreObject* generic = AsGenericObject(parent);
  if (!generic) return nullptr;
  return FindElementByProperty(generic->GetRelationOfKind("Themes", 2), "Name", WideText(name));
}

CScriptObject* FindTaskByName(int32_t pid, int32_t theme_id, const CUString& name) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CObjectCollection* themes = GetObjectCollection(record->GetObject("ThemeSet"));
  CScriptObject* theme = themes ? themes->Get(theme_id) : nullptr;
  CStoreObject* generic = AsGenericObject(theme);
  if (!generic) return nullptr;
  return FindElementByProperty(generic->GetRelationOfKind("Tasks", 2), "Name", WideText(name));
}

CScriptObject* FindInMap(CScriptObject* map, int32_t key) {
  CMapIndex* index = MapIndexOf(map);
  CScriptObject* member = index ? index->OpenRowSet(CValue(key)) : nullptr;
  return member && member->GetInterface(kInterfaceStoredObject) ? member : nullptr;
}

CScriptObject* FindProjectMember(CScriptObject* project, int32_t user_id) {
  return project ? FindInMap(project->GetObject("Users"), user_id) : nullptr;
}

CScriptObject* FindPersonalProjectState(int32_t pid) {
  CScriptObject* root = RequirePersonalRoot()->GetObject("Project");
  return root ? FindInMap(root->GetObject("Projects"), pid) : nullptr;
}

// --- small shared pieces --------------------------------------------------

CStoreObject* AsGenericObject(CScriptObject* object) {
  return object ? static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists)) : nullptr;
}

CScriptObject* GetProjectParent(CScriptObject* row) {
  CStoreObject* generic = AsGenericObject(row);
  return generic ? generic->GetRelation("Parent") : nullptr;
}

CObjectCollection* GetRelationCollection(CScriptObject* object, const char* name, int32_t kind) {
  CStoreObject* generic = AsGenericObject(object);
  return generic ? GetObjectCollection(generic->GetRelationOfKind(name, kind)) : nullptr;
}

std::vector<CScriptObject*> CollectMembers(CObjectCollection* collection) {
  std::vector<CScriptObject*> members;
  if (!collection) return members;
  CObjectEnumerator* walk = collection->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) members.push_back(member);
  }
  return members;
}

std::vector<int32_t> CollectIntegers(CValueCollection* values) {
  std::vector<int32_t> integers;
  for (int32_t i = 0; values && i < values->GetCount(); ++i) {
    integers.push_back(values->GetAt(i).AsInt());
  }
  return integers;
}

CValueCollection* FindValueList(CScriptObject* container, const char* name) {
  return container ? GetValueCollection(container->GetObject(name)) : nullptr;
}

CRecord* FindRecord(CScriptObject* container, const char* name) {
  return container ? AsRecord(container->GetObject(name)) : nullptr;
}

int32_t CurrentProjectUserId() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUserId() : 0;
}

CDate ProjectRequestDate() {
  COffice* root = GetRoot();
  if (root) return root->GetRequestDateTime().date;
  CDate today;
  today.SetToday();
  return today;
}

CDate ProjectToday() {
  COffice* root = GetRoot();
  if (!root) return ProjectRequestDate();
  CDateTime now = root->GetRequestDateTime();
  ConvertToSessionZone(&now, "");
  return now.date;
}
