#include "modules/projects/report_commands.h"

#include <string>

#include "framework/request_parameters.h"
#include "modules/projects/report_errors.h"
#include "modules/projects/report_forms.h"
#include "modules/projects/report_personal.h"
#include "modules/projects/report_queries.h"
#include "store/name_value_list.h"
#include "store/value.h"
#include "store/value_collection.h"

namespace {

TCommandFactory<CReportCommands> commands_factory("Report");

const CNameValueList& Parameters() { return GetRequestParameters(); }
const CValue& Parameter(const char* name) { return GetRequestParameters().GetValue(name); }
int32_t Integer(const char* name) { return Parameter(name).AsLong(); }
std::string Text(const char* name) { return Parameter(name).AsText(); }
bool Flag(const char* name) { return !Parameter(name).IsEmpty(); }

const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

int32_t ArgumentCount(CValueCollection* arguments) { return arguments ? arguments->GetCount() : 0; }

}  // namespace

const CReportCommands::Command CReportCommands::kCommands[kCommandCount] = {
    {"ClearDraft", nullptr},
    {"InitDraft", nullptr},
    {"SetDraft", nullptr},
    {"CheckDraft", nullptr},
    {"SetDraftNotify", nullptr},
    {"SetDraftCompany", nullptr},
    {"Entry", nullptr},
    {"Modify", nullptr},
    {"Delete", nullptr},
    {"AddNotify", nullptr},
    {"AddComment", nullptr},
    {"DeleteComment", nullptr},
    {"Public", nullptr},
    {"CleanNotifiedData", nullptr},
    {"Read", nullptr},
    {"Subscribe", nullptr},
    {"Unsubscribe", nullptr},
    {"SetException", nullptr},
    {"IsException", nullptr},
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
    {"AccessRead", nullptr},
    {"DeleteAll", nullptr},
    {"ImportCSV", nullptr},
};

const CValue& CReportCommands::Invoke(const char* name, CValueCollection* arguments) {
  for (const Command& command : kCommands) {
    if (!NameEquals(name, command.name)) continue;
    return command.handler != nullptr ? (this->*command.handler)(arguments) : CValue::Null;
  }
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
  const std::string name = arguments->GetAt(0).AsText();
  return GetReportPersonalArg(name.c_str());
}

const CValue& CReportCommands::SetPersonalArg(CValueCollection* arguments) {
  if (ArgumentCount(arguments) < 2) return CValue::Null;
  const std::string name = arguments->GetAt(0).AsText();
  // A copy: the argument list may hold the shared result value.
  const CValue value(arguments->GetAt(1));
  SetReportPersonalArg(name.c_str(), value);
  return CValue::Null;
}

// --- the form ----------------------------------------------------------------------

const CValue& CReportCommands::SetFixedItem(CValueCollection*) {
  SetReportFixedItem(Text("Item").c_str(), Flag("Disable"), Flag("Necessary"));
  return CValue::Null;
}

const CValue& CReportCommands::AddItem(CValueCollection*) {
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
  SetReportSearchCondition(Integer("OR"), Integer("CC"), Parameters());
  return CValue::Null;
}

// --- managers ----------------------------------------------------------------------

const CValue& CReportCommands::IsManager(CValueCollection*) {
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
