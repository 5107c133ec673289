// The route commands of CWorkFlowCommands: acting on a work, stopping it,
// changing its members, and the queries of the route that pages make.
#include <string>
#include <vector>

#include "modules/workflow/command_support.h"
#include "modules/workflow/route_handling.h"
#include "modules/workflow/route_members.h"
#include "modules/workflow/workflow_commands.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

using namespace workflow_command;

// No login check here: the engine's WorkHandle makes it, after the buttons have been looked at. A
// request with no button therefore gets 10201 whether or not a user is logged in.
const CValue& CWorkFlowCommands::WorkHandle(CValueCollection*) {
  // The buttons of the page: which one was pressed counts, not its value.
  const bool approve = Parameters().Find("Approve") != nullptr;
  const bool reject = Parameters().Find("Reject") != nullptr;
  const bool confirm = Parameters().Find("Confirm") != nullptr;
  if (!approve && !reject && !confirm) throw kErrorUnknownChoice;
  WorkFlow::WorkHandle(IntParameter("WID"), approve, reject, confirm, Parameter("Comment"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkFinish(CValueCollection*) {
  RequireUserId();
  // A request may carry several WID pairs, one for each work, so the pairs are walked instead of
  // looking up one value. WID=5 and WID=7 give {5, 7}; with no WID the list stays empty.
  std::vector<int32_t> ids;
  for (CNameValuePair* pair : Parameters().pairs()) {
    if (NameEquals(pair->name.c_str(), "WID")) ids.push_back(pair->value.AsInt());
  }
  WorkFlow::WorkFinish(ids);
  return CValue::Null;
}

const CValue& CWorkFlowCommands::ChangeWorkMember(CValueCollection*) {
  RequireUserId();
  // Checked ahead of the parameters, so with route changes switched off the caller gets 16321 even
  // when an id is blank.
  if (WorkFlowAllowChangeRoute() == 0) throw kErrorChangeRouteOff;
  // A blank id is reported as an object not found (501), a blank new user as blank text (10204).
  const int32_t work_id = RequireNonEmpty("WID", kErrorObjectNotFound).AsInt();
  const int32_t step_id = RequireNonEmpty("TID", kErrorObjectNotFound).AsInt();
  const int32_t member_id = RequireNonEmpty("MID", kErrorObjectNotFound).AsInt();
  const int32_t new_user_id = RequireNonEmpty("NewUser", kErrorBlankText).AsInt();
  WorkFlow::ChangeWorkMember(work_id, step_id, member_id, new_user_id, Parameter("Comment"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkStop(CValueCollection*) {
  RequireUserId();
  WorkFlow::WorkStop(IntParameter("WID"), Parameter("CancelComment"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::GetCurrentTitle(CValueCollection* arguments) {
  const int32_t user_id = RequireUserId();
  // Two integers are required although only the first, the work's id, is read. With one the answer
  // is 0, the same as for no step.
  if (!HasIntArguments(arguments, 2)) return IntResult(0);
  CScriptObject* work = GetWork(arguments->GetAt(0).AsInt());
  CScriptObject* step = WorkFlow::GetCurrentTitle(WorkFlowTitles(work, nullptr), user_id);
  return IntResult(step ? step->GetId() : 0);
}

const CValue& CWorkFlowCommands::GetCurrentMember(CValueCollection* arguments) {
  RequireUserId();
  // Cleared before the arguments are checked, so that a page asking about several members does not
  // see the 1 of an earlier call.
  SetIntParameter("ChangedMember", 0);
  if (!HasIntArguments(arguments, 3)) return IntResult(0);
  int32_t changed = 0;
  const int32_t member_id =
      WorkFlow::GetCurrentMember(arguments->GetAt(0).AsInt(), arguments->GetAt(1).AsInt(),
                                 arguments->GetAt(2).AsInt(), &changed);
  if (changed != 0) SetIntParameter("ChangedMember", 1);
  return IntResult(member_id);
}

const CValue& CWorkFlowCommands::GetCurrentUserName(CValueCollection* arguments) {
  RequireUserId();
  if (!HasIntArguments(arguments, 1)) return CValue::Null;
  const CUString names = WorkFlow::GetCurrentUserName(arguments->GetAt(0).AsInt());
  // The reference returned is to the shared CValue::Result, so the names last only until another
  // result is stored there.
  CValue::Result.SetUString(names);
  return CValue::Result;
}
