/*
 * Turns workflow commands called by name into calls of the WorkFlow functions. Invoke finds the
 * name in a static table of member pointers; the chosen method takes its input from the request's
 * parameters or from the argument list, checks what it must, and passes it on. Answers are null,
 * an integer, a truth value or text, while failures are thrown as integer codes. An answer may sit
 * in the shared CValue::Result, so a caller that wants to keep it must copy it before the next
 * command runs.
 */
#include "modules/workflow/workflow_commands.h"

#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "modules/workflow/command_support.h"
#include "modules/workflow/form_definitions.h"
#include "modules/workflow/item_values.h"
#include "modules/workflow/workflow_errors.h"
#include "modules/workflow/workflow_store.h"
#include "modules/workflow/workflow_values.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// Ties the class to the name under which callers, the table test among them, fetch the command
// object from the root's commands.
TCommandFactory<CWorkFlowCommands> commands_factory("WorkFlow");

// Upper limit for the decimals a caller may ask of ValueToString; larger requests are cut to it
// without an error.
constexpr int32_t kMaxDecimals = 9;

}  // namespace

using namespace workflow_command;

// Pairs each public name with its method. Lookup ignores case, so two names must not differ by
// case alone. A new command needs an entry here and a row in the table test, which compares the
// counts.
const CWorkFlowCommands::Command CWorkFlowCommands::kCommandList[] = {
    {"FolderAdd", &CWorkFlowCommands::FolderAdd},
    {"FolderModify", &CWorkFlowCommands::FolderModify},
    {"FormAdd", &CWorkFlowCommands::FormAdd},
    {"FormCopy", &CWorkFlowCommands::FormCopy},
    {"FormInfo", &CWorkFlowCommands::FormInfo},
    {"FormMemo", &CWorkFlowCommands::FormMemo},
    {"FormDelete", &CWorkFlowCommands::FormDelete},
    {"FormSubject", &CWorkFlowCommands::FormSubject},
    {"FormOrder", &CWorkFlowCommands::FormOrder},
    {"ItemAdd", &CWorkFlowCommands::ItemAdd},
    {"ItemModify", &CWorkFlowCommands::ItemModify},
    {"ItemCopy", &CWorkFlowCommands::ItemCopy},
    {"ItemMove", &CWorkFlowCommands::ItemMove},
    {"TitleDelete", &CWorkFlowCommands::TitleDelete},
    {"WorkCreate", &CWorkFlowCommands::WorkCreate},
    {"WorkDelete", &CWorkFlowCommands::WorkDelete},
    {"WorkRemove", &CWorkFlowCommands::WorkRemove},
    {"WorkCancel", &CWorkFlowCommands::WorkCancel},
    {"WorkModify", &CWorkFlowCommands::WorkModify},
    {"WorkRoute", &CWorkFlowCommands::WorkRoute},
    {"WorkCheck", &CWorkFlowCommands::WorkCheck},
    {"WorkSend", &CWorkFlowCommands::WorkSend},
    {"WorkHandle", &CWorkFlowCommands::WorkHandle},
    {"WorkFinish", &CWorkFlowCommands::WorkFinish},
    {"WorkItemValue", &CWorkFlowCommands::WorkItemValue},
    {"FilesClear", &CWorkFlowCommands::FilesClear},
    {"FileClear", &CWorkFlowCommands::FileClear},
    {"Authorize", &CWorkFlowCommands::Authorize},
    {"IsManager", &CWorkFlowCommands::IsManager},
    {"SetManager", &CWorkFlowCommands::SetManager},
    {"ValueToString", &CWorkFlowCommands::ValueToString},
    {"DateCheck", &CWorkFlowCommands::DateCheck},
    {"FormExportVer", &CWorkFlowCommands::FormExportVer},
    {"FormExportItemsLabel", &CWorkFlowCommands::FormExportItemsLabel},
    {"FormExportParallelType", &CWorkFlowCommands::FormExportParallelType},
    {"ImportFormCSV", &CWorkFlowCommands::ImportFormCSV},
    {"TitleAdd", &CWorkFlowCommands::TitleAdd},
    {"TitleModify", &CWorkFlowCommands::TitleModify},
    {"IsDecisionTitle", &CWorkFlowCommands::IsDecisionTitle},
    {"ChangeTitleOrder", &CWorkFlowCommands::ChangeTitleOrder},
    {"GetTitleDefUsers", &CWorkFlowCommands::GetTitleDefUsers},
    {"ChangeWorkMember", &CWorkFlowCommands::ChangeWorkMember},
    {"WorkStop", &CWorkFlowCommands::WorkStop},
    {"GetCurrentTitle", &CWorkFlowCommands::GetCurrentTitle},
    {"GetCurrentMember", &CWorkFlowCommands::GetCurrentMember},
    {"GetCurrentUserName", &CWorkFlowCommands::GetCurrentUserName},
    {"CheckWorkHandle", &CWorkFlowCommands::CheckWorkHandle},
    {"ClearTitleDraft", &CWorkFlowCommands::ClearTitleDraft},
    {"FormDraftSetDefUser", &CWorkFlowCommands::FormDraftSetDefUser},
    {"SetFormDraft", &CWorkFlowCommands::SetFormDraft},
    {"CreateListSearchTemporary", &CWorkFlowCommands::CreateListSearchTemporary},
    {"CompareAsString", &CWorkFlowCommands::CompareAsString},
    {"GetListIndex", &CWorkFlowCommands::GetListIndex},
    {"CheckSpace", &CWorkFlowCommands::CheckSpace},
};
// Defined after the list, so that the list is initialized by the time the constructor receives it.
const TCommandTable<CWorkFlowCommands::Command> CWorkFlowCommands::kCommands(kCommandList);

// An unknown or empty name answers null and throws nothing. Codes thrown by the command itself
// pass through to the caller.
const CValue& CWorkFlowCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

// --- folders and forms --------------------------------------------------------------

const CValue& CWorkFlowCommands::FolderAdd(CValueCollection*) {
  // A blank name throws before the store is called, so no nameless folder can be created.
  const CValue& name = RequireNonEmpty("Name", kErrorBlankText);
  return IntResult(WorkFlow::FolderAdd(name, Parameters()));
}

const CValue& CWorkFlowCommands::FolderModify(CValueCollection*) {
  // Renaming is what happens when none of the four operation parameters is given.
  int32_t operation = WorkFlow::kFolderRename;
  // Only presence counts, not the value, and the first match in this order wins. With FolderAdd=1
  // and FolderUp=1 the operation is kFolderAddForms and the folder doesn't move.
  if (!Parameter("FolderAdd").IsEmpty()) {
    operation = WorkFlow::kFolderAddForms;
  } else if (!Parameter("FolderRemove").IsEmpty()) {
    operation = WorkFlow::kFolderRemoveForms;
  } else if (!Parameter("FolderUp").IsEmpty()) {
    operation = WorkFlow::kFolderUp;
  } else if (!Parameter("FolderDown").IsEmpty()) {
    operation = WorkFlow::kFolderDown;
  }
  // All parameters go along because adding forms needs more than the ID: the form ids come in as
  // "Master".
  WorkFlow::FolderModify(IntParameter("ID"), operation, Parameters());
  return CValue::Null;
}

const CValue& CWorkFlowCommands::FormAdd(CValueCollection*) {
  const CValue& name = RequireNonEmpty("Name", kErrorBlankText);
  return IntResult(WorkFlow::FormAdd(name, IntParameter("Folder"), Parameter("Explain")));
}

const CValue& CWorkFlowCommands::FormCopy(CValueCollection*) {
  const CValue& name = RequireNonEmpty("Name", kErrorBlankText);
  return IntResult(WorkFlow::FormCopy(IntParameter("ID"), name, IntParameter("Folder"),
                                      Parameter("Explain"), Parameters()));
}

const CValue& CWorkFlowCommands::FormInfo(CValueCollection*) {
  // The name is demanded even if only the folder or the explanation is meant to change, since all
  // three are passed on in one call.
  const CValue& name = RequireNonEmpty("Name", kErrorBlankText);
  WorkFlow::FormInfo(IntParameter("ID"), name, IntParameter("Folder"), Parameter("Explain"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::FormMemo(CValueCollection*) {
  WorkFlow::FormMemo(IntParameter("ID"), Parameter("Detail"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::FormDelete(CValueCollection* arguments) {
  // Comes before the argument check, so a user who isn't a manager gets an error even with
  // unusable arguments.
  RequireManager();
  // A missing or non-integer id is no error here: the argument "x" answers 0 and nothing is
  // deleted.
  if (!HasIntArguments(arguments, 1)) return IntResult(0);
  return IntResult(WorkFlow::FormDelete(arguments->GetAt(0).AsInt()));
}

const CValue& CWorkFlowCommands::FormSubject(CValueCollection*) {
  WorkFlow::FormSubject(IntParameter("ID"), Parameter("Default"), Parameter("Comment"),
                        Parameter("Necessary"));
  return CValue::Null;
}

const CValue& CWorkFlowCommands::FormOrder(CValueCollection* arguments) {
  RequireUserId();
  if (!HasIntArguments(arguments, 3)) return CValue::False;
  // A first argument of 1 gives true, any other integer false. The last two arguments change
  // places on the way: 1, 7, 9 becomes FormOrder(true, 9, 7).
  return BoolResult(WorkFlow::FormOrder(arguments->GetAt(0).AsInt() == 1,
                                        arguments->GetAt(2).AsInt(),
                                        arguments->GetAt(1).AsInt()) != 0);
}

// --- items ------------------------------------------------------------------------------

const CValue& CWorkFlowCommands::ItemAdd(CValueCollection*) {
  // The type is passed on unchecked; an unsupported one such as "Memo" is refused further down
  // with code 10201.
  return IntResult(WorkFlow::ItemAdd(IntParameter("ID"), Parameter("Type"), Parameters()));
}

const CValue& CWorkFlowCommands::ItemModify(CValueCollection*) {
  WorkFlow::ItemModify(IntParameter("ID"), IntParameter("IID"), Parameter("Type"), Parameters());
  return CValue::Null;
}

const CValue& CWorkFlowCommands::ItemCopy(CValueCollection*) {
  // The items to copy are read from the parameters, where IID names them. The result is the id of
  // the first copy, and 0 is turned into null below.
  const int32_t first = WorkFlow::ItemCopy(IntParameter("ID"), Parameter("Suffix"), Parameters());
  return first != 0 ? IntResult(first) : CValue::Null;
}

const CValue& CWorkFlowCommands::ItemMove(CValueCollection*) {
  // Up is tested first and so wins if both are given. With neither, the command still answers null
  // and the order stays as it was.
  if (!Parameter("Up").IsEmpty()) {
    WorkFlow::ItemMove(true, IntParameter("ID"), Parameters());
  } else if (!Parameter("Down").IsEmpty()) {
    WorkFlow::ItemMove(false, IntParameter("ID"), Parameters());
  }
  return CValue::Null;
}

// --- works ---------------------------------------------------------------------------------

const CValue& CWorkFlowCommands::WorkRemove(CValueCollection* arguments) {
  RequireUserId();
  // Too few arguments count as nothing to do, unlike a wrong list name or id, which throw.
  if (Count(arguments) < 2) return CValue::Null;
  const char* list = arguments->GetAt(0).AsText();
  // The comparison ignores case, so "recept" is accepted. Any list other than the two known ones,
  // such as "Inbox", is refused before the id is looked at.
  const bool received = NameEquals(list, "Recept");
  if (!received && !NameEquals(list, "Sent")) throw kErrorObjectNotFound;
  // The id must already have arrived as an integer; text such as "x" is refused here and never
  // converted to 0.
  if (arguments->GetAt(1).GetType() != CValue::kInt) throw kErrorObjectNotFound;
  WorkFlow::WorkRemove(arguments->GetAt(1).AsInt(), received ? 1 : 0);
  return CValue::Null;
}

// --- managers and values -----------------------------------------------------------------

const CValue& CWorkFlowCommands::Authorize(CValueCollection*) {
  // The check is the whole command: a manager gets null, anyone else an error.
  RequireManager();
  return CValue::Null;
}

const CValue& CWorkFlowCommands::IsManager(CValueCollection*) {
  // No login is required, so a call without a user answers null and doesn't throw. Otherwise the
  // answer is the manager's own user id.
  const int32_t id = WorkFlow::IsManager();
  return id != 0 ? IntResult(id) : CValue::Null;
}

const CValue& CWorkFlowCommands::SetManager(CValueCollection*) {
  RequireManager();
  std::vector<int32_t> ids;
  // UID may occur several times, once per manager, so every pair is visited; a lookup by name
  // would yield a single value. Without any UID the list passed on is empty.
  for (CNameValuePair* pair : Parameters().pairs()) {
    if (NameEquals(pair->name.c_str(), "UID")) ids.push_back(pair->value.AsInt());
  }
  WorkFlow::SetManager(IntParameter("Authorize"), ids);
  return CValue::Null;
}

const CValue& CWorkFlowCommands::ValueToString(CValueCollection* arguments) {
  const int32_t count = Count(arguments);
  if (count == 0) return CValue::Null;
  // Without a second argument the value is -1. Negative numbers pass through, as only the upper
  // end is limited.
  int32_t decimals = count > 1 ? arguments->GetAt(1).AsInt() : -1;
  // Asking for 12 decimals gives 9: 1234.5678901234 becomes "1,234.567890123".
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;
  // Grouping is on unless the third argument is 0: 1234567 with -1 and 0 stays "1234567".
  const bool commas = count > 2 ? arguments->GetAt(2).AsInt() != 0 : true;
  std::string text;
  WorkFlow::ValueToString(arguments->GetAt(0), decimals, commas, text);
  // The method returns a reference, which can't refer to the local string, so the text goes into
  // the shared result. The next command may overwrite it.
  CValue::Result.SetText(text.c_str());
  return CValue::Result;
}

const CValue& CWorkFlowCommands::DateCheck(CValueCollection* arguments) {
  // Exactly two arguments replace the default names; with one or three, StartDate and EndDate are
  // used.
  const bool named = Count(arguments) == 2;
  // Copies: the second resolution may reuse the first one's result.
  const CValue first(
      ResolveInputValue(named ? arguments->GetAt(0).AsText() : "StartDate", Parameters()));
  const CValue second(
      ResolveInputValue(named ? arguments->GetAt(1).AsText() : "EndDate", Parameters()));
  // Throws if the order is wrong: a StartDate of da.2024.3.2 with an EndDate of da.2024.3.1 ends
  // in 10411. A valid pair just answers null.
  WorkFlow::DateCheck(first.AsDate(), second.AsDate());
  return CValue::Null;
}

const CValue& CWorkFlowCommands::CreateListSearchTemporary(CValueCollection*) {
  WorkFlow::CreateListSearchTemporary();
  return CValue::Null;
}

const CValue& CWorkFlowCommands::CompareAsString(CValueCollection* arguments) {
  // Null keeps a call with too few arguments apart from 0, the answer for equal values such as
  // "Abc" and "aBC".
  if (Count(arguments) < 2) return CValue::Null;
  const CValue first(arguments->GetAt(0));
  const CValue second(arguments->GetAt(1));
  return IntResult(WorkFlowCompareValues(first, second));
}

const CValue& CWorkFlowCommands::GetListIndex(CValueCollection* arguments) {
  // Rights are checked before the argument count, so other users get the rights error whatever
  // they pass.
  RequireManager();
  if (Count(arguments) < 2) throw kErrorObjectNotFound;
  // Starting at -1 gives both outputs a defined value even if the call below finds no neighbour to
  // report.
  int32_t previous = -1;
  int32_t next = -1;
  const int32_t result = WorkFlow::GetListIndex(arguments->GetAt(0).AsInt(),
                                                arguments->GetAt(1).AsInt(), &previous, &next);
  // A command returns one value only, so the two positions go back through the request's
  // parameters. They are written for a false answer as well, replacing anything the request held
  // there.
  SetIntParameter("Prev", previous);
  SetIntParameter("Next", next);
  return BoolResult(result != 0);
}

const CValue& CWorkFlowCommands::CheckSpace(CValueCollection* arguments) {
  RequireUserId();
  // No argument at all isn't treated as blank text: it answers false, whereas "  " answers true
  // and "a " false.
  if (Count(arguments) == 0) return CValue::False;
  const CValue text(arguments->GetAt(0));
  return BoolResult(IsBlankText(text.AsUString()));
}
