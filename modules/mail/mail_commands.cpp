/*
 * Makes the mail operations callable by name from scripts: Invoke hands the name to a table, which
 * pairs it with a member function. The handlers are thin. They take input from the positional
 * Invoke arguments, the request parameters or both, make their checks first, and leave the work to
 * the mail functions. Results go back as references, either to fixed values such as CValue::Null
 * or to the shared CValue::Result, which a later command may overwrite.
 */
#include "modules/mail/mail_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "framework/module_api/command_parameters.h"
#include "framework/office/office.h"
#include "framework/request/cgi_application.h"
#include "modules/folders/personal/my_folder_elements.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_receive.h"
#include "modules/mail/mail_send.h"
#include "modules/mail/mail_vcalendar.h"

#include "framework/module_api/module_services.h"
#include "modules/mail/mail_settings.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

// Nothing below refers to this object; it is here for what its constructor does with the name
// "Mail" at start-up.
TCommandFactory<CMailCommands> commands_factory("Mail");

int32_t IdParameter() { return Parameter("ID").AsInt(); }

// The integer Invoke argument at `position`, 0 when absent.
int32_t IntArgument(CValueCollection* arguments, int32_t position) {
  // The null test comes first, so a call without a collection ends like one with too few
  // arguments. With one argument, position 0 is read and position 1 gives 0.
  return arguments != nullptr && arguments->GetCount() > position
             ? arguments->Item(position).AsInt()
             : 0;
}

// Throws instead of returning a flag, so the code after a call runs only with a current user. A
// missing root object counts as not logged in.
void RequireLogin() {
  COffice* root = GetRoot();
  if (root == nullptr || root->GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
}

// The returned reference stays valid because it names the shared result, not a local. Read it
// before another command stores its own result there.
const CValue& TextResult(const std::string& text) {
  CValue::Result.SetCString(text);
  return CValue::Result;
}

}  // namespace

// The string is what scripts call, so renaming a member function leaves templates working, while
// changing a string breaks them. A new handler needs an entry here to be reachable through Invoke.
const CMailCommands::Command CMailCommands::kCommandList[] = {
    {"Send", &CMailCommands::Send},
    {"GetForwardFiles", &CMailCommands::GetForwardFiles},
    {"Receive", &CMailCommands::Receive},
    {"GetMailCheckInterval", &CMailCommands::GetMailCheckInterval},
    {"PopupMailCheck", &CMailCommands::PopupMailCheck},
    {"CheckNewMail", &CMailCommands::CheckNewMail},
    {"DELE", &CMailCommands::DELE},
    {"Read", &CMailCommands::Read},
    {"DeleteAttachFiles", &CMailCommands::DeleteAttachFiles},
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
    {"GetVCalEntryURL", &CMailCommands::GetVCalEntryURL},
    {"MakeVCalendar", &CMailCommands::MakeVCalendar},
    {"OutputVCalendarValues", &CMailCommands::OutputVCalendarValues},
    {"CheckTotalSize", &CMailCommands::CheckTotalSize},
    {"GetTotalSize", &CMailCommands::GetTotalSize},
    {"GetMailLimits", &CMailCommands::GetMailLimits},
    {"SaveDraft", &CMailCommands::SaveDraft},
    {"AttachmentFits", &CMailCommands::AttachmentFits},
};
// Keep this below kCommandList: objects in one source file are initialised in the order of their
// definitions, and the table is built from that array.
const TCommandTable<CMailCommands::Command> CMailCommands::kCommands(kCommandList);

const CValue& CMailCommands::Invoke(const char* name, CValueCollection* arguments) {
  return kCommands.Run(this, name, arguments);
}

const CValue& CMailCommands::Send(CValueCollection*) {
  RequirePost();
  mail::SendMail(Parameters(), true);
  return CValue::Null;
}

// Null stands both for a missing argument and for a mail without a list, so a template has one
// value to test.
const CValue& CMailCommands::GetForwardFiles(CValueCollection* arguments) {
  if (arguments == nullptr || arguments->GetCount() < 1) return CValue::Null;
  CScriptObject* ids = mail::GetForwardFiles(arguments->Item(0).AsInt());
  if (ids == nullptr) return CValue::Null;
  CValue::Result.SetObjectRef(ids);
  return CValue::Result;
}

const CValue& CMailCommands::Receive(CValueCollection* arguments) {
  RequirePost();
  // The count is tested before Item(0) is read. No argument, or a first one other than "Sync",
  // gives false.
  const bool sync = arguments != nullptr && arguments->GetCount() > 0 &&
                    NameEquals(arguments->Item(0).AsText(), "Sync");
  mail::ReceiveMail(sync);
  return CValue::Null;
}

const CValue& CMailCommands::PopupMailCheck(CValueCollection* arguments) {
  const CNameValueList& parameters = Parameters();
  // Only the presence of these parameters counts, not their values; either one lets the check run
  // on the "QVIndex" page too.
  const bool after_login = parameters.Find("_Update") != nullptr || parameters.Find("_Login") != nullptr;
  if (!after_login && NameEquals(Parameter("Page").AsText(), "QVIndex")) return CValue::Null;
  // -1 marks a setting the template did not give. Both are taken together: a single argument is
  // ignored and leaves both at -1.
  int32_t deny_mail_check = -1;
  int32_t mail_check = -1;
  if (arguments != nullptr && arguments->GetCount() >= 2) {
    deny_mail_check = arguments->Item(0).AsInt();
    mail_check = arguments->Item(1).AsInt();
  }
  // Copying into a std::string makes this a comparison of the text, not of pointers. It is
  // independent of after_login, which looks at other parameters.
  const bool force = std::string(Parameter("_System").AsText()) == "login";
  const CCgiApplication* program = GetProgramObject();
  // Without a program object the file name is null but the page name is an empty string. The page
  // name pointer is used within this one expression, so even a temporary string would live long
  // enough.
  mail::WriteMailCheckPopup(program != nullptr ? program->GetProgramFileName() : nullptr,
                            deny_mail_check, mail_check,
                            program != nullptr ? program->GetPageName().c_str() : "", force);
  return CValue::Null;
}

const CValue& CMailCommands::CheckNewMail(CValueCollection* arguments) {
  return IntResult(mail::CheckNewMail(IntArgument(arguments, 0), IntArgument(arguments, 1)));
}

const CValue& CMailCommands::DELE(CValueCollection*) {
  RequirePost();
  std::vector<int32_t> ids;
  // The vector starts empty and is passed on even when no id was collected.
  CollectIntParams("EID", Parameters(), ids);
  mail::DeleteErrMailsOnServer(ids);
  return CValue::Null;
}

const CValue& CMailCommands::Read(CValueCollection* arguments) {
  MarkMyFolderElementRead(IntArgument(arguments, 0));
  return CValue::Null;
}

// Deletes nothing: the result tells whether the element named by EID is found. A missing EID
// throws, while an id that matches no element gives False.
const CValue& CMailCommands::DeleteAttachFiles(CValueCollection*) {
  RequirePost();
  RequireLogin();
  const CValue& id = Parameter("EID");
  if (id.IsEmpty()) throw kErrorObjectNotFound;
  // Attachments live in the source of the mail, which stays as it is.
  return FindMyFolderElement(id.AsInt()) != nullptr ? CValue::True : CValue::False;
}

const CValue& CMailCommands::GetMailCheckInterval(CValueCollection*) {
  // The leading :: is needed. Without it the name would find this member function, which hides the
  // free function of the same name.
  return IntResult(::GetMailCheckInterval());
}

const CValue& CMailCommands::AddMailServer(CValueCollection*) {
  RequirePost();
  return IntResult(CreateMailServer(Parameters()));
}

const CValue& CMailCommands::ModifyMailServer(CValueCollection*) {
  RequirePost();
  UpdateMailServer(IdParameter(), Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::DeleteMailServer(CValueCollection*) {
  RequirePost();
  RemoveMailServer(IdParameter());
  return CValue::Null;
}

// Passes an id along with the parameters, whereas SetUserAccount passes the parameters alone to
// StoreOwnMailAccount.
const CValue& CMailCommands::SetAccount(CValueCollection*) {
  RequirePost();
  SetMailAccountOfUser(IdParameter(), Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::SetMailLimit(CValueCollection*) {
  RequirePost();
  StoreMailLimits(Parameters());
  return CValue::Null;
}

// Returns Null in spite of its name; the work is done by SetMailLimitsInForce on the request
// parameters.
const CValue& CMailCommands::GetMailLimits(CValueCollection*) {
  SetMailLimitsInForce(Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::AttachmentFits(CValueCollection*) {
  // Must come before AttachmentExcess, which is given the same parameters, so that the limits are
  // set when the excess is worked out.
  SetMailLimitsInForce(Parameters());
  // An excess of 0 or less gives 1, meaning it fits; an excess of 1 gives 0.
  CValue::Result.SetInt(mail::AttachmentExcess(Parameters()) > 0 ? 0 : 1);
  return CValue::Result;
}

const CValue& CMailCommands::SaveDraft(CValueCollection*) {
  RequirePost();
  CValue::Result.SetInt(mail::SaveUnsentDraft(Parameters()));
  return CValue::Result;
}

const CValue& CMailCommands::GetMailConfig(CValueCollection*) {
  // Qualified with :: for the same reason as in GetMailCheckInterval.
  CValue::Result.SetObjectRef(::GetMailConfig());
  return CValue::Result;
}

const CValue& CMailCommands::GetCode(CValueCollection*) {
  // The user is taken from "UID", not from the "ID" that IdParameter reads.
  return TextResult(GetMailPasswordCode(Parameter("UID").AsInt()));
}

const CValue& CMailCommands::SetUserAccount(CValueCollection*) {
  RequirePost();
  StoreOwnMailAccount(Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::SetUserSending(CValueCollection*) {
  RequirePost();
  StoreMailSending(Parameters());
  return CValue::Null;
}

const CValue& CMailCommands::AddSignature(CValueCollection*) {
  RequirePost();
  return IntResult(
      CreateMailSignature(Parameter("Name").AsUString(), Parameter("Data").AsUString()));
}

const CValue& CMailCommands::ModifySignature(CValueCollection*) {
  RequirePost();
  // Name and Data are both handed over on each call, whichever of them the user changed.
  UpdateMailSignature(IdParameter(), Parameter("Name").AsUString(), Parameter("Data").AsUString());
  return CValue::Null;
}

const CValue& CMailCommands::DeleteSignature(CValueCollection*) {
  RequirePost();
  RemoveMailSignature(IdParameter());
  return CValue::Null;
}

const CValue& CMailCommands::GetVCalEntryURL(CValueCollection* arguments) {
  RequireLogin();
  if (arguments == nullptr || arguments->GetCount() < 2) throw kErrorObjectNotFound;
  const std::optional<std::string> url =
      mail::GetVCalEntryUrl(arguments->Item(0).AsInt(), arguments->Item(1).AsInt());
  // Null means there is no URL; an empty string inside the optional would still go out as text.
  return url ? TextResult(*url) : CValue::Null;
}

const CValue& CMailCommands::MakeVCalendar(CValueCollection* arguments) {
  RequireLogin();
  // Too few arguments give False here, where GetVCalEntryURL and OutputVCalendarValues throw. The
  // second argument is passed on as a value, without conversion to an integer.
  if (arguments == nullptr || arguments->GetCount() < 2) return CValue::False;
  return IntResult(mail::SaveVCalendarDraft(arguments->Item(0).AsInt(), arguments->Item(1)));
}

const CValue& CMailCommands::OutputVCalendarValues(CValueCollection* arguments) {
  RequireLogin();
  if (arguments == nullptr || arguments->GetCount() < 2) throw kErrorObjectNotFound;
  return mail::OutputVCalendarValues(arguments->Item(0).AsInt(), arguments->Item(1).AsInt(),
                                     Parameters())
             ? CValue::True
             : CValue::False;
}

const CValue& CMailCommands::CheckTotalSize(CValueCollection* arguments) {
  // A missing argument is an error here, not the 0 that IntArgument would supply.
  if (arguments == nullptr || arguments->GetCount() < 1) throw kErrorObjectNotFound;
  return CheckPersonalMailQuota(arguments->Item(0).AsInt()) ? CValue::True : CValue::False;
}

const CValue& CMailCommands::GetTotalSize(CValueCollection*) {
  // The size goes out as formatted text, so a template can show it but should not calculate with
  // it.
  return TextResult(FormatTotalMailSize());
}
