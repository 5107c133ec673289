/*
 * Turns template calls on the "Report" object into operations of the report model. Invoke finds
 * the handler in the command table; the handler makes the access checks that belong to it, reads
 * request parameters or call arguments, and passes them on. Failed checks are thrown as integers,
 * so the operation behind them does not run. Writing a report spans several requests: InitDraft
 * fills the user's draft, SetDraft and its companions change it, CheckDraft tests it, and Entry or
 * Modify turns it into a report.
 */
#include "modules/projects/report_commands.h"

#include <string>

#include "framework/files/uploaded_files.h"
#include "framework/module_api/command_parameters.h"
#include "framework/templates/template.h"
#include "modules/projects/project_store.h"
#include "modules/projects/projects_errors.h"
#include "modules/projects/report_drafts.h"
#include "modules/projects/report_entry.h"
#include "modules/projects/report_forms.h"
#include "modules/projects/report_import.h"
#include "modules/projects/report_notify.h"
#include "modules/projects/report_personal.h"
#include "modules/projects/report_queries.h"
#include "modules/projects/report_store.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// Nothing refers to this object by name: constructing it is what ties the class to the name
// "Report".
TCommandFactory<CReportCommands> commands_factory("Report");

int32_t Integer(const char* name) { return Parameter(name).AsLong(); }
std::string Text(const char* name) { return Parameter(name).AsText(); }
// Goes by whether the parameter has a value, so one left out of the request counts as off.
bool Flag(const char* name) { return !Parameter(name).IsEmpty(); }

// A null list counts as no arguments, so a handler that compares the count first can call GetAt
// without a null test of its own.
int32_t ArgumentCount(CValueCollection* arguments) { return arguments ? arguments->GetCount() : 0; }

// What the page's "$name" stands for: the request parameter, the running
// template's variable or the root object's property; without a page
// (tools, tests) the request parameter.
CValue Resolved(const char* name) {
  // Handed back as a copy, so the caller does not depend on where the page keeps the variable.
  CTemplate* page = GetPageTemplate();
  return CValue(page ? page->ResolveVariable(name) : Parameter(name));
}

CTimeOfDay ResolvedTime(const char* name) {
  const CValue value = Resolved(name);
  // An empty variable gives the default time, which the draft takes as "no time" and not as
  // midnight.
  return value.IsEmpty() ? CTimeOfDay() : value.AsTime();
}

CDate DateParameter(const char* name) { return Parameter(name).AsDate(); }

// 16702 unless the report exists and the user may read it.
void RequireReader(int32_t report_id) {
  // The login is checked first, so a caller who is not logged in gets that error and not 16702.
  RequireReportUser();
  if (!CanReadReport(report_id)) throw kErrorReportNotReadable;
}

// A reader who wrote the report or manages reports. An unknown report is
// left to the operation, which tells it apart.
void RequireWriter(int32_t report_id) {
  const int32_t user_id = RequireReportUser();
  CScriptObject* report = FindReport(report_id);
  if (!report) return;
  // Reading is tested before authorship, and being a manager does not replace it: a manager who
  // may not read the report gets 16702, while a reader who neither wrote it nor manages reports
  // gets 16701.
  if (!CanReadReport(report_id)) throw kErrorReportNotReadable;
  if (report->GetProperty("UID").AsLong() != user_id && !IsReportManager()) {
    throw kErrorReportNotManager;
  }
}

// A reader of an existing report (501 for an unknown one).
void RequireExistingReader(int32_t report_id) {
  RequireReportUser();
  // Must come before RequireReader, which would answer 16702 for an unknown report and so hide
  // that it does not exist.
  if (!FindReport(report_id)) throw kErrorObjectNotFound;
  RequireReader(report_id);
}

}  // namespace

// A handler can be reached through Invoke only by its entry here, so a new command needs both the
// method and a row in this list.
const CReportCommands::Command CReportCommands::kCommandList[] = {
    {"ClearDraft", &CReportCommands::ClearDraft},
    {"InitDraft", &CReportCommands::InitDraft},
    {"SetDraft", &CReportCommands::SetDraft},
    {"CheckDraft", &CReportCommands::CheckDraft},
    {"SetDraftNotify", &CReportCommands::SetDraftNotify},
    {"SetDraftCompany", &CReportCommands::SetDraftCompany},
    {"Entry", &CReportCommands::Entry},
    {"Modify", &CReportCommands::Modify},
    {"Delete", &CReportCommands::Delete},
    {"AddNotify", &CReportCommands::AddNotify},
    {"AddComment", &CReportCommands::AddComment},
    {"DeleteComment", &CReportCommands::DeleteComment},
    {"Public", &CReportCommands::Public},
    {"CleanNotifiedData", &CReportCommands::CleanNotifiedData},
    {"Read", &CReportCommands::Read},
    {"Subscribe", &CReportCommands::Subscribe},
    {"Unsubscribe", &CReportCommands::Unsubscribe},
    {"SetException", &CReportCommands::SetException},
    {"IsException", &CReportCommands::IsException},
    {"SetPersonalView", &CReportCommands::SetPersonalView},
    {"ClearPersonalArgs", &CReportCommands::ClearPersonalArgs},
    {"GetPersonalArg", &CReportCommands::GetPersonalArg},
    {"SetPersonalArg", &CReportCommands::SetPersonalArg},
    {"SetFixedItem", &CReportCommands::SetFixedItem},
    {"AddItem", &CReportCommands::AddItem},
    {"ModifyItem", &CReportCommands::ModifyItem},
    {"DeleteItem", &CReportCommands::DeleteItem},
    {"AddQuery", &CReportCommands::AddQuery},
    {"ModifyQuery", &CReportCommands::ModifyQuery},
    {"DeleteQuery", &CReportCommands::DeleteQuery},
    {"SetSearchCondition", &CReportCommands::SetSearchCondition},
    {"IsManager", &CReportCommands::IsManager},
    {"AccessManage", &CReportCommands::AccessManage},
    {"SetManager", &CReportCommands::SetManager},
    {"AccessRead", &CReportCommands::AccessRead},
    {"DeleteAll", &CReportCommands::DeleteAll},
    {"ImportCSV", &CReportCommands::ImportCSV},
};
// Defined below the list it is built from: objects in one source file are initialized in the order
// of their definitions.
const TCommandTable<CReportCommands::Command> CReportCommands::kCommands(kCommandList);

// The answer is a reference that outlives the handler, so handlers return the constants of CValue,
// the shared result behind IntResult or a reference an operation gave them, but not a local value.
const CValue& CReportCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

// --- the draft ---------------------------------------------------------------------

const CValue& CReportCommands::ClearDraft(CValueCollection*) {
  RequireReportUser();
  ClearReportDraft();
  return CValue::Null;
}

const CValue& CReportCommands::InitDraft(CValueCollection*) {
  RequireReportUser();
  // The first parameter present wins, in the order "RID", "SID", "EID". A request with "SID" 7 and
  // "EID" 3 copies report 7 and ignores the event.
  if (!Parameter("RID").IsEmpty()) {
    InitReportDraftFromReport(Integer("RID"));
  } else if (!Parameter("SID").IsEmpty()) {
    InitReportDraftFromReport(Integer("SID"));
  } else if (!Parameter("EID").IsEmpty()) {
    // The date tells which occurrence is meant when the event is a series.
    InitReportDraftFromEvent(Integer("EID"), DateParameter("Date"));
  } else {
    // A "CID" of 0 starts the draft without a company.
    InitReportDraft(Integer("CID"));
  }
  return CValue::Null;
}

const CValue& CReportCommands::SetDraft(CValueCollection*) {
  RequireReportUser();
  // Date and times are resolved through the page, so a template can supply them in its own
  // variables; subject and partner come from the request alone. The whole parameter list goes
  // along because names such as "Member" and "Company" may occur several times and the form items
  // are looked up by their ids.
  SetReportDraft(Parameter("Subject"), Parameter("Partner"), Resolved("SetDate").AsDate(),
                 ResolvedTime("SetTime"), ResolvedTime("EndTime"), Parameters(),
                 &GetRequestUploads());
  return CValue::Null;
}

const CValue& CReportCommands::CheckDraft(CValueCollection*) {
  RequireReportUser();
  // With true the draft must also name at least one company and one member.
  CheckReportDraft(true);
  return CValue::Null;
}

const CValue& CReportCommands::SetDraftNotify(CValueCollection*) {
  RequireReportUser();
  // Replaces the notify list with the users ticked and marks the draft, so that a later SetDraft
  // leaves the selection alone.
  SetReportDraftNotify(Parameters());
  return CValue::Null;
}

const CValue& CReportCommands::SetDraftCompany(CValueCollection*) {
  RequireReportUser();
  AddReportDraftCompany(Parameter("CompanyID"));
  return CValue::Null;
}

// --- reports -----------------------------------------------------------------------

const CValue& CReportCommands::Entry(CValueCollection*) {
  RequireReportUser();
  const bool is_private = Flag("Private");
  // The event counts only when "SID" is empty, which matches the order in InitDraft: a draft
  // copied from a report is entered as a plain report even if "EID" is still in the request.
  if (Flag("SID") || !Flag("EID")) return IntResult(EnterReport(is_private));
  return IntResult(EnterReportForEvent(Integer("EID"), DateParameter("Date"), is_private));
}

const CValue& CReportCommands::Modify(CValueCollection*) {
  // For an unknown report RequireWriter returns without an error, so ModifyReport is reached and
  // has to deal with the id itself.
  RequireWriter(Integer("RID"));
  ModifyReport(Integer("RID"));
  return CValue::Null;
}

const CValue& CReportCommands::Delete(CValueCollection*) {
  RequireWriter(Integer("RID"));
  DeleteReport(Integer("RID"));
  return CValue::Null;
}

const CValue& CReportCommands::AddNotify(CValueCollection*) {
  // Unlike RequireWriter this refuses an unknown report at once, so the operation below runs only
  // for a report that was found.
  RequireExistingReader(Integer("RID"));
  AddReportNotify(Integer("RID"), Parameters());
  return CValue::Null;
}

const CValue& CReportCommands::AddComment(CValueCollection*) {
  RequireExistingReader(Integer("RID"));
  AddReportComment(Integer("RID"), Parameter("Comment"), Integer("Group"));
  return CValue::Null;
}

const CValue& CReportCommands::DeleteComment(CValueCollection*) {
  const int32_t user_id = RequireReportUser();
  CScriptObject* report = FindReport(Integer("RID"));
  if (!report) throw kErrorObjectNotFound;
  // The comment itself is needed to learn who wrote it, so the lookups are done here and not by
  // one of the helpers above. A report without a comment list and an unknown comment id end in the
  // same error.
  CObjectCollection* comments = GetObjectCollection(report->GetObject("Comments"));
  CScriptObject* comment = comments ? comments->Get(Integer("CommentID")) : nullptr;
  if (!comment) throw kErrorObjectNotFound;
  // One match is enough. For a comment by user 5 on a report by user 8, users 5 and 8 and the
  // managers pass, and anybody else gets 16701.
  if (comment->GetProperty("UID").AsLong() != user_id &&
      report->GetProperty("UID").AsLong() != user_id && !IsReportManager()) {
    throw kErrorReportNotManager;
  }
  DeleteReportComment(Integer("RID"), Integer("CommentID"));
  return CValue::Null;
}

const CValue& CReportCommands::Public(CValueCollection*) {
  RequireWriter(Integer("RID"));
  MakeReportPublic(Integer("RID"));
  return CValue::Null;
}

const CValue& CReportCommands::CleanNotifiedData(CValueCollection*) {
  RequireReportUser();
  CleanNotifiedReports();
  return CValue::Null;
}

const CValue& CReportCommands::Read(CValueCollection*) {
  RequireReportUser();
  ReadReport(Integer("RID"));
  return CValue::Null;
}

const CValue& CReportCommands::Subscribe(CValueCollection*) {
  RequireExistingReader(Integer("RID"));
  SubscribeReport(Integer("RID"));
  return CValue::Null;
}

const CValue& CReportCommands::Unsubscribe(CValueCollection*) {
  // Only the login is checked here, unlike in Subscribe, so losing read access does not by itself
  // stop a user from unsubscribing.
  RequireReportUser();
  UnsubscribeReport(Integer("RID"));
  return CValue::Null;
}

const CValue& CReportCommands::SetException(CValueCollection*) {
  RequireReportUser();
  SetReportExceptions(Parameters());
  return CValue::Null;
}

const CValue& CReportCommands::IsException(CValueCollection* arguments) {
  // Takes the date first and the event id second. Too few arguments or no user give null, the same
  // answer as "no exception", so a template can ask without risking an error.
  if (ArgumentCount(arguments) < 2 || CurrentProjectUserId() == 0) return CValue::Null;
  const CDate date = arguments->GetAt(0).AsDate();
  const int32_t event_id = arguments->GetAt(1).AsLong();
  return IsReportException(date, event_id) ? CValue::True : CValue::Null;
}

const CValue& CReportCommands::AccessRead(CValueCollection* arguments) {
  // Meant to be called for its throw: a refusal ends the request, while null lets the page go on.
  // Without an argument there is no report to ask about, and the answer is False.
  if (ArgumentCount(arguments) < 1) return CValue::False;
  if (!CanReadReport(arguments->GetAt(0).AsLong())) throw kErrorReportNotReadable;
  return CValue::Null;
}

const CValue& CReportCommands::DeleteAll(CValueCollection*) {
  RequireReportManager();
  DeleteAllReports();
  return CValue::Null;
}

const CValue& CReportCommands::ImportCSV(CValueCollection*) {
  // The import makes any user the author of reports.
  RequireReportManager();
  // "ItemName" is read as a number, in spite of its name.
  ImportReportFile(Integer("ItemName"));
  return CValue::Null;
}

// --- personal view and arguments ---------------------------------------------------

const CValue& CReportCommands::SetPersonalView(CValueCollection*) {
  SetReportPersonalView(Parameters());
  return CValue::Null;
}

const CValue& CReportCommands::ClearPersonalArgs(CValueCollection*) {
  ClearReportPersonalArgs();
  return CValue::Null;
}

const CValue& CReportCommands::GetPersonalArg(CValueCollection* arguments) {
  if (ArgumentCount(arguments) < 1) return CValue::Null;
  // The local string keeps the characters alive for the whole call, since only a pointer to them
  // is passed.
  const std::string name = arguments->GetAt(0).AsText();
  return GetReportPersonalArg(name.c_str());
}

const CValue& CReportCommands::SetPersonalArg(CValueCollection* arguments) {
  // Both the name and the value must be given. A missing value changes nothing; to empty an
  // argument, the call has to pass an empty value.
  if (ArgumentCount(arguments) < 2) return CValue::Null;
  const std::string name = arguments->GetAt(0).AsText();
  // A copy: the argument list may hold the shared result value.
  const CValue value(arguments->GetAt(1));
  SetReportPersonalArg(name.c_str(), value);
  return CValue::Null;
}

// --- the form ----------------------------------------------------------------------

const CValue& CReportCommands::SetFixedItem(CValueCollection*) {
  // Both flags are passed on every call: leaving "Necessary" out of the request hands over false
  // and not "unchanged".
  SetReportFixedItem(Text("Item").c_str(), Flag("Disable"), Flag("Necessary"));
  return CValue::Null;
}

const CValue& CReportCommands::AddItem(CValueCollection*) {
  // Answers the operation's number, unlike ModifyItem and DeleteItem, whose callers already hold
  // the id.
  return IntResult(AddReportFormItem(Parameters()));
}

const CValue& CReportCommands::ModifyItem(CValueCollection*) {
  ModifyReportFormItem(Integer("ID"), Parameters());
  return CValue::Null;
}

const CValue& CReportCommands::DeleteItem(CValueCollection*) {
  DeleteReportFormItem(Integer("ID"));
  return CValue::Null;
}

// --- queries -----------------------------------------------------------------------

const CValue& CReportCommands::AddQuery(CValueCollection*) {
  // The temporary string from Text lives until the end of the full expression, so its pointer
  // stays valid during the call.
  return IntResult(AddReportQuery(Text("Name").c_str(), Integer("OR"), Integer("CC"),
                                  Integer("Limited"), Parameters()));
}

const CValue& CReportCommands::ModifyQuery(CValueCollection*) {
  ModifyReportQuery(Integer("ID"), Text("Name").c_str(), Integer("OR"), Integer("CC"),
                    Integer("Limited"), Parameters());
  return CValue::Null;
}

const CValue& CReportCommands::DeleteQuery(CValueCollection*) {
  DeleteReportQuery(Integer("ID"));
  return CValue::Null;
}

const CValue& CReportCommands::SetSearchCondition(CValueCollection*) {
  // Takes the same "OR", "CC" and parameter list as a query but no name, id or "Limited".
  SetReportSearchCondition(Integer("OR"), Integer("CC"), Parameters());
  return CValue::Null;
}

// --- managers ----------------------------------------------------------------------

const CValue& CReportCommands::IsManager(CValueCollection*) {
  // "No" is null and not an error, so a template can use the answer as a condition; AccessManage
  // puts the same question but throws on "no".
  return IsReportManager() ? CValue::True : CValue::Null;
}

const CValue& CReportCommands::AccessManage(CValueCollection*) {
  if (!IsReportManager()) throw kErrorReportNotManager;
  return CValue::Null;
}

const CValue& CReportCommands::SetManager(CValueCollection*) {
  SetReportManagers(Integer("Authorize"), Parameters());
  return CValue::Null;
}
