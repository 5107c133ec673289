// The route engine of filed works: who may act at which step and how, what
// a work's status is after each action, and who is handed the work next.
//
// A route is the work's "Titles": steps in order, each with its "Members"
// in order. Step types ("ParallelType"): 0 one member who approves or
// rejects, 1 several members who each approve or reject, 4 members who
// only confirm; the decision step is a type-0 step with "Decision" 1. A
// member whose "UID" is 0 is a slot the filer left out; most walks end
// their step there. Every decision is taken from what is stored on the
// work, its steps, members and change records, so any request sees the
// same route.
//
// Status texts: "WorkSend" running, "WorkDecision" the decision step has
// approved, "WorkApprove" every step has passed, "WorkReject" a member
// rejected, "WorkCancel" the filer stopped it. Errors are thrown as int.
#ifndef MODULES_WORKFLOW_ROUTE_HANDLING_H_
#define MODULES_WORKFLOW_ROUTE_HANDLING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "store/objects/u_string.h"

class CScriptObject;
class CValue;

// What a user may do at a step.
enum UserAction : int32_t {
  kActionNone = -1,     // nothing
  kActionApprove = 0,   // approve or reject
  kActionConfirm = 2,   // only confirm
};

int32_t GetUserAction(CScriptObject* work, CScriptObject* step, int32_t user_id);
// The step now in progress, or null.
CScriptObject* FindActiveTitle(CScriptObject* steps);
// 1 when every member up to the first left-out slot has acted (the step's
// "Result" becomes "Done"), else 0; `rejected` tells whether one rejected.
int32_t EvaluateTitle(CScriptObject* step, int32_t* rejected);
// The status text; stored in "Status" unless the work was stopped.
std::string ComputeWorkStatus(CScriptObject* work);
// Hands the work to everyone who must act now, previous holders of
// unconfirmed member changes of a step in progress included.
void AdvanceRoute(CScriptObject* work);

namespace WorkFlow {

// The step where the user must act now, or null.
CScriptObject* GetCurrentTitle(CScriptObject* steps, int32_t user_id);
// Records the current user's action at the step where the user must act:
// the first set flag of approve, reject, confirm decides. A draft (no
// "Status") is refused with 16319 like every work where nobody may act.
void WorkHandle(int32_t work_id, bool approve, bool reject, bool confirm,
                const CValue& comment);
// The id of the member through which the user acts at the step, 0 when
// none; `confirm` becomes 1 when the user only confirms a change of it.
int32_t GetCurrentMember(int32_t work_id, int32_t step_id, int32_t user_id, int32_t* confirm);
// Who must act now: the decision member once decided or stopped, the
// rejecting member after a rejection, else up to three open members of the
// step in progress followed by "..." when there are more. 16308 when the
// current user may not read the work.
CUString GetCurrentUserName(int32_t work_id);
// Takes the works out of the current user's "Verify" list.
void WorkFinish(const std::vector<int32_t>& work_ids);

}  // namespace WorkFlow

#endif  // MODULES_WORKFLOW_ROUTE_HANDLING_H_
