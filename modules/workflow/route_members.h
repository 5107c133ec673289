// Acting on a running work from outside the approval flow: the filer stops
// it, and the filer or a workflow manager replaces the user of one route
// member while route changes are allowed ("AllowChangeRoute" on the
// module root).
//
// A replacement is kept as a change record at the end of the member's
// "Histories" and in the work's "ChangedMembers" (keyed by its "ChangeTS";
// records of the same second all stay). The replaced user holds the work
// until confirming the change through WorkHandle, and keeps read access.
#ifndef MODULES_WORKFLOW_ROUTE_MEMBERS_H_
#define MODULES_WORKFLOW_ROUTE_MEMBERS_H_

#include <cstdint>

class CValue;

namespace WorkFlow {

// Stops a running ("WorkSend") work of the current user: "WorkCancel" for
// good; the step in progress is marked "Canceled" and its open members may
// still confirm.
void WorkStop(int32_t work_id, const CValue& comment);
// Makes `new_user_id` the user of the member `member_id` of step `step_id`.
// Replacing a user by the same user changes nothing.
void ChangeWorkMember(int32_t work_id, int32_t step_id, int32_t member_id, int32_t new_user_id,
                      const CValue& comment);

}  // namespace WorkFlow

#endif  // MODULES_WORKFLOW_ROUTE_MEMBERS_H_
