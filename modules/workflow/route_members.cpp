/*
 * Ends a running work or hands one member's place in its route to another user. Both entry points
 * check the caller's rights and the work's status before they change it, and report a refusal by
 * throwing an error code. A replacement is written in order: the change record takes the old
 * holder from the member, the member then gets the new user, and AdvanceRoute runs last on the
 * finished state. An error can still come after the first write, so the request must not be
 * committed once one is thrown.
 */
#include "modules/workflow/route_members.h"

#include "framework/office/office.h"
#include "modules/workflow/route_handling.h"
#include "modules/workflow/route_walk.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// The office user of that id, or null.
CScriptObject* FindUser(int32_t user_id) {
  // A missing "Users" collection gives null just as an unknown id does, so callers have one case
  // to test.
  CObjectCollection* users = GetObjectCollection(GetRoot()->GetObject("Users"));
  return users && users->Contains(user_id) ? users->Get(user_id) : nullptr;
}

// A running work is one still on its way through the route.
void RequireRunning(CScriptObject* work) {
  if (!TextIs(work->GetProperty("Status"), kStatusSend)) throw kErrorNotNow;
}

}  // namespace

void WorkFlow::WorkStop(int32_t work_id, const CValue& comment) {
  const int32_t user_id = RequireUserId();
  CScriptObject* work = GetWork(work_id);
  if (MemberUid(work) != user_id) throw kErrorNotManager;
  RequireRunning(work);
  // With no step in progress only the work itself is marked; later steps are left unmarked.
  if (CScriptObject* step = FindActiveTitle(WorkFlowTitles(work, nullptr))) {
    step->SetPropertyInt("Canceled", 1);
  }
  work->SetPropertyText("Status", kStatusCancel);
  work->SetPropertyInt("Canceled", 1);
  const int32_t now = GetRoot()->GetRequestTime();
  work->SetPropertyTimeStamp("CancelTimeStamp", now);
  work->SetPropertyInt("CancelUID", user_id);
  if (!comment.IsEmpty()) work->SetProperty("CancelComment", comment);
  // If the user is not found, "CancelUID" still tells who stopped the work and only the name is
  // left out.
  if (CScriptObject* user = FindUser(user_id)) {
    work->SetProperty("CancelUser", CValue(user->GetProperty("Name")));
  }
}

void WorkFlow::ChangeWorkMember(int32_t work_id, int32_t step_id, int32_t member_id,
                                int32_t new_user_id, const CValue& comment) {
  const int32_t user_id = RequireUserId();
  if (WorkFlowAllowChangeRoute() == 0) throw kErrorChangeRouteOff;
  CScriptObject* work = GetWork(work_id);
  if (MemberUid(work) != user_id && IsManager() == 0 && !IsOfficeAdministrator()) {
    throw kErrorNotManager;
  }
  RequireRunning(work);
  CScriptObject* step =
      GetCollectionMember(WorkFlowTitles(work, nullptr), step_id, kInterfaceNamedLists);
  CScriptObject* members = GetChildObject(step, "Members", kInterfaceObjectCollection, nullptr);
  CScriptObject* member = GetCollectionMember(members, member_id, kInterfaceNamedLists);
  CScriptObject* histories =
      GetChildObject(member, "Histories", kInterfaceObjectCollection, "List");
  CScriptObject* new_user = FindUser(new_user_id);
  if (!new_user) throw kErrorObjectNotFound;
  // Returns before any record is made, so the same user leaves no history and the route is not
  // advanced.
  if (MemberUid(member) == new_user_id) return;

  // Slots with user 0 are skipped, so several left-out slots never count as duplicates. A result
  // blocks only the member being replaced; other members who have acted do not.
  for (CScriptObject* other : MembersOf(members)) {
    if (MemberUid(other) == 0) continue;
    if (other != member && MemberUid(other) == new_user_id) throw kErrorAlreadyMember;
    if (other == member && HasResult(other)) throw kErrorAlreadyActed;
  }
  // The new user was replaced on this member before: nothing left to confirm.
  ForEachOpenChange(member, new_user_id,
                    [](CScriptObject* change) { change->SetPropertyInt("Confirm", 1); });

  const CValue new_name(new_user->GetProperty("Name"));
  CScriptObject* changer = GetRoot()->GetCurrentUser();
  CScriptObject* change = CreateObjectIn("Object", histories);
  if (!GetObjectCollection(histories)->Add(change)) throw kErrorObjectNotCreated;
  const int32_t now = GetRoot()->GetRequestTime();
  change->SetProperty("NewUser", new_name);
  change->SetPropertyInt("NewUID", new_user_id);
  // The old name and id must be read before the member is overwritten below, or the record would
  // name the new user twice.
  change->SetProperty("User", CValue(member->GetProperty("User")));
  change->SetPropertyInt("UID", MemberUid(member));
  change->SetPropertyTimeStamp("ChangeTS", now);
  change->SetProperty("ChangeName", CValue(changer->GetProperty("Name")));
  change->SetPropertyInt("ChangeUID", user_id);
  change->SetPropertyInt("TitleID", step_id);
  change->SetPropertyInt("MemberID", member_id);
  change->SetProperty("Comment", comment);
  CScriptObject* changes =
      GetRelationObject(work, "ChangedMembers", 4, "AllChangedMembers", "TimeStampRelation");
  auto* index = static_cast<CMapIndex*>(changes->GetInterface(kInterfaceMapIndex));
  CValue key;
  key.SetTimeStamp(now);
  if (!index || !index->Add(key, change)) throw kErrorObjectNotCreated;

  member->SetPropertyInt("UID", new_user_id);
  member->SetProperty("User", new_name);
  if (IsSet(step, "Decision")) {
    work->SetProperty("DecisionUser", new_name);
    work->SetProperty("LastUser", new_name);
  }
  // Needs the new "UID" in place, since this call hands the work to the new user if the step is in
  // progress.
  AdvanceRoute(work);
}
