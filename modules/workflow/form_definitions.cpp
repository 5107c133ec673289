/*
 * Changes the stored form folders, forms and form items on behalf of a request. Each WorkFlow
 * operation first demands a manager, then finds its records by id and changes them, and failures
 * leave as thrown error codes. Edits of existing definitions run CheckEditStamp before the first
 * write and Stamp or CountChange after it, so an edit begun on an outdated page is refused.
 * Folders hold links to the same form records that the form list holds, so a form exists once
 * however it is filed. Copying, moving and stamping go through shared helpers, which rely on ids
 * being resolved and lists being present.
 */
#include "modules/workflow/form_definitions.h"

#include <algorithm>
#include <string>
#include <vector>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/workflow/item_values.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "platform/process/scope_exit.h"
#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// Judges the text form of the value, so a name of spaces alone is refused as well. FolderAdd,
// FormAdd and FormCopy call it before they append a record.
void RequireName(const CValue& name) {
  if (IsBlank(name.AsText())) throw kErrorBlankText;
}

// The time belongs to the request, not to the call, so all stamps written by one operation agree:
// a new form has equal "MakeTime" and "TimeStamp".
int32_t RequestTime() { return GetRoot()->GetRequestTime(); }

// A new "Object" appended to the list.
CScriptObject* AppendNew(CScriptObject* list) {
  // Creating the record in the list does not yet make it a member; Add does. A refused Add throws,
  // so callers use the result without a check.
  CScriptObject* record = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->Add(record)) throw kErrorObjectNotCreated;
  return record;
}

// Throws for an unknown id, so callers need no null check. It does not look at "Deleted": forms
// that are only marked are found too, and can for instance still be copied.
CScriptObject* GetForm(int32_t form_id) {
  return GetCollectionMember(GetFormList(), form_id, kInterfaceNamedLists);
}

// With a class name a missing list is created. Null is passed where the list must already exist
// because one of its members is being looked up.
CScriptObject* ChildList(CScriptObject* record, const char* name, const char* class_name) {
  return GetChildObject(record, name, kInterfaceObjectCollection, class_name);
}

CScriptObject* FolderForms(CScriptObject* folder) {
  return GetRelationObject(folder, "Forms", 2, "Folder", "Relation");
}

// Records who changed the form and when, and counts the change, which is what a later
// CheckEditStamp goes by. Call it after the check, or the edit would be measured against its own
// change.
void Stamp(CScriptObject* form, int32_t user_id) {
  StampDefinitionRenewed(form, user_id, RequestTime());
  CountChange(form);
}

// Takes a snapshot of the ids, so that callers can reorder or extend lists without disturbing a
// running enumeration. Empty places are skipped.
std::vector<int32_t> MemberIds(CObjectCollection* list) {
  std::vector<int32_t> ids;
  CObjectEnumerator* walk = list->GetEnumerator();
  while (walk->HasNext()) {
    if (CScriptObject* member = walk->Next()) ids.push_back(member->GetId());
  }
  return ids;
}

// Moves each member named by a `parameter` pair one place, walking from
// the end it moves towards. A named member at that end moves nothing at
// all: the selection cannot move as a whole.
void MoveNamedMembers(CObjectCollection* list, bool up, const char* parameter,
                      const CNameValueList& parameters) {
  // The walk direction keeps neighbours together. With A C B D and C, B named, moving up takes C
  // first (C A B D) and then B (C B A D). Taking B first would give A B C D, and C would then step
  // back to A C B D, where it began.
  std::vector<int32_t> ids = MemberIds(list);
  if (!up) std::reverse(ids.begin(), ids.end());
  // Only membership is asked, so the order of the pairs in the request has no influence on the
  // result.
  auto named = [&](int32_t id) {
    return FindNameValuePair(parameter, CValue(id), parameters) != nullptr;
  };
  // The test for an empty list must stand first, since front() needs an element.
  if (ids.empty() || named(ids.front())) return;
  for (int32_t id : ids) {
    if (!named(id)) continue;
    if (up) {
      list->OrderUp(id);
    } else {
      list->OrderDown(id);
    }
  }
}

void CopySteps(CScriptObject* source, CScriptObject* form) {
  CScriptObject* source_steps = source->GetObject("Titles");
  // A source without a route leaves the copy without "Titles", instead of giving it an empty list.
  if (!GetObjectCollection(source_steps)) return;
  CScriptObject* steps = ChildList(form, "Titles", "List");
  ForEachMember(source_steps, [&](CScriptObject* source_step) {
    CScriptObject* step = AppendNew(steps);
    step->SetProperty("Name", source_step->GetProperty("Name"));
    step->SetProperty("Decision", source_step->GetProperty("Decision"));
    // Written as an integer even where the source step has no such property, so each copied step
    // has a definite value.
    step->SetPropertyInt("ParallelType", source_step->GetProperty("ParallelType").AsInt());
    CScriptObject* source_members = source_step->GetObject("Members");
    CObjectCollection* members_list = GetObjectCollection(source_members);
    // Members come in two layouts: a "Members" list, or a single "Default" on the step itself. The
    // copy is written in the list layout in both cases, so a step with just "Default" 7 becomes a
    // step with one member whose "Default" is 7. A step with neither gets no list.
    if (members_list && !members_list->IsEmpty()) {
      CScriptObject* members = ChildList(step, "Members", "List");
      ForEachMember(source_members, [&](CScriptObject* member) {
        AppendNew(members)->SetProperty("Default", member->GetProperty("Default"));
        return true;
      });
    } else if (!source_step->GetProperty("Default").IsEmpty()) {
      AppendNew(ChildList(step, "Members", "List"))
          ->SetProperty("Default", source_step->GetProperty("Default"));
    }
    return true;
  });
}

}  // namespace

// Sets the two properties and nothing else; the change count that edit checks use is left to the
// caller, as Stamp does here.
void StampDefinitionRenewed(CScriptObject* form, int32_t user_id, int32_t request_time) {
  form->SetPropertyInt("RenewUID", user_id);
  form->SetPropertyTimeStamp("TimeStamp", request_time);
}

// --- folders ---------------------------------------------------------------------

int32_t WorkFlow::FolderAdd(const CValue& name, const CNameValueList& parameters) {
  RequireManager();
  RequireName(name);
  CScriptObject* folder = AppendNew(GetFormFolderList());
  CObjectCollection* forms = GetObjectCollection(FolderForms(folder));
  folder->SetProperty("Name", name);
  // Walks the form list rather than the parameters, because the parameter names are the ids. With
  // forms 1, 2, 3, 4 and parameters 1=1, 3=1, 4=0 the folder gets 1 and 3, in list order. Names
  // that match no form are ignored.
  for (int32_t id : MemberIds(GetObjectCollection(GetFormList()))) {
    if (parameters.GetValue(std::to_string(id).c_str()).AsInt() != 0) {
      forms->Add(GetForm(id));
    }
  }
  return folder->GetId();
}

void WorkFlow::FolderModify(int32_t folder_id, int32_t operation,
                            const CNameValueList& parameters) {
  // Of the operations only the rename checks and counts the folder's change; the others work on
  // the relation and leave the folder's own record alone.
  RequireManager();
  CScriptObject* folder =
      GetCollectionMember(GetFormFolderList(), folder_id, kInterfaceNamedLists);
  CObjectCollection* forms = GetObjectCollection(FolderForms(folder));
  switch (operation) {
    case kFolderAddForms:
      // Each "Master" pair carries one form id. GetForm throws on an unknown one, which ends the
      // operation, while the removal below hands the id to the list as it is.
      for (CNameValuePair* pair : parameters.pairs()) {
        if (NameEquals(pair->name.c_str(), "Master")) forms->Add(GetForm(pair->value.AsInt()));
      }
      break;
    case kFolderRemoveForms:
      for (CNameValuePair* pair : parameters.pairs()) {
        if (NameEquals(pair->name.c_str(), "FID")) forms->Remove(pair->value.AsInt());
      }
      break;
    case kFolderUp:
    case kFolderDown:
      // The order inside a folder is that of its relation; the form list keeps its own order.
      MoveNamedMembers(forms, operation == kFolderUp, "FID", parameters);
      break;
    case kFolderRename: {
      // Only the rename sends what it keeps of the folder.
      CheckEditStamp(folder);
      const CValue& name = parameters.GetValue("Name");
      // Checked after the edit stamp, so an outdated rename is reported as such even when its name
      // is blank.
      RequireName(name);
      folder->SetProperty("Name", name);
      CountChange(folder);
      break;
    }
    // An unknown operation number changes nothing and raises no error.
    default:
      break;
  }
}

// --- forms -------------------------------------------------------------------------

int32_t WorkFlow::FormAdd(const CValue& name, int32_t folder_id, const CValue& explain) {
  RequireManager();
  const int32_t user_id = RequireUserId();
  RequireName(name);
  CScriptObject* form = AppendNew(GetFormList());
  // Folder 0 files the form nowhere. An unknown folder throws while the new form is already in the
  // list, so the caller must let the error end the request before its commit.
  SetFormFolder(form, folder_id);
  form->SetProperty("Name", name);
  form->SetProperty("Explain", explain);
  // Stores an empty string, so the property has a text type from the start instead of being null.
  form->SetPropertyText("Detail", "");
  form->SetPropertyTimeStamp("MakeTime", RequestTime());
  // "RenewUID" stays unset until the first change, which tells a new form from an edited one.
  form->SetPropertyTimeStamp("TimeStamp", RequestTime());
  form->SetPropertyInt("MakeUID", user_id);
  return form->GetId();
}

int32_t WorkFlow::FormCopy(int32_t source_id, const CValue& name, int32_t folder_id,
                           const CValue& explain, const CNameValueList& parameters) {
  RequireManager();
  const int32_t user_id = RequireUserId();
  RequireName(name);
  CScriptObject* source = GetForm(source_id);
  CScriptObject* form = AppendNew(GetFormList());

  CScriptObject* source_items = source->GetObject("Items");
  if (GetObjectCollection(source_items)) {
    CScriptObject* items = ChildList(form, "Items", "List");
    // Pairs of source id and copy id, filled as the list is walked. If items 10, 11 and 12 are a
    // number, a string and a calculation, copied as 20, 21 and 22, it ends as 10 to 20 and 12 to
    // 22.
    ItemIdMap copied;
    ForEachMember(source_items, [&](CScriptObject* source_item) {
      CScriptObject* item = AppendNew(items);
      const int32_t code = CopyItemToWork(item, source_item, parameters, nullptr, false);
      // Runs before the calculation itself enters the map, so its operands are looked up among the
      // items copied before it. An operand with no entry, such as an item of another form, ends up
      // as 0.
      if (code == kItemCalculation) RemapCalculationOperands(item, copied);
      // Strings and other kinds cannot be operands and stay out of the map.
      if (code == kItemNumber || code == kItemCalculation) {
        copied.emplace_back(source_item->GetId(), item->GetId());
      }
      return true;
    });
  }
  CopySteps(source, form);

  SetFormFolder(form, folder_id);
  form->SetProperty("Name", name);
  form->SetProperty("Explain", explain);
  // Name, explanation and folder come from the caller; these four are taken over from the source.
  // "Deleted", "RenewUID" and the "Works" relation are not listed, so a copy of a deleted form is
  // a live, unused one.
  for (const char* copied : {"Detail", "SubjectDefault", "SubjectComment", "SubjectNecessary"}) {
    form->SetProperty(copied, source->GetProperty(copied));
  }
  form->SetPropertyInt("MakeUID", user_id);
  form->SetPropertyTimeStamp("MakeTime", RequestTime());
  form->SetPropertyTimeStamp("TimeStamp", RequestTime());
  return form->GetId();
}

void WorkFlow::FormInfo(int32_t form_id, const CValue& name, int32_t folder_id,
                        const CValue& explain) {
  RequireManager();
  // Stands before the lookup: a blank name is reported even if the form id is unknown too.
  RequireName(name);
  CScriptObject* form = GetForm(form_id);
  CheckEditStamp(form);
  form->SetProperty("Name", name);
  form->SetProperty("Explain", explain);
  Stamp(form, RequireUserId());
  // Moves the form as well as filing it: a form in another folder leaves that one, and folder 0
  // takes it out of any.
  SetFormFolder(form, folder_id);
}

void WorkFlow::FormMemo(int32_t form_id, const CValue& detail) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  CheckEditStamp(form);
  form->SetProperty("Detail", detail);
  Stamp(form, RequireUserId());
}

void WorkFlow::FormSubject(int32_t form_id, const CValue& default_text, const CValue& comment,
                           const CValue& necessary) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  CheckEditStamp(form);
  // The three values are stored as given, so a null stays null and replaces an earlier setting.
  form->SetProperty("SubjectDefault", default_text);
  form->SetProperty("SubjectComment", comment);
  form->SetProperty("SubjectNecessary", necessary);
  Stamp(form, RequireUserId());
}

// Answers with 0 instead of an error when the folder or form is unknown. It changes the order of
// the list alone, so the form gets no stamp and open edits of it stay valid.
int32_t WorkFlow::FormOrder(bool up, int32_t form_id, int32_t folder_id) {
  RequireManager();
  CObjectCollection* list = nullptr;
  if (folder_id == 0) {
    list = GetObjectCollection(GetFormList());
  } else {
    CObjectCollection* folders = GetObjectCollection(GetFormFolderList());
    CScriptObject* folder = folders ? folders->Get(folder_id) : nullptr;
    auto* generic = folder ? static_cast<CStoreObject*>(folder->GetInterface(kInterfaceNamedLists))
                           : nullptr;
    // Reads the relation without creating it: for a folder that never held a form this is null and
    // the answer is 0.
    list = generic ? GetObjectCollection(generic->GetRelation("Forms")) : nullptr;
  }
  if (!list) return 0;

  // One flag per member in list order. The size before each push is the member's position, and
  // empty places are not counted.
  std::vector<bool> deleted;
  int32_t position = -1;
  CObjectEnumerator* walk = list->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* member = walk->Next();
    if (!member) continue;
    if (member->GetId() == form_id) position = static_cast<int32_t>(deleted.size());
    deleted.push_back(IsFlagSet(member->GetProperty("Deleted")));
  }
  // A form that is marked deleted is not moved itself.
  if (position < 0 || deleted[static_cast<size_t>(position)]) return 0;
  const int32_t count = static_cast<int32_t>(deleted.size());
  int32_t places = 0;
  if (up) {
    if (position == 0) return 0;
    places = 1;
    // One place, plus one for each deleted form directly in front. In B C D A E with B and C
    // deleted, D is at 2: C adds one, and the bound i > 0 stops the count at 2, which takes D to
    // the front and no further.
    for (int32_t i = position - 1; i > 0 && deleted[static_cast<size_t>(i)]; --i) ++places;
  } else {
    if (position + 1 >= count) return 0;
    places = 1;
    // The same downwards. In A B C D E with B and C deleted, A counts B and C on top of its first
    // place and moves 3 places, to just behind D. The bound keeps the target within the list.
    for (int32_t i = position + 1; i + 1 < count && deleted[static_cast<size_t>(i)]; ++i) {
      ++places;
    }
  }
  int32_t moved = 0;
  for (int32_t i = 0; i < places; ++i) {
    // A refused step ends the loop; the places already gained are kept and count as a move.
    if (!(up ? list->OrderUp(form_id) : list->OrderDown(form_id))) break;
    ++moved;
  }
  return moved > 0 ? 1 : 0;
}

int32_t WorkFlow::FormDelete(int32_t form_id) {
  RequireManager();
  const int32_t user_id = RequireUserId();
  CScriptObject* form = GetForm(form_id);
  auto* generic = static_cast<CStoreObject*>(form->GetInterface(kInterfaceNamedLists));
  CObjectCollection* works = GetObjectCollection(generic->GetRelation("Works"));
  // Without works nothing refers to the form, so it is really removed. The relation is null if no
  // work was ever attached, hence both tests.
  if (!works || works->IsEmpty()) return GetObjectCollection(GetFormList())->Remove(form_id);
  // The marked form stays in the form list under its id, where its works can still find it. Code
  // that walks the list has to look at "Deleted" itself, as FormOrder does.
  form->SetPropertyInt("Deleted", 1);
  form->SetPropertyTimeStamp("DeleteTime", RequestTime());
  form->SetPropertyInt("DeleteUID", user_id);
  return 0;
}

// --- items ---------------------------------------------------------------------------

int32_t WorkFlow::ItemAdd(int32_t form_id, const CValue& type,
                          const CNameValueList& parameters) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  CScriptObject* items = ChildList(form, "Items", "List");
  CScriptObject* item = AppendNew(items);
  const int32_t id = item->GetId();
  {
    // Nothing half-made stays in the list, also for a caller that goes on.
    platform::ScopeExit remove([&] { GetObjectCollection(items)->Remove(id); });
    // Throws on an unknown type or a blank name; the guard above then takes the new item out
    // again. Dismiss must follow directly on success, or the finished item would be removed at the
    // end of the block.
    SetItemDefinition(items, item, parameters, type);
    remove.Dismiss();
  }
  Stamp(form, RequireUserId());
  return id;
}

void WorkFlow::ItemModify(int32_t form_id, int32_t item_id, const CValue& type,
                          const CNameValueList& parameters) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  CScriptObject* items = ChildList(form, "Items", nullptr);
  CScriptObject* item = GetCollectionMember(items, item_id, kInterfaceNamedLists);
  // The item's own stamp is checked, not the form's, so two users can edit different items of one
  // form without refusing each other. The form is still stamped below, because its definition has
  // changed.
  CheckEditStamp(item);
  SetItemDefinition(items, item, parameters, type);
  CountChange(item);
  Stamp(form, RequireUserId());
}

int32_t WorkFlow::ItemCopy(int32_t form_id, const CValue& suffix,
                           const CNameValueList& parameters) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  int32_t first = 0;
  for (CNameValuePair* pair : parameters.pairs()) {
    // Pairs whose value did not arrive as an integer are passed over without an error.
    if (!NameEquals(pair->name.c_str(), "IID") || pair->value.GetType() != CValue::kInt) continue;
    CScriptObject* items = ChildList(form, "Items", nullptr);
    CScriptObject* source = GetCollectionMember(items, pair->value.AsInt(), kInterfaceNamedLists);
    CScriptObject* copy = AppendNew(items);
    // Unlike FormCopy this does not remap operands: the copy stays in the same form, where the ids
    // it refers to remain valid.
    CopyItemToWork(copy, source, parameters, nullptr, false);
    CUString name = copy->GetProperty("Name").AsUString();
    const CUString& tail = suffix.AsUString();
    // Added only if the name does not contain it anywhere. With the suffix " copy", "Amount"
    // becomes "Amount copy", while "Tax copy" keeps its name.
    if (!tail.IsEmpty() && name.Find(tail, 0) < 0) {
      name.Append(tail);
      copy->SetPropertyUString("Name", name);
    }
    if (first == 0) first = copy->GetId();
  }
  // Also stamps when no item was named and 0 is returned.
  Stamp(form, RequireUserId());
  return first;
}

void WorkFlow::ItemMove(bool up, int32_t form_id, const CNameValueList& parameters) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  // A form without items has nothing to move, and no list is created for it; the stamp is set all
  // the same.
  if (CObjectCollection* items = GetObjectCollection(form->GetObject("Items"))) {
    MoveNamedMembers(items, up, "IID", parameters);
  }
  Stamp(form, RequireUserId());
}
