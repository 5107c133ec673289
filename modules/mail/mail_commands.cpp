#include "modules/mail/mail_commands.h"

#include <string>

#include "framework/module_services.h"
#include "framework/request_parameters.h"
#include "modules/mail/mail_settings.h"
#include "store/name_value_list.h"
#include "store/store_errors.h"
#include "store/value.h"
#include "store/value_collection.h"

namespace {

TCommandFactory<CMailCommands> commands_factory("Mail");

CNameValueList& Parameters() { return GetRequestParameters(); }
const CValue& Parameter(const char* name) { return Parameters().GetValue(name); }
int32_t IdParameter() { return Parameter("ID").AsInt(); }

const CValue& IntResult(int32_t value) {
  CValue::Result.SetInt(value);
  return CValue::Result;
}

const CValue& TextResult(const std::string& text) {
  CValue::Result.SetCString(text);
  return CValue::Result;
}

}  // namespace

const CMailCommands::Command CMailCommands::kCommands[kCommandCount] = {
    {"Send", nullptr},
    {"GetForwardFiles", nullptr},
    {"Receive", nullptr},
    {"GetMailCheckInterval", &CMailCommands::GetMailCheckInterval},
    {"PopupMailCheck", nullptr},
    {"CheckNewMail", nullptr},
    {"DELE", nullptr},
    {"Read", nullptr},
    {"DeleteAttachFiles", nullptr},
    {"AddMailServer", &CMailCommands::AddMailServer},
    {"ModifyMailServer", &CMailCommands::ModifyMailServer},
    {"DeleteMailServer", &CMailCommands::DeleteMailServer},
    {"SetAccount", &CMailCommands::SetAccount},
    {"SetMailLimit", &CMailCommands::SetMailLimit},
    {"GetMailConfig", &CMailCommands::GetMailConfig},
    {"GetCode", &CMailCommands::GetCode},
    {"SetUserAccount", &CMailCommands::SetUserAccount},
    {"SetUserSending", &CMailCommands::SetUserSending},
    {"AddSignature", &CMailCommands::AddSignature},
    {"ModifySignature", &CMailCommands::ModifySignature},
    {"DeleteSignature", &CMailCommands::DeleteSignature},
    {"GetVCalEntryURL", nullptr},
    {"MakeVCalendar", nullptr},
    {"OutputVCalendarValues", nullptr},
    {"CheckTotalSize", &CMailCommands::CheckTotalSize},
    {"GetTotalSize", &CMailCommands::GetTotalSize},
};

const CValue& CMailCommands::Invoke(const char* name, CValueCollection* arguments) {
  for (const Command& command : kCommands) {
    if (!NameEquals(name, command.name)) continue;
    return command.handler != nullptr ? (this->*command.handler)(arguments) : CValue::Null;
  }
  return CValue::Null;
}

const CValue& CMailCommands::GetMailCheckInterval(CValueCollection*) {
  return IntResult(::GetMailCheckInterval());
}

const CValue& CMailCommands::AddMailServer(CValueCollection*) {
  return IntResult(CreateMailServer(Parameters()));
}

const CValue& CMailCommands::ModifyMailServer(CValueCollection*) {
  UpdateMailServer(IdParameter(), Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::DeleteMailServer(CValueCollection*) {
  RemoveMailServer(IdParameter());
  return CValue::Null;
}

const CValue& CMailCommands::SetAccount(CValueCollection*) {
  SetMailAccountOfUser(IdParameter(), Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::SetMailLimit(CValueCollection*) {
  StoreMailLimits(Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::GetMailConfig(CValueCollection*) {
  CValue::Result.SetObjectRef(::GetMailConfig());
  return CValue::Result;
}

const CValue& CMailCommands::GetCode(CValueCollection*) {
  return TextResult(GetMailPasswordCode(Parameter("UID").AsInt()));
}

const CValue& CMailCommands::SetUserAccount(CValueCollection*) {
  StoreOwnMailAccount(Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::SetUserSending(CValueCollection*) {
  StoreMailSending(Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::AddSignature(CValueCollection*) {
  return IntResult(
      CreateMailSignature(Parameter("Name").AsUString(), Parameter("Data").AsUString()));
}

const CValue& CMailCommands::ModifySignature(CValueCollection*) {
  UpdateMailSignature(IdParameter(), Parameter("Name").AsUString(), Parameter("Data").AsUString());
  return CValue::Null;
}

const CValue& CMailCommands::DeleteSignature(CValueCollection*) {
  RemoveMailSignature(IdParameter());
  return CValue::Null;
}

const CValue& CMailCommands::CheckTotalSize(CValueCollection* arguments) {
  if (arguments == nullptr || arguments->GetCount() < 1) throw kErrorObjectNotFound;
  return CheckPersonalMailQuota(arguments->Item(0).AsInt()) ? CValue::True : CValue::False;
}

const CValue& CMailCommands::GetTotalSize(CValueCollection*) {
  return TextResult(FormatTotalMailSize());
}
