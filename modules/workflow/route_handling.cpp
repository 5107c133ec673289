/*
 * Moves a filed work along its route and answers who has to act on it. WorkHandle drives the rest:
 * GetCurrentTitle finds the user's step, GetUserAction says what is allowed there, the result is
 * written on the member, then EvaluateTitle, ComputeWorkStatus and AdvanceRoute run in that order,
 * and the filer may be handed the work. No state is kept between calls; all of it is in properties
 * of the work, its steps and members, and in the users' box lists. The walks share one rule: a
 * member with "UID" 0 ends its step and lets the route pass on. GetCurrentMember alone looks
 * behind such a slot.
 */
#include "modules/workflow/route_handling.h"

#include "framework/office/office.h"
#include "modules/workflow/route_walk.h"
#include "modules/workflow/work_drafts.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "modules/workflow/workflow_values.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// Values of a step's "ParallelType". With any other number GetUserAction lets an open member do
// nothing, except confirm once the work is stopped.
constexpr int32_t kTypeSingle = 0;
constexpr int32_t kTypeParallel = 1;
constexpr int32_t kTypeConfirm = 4;

// Hands the work to its filer, who is to check the final result.
void HandToFiler(CScriptObject* work) {
  // The "UID" of a work is its filer, whereas the "UID" of a member is the user who acts.
  CScriptObject* box = GetWorkBox(work->GetProperty("UID").AsInt());
  CObjectCollection* verify =
      GetObjectCollection(GetRelationObject(box, "Verify", 2, "Verifier", "Relation"));
  // The check keeps a work in the list once, however often it is handed over.
  if (verify && !verify->Contains(work->GetId())) verify->Add(work);
}

}  // namespace

// --- reading the route -------------------------------------------------------

int32_t GetUserAction(CScriptObject* work, CScriptObject* step, int32_t user_id) {
  const bool decided = IsSet(work, "Decision");
  const bool stopped = IsSet(work, "Canceled");
  // The first member that fits decides. An open change is looked for before the member's own user,
  // so a previous holder gets "confirm" even if a later member of the step is the same user and
  // still open.
  for (CScriptObject* member : MembersOf(step)) {
    if (MemberUid(member) == 0) return kActionNone;
    if (FindOpenChange(member, user_id)) return kActionConfirm;
    if (MemberUid(member) != user_id) continue;
    if (HasResult(member)) return kActionNone;
    // Tested before the step type, so after a stop every open member in front of a slot may
    // confirm, whatever the type.
    if (stopped) return kActionConfirm;
    switch (step->GetProperty("ParallelType").AsInt()) {
      case kTypeSingle:
        return decided ? kActionConfirm : kActionApprove;
      case kTypeParallel:
        if (decided) return kActionNone;
        // After a rejection the others in a parallel step can only take note of it. A single step
        // has no such case and still answers "approve".
        return TextIs(work->GetProperty("Status"), kStatusReject) ? kActionConfirm
                                                                   : kActionApprove;
      case kTypeConfirm:
        return kActionConfirm;
      default:
        return kActionNone;
    }
  }
  return kActionNone;
}

// Goes through the steps in order and returns the first in which the user has an open change or a
// member without a result. It moves past a step only if nobody rejected there and all have acted
// or a slot was met.
CScriptObject* WorkFlow::GetCurrentTitle(CScriptObject* steps, int32_t user_id) {
  for (CScriptObject* step : MembersOf(steps)) {
    // An older layout kept a single member's fields on the step itself.
    if (!step->GetObject("Members") && !step->GetProperty("UID").IsEmpty() &&
        step->GetProperty("Result").IsEmpty()) {
      return step;
    }
    // Creates the list when the step has none, so this query can write to the work. An empty list
    // leaves all_acted true and the step counts as passed.
    GetChildObject(step, "Members", kInterfaceObjectCollection, "List");
    bool all_acted = true;
    bool rejected = false;
    bool slot = false;
    for (CScriptObject* member : MembersOf(step)) {
      if (FindOpenChange(member, user_id)) return step;
      if (!HasResult(member)) {
        if (MemberUid(member) == user_id) return step;
        all_acted = false;
      }
      if (ResultIs(member, kResultReject)) rejected = true;
      if (MemberUid(member) == 0) {
        slot = true;
        break;
      }
    }
    // Asked only after the whole step was searched: members beside the one who rejected still find
    // the step to confirm, while later steps stay out of reach.
    if (rejected) return nullptr;
    // A slot has no result either and clears all_acted, so it needs its own flag. For the members
    // 0, Cai: all_acted is false, slot is true, and the walk goes on to the next step.
    if (!slot && !all_acted) return nullptr;
    // A stopped route went no further than this step.
    if (IsSet(step, "Canceled")) return nullptr;
  }
  return nullptr;
}

CScriptObject* FindActiveTitle(CScriptObject* steps) {
  for (CScriptObject* step : MembersOf(steps)) {
    const std::vector<CScriptObject*> members = MembersOf(step);
    // A step without members holds the route here, while GetCurrentTitle passes over it.
    if (members.empty()) return step;
    const bool canceled = IsSet(step, "Canceled");
    bool open = false;
    bool passed = false;
    bool slot = false;
    for (size_t i = 0; i < members.size(); ++i) {
      CScriptObject* member = members[i];
      if (!HasResult(member) || ResultIs(member, kResultReject)) {
        // Once set, open stays set, so a last member with a result cannot pass the step alone.
        // With Ann open and Cai approved, passed remains false and the step is the active one.
        open = true;
      } else if (i + 1 == members.size() && !open) {
        passed = true;
      }
      if (MemberUid(member) == 0) {
        slot = true;
        break;
      }
    }
    // The route ended at a canceled step, so it is the active one even when all its members have
    // acted.
    if (canceled) return step;
    if (!slot && !passed) return step;
  }
  return nullptr;
}

int32_t EvaluateTitle(CScriptObject* step, int32_t* rejected) {
  *rejected = 0;
  int32_t complete = 1;
  for (CScriptObject* member : MembersOf(step)) {
    if (MemberUid(member) == 0) break;
    if (!HasResult(member)) complete = 0;
    if (ResultIs(member, kResultReject)) *rejected = 1;
  }
  // "Done" means that all have acted, not that all approved: a rejection leaves complete at 1. A
  // step that is empty or begins with a slot is done at once.
  if (complete) step->SetPropertyText("Result", "Done");
  return complete;
}

std::string ComputeWorkStatus(CScriptObject* work) {
  if (IsSet(work, "Canceled")) return kStatusCancel;
  const char* status = kStatusSend;
  bool decided = false;
  const std::vector<CScriptObject*> steps = MembersOf(work->GetObject("Titles"));
  for (size_t s = 0; s < steps.size(); ++s) {
    CScriptObject* step = steps[s];
    const bool last_step = s + 1 == steps.size();
    const bool decision = IsSet(step, "Decision");
    const std::vector<CScriptObject*> members = MembersOf(step);
    // Says that the route cannot go beyond this step yet. Slots do not count as pending.
    bool pending = false;
    for (size_t m = 0; m < members.size(); ++m) {
      CScriptObject* member = members[m];
      const bool reject = ResultIs(member, kResultReject);
      if (MemberUid(member) != 0 && (!HasResult(member) || reject)) pending = true;
      // In the last step the status is set anew at each member, so the last one settles it. After
      // a decision, with Dan confirmed and Eve open, both rounds give "WorkDecision"; once Eve
      // confirms, her round gives "WorkApprove".
      if (last_step && !reject) {
        if (m + 1 == members.size() && !pending) {
          status = kStatusApprove;
        } else {
          status = decided ? kStatusDecision : kStatusSend;
        }
        continue;
      }
      if (decision && ResultIs(member, kResultApprove)) {
        status = kStatusDecision;
        decided = true;
        break;
      }
      // One rejection outweighs all that was found before it, in the last step too, since that
      // branch lets rejections through to here.
      if (reject) {
        work->SetPropertyText("Status", kStatusReject);
        return kStatusReject;
      }
    }
    if (pending) break;
  }
  work->SetPropertyText("Status", status);
  return status;
}

void AdvanceRoute(CScriptObject* work) {
  for (CScriptObject* step : MembersOf(work->GetObject("Titles"))) {
    const std::vector<CScriptObject*> members = MembersOf(step);
    // Nobody can act in an empty step, so nothing behind it is handed out.
    if (members.empty()) return;
    bool touched = false;
    bool open = false;
    bool passed = false;
    for (size_t i = 0; i < members.size(); ++i) {
      CScriptObject* member = members[i];
      if (MemberUid(member) == 0) {
        passed = true;
        break;
      }
      if (!HasResult(member)) {
        // Runs after each action for every member still open, so ReceiveWork also meets users who
        // got the work before.
        ReceiveWork(MemberUid(member), work);
        touched = open = true;
        passed = false;
      } else if (ResultIs(member, kResultReject)) {
        open = true;
        passed = false;
      } else if (i + 1 == members.size() && !open) {
        passed = true;
      }
    }
    if (touched) {
      // Previous holders of changed members confirm the change here.
      const int32_t step_id = step->GetId();
      // The ids are gathered first, so that ReceiveWork runs only after the walk over the change
      // records has ended.
      std::vector<int32_t> holders;
      ForEachChange(work, [&](CScriptObject* change) {
        if (!IsSet(change, "Confirm") && change->GetProperty("TitleID").AsInt() == step_id) {
          holders.push_back(change->GetProperty("UID").AsInt());
        }
      });
      for (int32_t holder : holders) {
        if (holder != 0) ReceiveWork(holder, work);
      }
    }
    // Later members get the work only when this step has passed; a canceled step is the end of the
    // route.
    if (!passed || IsSet(step, "Canceled")) return;
  }
}

// --- acting ----------------------------------------------------------------------

void WorkFlow::WorkHandle(int32_t work_id, bool approve, bool reject, bool confirm,
                          const CValue& comment) {
  const int32_t user_id = RequireUserId();
  if (!approve && !reject && !confirm) throw kErrorUnknownChoice;
  CScriptObject* work = GetWork(work_id);
  // A draft has a route but is on its way nowhere yet: acting on it would
  // file it without its serial number.
  if (work->GetProperty("Status").IsEmpty()) throw kErrorNotNow;
  CScriptObject* step = GetCurrentTitle(WorkFlowTitles(work, nullptr), user_id);
  if (!step) throw kErrorNotNow;
  // Taken once, before the loop writes results that would change the answer.
  const int32_t action = GetUserAction(work, step, user_id);
  for (CScriptObject* member : MembersOf(step)) {
    if (MemberUid(member) == 0) break;
    if (MemberUid(member) != user_id) {
      ForEachOpenChange(member, user_id, [&](CScriptObject* change) {
        // A previous holder has no say in the decision, only a change to confirm; approve or
        // reject alone is refused.
        if (!confirm) throw kErrorNotNow;
        change->SetPropertyInt("Confirm", 1);
      });
      continue;
    }
    // Reached when the step was found through something else, such as an open change on another
    // member, while the user's own member has acted already.
    if (HasResult(member)) throw kErrorAlreadyActed;
    if (action == kActionNone) throw kErrorNotNow;
    member->SetPropertyTimeStamp("TimeStamp", GetRoot()->GetRequestTime());
    const char* result = nullptr;
    if (approve || reject) {
      if (action != kActionApprove) throw kErrorNotNow;
      result = approve ? kResultApprove : kResultReject;
    } else {
      if (action != kActionConfirm) throw kErrorNotNow;
      result = kResultConfirm;
    }
    member->SetPropertyText("Result", result);
    member->SetProperty("Comment", comment);
  }

  CObjectCollection* handle = BoxList(GetWorkBox(user_id), "Handle", 3);
  if (!handle) throw kErrorObjectNotFound;
  // Must come before AdvanceRoute: a user who is also due in the next step is handed the work
  // again there, and a later removal would take it away.
  handle->Remove(work_id);

  int32_t rejected = 0;
  const int32_t complete = EvaluateTitle(step, &rejected);
  const std::string status = ComputeWorkStatus(work);
  AdvanceRoute(work);
  // Read before it is set below, so true means that an earlier action decided and the filer was
  // told then. Later confirmations return without a second notice.
  const bool decided = work->GetProperty("Decision").AsInt() == 1;
  if (reject) {
    CScriptObject* user = GetRoot()->GetCurrentUser();
    work->SetProperty("LastUser", CValue(user->GetProperty("Name")));
  }
  // Nothing to tell the filer after a stop, or while the step waits for others and nobody has
  // rejected.
  if (status == kStatusCancel || (!complete && !rejected)) return;
  if (decided) return;
  if (status == kStatusApprove) {
    if (!rejected) {
      work->SetPropertyInt("Decision", 1);
      HandToFiler(work);
    } else if (reject) {
      HandToFiler(work);
    }
    return;
  }
  // A step that merely passes leaves "WorkSend" and falls through with no notice. A rejection
  // hands the work over at once but leaves "Decision" unset.
  if (TextIs(work->GetProperty("Status"), kStatusDecision) || reject) {
    if (!rejected) work->SetPropertyInt("Decision", 1);
    HandToFiler(work);
  }
}

// --- queries of the pages ---------------------------------------------------------

int32_t WorkFlow::GetCurrentMember(int32_t work_id, int32_t step_id, int32_t user_id,
                                   int32_t* confirm) {
  RequireUserId();
  *confirm = 0;
  CScriptObject* step = GetCollectionMember(WorkFlowTitles(GetWork(work_id), nullptr), step_id,
                                            kInterfaceNamedLists);
  GetChildObject(step, "Members", kInterfaceObjectCollection, "List");
  for (CScriptObject* member : MembersOf(step)) {
    if (MemberUid(member) == 0) continue;
    // The user's own open member is preferred to a change of the same member, and leaves confirm
    // at 0.
    if (MemberUid(member) == user_id && !HasResult(member)) return member->GetId();
    if (FindOpenChange(member, user_id)) {
      *confirm = 1;
      return member->GetId();
    }
  }
  return 0;
}

CUString WorkFlow::GetCurrentUserName(int32_t work_id) {
  CScriptObject* work = GetWork(work_id);
  // Names on a route are read as the work is: by those who may read it.
  if (work->GetProperty("Readable").AsInt() == 0) throw kErrorNotManager;
  const CValue& status = work->GetProperty("Status");
  if (IsSet(work, "Decision") || TextIs(status, kStatusCancel)) {
    return work->GetProperty("DecisionUser").AsUString();
  }
  if (TextIs(status, kStatusReject)) return work->GetProperty("LastUser").AsUString();
  CUString text;
  CScriptObject* step = FindActiveTitle(work->GetObject("Titles"));
  // Every step has passed but no decision is recorded: nobody has to act, and the text is empty.
  if (!step) return text;
  int32_t names = 0;
  for (CScriptObject* member : MembersOf(step)) {
    if (MemberUid(member) == 0) break;
    if (HasResult(member)) continue;
    const CUString& name = member->GetProperty("User").AsUString();
    if (name.IsEmpty()) continue;
    // Only open members with a name are counted. Of four, the first three are listed and the
    // fourth turns into the dots: "Ann, Cai, Dan...".
    if (++names > 3) {
      text.AppendLocal("...");
      break;
    }
    if (names > 1) text.AppendLocal(", ");
    text.Append(name);
  }
  return text;
}

// Touches the current user's own list only. Ids that are not in it are passed over, but a user
// without the list gets an error, even for no ids.
void WorkFlow::WorkFinish(const std::vector<int32_t>& work_ids) {
  CObjectCollection* verify = BoxList(GetWorkBox(RequireUserId()), "Verify", 2);
  if (!verify) throw kErrorObjectNotFound;
  for (int32_t id : work_ids) verify->Remove(id);
}
