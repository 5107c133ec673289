/*
 * Creates, changes, moves, deletes and locks the documents of a project and keeps track of which
 * users are told of them. A document stands in two places, in the record's "DocSet", which owns
 * it, and in its parent's "Documents", so adding one fills both and a move touches the second
 * alone. Lookups and the draft check come before the first change in each function. A call that
 * goes through ends by stamping the record as modified, except a delete that finds no document.
 */
#include "modules/projects/project_documents.h"

#include "framework/office/office.h"
#include "modules/projects/project_helpers.h"
#include "modules/projects/project_input.h"
#include "modules/projects/project_notify.h"
#include "modules/projects/project_store.h"
#include "modules/projects/project_tree.h"
#include "modules/projects/projects_errors.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Null both when the record has no "DocSet" yet, which the first AddDocument makes, and when the
// set lacks the id.
CScriptObject* FindDocument(CScriptObject* record, int32_t document_id) {
  CObjectCollection* documents = GetObjectCollection(record->GetObject("DocSet"));
  return documents ? documents->Get(document_id) : nullptr;
}

CScriptObject* RequireDocument(CScriptObject* record, int32_t document_id) {
  CScriptObject* document = FindDocument(record, document_id);
  if (!document) throw kErrorObjectNotFound;
  return document;
}

// The relation is fetched with "Parent" as its other end, which is what GetProjectParent and the
// move in ModifyDocument work from.
void AddToParent(CScriptObject* parent, CScriptObject* document) {
  CObjectCollection* documents =
      GetObjectCollection(GetRelationObject(parent, "Documents", 2, "Parent", "Relation"));
  if (!documents->Add(document)) throw kErrorObjectNotCreated;
}

// The draft a document is made from: 501 when there is none, 10204 when
// it has no name. Checked before the document changes.
void RequireDraft() {
  CScriptObject* draft = GetPersonalProjectRoot()->GetObject("Draft");
  if (!draft) throw kErrorObjectNotFound;
  if (CValue(draft->GetProperty("Name")).IsEmpty()) throw kErrorBlankText;
}

void Stamp(CScriptObject* record) { StampLastModified(record, RequestTimeValue()); }

}  // namespace

int32_t AddDocument(int32_t pid, int32_t pos) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* parent = FindProjectNode(record, pos, true);
  RequireDraft();

  // Nothing is made until the parent and the draft have been checked, so a bad `pos` or a nameless
  // draft leaves no half-made document in the set.
  CScriptObject* set = GetChildObject(record, "DocSet", kInterfaceObjectCollection, "ProjectDocSet");
  CScriptObject* document = CreateObjectIn("ProjectDoc", set);
  if (!GetObjectCollection(set)->Add(document)) throw kErrorObjectNotCreated;
  AddToParent(parent, document);
  // The draft brings the "Notify" list, so it must be applied before NotifyDocumentMembers goes
  // through that list.
  ApplyDocumentDraft(document);
  StampCreation(document);
  NotifyDocumentMembers(record, document);
  Stamp(record);
  return document->GetId();
}

void ModifyDocument(int32_t pid, int32_t document_id, int32_t pos) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = RequireDocument(record, document_id);
  // The new parent is looked up only for a real move. With parent 7, a `pos` of 7 gives null and
  // the document stays; a `pos` of 9 finds node 9 or throws 501 while the document is still
  // unchanged.
  CScriptObject* parent = GetProjectParent(document);
  CScriptObject* moved_to =
      parent && parent->GetId() != pos ? FindProjectNode(record, pos, true) : nullptr;
  RequireDraft();

  if (moved_to) {
    // The old link goes first, so that the document never hangs below two parents.
    AsGenericObject(document)->RemoveRelation("Parent");
    AddToParent(moved_to, document);
  }
  ApplyDocumentDraft(document);
  StampModification(document);
  Stamp(record);
  // The lock goes whoever holds it, and only after the draft has been applied.
  document->SetProperty("EID", CValue::Null);
  document->SetProperty("ETime", CValue::Null);
}

void DeleteDocument(int32_t pid, int32_t document_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = FindDocument(record, document_id);
  if (!document) return;
  // The notifications are taken away while the document object still exists, and the users'
  // project lists are brought up to date after that, so a user whose last pending item this was
  // loses the project too.
  RemoveDocumentNotifications(record, document);
  UpdateProjectNotifyListForAll(pid);
  GetObjectCollection(record->GetObject("DocSet"))->Remove(document_id);
  Stamp(record);
}

void SetDocumentNotify(int32_t pid, int32_t document_id, const CNameValueList& parameters) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = RequireDocument(record, document_id);
  CScriptObject* entry = GetObjectCollection(GetOfficeProjectList())->Get(pid);
  if (!entry) throw kErrorObjectNotFound;

  CValueCollection* notify =
      GetValueCollection(GetChildObject(document, "Notify", kInterfaceValueCollection, "Items"));
  const CValue id(document_id);
  // Only members listed in the office entry are visited. With "Notify" holding 5, 6 and 7, members
  // 6 and 7 and no parameters, 6 and 7 leave and 5 stays. A member whose state already matches is
  // not notified again.
  for (CScriptObject* user : CollectMembers(GetRelationCollection(entry, "Users", 3))) {
    const int32_t user_id = user->GetId();
    const CValue uid(user_id);
    const bool listed = notify->Contains(uid);
    const bool wanted = KeepsMember(parameters, user_id);
    if (listed && !wanted) {
      notify->RemoveValue(uid);
      CScriptObject* member = FindProjectMember(record, user_id);
      CValueCollection* notified = FindValueList(member, "DocNotified");
      if (notified && notified->Contains(id)) {
        notified->RemoveValue(id);
        // The time in "DNTS" is keyed by the document id and goes together with the entry in
        // "DocNotified".
        if (CRecord* times = FindRecord(member, "DNTS")) times->RemoveField(document_id);
        UpdateProjectNotifyList(pid, user_id);
      }
    } else if (!listed && wanted) {
      notify->Add(uid);
      NotifyDocumentMember(user_id, record, document);
    }
  }
  Stamp(record);
}

void LockDocument(int32_t pid, int32_t document_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = RequireDocument(record, document_id);
  document->SetProperty("EID", CValue(CurrentProjectUserId()));
  document->SetProperty("ETime", RequestTimeValue());
  Stamp(record);
}

void ReleaseDocument(int32_t pid, int32_t document_id) {
  CScriptObject* record = GetProjectRecord(pid, 0);
  CScriptObject* document = RequireDocument(record, document_id);
  // Null in both fields is the unlocked state, the same that ModifyDocument leaves behind.
  document->SetProperty("EID", CValue::Null);
  document->SetProperty("ETime", CValue::Null);
  Stamp(record);
}
