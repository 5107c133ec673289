/*
 * Edits the two lists below a project's record, items and links, along one path: get the record,
 * find or add the member, set its fields, stamp the project. A missing project or member and an
 * empty name are refused before the first write, since nothing here is rolled back. Links also
 * carry stamps of their own, while an item definition only has its changes counted.
 */
#include "modules/projects/project_items.h"

#include "framework/office/record_stamps.h"
#include "modules/projects/project_helpers.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// The member of the record's list, or null; nothing is made.
CScriptObject* FindListMember(CScriptObject* record, const char* name, int32_t id) {
  CObjectCollection* list = GetObjectCollection(record->GetObject(name));
  return list ? list->Get(id) : nullptr;
}

CScriptObject* RequireListMember(CScriptObject* record, const char* name, int32_t id) {
  CScriptObject* member = FindListMember(record, name, id);
  if (!member) throw kErrorObjectNotFound;
  return member;
}

void RequireName(const CUString& name) {
  if (name.IsEmpty()) throw kErrorBlankText;
}

// A new generic object at the end of the record's list.
CScriptObject* AddToList(CScriptObject* record, const char* name) {
  // The list is made with its first member, so a project without items or links has none.
  CScriptObject* list = GetChildObject(record, name, kInterfaceObjectCollection, "List");
  CScriptObject* member = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->Add(member)) throw kErrorObjectNotCreated;
  return member;
}

void Stamp(CScriptObject* record) { StampLastModified(record, RequestTimeValue()); }

}  // namespace

int32_t AddProjectItem(int32_t pid, const CUString& name, const CUString& type, int32_t cols,
                       int32_t rows) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  // Checked before AddToList, so that a refused name leaves no empty definition behind.
  RequireName(name);
  CScriptObject* item = AddToList(record, "Items");
  SetItemDefinition(item, name, type, cols, rows);
  Stamp(record);
  return item->GetId();
}

void ModifyProjectItem(int32_t pid, int32_t item_id, const CUString& name, const CUString& type,
                       int32_t cols, int32_t rows) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* item = RequireListMember(record, "Items", item_id);
  // This comes before the fields are set, so a check that throws leaves the definition as it was.
  CheckEditStamp(item);
  RequireName(name);
  SetItemDefinition(item, name, type, cols, rows);
  // Counted directly, because a definition has no modifier stamp; for links StampModification does
  // it.
  CountChange(item);
  Stamp(record);
}

void DeleteProjectItem(int32_t pid, int32_t item_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  // The list itself may be missing, so Remove is reached only once the member has been found.
  if (FindListMember(record, "Items", item_id)) {
    GetObjectCollection(record->GetObject("Items"))->Remove(item_id);
  }
  // The project is stamped even when the id named no definition.
  Stamp(record);
}

int32_t AddLink(int32_t pid, const CUString& name, const CUString& url, bool blank) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  RequireName(name);
  CScriptObject* link = AddToList(record, "Links");
  // A flag of 0 leaves "Blank" empty.
  SetLinkFields(link, name, url, blank ? 1 : 0);
  StampCreation(link);
  Stamp(record);
  return link->GetId();
}

void ModifyLink(int32_t pid, int32_t link_id, const CUString& name, const CUString& url,
                bool blank) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* link = RequireListMember(record, "Links", link_id);
  CheckEditStamp(link);
  RequireName(name);
  SetLinkFields(link, name, url, blank ? 1 : 0);
  StampModification(link);
  Stamp(record);
}

void DeleteLink(int32_t pid, int32_t link_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  if (FindListMember(record, "Links", link_id)) {
    GetObjectCollection(record->GetObject("Links"))->Remove(link_id);
  }
  Stamp(record);
}
