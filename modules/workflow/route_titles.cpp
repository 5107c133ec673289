/*
 * Edits the ordered list of steps that makes up a form's route, and keeps each user's draft of a
 * step. Order carries meaning: the three functions that make a step count places from the end of
 * the list, and NewStepBefore moves the new step up by that many, so that steps go in ahead of the
 * decision step and the closing confirmations. TitleAdd chooses among them by kind, and
 * ChangeTitleOrder holds later moves to similar limits. Edits of a form need a manager and end by
 * stamping the form; the draft needs only a logged-in user and touches no form.
 */
#include "modules/workflow/route_titles.h"

#include <string>
#include <vector>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/workflow/form_definitions.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/byte_text.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

constexpr int32_t kShownNames = 3;

// A stored 0 reads as no decision step, which TitleModify relies on when it takes the flag away.
bool IsDecision(CScriptObject* step) { return step->GetProperty("Decision").AsInt() != 0; }
int32_t TypeOf(CScriptObject* step) { return step->GetProperty("ParallelType").AsInt(); }
bool IsApprovalType(int32_t type) { return type == kStepSerial || type == kStepParallel; }

// A copy of the list in route order, so that callers can walk it from the end or by position. The
// callback returns true to go on to the next member.
std::vector<CScriptObject*> Members(CScriptObject* collection) {
  std::vector<CScriptObject*> members;
  ForEachMember(collection, [&](CScriptObject* member) {
    members.push_back(member);
    return true;
  });
  return members;
}

// A new step at the end of the list, moved up over the last `places`
// steps; null when the list is no collection or refuses it.
CScriptObject* NewStepBefore(CScriptObject* steps, int32_t places) {
  CObjectCollection* list = GetObjectCollection(steps);
  if (!list) return nullptr;
  CScriptObject* step = CreateObjectIn("Object", steps);
  if (!list->Add(step)) return nullptr;
  // Each call moves the step by one place. With steps A, B, C and `places` 2, the new step N
  // passes C, then B, and the list reads A, N, B, C.
  for (int32_t i = 0; i < places; ++i) list->OrderUp(step->GetId());
  return step;
}

CScriptObject* GetForm(int32_t form_id) {
  return GetCollectionMember(GetFormList(), form_id, kInterfaceNamedLists);
}

void RequireStepType(int32_t parallel_type) {
  if (parallel_type != kStepSerial && parallel_type != kStepParallel &&
      parallel_type != kStepConfirm) {
    // An unknown type is refused with the same code as a blank step name.
    throw kErrorBlankText;
  }
}

// The shared step name at the index; 10204 when there is none or it is blank.
CValue StepName(int32_t index) {
  CValueCollection* names = GetValueCollection(GetTitleNameItems());
  // A missing name list turns into an empty value here and so ends in the same error as a blank
  // name.
  CValue name(names ? names->GetAt(index) : CValue::Null);
  if (name.IsEmpty() || IsBlank(name.AsText())) throw kErrorBlankText;
  return name;
}

// Adds a default member for each id that is 0 or an office user and not a
// member yet; a serial step looks at the first id only.
void AddDefaultMembers(CScriptObject* step, int32_t parallel_type,
                       const std::vector<int32_t>& user_ids) {
  CScriptObject* members = GetChildObject(step, "Members", kInterfaceObjectCollection, "List");
  for (int32_t id : user_ids) {
    const CValue value(id);
    // The search also sees members added earlier in this loop. For a parallel step the ids 5, 7,
    // 5, 0, with 7 not in the office, give two members: 5 and the left-out slot 0.
    if ((id == 0 || FindOfficeUser(id)) && !FindElementByProperty(members, "Default", value)) {
      CScriptObject* member = CreateObjectIn("Object", members);
      if (!GetObjectCollection(members)->Add(member)) throw kErrorObjectNotCreated;
      member->SetProperty("Default", value);
    }
    // Stands outside the test above, so a serial step whose first id is unknown gets no member at
    // all; the second id is not tried instead.
    if (parallel_type == kStepSerial) break;
  }
}

void Stamp(CScriptObject* form) {
  StampDefinitionRenewed(form, RequireUserId(), GetRoot()->GetRequestTime());
}

CScriptObject* DraftTitle() {
  // The parts of the draft are made on first use, so callers need not check whether the user has
  // one.
  return GetChildObject(GetWorkFlowDraft(), "Title", kInterfaceNamedLists, "Object");
}

CValueCollection* DraftDefaults(CScriptObject* title) {
  return GetValueCollection(
      GetChildObject(title, "Defaults", kInterfaceValueCollection, "Items"));
}

}  // namespace

// --- layout ---------------------------------------------------------------------------

int32_t HasDecisionTitle(CScriptObject* steps) {
  bool found = false;
  ForEachMember(steps, [&](CScriptObject* step) {
    // Overwritten at each step, but the walk ends at the first decision step, so a hit is not
    // lost.
    found = IsDecision(step);
    return !found;
  });
  return found ? 1 : 0;
}

// Puts the decision step behind the last approval step and ahead of the confirmations that close
// the route. For Serial, Parallel, Confirm, Confirm the walk from the end counts 2, and the new
// step lands right after Parallel. Name and type are left to the caller, and null means the list
// took no step.
CScriptObject* AddDecisionTitle(CScriptObject* steps) {
  if (HasDecisionTitle(steps)) throw kErrorSecondDecision;
  const std::vector<CScriptObject*> route = Members(steps);
  int32_t confirmations = 0;
  for (auto step = route.rbegin(); step != route.rend(); ++step) {
    if (IsApprovalType(TypeOf(*step))) break;
    ++confirmations;
  }
  CScriptObject* decision = NewStepBefore(steps, confirmations);
  if (decision) decision->SetPropertyInt("Decision", 1);
  return decision;
}

// Puts a step ahead of the decision step, or, without one, ahead of the closing confirmations.
// Serial, Decision, Confirm gives 2 places and becomes Serial, New, Decision, Confirm; Serial,
// Confirm gives 1 place and becomes Serial, New, Confirm.
CScriptObject* InsertRouteTitle(CScriptObject* steps) {
  const std::vector<CScriptObject*> route = Members(steps);
  int32_t places = 0;
  for (auto step = route.rbegin(); step != route.rend(); ++step) {
    // Must be tested before the type: a decision step is usually an approval step too, and the
    // test below would stop without counting it, leaving the new step behind the decision.
    if (IsDecision(*step)) {
      ++places;
      break;
    }
    if (IsApprovalType(TypeOf(*step))) break;
    ++places;
  }
  return NewStepBefore(steps, places);
}

CScriptObject* AppendRouteTitle(CScriptObject* steps) { return NewStepBefore(steps, 0); }

// --- step definitions --------------------------------------------------------------------

int32_t WorkFlow::TitleAdd(int32_t form_id, const CValue& kind, int32_t name_index,
                           int32_t parallel_type, const std::vector<int32_t>& user_ids) {
  RequireManager();
  RequireStepType(parallel_type);
  CScriptObject* form = GetForm(form_id);
  CScriptObject* steps = WorkFlowTitles(form, "List");
  const char* kind_text = kind.AsText();
  const bool decision = NameEquals(kind_text, "Decision");
  if (decision && HasDecisionTitle(steps)) throw kErrorSecondDecision;
  // The name is checked before the step is made, so that a caller that
  // goes on after the error (the import) keeps no nameless step.
  const CValue name = StepName(name_index);
  // A kind that is neither "Decision" nor "Confirm" is inserted as an ordinary step. The kind sets
  // only the place and the decision flag; the type is stored from its own argument.
  CScriptObject* step = decision                          ? AddDecisionTitle(steps)
                        : NameEquals(kind_text, "Confirm") ? AppendRouteTitle(steps)
                                                           : InsertRouteTitle(steps);
  if (!step) throw kErrorObjectNotCreated;
  step->SetProperty("Name", name);
  step->SetPropertyInt("ParallelType", parallel_type);
  AddDefaultMembers(step, parallel_type, user_ids);
  Stamp(form);
  return step->GetId();
}

void WorkFlow::TitleModify(int32_t form_id, int32_t step_id, int32_t name_index,
                           int32_t parallel_type, const std::vector<int32_t>& user_ids) {
  RequireManager();
  RequireStepType(parallel_type);
  CScriptObject* form = GetForm(form_id);
  CScriptObject* step =
      GetCollectionMember(WorkFlowTitles(form, nullptr), step_id, kInterfaceNamedLists);
  // Comes before the first write to the step; CountChange follows once the new values are in.
  CheckEditStamp(step);
  step->SetProperty("Name", StepName(name_index));
  step->SetPropertyInt("ParallelType", parallel_type);
  // Only a serial step can be the decision step, so another type drops the flag. Staying serial
  // leaves the flag as it was.
  if (parallel_type != kStepSerial) step->SetPropertyInt("Decision", 0);
  CObjectCollection* members = GetObjectCollection(
      GetChildObject(step, "Members", kInterfaceObjectCollection, "List"));
  // The defaults are replaced, not merged: an empty id list leaves the step without members.
  members->RemoveAll();
  AddDefaultMembers(step, parallel_type, user_ids);
  CountChange(step);
  Stamp(form);
}

int32_t WorkFlow::TitleDelete(int32_t form_id, int32_t step_id) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  GetObjectCollection(WorkFlowTitles(form, nullptr))->Remove(step_id);
  Stamp(form);
  return step_id;
}

int32_t WorkFlow::IsDecisionTitle(int32_t form_id, int32_t step_id) {
  RequireUserId();
  CScriptObject* decision = nullptr;
  ForEachMember(GetForm(form_id)->GetObject("Titles"), [&](CScriptObject* step) {
    // Keeps the first decision step and ends the walk there; the result is 1 only if that very
    // step has the given id.
    if (IsDecision(step)) decision = step;
    return decision == nullptr;
  });
  return decision && decision->GetId() == step_id ? 1 : 0;
}

// Moves a step by one place and returns 1, or returns 0 and leaves the form unstamped. The
// decision step itself does not move, no step moves down past it, and confirmations do not mix
// with the steps above them. In Serial, Decision, Confirm 1, Confirm 2 with a serial decision
// step, Confirm 2 may go up, but Confirm 1 may not, and Serial may not go down.
int32_t WorkFlow::ChangeTitleOrder(bool up, int32_t form_id, int32_t step_id) {
  RequireManager();
  CScriptObject* form = GetForm(form_id);
  CObjectCollection* list = GetObjectCollection(form->GetObject("Titles"));
  if (!list) return 0;
  const std::vector<CScriptObject*> route = Members(form->GetObject("Titles"));
  const int32_t count = static_cast<int32_t>(route.size());
  int32_t position = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (route[static_cast<size_t>(i)]->GetId() == step_id) position = i;
  }
  if (position < 0) return 0;
  CScriptObject* step = route[static_cast<size_t>(position)];
  if (IsDecision(step)) return 0;
  const bool confirmation = TypeOf(step) == kStepConfirm;
  if (up) {
    if (position == 0) return 0;
    CScriptObject* before = route[static_cast<size_t>(position - 1)];
    if (confirmation && TypeOf(before) != kStepConfirm) return 0;
  } else {
    if (position + 1 >= count) return 0;
    CScriptObject* after = route[static_cast<size_t>(position + 1)];
    if (IsDecision(after)) return 0;
    if (!confirmation && TypeOf(after) == kStepConfirm) return 0;
  }
  // The list itself can still refuse the move; the form is stamped only after a real change.
  if (!(up ? list->OrderUp(step_id) : list->OrderDown(step_id))) return 0;
  Stamp(form);
  return 1;
}

CUString WorkFlow::GetTitleDefUsers(int32_t form_id, int32_t step_id, bool limit,
                                    bool brackets) {
  RequireUserId();
  CUString text;
  CObjectCollection* steps = GetObjectCollection(GetForm(form_id)->GetObject("Titles"));
  CScriptObject* step = steps ? steps->Get(step_id) : nullptr;
  if (!step) return text;
  int32_t names = 0;
  ForEachMember(step->GetObject("Members"), [&](CScriptObject* member) {
    const int32_t id = member->GetProperty("Default").AsInt();
    if (id == 0) {
      // Replaces the names gathered so far and ends the walk: a left-out slot reached after Ann
      // gives "Omitted", not "Ann, Omitted".
      text.AssignLocal(brackets ? "(Omitted)" : "Omitted");
      return false;
    }
    CScriptObject* user = FindOfficeUser(id);
    // Users no longer in the office are passed over and do not count towards the limit.
    if (!user) return true;
    // Tested before the separator is added, and only when a further known user turns up: four
    // users give "Ann, Cai, Dan...", while exactly three give no dots.
    if (limit && names == kShownNames) {
      text.AppendLocal("...");
      return false;
    }
    if (!text.IsEmpty()) text.AppendLocal(", ");
    text.Append(user->GetProperty("Name").AsUString());
    ++names;
    return true;
  });
  return text;
}

// --- the personal step draft -----------------------------------------------------------

CScriptObject* GetWorkFlowDraft() {
  RequireUserId();
  CScriptObject* personal = GetRoot()->GetObject("Personal");
  // "Personal" must already be there; only the objects below it are made when missing.
  if (!personal || !personal->GetInterface(kInterfaceNamedLists)) throw kErrorObjectNotFound;
  CScriptObject* own = GetChildObject(personal, "WorkFlow", kInterfaceNamedLists, "Object");
  return GetChildObject(own, "Draft", kInterfaceNamedLists, "Object");
}

void SetDraftTitleName(bool by_index, const CValue& index) {
  CScriptObject* title = DraftTitle();
  if (!by_index) {
    // Without `by_index` the index is ignored and the draft loses its name.
    title->ResetProperty("Name");
    return;
  }
  CValueCollection* names = GetValueCollection(GetTitleNameItems());
  title->SetProperty("Name", names ? names->GetAt(index.AsInt()) : CValue::Null);
}

void WorkFlow::ClearTitleDraft() {
  CScriptObject* title = DraftTitle();
  title->ResetProperty("Name");
  // The draft keeps its type as text, unlike a step, which stores a number.
  title->SetPropertyText("ParallelType", "Serial");
  DraftDefaults(title)->RemoveAll();
}

void WorkFlow::FormDraftSetDefUser(bool set, const CValue& kind, int32_t user_id) {
  // A decision step needs a real user, so 0, the left-out slot, is refused. The test runs before
  // the defaults are cleared, so a refusal keeps the earlier choice.
  if (set && user_id == 0 && NameEquals(kind.AsText(), "Decision")) {
    throw kErrorDecisionLeftOut;
  }
  CValueCollection* defaults = DraftDefaults(DraftTitle());
  defaults->RemoveAll();
  if (set) defaults->Add(CValue(user_id));
}

// Starts from a cleared draft, so an empty kind leaves "Serial" and an empty name leaves none;
// nothing from the previous draft remains.
void WorkFlow::SetFormDraft(const CValue& kind, const CValue& name, bool by_index,
                            const CValue& index, const std::vector<int32_t>& user_ids) {
  ClearTitleDraft();
  CScriptObject* title = DraftTitle();
  if (!kind.IsEmpty()) title->SetProperty("ParallelType", kind);
  if (!name.IsEmpty()) title->SetProperty("Name", name);
  CValueCollection* defaults = DraftDefaults(title);
  const bool serial = NameEquals(kind.AsText(), "Serial");
  for (int32_t id : user_ids) {
    defaults->Add(CValue(id));
    // A serial step has one default user: of the ids 5 and 8 only 5 is kept.
    if (serial) break;
  }
  // Runs last and so wins over `name`: a given index replaces the name set above, or removes it
  // when `by_index` is false.
  if (!index.IsEmpty()) SetDraftTitleName(by_index, index);
}
