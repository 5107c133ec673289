/*
 * Makes, edits, files and deletes the works that users submit from a form. A work starts as a
 * draft with an empty "Status", named by "Draft" in its owner's box. WorkCreate builds it from the
 * form's items and route; WorkModify, WorkRoute and the file operations change it after OwnDraft
 * has let them; WorkSend numbers it, sets the status and hands it to the first receivers, after
 * which OwnDraft refuses it. A member id is an office user or 0, a left-out slot, and CheckRoute
 * must pass before a work is filed.
 */
#include "modules/workflow/work_drafts.h"

#include <string>
#include <vector>

#include "framework/files/file_objects.h"
#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "modules/workflow/item_values.h"
#include "modules/workflow/route_titles.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "modules/workflow/workflow_values.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

constexpr const char* kModuleName = "WorkFlow";

CFileOperations& FileOperations() { return GetRoot()->GetFileOperations(); }
int32_t RequestTime() { return GetRoot()->GetRequestTime(); }

// An empty "Status" is what makes a work a draft. WorkSend sets it, and must do so after its
// checks, since from then on the owner can no longer change the work.
bool IsFiled(CScriptObject* work) { return !work->GetProperty("Status").IsEmpty(); }
bool HasUid(CScriptObject* record, int32_t id) {
  return record->GetProperty("UID").Compare(CValue(id)) == 0;
}
bool IsDecisionStep(CScriptObject* step) { return step->GetProperty("Decision").AsInt() != 0; }

// Makes a record and adds it, throwing when the collection refuses it, so callers can fill the
// answer without testing for null. The list must be a collection, which ChildList provides.
CScriptObject* AppendNew(CScriptObject* list) {
  CScriptObject* record = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->Add(record)) throw kErrorObjectNotCreated;
  return record;
}

CScriptObject* ChildList(CScriptObject* record, const char* name) {
  return GetChildObject(record, name, kInterfaceObjectCollection, "List");
}

CScriptObject* GetForm(int32_t form_id) {
  return GetCollectionMember(GetFormList(), form_id, kInterfaceNamedLists);
}

CStoreObject* AsGeneric(CScriptObject* object) {
  return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
}

// The user's own draft of that id: 501 when there is no such work, 16308
// when another user filed it, 16319 once it is filed. Changing a filed
// work would bypass its approvals and the route-change records.
CScriptObject* OwnDraft(int32_t work_id) {
  const int32_t user_id = RequireUserId();
  CScriptObject* work = GetWork(work_id);
  if (!HasUid(work, user_id)) throw kErrorNotManager;
  if (IsFiled(work)) throw kErrorNotNow;
  return work;
}

// Takes the draft that the box names out of the works, with its stored
// files; a work that was filed meanwhile stays.
void RemoveUnsentDraft(CScriptObject* box) {
  const int32_t draft_id = box->GetProperty("Draft").AsInt();
  // 0, also the reading of an absent "Draft", means the box names no draft.
  if (draft_id == 0) return;
  CObjectCollection* works = GetObjectCollection(GetWorkCollection());
  CScriptObject* draft = works ? works->Get(draft_id) : nullptr;
  // The box can still hold the id of a work that is already gone, because removing a work does not
  // reset "Draft"; that case ends here quietly.
  if (!draft || IsFiled(draft)) return;
  // The files go first, while the work that lists them still exists.
  RemoveFiles(draft, kModuleName, FileOperations());
  works->Remove(draft_id);
}

void AttachUploads(CScriptObject* work) {
  AddUploadedFiles(work, kModuleName, true, FileOperations(), RequestTime(),
                   GetRequestUploads());
}

// 0 is kept on purpose: it is the left-out slot, not a missing user. Other ids must belong to a
// present office user.
bool KeepsMember(int32_t id) { return id == 0 || FindOfficeUser(id) != nullptr; }

// An older form layout kept one default user on the step itself; it
// becomes the step's first default member.
void ConvertStepDefault(CScriptObject* definition) {
  const CValue& old_default = definition->GetProperty("Default");
  if (old_default.IsEmpty()) return;
  CObjectCollection* members = GetObjectCollection(definition->GetObject("Members"));
  // Keeps the conversion from running twice. The old property stays on the step, but once a member
  // exists the step is left alone, so defaults set later are not mixed with the old one.
  if (members && !members->IsEmpty()) return;
  const int32_t id = old_default.AsInt();
  if (!KeepsMember(id)) return;
  AppendNew(ChildList(definition, "Members"))->SetPropertyInt("Default", id);
}

// Ids of users who have left are dropped, so a step can come out empty. CheckRoute then refuses
// the work until WorkRoute gives the step a member.
std::vector<int32_t> DefaultMemberIds(CScriptObject* definition) {
  std::vector<int32_t> ids;
  ForEachMember(definition->GetObject("Members"), [&](CScriptObject* member) {
    const int32_t id = member->GetProperty("Default").AsInt();
    if (KeepsMember(id)) ids.push_back(id);
    return true;
  });
  return ids;
}

// The members of the earlier work's step copied from the same definition
// step, each as first routed: a member changed later counts as the holder
// its first change record replaced.
std::vector<int32_t> FirstHolderIds(CScriptObject* earlier, int32_t definition_id) {
  std::vector<int32_t> ids;
  // Steps are matched by "TID", the definition step's id that CopyRoute wrote, and not by
  // position, so reordering the form's route does not mix them up. A step added to the form since
  // then has no match and gets no members.
  CScriptObject* step =
      FindElementByProperty(WorkFlowTitles(earlier, nullptr), "TID", CValue(definition_id));
  if (!step) return ids;
  ForEachMember(step->GetObject("Members"), [&](CScriptObject* member) {
    // A copy, because it may be replaced below by the previous holder.
    CValue uid(member->GetProperty("UID"));
    CObjectCollection* changes = GetObjectCollection(member->GetObject("Histories"));
    CScriptObject* first = changes ? changes->GetHead() : nullptr;
    if (first) {
      const CValue& previous = first->GetProperty("UID");
      // With UID 9 now and a first change record naming 5, the answer is 5, however many changes
      // came after. An empty or -1 previous holder names nobody, so 9 stands.
      if (!previous.IsEmpty() && previous.AsInt() != -1) uid = previous;
    }
    const int32_t id = uid.AsInt();
    if (KeepsMember(id)) ids.push_back(id);
    return true;
  });
  return ids;
}

// A route member at the end of the step: an office user by id and name,
// or a left-out slot (0) carrying the given text.
void AppendRouteMember(CScriptObject* members, int32_t id, const CValue& left_out_text) {
  CScriptObject* member = AppendNew(members);
  if (id == 0) {
    member->SetPropertyInt("UID", 0);
    member->SetProperty("User", left_out_text);
    return;
  }
  // An id without an office user leaves the new record without a "UID"; CheckRoute reads that as
  // an unusable member and refuses to file.
  if (CScriptObject* user = FindOfficeUser(id)) {
    member->SetPropertyInt("UID", id);
    member->SetProperty("User", user->GetProperty("Name"));
  }
}

// Copies the form's route into the work; the members are the defaults of
// each step, or the first holders of the earlier work's route.
void CopyRoute(CScriptObject* form, CScriptObject* work, CScriptObject* earlier,
               const CValue& left_out_text) {
  CScriptObject* definitions = WorkFlowTitles(form, nullptr);
  // A form without steps is refused before any step is copied.
  if (GetObjectCollection(definitions)->IsEmpty()) throw kErrorNoRoute;
  CScriptObject* steps = ChildList(work, "Titles");
  bool has_decision = false;
  ForEachMember(definitions, [&](CScriptObject* definition) {
    // Must come before the default members are read, or a step in the older layout would be copied
    // without its user.
    ConvertStepDefault(definition);
    CScriptObject* step = AppendNew(steps);
    step->SetProperty("Name", definition->GetProperty("Name"));
    // The link back to the definition step, by which FirstHolderIds finds this step when the work
    // later serves as the earlier one.
    step->SetPropertyInt("TID", definition->GetId());
    step->SetProperty("ParallelType", definition->GetProperty("ParallelType"));
    if (definition->GetProperty("Decision").AsInt() == 1) {
      step->SetPropertyInt("Decision", 1);
      has_decision = true;
    }
    // The earlier work's route replaces the form's defaults, step by step. Definition defaults {5,
    // 7} with an earlier step first held by {5, 8} give {5, 8}; a step the earlier work lacks
    // stays empty and does not fall back to the defaults.
    const std::vector<int32_t> ids = earlier ? FirstHolderIds(earlier, definition->GetId())
                                             : DefaultMemberIds(definition);
    CScriptObject* members = ChildList(step, "Members");
    for (int32_t id : ids) AppendRouteMember(members, id, left_out_text);
    return true;
  });
  // Known once all steps have been seen. The steps copied so far stay in the draft, which the box
  // already names, so the next WorkCreate or a WorkCancel removes them.
  if (!has_decision) throw kErrorNoDecision;
}

void CopyItems(CScriptObject* form, CScriptObject* work, const CNameValueList& parameters) {
  CScriptObject* definitions = form->GetObject("Items");
  if (!GetObjectCollection(definitions)) return;
  CScriptObject* items = ChildList(work, "Items");
  // A non-empty "Submit" asks for the values to be checked while they are copied.
  const bool check = !parameters.GetValue("Submit").IsEmpty();
  std::vector<int32_t> calculated;
  ForEachMember(definitions, [&](CScriptObject* definition) {
    CScriptObject* item = AppendNew(items);
    if (CopyItemToWork(item, definition, parameters, work, check) == kItemCalculation) {
      calculated.push_back(item->GetId());
    }
    return true;
  });
  // Calculated items wait until all items are copied, because a calculation may need a value that
  // stands further down the form.
  if (!calculated.empty()) CalculateItems(definitions, items, calculated);
}

void RequireSubject(CScriptObject* form, const CNameValueList& parameters) {
  if (IsFlagSet(form->GetProperty("SubjectNecessary")) &&
      parameters.GetValue("Subject").IsEmpty()) {
    throw kErrorBlankText;
  }
}

void SetSubjectAndTime(CScriptObject* work, const CNameValueList& parameters) {
  work->SetProperty("Subject", parameters.GetValue("Subject"));
  work->SetPropertyTimeStamp("TimeStamp", RequestTime());
}

// The route check of WorkCheck, which filing repeats.
void CheckRoute(CScriptObject* work) {
  // Errors leave through the callbacks, so the first bad step ends the check. A step needs at
  // least one member and each member a "UID"; 0 passes as a left-out slot, except in the decision
  // step.
  ForEachMember(WorkFlowTitles(work, nullptr), [&](CScriptObject* step) {
    CObjectCollection* members = GetObjectCollection(step->GetObject("Members"));
    if (!members || members->IsEmpty()) throw kErrorRouteMember;
    const bool decision = IsDecisionStep(step);
    ForEachMember(step->GetObject("Members"), [&](CScriptObject* member) {
      const CValue& uid = member->GetProperty("UID");
      if (uid.IsEmpty()) throw kErrorRouteMember;
      if (decision && uid.AsInt() == 0) throw kErrorDecisionLeftOut;
      return true;
    });
    return true;
  });
}

// Hands the filed work to the members of the first step; a step with a
// left-out slot or a member who is no user any more lets the work through
// to the next step as well.
void HandToFirstReceivers(CScriptObject* work) {
  // Returning true goes on to the next step, so the walk ends at the first step without a gap.
  // With steps {0, 5}, {7}, {8}, user 5 receives the work, the slot 0 opens the next step, 7
  // receives it too, and 8 has to wait.
  ForEachMember(work->GetObject("Titles"), [&](CScriptObject* step) {
    bool gap = false;
    ForEachMember(step->GetObject("Members"), [&](CScriptObject* member) {
      const int32_t id = member->GetProperty("UID").AsInt();
      if (id != 0 && FindOfficeUser(id)) {
        ReceiveWork(id, work);
      } else {
        gap = true;
      }
      return true;
    });
    return gap;
  });
}

// Looks the box up by user id without making one, so a mere question leaves the store as it is.
CScriptObject* FindWorkBox(int32_t user_id) {
  CScriptObject* map = GetWorkFlowRoot()->GetObject("WorkBoxes");
  auto* index = map ? static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex)) : nullptr;
  return index ? index->OpenRowSet(CValue(user_id)) : nullptr;
}

}  // namespace

void ReceiveWork(int32_t user_id, CScriptObject* work) {
  CScriptObject* box = GetWorkBox(user_id);
  LinkHandlerBySerial(box, work);
  // Sets up the work's side of the relation before the box's side is used; the names cross over,
  // "Receivers" on the work and "Recept" on the box.
  GetRelationObject(work, "Receivers", 3, "Recept", "Relation");
  CObjectCollection* received =
      GetObjectCollection(GetRelationObject(box, "Recept", 3, "Receivers", "RelationSet"));
  // A user who stands in two steps that are handed over together is reached twice; the test keeps
  // the work in the box's list once.
  if (received && !received->Contains(work->GetId())) received->Add(work);
}

int32_t WorkFlow::WorkCreate(const CNameValueList& parameters) {
  const int32_t user_id = RequireUserId();
  CScriptObject* box = GetWorkBox(user_id);
  // A box names one draft, so the old one must go before "Draft" is overwritten, or nothing would
  // lead to it or its files any more.
  RemoveUnsentDraft(box);
  CScriptObject* collection = GetWorkCollection();
  CScriptObject* work = CreateObjectIn("WorkFlowWork", collection);
  if (!GetObjectCollection(collection)->Add(work)) throw kErrorObjectNotCreated;
  // Recorded before the steps below that can throw. When one of them refuses, the half-built work
  // is still named by the box and is cleared away by the next WorkCreate or by WorkCancel.
  box->SetPropertyInt("Draft", work->GetId());

  const int32_t form_id = parameters.GetValue("ID").AsInt();
  CScriptObject* form = GetForm(form_id);
  RequireSubject(form, parameters);
  if (IsFlagSet(form->GetProperty("Deleted"))) throw kErrorFormDeleted;
  const CValue& earlier_value = parameters.GetValue("WID");
  CScriptObject* earlier = nullptr;
  // A missing or zero "WID" means a fresh work with the form's default members.
  if (!earlier_value.IsEmpty() && earlier_value.AsInt() != 0) {
    // Only a work the user may read lends its route and its files.
    earlier = GetWork(earlier_value.AsInt());
    if (earlier->GetProperty("Readable").IsEmpty()) throw kErrorNotManager;
  }

  // "FileItem" marks a work of a form without a general file list. WorkModify then attaches no
  // uploads and FilesClear does nothing.
  if (form->GetProperty("Files").IsEmpty()) {
    work->SetProperty("FileItem", CValue::True);
  } else {
    AttachUploads(work);
  }
  // Items and route are copied before the work gets its name, owner and subject. Until "UID" is
  // set below, OwnDraft does not see the draft as the user's.
  CopyItems(form, work, parameters);
  CopyRoute(form, work, earlier, parameters.GetValue("Omission"));

  CScriptObject* user = GetRoot()->GetCurrentUser();
  work->SetPropertyTimeStamp("TimeStamp", RequestTime());
  work->SetProperty("Name", form->GetProperty("Name"));
  work->SetPropertyInt("UID", user_id);
  work->SetProperty("User", user->GetProperty("Name"));
  work->SetProperty("Subject", parameters.GetValue("Subject"));
  work->SetPropertyInt("FID", form_id);
  // Kept in the personal step draft, also when empty, so that the value of an earlier filing does
  // not linger.
  GetWorkFlowDraft()->SetProperty("BaseWID", earlier_value);
  return work->GetId();
}

void WorkFlow::WorkModify(const CNameValueList& parameters) {
  RequireUserId();
  const CValue& work_id = parameters.GetValue("WID");
  // Without a work id there is nothing to change, and the call ends without an error; the user
  // check has been made by then.
  if (work_id.IsEmpty()) return;
  CScriptObject* work = OwnDraft(work_id.AsInt());
  if (work->GetProperty("FileItem").IsEmpty()) AttachUploads(work);
  SetWorkItemValues(work, true, parameters);
  CScriptObject* form = GetForm(work->GetProperty("FID").AsInt());
  RequireSubject(form, parameters);
  CScriptObject* definitions = form->GetObject("Items");
  if (GetObjectCollection(definitions)) {
    // Runs after the new values are stored, so calculated items follow what was just entered.
    RecalculateWorkItems(definitions,
                         GetChildObject(work, "Items", kInterfaceObjectCollection, nullptr));
  }
  SetSubjectAndTime(work, parameters);
}

void WorkFlow::FilesClear(const CNameValueList& parameters) {
  RequireUserId();
  const CValue& work_id = parameters.GetValue("WID");
  if (work_id.IsEmpty()) return;
  CScriptObject* work = OwnDraft(work_id.AsInt());
  // A work whose files belong to its items is left untouched, subject and time included.
  if (!work->GetProperty("FileItem").IsEmpty()) return;
  SetWorkItemValues(work, false, parameters);
  // The stored files are removed while the list still names them; emptying the list first would
  // leave nothing to remove them by.
  RemoveFiles(work, kModuleName, FileOperations());
  if (CObjectCollection* files = GetObjectCollection(work->GetObject("Files"))) {
    files->RemoveAll();
  }
  SetSubjectAndTime(work, parameters);
}

void WorkFlow::FileClear(const CNameValueList& parameters) {
  RequireUserId();
  const CValue& work_id = parameters.GetValue("WID");
  if (work_id.IsEmpty()) return;
  CScriptObject* work = OwnDraft(work_id.AsInt());
  // Values and subject are saved before the file is looked for, so the user's entries are kept
  // even when no file turns out to be marked.
  SetWorkItemValues(work, false, parameters);
  SetSubjectAndTime(work, parameters);
  CObjectCollection* files = GetObjectCollection(work->GetObject("Files"));
  if (!files || !GetObjectCollection(work->GetObject("Items"))) return;
  ForEachMember(work->GetObject("Items"), [&](CScriptObject* item) {
    if (!NameEquals(item->GetProperty("Type").AsText(), "File")) return true;
    // The request marks an item by its id in the work: item 12 is cleared when "FC12" is not
    // empty.
    const std::string flag = "FC" + std::to_string(item->GetId());
    if (parameters.GetValue(flag.c_str()).IsEmpty()) return true;
    const int32_t file_id = item->GetProperty("Value").AsInt();
    // The file id was read first, since the reset takes it away. The item loses its value even
    // when the list no longer holds that file.
    item->ResetProperty("Value");
    if (files->Contains(file_id)) {
      FileOperations().QueueRemoveFile(kModuleName, nullptr, file_id, 0);
      files->Remove(file_id);
    }
    // Stops the walk: one call clears one file, the first marked item in item order.
    return false;
  });
}

int32_t WorkFlow::WorkRoute(bool add, int32_t work_id, int32_t step_id,
                            const std::vector<int32_t>& user_ids, const CValue& left_out_text) {
  // An empty list or an unknown step answers 0; otherwise the step's id comes back, whether or not
  // a member changed.
  if (user_ids.empty()) return 0;
  CScriptObject* work = OwnDraft(work_id);
  CObjectCollection* steps = GetObjectCollection(WorkFlowTitles(work, nullptr));
  CScriptObject* step = steps->Get(step_id);
  if (!step) return 0;
  std::vector<int32_t> ids = user_ids;
  if (add) {
    for (int32_t id : user_ids) {
      // Leaving the step out overrides any users sent with it: {5, 0, 7} becomes {0}. The loop
      // runs over user_ids, so replacing ids does not disturb it.
      if (id == 0) ids.assign(1, 0);
    }
  }
  const bool serial = step->GetProperty("ParallelType").AsInt() == kStepSerial;
  CScriptObject* members_object = ChildList(step, "Members");
  CObjectCollection* members = GetObjectCollection(members_object);
  for (int32_t id : ids) {
    if (!add) {
      // A serial step has one member, so removing empties it whatever the id. In other step types
      // the member with that id goes, and an id not found is passed over.
      if (serial) {
        members->RemoveAll();
      } else if (CScriptObject* member =
                     FindElementByProperty(members_object, "UID", CValue(id))) {
        members->Remove(member->GetId());
      }
      continue;
    }
    if (id != 0) {
      // A real user fills the slot that was left out.
      if (CScriptObject* slot = FindElementByProperty(members_object, "UID", CValue(0))) {
        members->Remove(slot->GetId());
      }
    } else {
      // Checked before the members are cleared, so a refused request leaves the decision step with
      // the member it had.
      if (IsDecisionStep(step)) throw kErrorDecisionLeftOut;
      members->RemoveAll();
    }
    // Keeps each user once in a step. After a left-out request the list has just been emptied, so
    // the new slot 0 is still added.
    if (FindElementByProperty(members_object, "UID", CValue(id))) continue;
    // A serial step swaps its member: with 5 in place, adding {8, 9} removes 5, adds 8 and stops
    // there.
    if (serial) members->RemoveAll();
    AppendRouteMember(members_object, id, left_out_text);
    if (serial) break;
  }
  return step_id;
}

void WorkFlow::WorkCheck(int32_t work_id) {
  RequireUserId();
  CheckRoute(GetWork(work_id));
}

void WorkFlow::WorkSend(int32_t work_id) {
  const int32_t user_id = RequireUserId();
  // Everything is checked before anything changes: a refused filing
  // leaves the work and the counters as they were.
  CScriptObject* work = OwnDraft(work_id);
  CScriptObject* form = GetForm(work->GetProperty("FID").AsInt());
  if (IsFlagSet(form->GetProperty("Deleted"))) throw kErrorFormDeleted;
  // The last step that can refuse the route. Everything after it changes the box, the counter or
  // the form and relies on each step having members.
  CheckRoute(work);

  CScriptObject* box = GetWorkBox(user_id);
  // The box lets go of the draft, so the next WorkCreate starts without looking at this work.
  box->ResetProperty("Draft");
  ForEachMember(work->GetObject("Titles"), [&](CScriptObject* step) {
    if (!IsDecisionStep(step)) return true;
    ForEachMember(step->GetObject("Members"), [&](CScriptObject* member) {
      // Copies the decision member's name onto the work itself, where it can be read without
      // walking the route. "LastUser" starts out with the same name.
      work->SetProperty("DecisionUser", member->GetProperty("User"));
      work->SetProperty("LastUser", member->GetProperty("User"));
      return true;
    });
    return true;
  });
  GetObjectCollection(GetRelationObject(box, "Sent", 2, "Sender", "RelationSet"))->Add(work);

  CScriptObject* root = GetWorkFlowRoot();
  // One counter serves all forms. With 41 on the root the work becomes number 42 and the root
  // keeps 42; an absent counter reads as 0, so the first work is 1.
  const int32_t serial = root->GetProperty("SerialNo").AsInt() + 1;
  root->SetPropertyInt("SerialNo", serial);
  work->SetPropertyInt("SerialNo", serial);
  work->SetPropertyText("Status", "WorkSend");
  GetObjectCollection(GetRelationObject(form, "Works", 2, "Form", "RelationSet"))->Add(work);
  // Comes last, so receivers get a work that already has its number, its status and its place
  // among the form's works.
  HandToFirstReceivers(work);
}

void WorkFlow::WorkCancel() {
  RemoveUnsentDraft(GetWorkBox(RequireUserId()));
}

void WorkFlow::WorkDelete(int32_t work_id) {
  RequireManager();
  CObjectCollection* works = GetObjectCollection(GetWorkCollection());
  CScriptObject* work = works ? works->Get(work_id) : nullptr;
  if (!work) return;
  // Read now, because the work is gone when the form is looked up below.
  const int32_t form_id = work->GetProperty("FID").AsInt();
  RemoveFiles(work, kModuleName, FileOperations());
  works->Remove(work_id);
  // A form marked deleted goes with its last work.
  CObjectCollection* forms = GetObjectCollection(GetFormList());
  CScriptObject* form = forms ? forms->Get(form_id) : nullptr;
  if (!form || !IsFlagSet(form->GetProperty("Deleted"))) return;
  CStoreObject* generic = AsGeneric(form);
  CObjectCollection* form_works = generic ? GetObjectCollection(generic->GetRelation("Works"))
                                          : nullptr;
  // A form marked deleted stays as long as works were filed with it. A form without a "Works"
  // relation has none and goes as well.
  if (!form_works || form_works->IsEmpty()) forms->Remove(form_id);
}

const CValue& WorkFlow::WorkItemValue(int32_t item_id, int32_t work_id, const CValue* type) {
  RequireUserId();
  CScriptObject* work = GetWork(work_id);
  if (work->GetProperty("Readable").IsEmpty()) throw kErrorNotManager;
  // "IID" is searched rather than the record's own id, which belongs to the work's copy of the
  // item.
  CScriptObject* item = FindElementByProperty(work->GetObject("Items"), "IID", CValue(item_id));
  if (item == nullptr) return CValue::Null;
  // A given type acts as a filter: an item of another type is answered like a missing one, with
  // Null. The codes are compared, not the texts. A null pointer accepts whatever type the item
  // has.
  if (type != nullptr && GetItemTypeCode(item->GetProperty("Type")) != GetItemTypeCode(*type)) {
    return CValue::Null;
  }
  return item->GetProperty("Value");
}

int32_t WorkFlow::CheckWorkHandle(int32_t work_id) {
  // A user who has no box yet, or a box without a "Handle" list, gets 0 like one whose list does
  // not hold the work.
  CScriptObject* box = FindWorkBox(RequireUserId());
  CStoreObject* generic = box ? AsGeneric(box) : nullptr;
  CObjectCollection* handle = generic ? GetObjectCollection(generic->GetRelation("Handle"))
                                      : nullptr;
  return handle && handle->Contains(work_id) ? 1 : 0;
}
