// The command handlers of route steps, step drafts, work drafts and
// filing. Each reads its request parameters and arguments and calls one
// operation of route_titles.h or work_drafts.h.
#include <strings.h>

#include <string>
#include <vector>

#include "framework/office/office.h"
#include "modules/workflow/command_support.h"
#include "modules/workflow/item_values.h"
#include "modules/workflow/route_titles.h"
#include "modules/workflow/work_drafts.h"
#include "modules/workflow/workflow_commands.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "store/base/number_text.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"

using namespace workflow_command;

namespace {

// "Type" of TitleAdd: any other text than these is a serial step.
int32_t AddedStepType(const CValue& type) {
  const char* text = type.AsText();
  if (NameEquals(text, "Parallel")) return kStepParallel;
  if (NameEquals(text, "Confirm")) return kStepConfirm;
  return kStepSerial;
}

// "Type" of TitleModify, where only the three names count.
int32_t ModifiedStepType(const CValue& type) {
  const char* text = type.AsText();
  if (NameEquals(text, "Serial")) return kStepSerial;
  if (NameEquals(text, "Parallel")) return kStepParallel;
  if (NameEquals(text, "Confirm")) return kStepConfirm;
  throw kErrorBlankText;
}

// The default members a step form sends: for several members, every
// parameter named by a user id (a check box; its value is not read); for
// one member, "DefUser".
std::vector<int32_t> StepUserIds(int32_t parallel_type) {
  std::vector<int32_t> ids;
  if (parallel_type == kStepSerial) {
    const CValue& user = Parameter("DefUser");
    if (!user.IsEmpty() && user.GetType() == CValue::kInt) ids.push_back(user.AsInt());
    return ids;
  }
  for (CNameValuePair* pair : Parameters().pairs()) {
    const std::string& name = pair->name;
    if (IsIntegerText(name.c_str(), static_cast<int>(name.size()))) {
      ids.push_back(Atol(name.c_str()));
    }
  }
  return ids;
}

// The users a step draft form chose: "DefUser" for a serial step, else
// check boxes named by user id, or the one named "0" for a left-out member.
std::vector<int32_t> DraftUserIds(bool serial) {
  std::vector<int32_t> ids;
  if (serial) {
    const CValue& user = Parameter("DefUser");
    if (user.IsEmpty()) return ids;
    const int32_t id = user.AsInt();
    if (id == 0 || FindOfficeUser(id)) ids.push_back(id);
    return ids;
  }
  if (CValue(ResolveInputValue("0", Parameters())).AsInt() != 0) {
    ids.push_back(0);
    return ids;
  }
  ForEachMember(GetRoot()->GetObject("Users"), [&](CScriptObject* user) {
    const int32_t id = user->GetId();
    const std::string name = std::to_string(id);
    if (CValue(ResolveInputValue(name.c_str(), Parameters())).AsInt() != 0) ids.push_back(id);
    return true;
  });
  return ids;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// The step of the work whose "<id>.Add" or "<id>.Remove" button was
// pressed: per step, the first parameter named so decides, and only when
// its value is not empty. Null when no step was named.
CScriptObject* RouteStepToChange(CScriptObject* work, bool* add) {
  CScriptObject* chosen = nullptr;
  ForEachMember(work->GetObject("Titles"), [&](CScriptObject* step) {
    const std::string id = std::to_string(step->GetId());
    for (CNameValuePair* pair : Parameters().pairs()) {
      const bool adding = StartsWithNoCase(pair->name, id + ".Add");
      if (!adding && !StartsWithNoCase(pair->name, id + ".Remove")) continue;
      if (pair->value.IsEmpty()) return true;
      chosen = step;
      *add = adding;
      return false;
    }
    return true;
  });
  return chosen;
}

}  // namespace

// --- route steps ----------------------------------------------------------------------

const CValue& CWorkFlowCommands::TitleDelete(CValueCollection*) {
  return IntResult(WorkFlow::TitleDelete(IntParameter("ID"), IntParameter("TID")));
}

const CValue& CWorkFlowCommands::TitleAdd(CValueCollection* arguments) {
  RequireUserId();
  if (Count(arguments) < 1) throw kErrorObjectNotFound;
  const CValue kind(arguments->GetAt(0));
  const CValue& form = RequireNonEmpty("ID", kErrorObjectNotFound);
  const CValue& name_index = RequireNonEmpty("TitleIDSel", kErrorBlankText);
  const int32_t type = AddedStepType(RequireNonEmpty("Type", kErrorBlankText));
  const int32_t id =
      WorkFlow::TitleAdd(form.AsInt(), kind, name_index.AsInt(), type, StepUserIds(type));
  return id != 0 ? IntResult(id) : CValue::Null;
}

const CValue& CWorkFlowCommands::TitleModify(CValueCollection*) {
  RequireNonEmpty("TitleName", kErrorBlankText);
  const int32_t type = ModifiedStepType(Parameter("Type"));
  WorkFlow::TitleModify(IntParameter("ID"), IntParameter("TID"), IntParameter("TitleIDSel"), type,
                        StepUserIds(type));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::IsDecisionTitle(CValueCollection* arguments) {
  RequireUserId();
  if (!HasIntArguments(arguments, 2)) return CValue::False;
  return BoolResult(
      WorkFlow::IsDecisionTitle(arguments->GetAt(0).AsInt(), arguments->GetAt(1).AsInt()) != 0);
}

const CValue& CWorkFlowCommands::ChangeTitleOrder(CValueCollection* arguments) {
  RequireUserId();
  if (!HasIntArguments(arguments, 3)) return CValue::False;
  return BoolResult(WorkFlow::ChangeTitleOrder(arguments->GetAt(0).AsInt() == 1,
                                               arguments->GetAt(1).AsInt(),
                                               arguments->GetAt(2).AsInt()) != 0);
}

const CValue& CWorkFlowCommands::GetTitleDefUsers(CValueCollection* arguments) {
  RequireUserId();
  if (!HasIntArguments(arguments, 4)) return CValue::False;
  CValue::Result.SetUString(WorkFlow::GetTitleDefUsers(
      arguments->GetAt(0).AsInt(), arguments->GetAt(1).AsInt(),
      arguments->GetAt(2).AsInt() != 0, arguments->GetAt(3).AsInt() != 0));
  return CValue::Result;
}

// --- the step draft ---------------------------------------------------------------------

const CValue& CWorkFlowCommands::ClearTitleDraft(CValueCollection*) {
  WorkFlow::ClearTitleDraft();
  return CValue::Null;
}

const CValue& CWorkFlowCommands::FormDraftSetDefUser(CValueCollection* arguments) {
  if (Count(arguments) < 2) throw kErrorObjectNotFound;
  const CValue kind(arguments->GetAt(0));
  const int32_t user_id = arguments->GetAt(1).AsInt();
  WorkFlow::FormDraftSetDefUser(user_id >= 0, kind, user_id);
  return CValue::Null;
}

const CValue& CWorkFlowCommands::SetFormDraft(CValueCollection* arguments) {
  const CValue index(Count(arguments) > 0 ? arguments->GetAt(0) : CValue::Null);
  const CValue& kind = Parameter("Type");
  const bool serial = !kind.IsEmpty() && NameEquals(kind.AsText(), "Serial");
  WorkFlow::SetFormDraft(kind, Parameter("TitleName"), !index.IsEmpty(), index,
                         DraftUserIds(serial));
  return CValue::Null;
}

// --- work drafts and filing ------------------------------------------------------------

const CValue& CWorkFlowCommands::WorkCreate(CValueCollection*) {
  RequireUserId();
  return IntResult(WorkFlow::WorkCreate(Parameters()));
}

const CValue& CWorkFlowCommands::WorkDelete(CValueCollection*) {
  RequireManager();
  WorkFlow::WorkDelete(IntParameter("WID"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkCancel(CValueCollection*) {
  RequireUserId();
  WorkFlow::WorkCancel();
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkModify(CValueCollection*) {
  RequireUserId();
  if (!Parameter("WID").IsEmpty()) WorkFlow::WorkModify(Parameters());
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkRoute(CValueCollection*) {
  RequireUserId();
  const int32_t work_id = IntParameter("WID");
  bool add = false;
  CScriptObject* step = RouteStepToChange(GetWork(work_id), &add);
  if (!step) return CValue::Null;
  std::vector<int32_t> ids;
  if (add) {
    if (Parameter("UID").IsEmpty()) return CValue::Null;
    for (CNameValuePair* pair : Parameters().pairs()) {
      if (!NameEquals(pair->name.c_str(), "UID")) continue;
      const int32_t id = pair->value.AsInt();
      if (id == 0) {
        ids.assign(1, 0);
        break;
      }
      if (FindOfficeUser(id)) ids.push_back(id);
    }
  } else {
    if (Parameter("In").IsEmpty()) return CValue::Null;
    for (CNameValuePair* pair : Parameters().pairs()) {
      if (NameEquals(pair->name.c_str(), "In")) ids.push_back(pair->value.AsInt());
    }
  }
  return IntResult(
      WorkFlow::WorkRoute(add, work_id, step->GetId(), ids, Parameter("Omission")));
}

const CValue& CWorkFlowCommands::WorkCheck(CValueCollection*) {
  RequireUserId();
  WorkFlow::WorkCheck(IntParameter("WID"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkSend(CValueCollection*) {
  WorkFlow::WorkSend(IntParameter("WID"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::WorkItemValue(CValueCollection* arguments) {
  RequireUserId();
  // The item and the work as arguments (a page filling a new work from an
  // earlier one names each item), else as the request's "IID" and "WID".
  const bool given = arguments != nullptr && arguments->GetCount() >= 2;
  const CValue item = given ? arguments->Item(0) : Parameter("IID");
  const CValue work = given ? arguments->Item(1) : Parameter("WID");
  if (item.IsEmpty() || work.IsEmpty()) return CValue::Null;
  // A third argument, the item's type now, leaves out a value of another.
  const CValue* type = given && arguments->GetCount() >= 3 ? &arguments->Item(2) : nullptr;
  CValue::Result.Assign(WorkFlow::WorkItemValue(item.AsInt(), work.AsInt(), type));
  return CValue::Result;
}

const CValue& CWorkFlowCommands::FilesClear(CValueCollection*) {
  WorkFlow::FilesClear(Parameters());
  return CValue::Null;
}

const CValue& CWorkFlowCommands::FileClear(CValueCollection*) {
  WorkFlow::FileClear(Parameters());
  return CValue::Null;
}

const CValue& CWorkFlowCommands::CheckWorkHandle(CValueCollection* arguments) {
  RequireUserId();
  if (!HasIntArguments(arguments, 1)) return CValue::False;
  return BoolResult(WorkFlow::CheckWorkHandle(arguments->GetAt(0).AsInt()) != 0);
}
