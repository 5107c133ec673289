#include "modules/projects/project_helpers.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "framework/files/file_paths.h"
#include "framework/office/office.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

CValue Copy(CScriptObject* object, const char* name) { return CValue(object->GetProperty(name)); }

CValue TrimmedName(const CUString& name) {
  if (name.IsEmpty()) throw kErrorBlankText;
  CValue value;
  value.SetUString(name);
  value.Trim();
  return value;
}

// Takes the head of the object's kind-2 relation `name` out with `remove`
// (which deletes it through the project's set) until the relation is empty.
// A head that is still there afterwards (missing from the set) is deleted
// by itself, which takes it out of the relation; when even that leaves it,
// the walk ends rather than loop.
template <class Remove>
void DrainRelation(CScriptObject* object, const char* name, Remove remove) {
  for (;;) {
    CObjectCollection* relation = GetRelationCollection(object, name, 2);
    CScriptObject* head = relation ? relation->GetHead() : nullptr;
    if (!head) return;
    const int32_t id = head->GetId();
    remove(head, id);
    relation = GetRelationCollection(object, name, 2);
    if (!relation || !relation->Contains(id)) continue;
    CScriptObject* left = relation->Get(id);
    auto* stored = left
                       ? static_cast<CPersistentObject*>(left->GetInterface(kInterfaceStoredObject))
                       : nullptr;
    if (!stored || !stored->Delete()) relation->Remove(id);
    relation = GetRelationCollection(object, name, 2);
    if (relation && relation->Contains(id)) return;
  }
}

CObjectCollection* ProjectSet(CScriptObject* project, const char* name, const char* class_name) {
  return GetObjectCollection(GetChildObject(project, name, kInterfaceObjectCollection, class_name));
}

}  // namespace

// --- dates -------------------------------------------------------------------------

int32_t IsWithinDates(CScriptObject* object, const CDate& start, const CDate& end) {
  const CDate first = Copy(object, "SetDate").AsDate();
  const CDate last = Copy(object, "EndDate").AsDate();
  return start.Compare(first) >= 0 && end.Compare(last) <= 0 ? 1 : 0;
}

int32_t AreChildrenWithinDates(CScriptObject* object) {
  return AreChildrenWithinSpan(object, Copy(object, "SetDate"), Copy(object, "EndDate"));
}

int32_t AreChildrenWithinSpan(CScriptObject* object, const CValue& first, const CValue& last) {
  for (const char* relation : {"Tasks", "Themes"}) {
    for (CScriptObject* child : CollectMembers(GetRelationCollection(object, relation, 2))) {
      if (child->GetProperty("SetDate").Compare(first) < 0) return 0;
      if (child->GetProperty("EndDate").Compare(last) > 0) return 0;
    }
  }
  return 1;
}

// --- deleting a branch ---------------------------------------------------------------

int32_t DeleteProjectBranch(CScriptObject* project, CScriptObject* object) {
  if (!AsGenericObject(object)) return 0;
  DrainRelation(object, "Documents", [&](CScriptObject* document, int32_t id) {
    RemoveDocumentNotifications(project, document);
    ProjectSet(project, "DocSet", "ProjectDocSet")->Remove(id);
  });
  const int32_t object_id = object->GetId();
  for (CScriptObject* member : CollectMembers(GetRelationCollection(object, "Members", 3))) {
    if (CValueCollection* tasks = FindValueList(member, "TaskNotified")) {
      tasks->RemoveValue(CValue(object_id));
    }
    if (CRecord* times = FindRecord(member, "TNTS")) times->RemoveField(object_id);
  }
  DrainRelation(object, "Tasks", [&](CScriptObject* task, int32_t id) {
    DeleteProjectBranch(project, task);
    ProjectSet(project, "TaskSet", "ProjectTaskSet")->Remove(id);
  });
  DrainRelation(object, "Themes", [&](CScriptObject* theme, int32_t id) {
    DeleteProjectBranch(project, theme);
    ProjectSet(project, "ThemeSet", "ProjectThemeSet")->Remove(id);
  });
  return 0;
}

// --- item definitions, item values, links ----------------------------------------------

void SetItemDefinition(CScriptObject* item, const CUString& name, const CUString& type,
                       int32_t cols, int32_t rows) {
  item->SetProperty("Name", TrimmedName(name));
  CValue type_value;
  type_value.SetUString(type);
  item->SetProperty("Type", type_value);
  item->SetProperty("Cols", cols > 0 ? CValue(cols) : CValue());
  const bool has_rows = type.CompareNoCase(u"Text") == 0;
  item->SetProperty("Rows", rows > 0 && has_rows ? CValue(rows) : CValue());
}

void SetTaskItemValues(CScriptObject* project, CScriptObject* task,
                       const CNameValueList& parameters) {
  CRecord* record = AsRecord(task);
  CScriptObject* items = GetChildObject(project, "Items", kInterfaceObjectCollection, "List");
  if (!record) return;
  for (CScriptObject* definition : CollectMembers(GetObjectCollection(items))) {
    const int32_t id = definition->GetId();
    const std::string name = "Item" + std::to_string(id);
    CNameValuePair* parameter = parameters.Find(name.c_str());
    record->SetField(id, parameter ? parameter->value : CValue::Null);
  }
}

void SetLinkFields(CScriptObject* link, const CUString& name, const CUString& url, int32_t blank) {
  link->SetProperty("Name", TrimmedName(name));
  CValue url_value;
  url_value.SetUString(url);
  link->SetProperty("URL", url_value);
  link->SetProperty("Blank", blank != 0 ? CValue::True : CValue::Null);
}

// --- the document draft ------------------------------------------------------------------

void ApplyDocumentDraft(CScriptObject* document) {
  CScriptObject* personal = GetPersonalProjectRoot();
  CScriptObject* draft = personal->GetObject("Draft");
  if (!draft) throw kErrorObjectNotFound;
  if (Copy(draft, "Name").IsEmpty()) throw kErrorBlankText;
  document->SetProperty("Name", Copy(draft, "Name"));
  document->SetProperty("Contents", Copy(draft, "Contents"));

  COffice* root = GetRoot();
  const int32_t document_id = document->GetId();
  if (!Copy(document, "FileName").IsEmpty()) {
    root->GetFileQueue().QueueRemove("Project", nullptr, document_id, 0);
    document->SetProperty("FileName", CValue::Null);
  }
  if (CScriptObject* file = draft->GetObject("File")) {
    const int32_t user_id = CurrentProjectUserId();
    const int32_t file_id = file->GetId();
    CPathParts parts{"Personal"};
    AddPart(parts, user_id);
    AddPart(parts, file_id);
    std::string directory;
    if (!root->GetFilePaths().BuildFileDirPath(parts, directory, true)) {
      throw kErrorUnexpected;
    }
    // Personal/<user>/<file> to Project/<document>, as parts: a "/" inside
    // one part would be refused when the queue runs.
    root->GetFileQueue().QueueCopy("Personal", user_id, file_id, "Project", document_id, 0, true);
    document->SetProperty("FileName", Copy(file, "FileName"));
  }

  CValueCollection* notify =
      GetValueCollection(GetChildObject(document, "Notify", kInterfaceValueCollection, "Items"));
  notify->RemoveAll();
  for (int32_t user_id : CollectIntegers(FindValueList(draft, "Notify"))) {
    const CValue id(user_id);
    if (FindOfficeUser(user_id) && !notify->Contains(id)) notify->Add(id);
  }
  personal->RemoveObject("Draft");
}
