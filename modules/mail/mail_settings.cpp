/*
 * Reads, checks and stores web mail's servers, accounts, limits and signatures as named properties
 * of stored objects, and works out quotas and size texts from them. An account refers to its
 * server by "MailServerID", and GetReceiveAccount joins the two for a mail run. Operations that
 * change an existing record check permission first, then CheckEditStamp, then write, and call
 * CountChange last. Saving a server entry or an account with a login name also opens connections,
 * so it can take time and fail for reasons outside the store. Failures are thrown as ints and pass
 * through the callers here uncaught.
 */
#include "modules/mail/mail_settings.h"

#include <cstdio>
#include <cstdlib>

#include "framework/files/database_entry.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/admin_access.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_office.h"
#include "modules/mail/mail_password.h"
#include "modules/mail/mail_receive.h"
#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/mail_receiver.h"
#include "modules/mail/protocols/reply_stream.h"
#include "modules/mail/protocols/smtp_client.h"
#include "modules/mail/protocols/socket_connection.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

using mail::Root;

namespace {

constexpr int32_t kDefaultSendLimitKb = 512;
constexpr int32_t kDefaultReceiveLimitKb = 1024;
// A quota above this counts as no quota at all; CheckMailQuota and SetMailLimitsInForce both apply
// the rule and must agree.
constexpr int32_t kLargestQuotaMb = 100;
// 2097151 KB are 2147482624 bytes, the largest whole number of KB whose byte count still fits a
// signed 32-bit integer.
constexpr int32_t kUnlimitedSendKb = 2097151;
constexpr int32_t kShortestCheckMinutes = 10;
constexpr int kSmtpPort = 25;
// The names serve both as request parameters and as properties of the entry. StoreMailServerFields
// copies these and no others, so a new server setting has to be added here to be saved.
constexpr const char* kServerFields[] = {"Name",       "SMTP",          "POP3",
                                         "POPBeforeSMTP", "WaitingTimeBeforeSMTP", "APOP",
                                         "ServerType", "SMTPPort",      "POP3Port"};

CScriptObject* RequireCurrentUser() {
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr) throw kErrorNotLoggedIn;
  return user;
}

// Finds a record by an id that came with a request. A zero, negative or unknown id ends in the
// same error as a missing collection, so callers need no check of their own.
CScriptObject* MemberOf(CScriptObject* collection, int32_t id) {
  CObjectCollection* members = GetObjectCollection(collection);
  if (members == nullptr || id <= 0 || !members->Contains(id)) throw kErrorObjectNotFound;
  return members->Get(id);
}

bool IsFlagSet(CScriptObject* object, const char* name) {
  return object->GetProperty(name).AsInt() != 0;
}

const CValue& Parameter(const CNameValueList& parameters, const char* name) {
  return parameters.GetValue(name);
}

int32_t SizeOf(CScriptObject* mail_object, const char* name) {
  return mail_object->GetProperty(name).AsInt();
}

// A signature's texts, checked before the record is made or changed.
void SetSignatureTexts(CScriptObject* signature, const CUString& name, const CUString& data) {
  signature->SetPropertyUString("Name", name);
  signature->SetPropertyUString("Data", data);
}

void RequireSignatureName(const CUString& name) {
  // RequireNonBlank takes plain text, so the name goes through a local value, which has to live
  // until the check is done.
  CValue text;
  text.SetUString(name);
  RequireNonBlank(text.AsText());
}

}  // namespace

void RequireMailOfficeWritable() {
  CDatabaseEntry& office = Root().GetOfficeEntry();
  // A database that is not open yet is judged by the request's open mode alone; one that is
  // already open must also have a mode above read-only.
  const bool will_commit = office.open_mode == CDatabaseEntry::kWritable &&
                           (!office.database.IsOpen() ||
                            office.database.GetMode() > CObjectDatabase::kModeReadOnly);
  if (!will_commit) throw kErrorCommitFailed;
}

void RequireMailAdministrator() {
  // A root that is not a groupware office has no administrator access to ask, so it is refused in
  // the same way as a failed cookie check.
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (office == nullptr || office->GetAdminAccess().CheckCookie() == 0) {
    throw kErrorAdminRefused;
  }
}

// --- accessors -----------------------------------------------------------------------

CScriptObject* GetMailServerList() {
  CScriptObject* config = Root().GetObject("Config");
  if (config == nullptr) throw kErrorObjectNotFound;
  return GetChildObject(config, "MailServers", kInterfaceObjectCollection, "List");
}

CScriptObject* GetUserMailAccount() {
  return GetChildObject(RequireCurrentUser(), "MailAccount", 0, "Object");
}

CScriptObject* GetMailSignatures() {
  return GetChildObject(GetPersonalMailObject(), "Signatures", kInterfaceObjectCollection, "List");
}

void GetMailLimits(int32_t* send_kb, int32_t* receive_kb) {
  CScriptObject* config = GetMailConfig();
  if (send_kb != nullptr) {
    // Only an empty field gets the default. A stored 0 is answered as 0, which
    // SetMailLimitsInForce shows as not enforced.
    const CValue& send = config->GetProperty("SendLimit");
    *send_kb = send.IsEmpty() ? kDefaultSendLimitKb : send.AsInt();
  }
  if (receive_kb != nullptr) {
    const CValue& receive = config->GetProperty("ReceiveLimit");
    *receive_kb = receive.IsEmpty() ? kDefaultReceiveLimitKb : receive.AsInt();
  }
}

bool GetReceiveAccount(ReceiveAccount& account, bool raise_when_missing, bool for_receiving) {
  CScriptObject* mail_account = GetUserMailAccount();
  const int32_t server_id = mail_account->GetProperty("MailServerID").AsInt();
  CObjectCollection* servers = GetObjectCollection(GetMailServerList());
  // The stored id may point to an entry that RemoveMailServer has since taken out; such an account
  // is treated like one without a server.
  CScriptObject* server =
      server_id > 0 && servers->Contains(server_id) ? servers->Get(server_id) : nullptr;
  if (server == nullptr || server->GetProperty("POP3").IsEmpty()) {
    if (raise_when_missing) throw kMailErrorNoReceiveServer;
    return false;
  }
  // Other callers leave the limit as it was in the struct, 0 by default.
  if (for_receiving) GetMailLimits(nullptr, &account.receive_limit_kb);
  account.user = mail_account->GetProperty("Name").AsText();
  // An empty login name answers false even with `raise_when_missing` set. By now some fields are
  // filled, so a caller must not use the account after false.
  if (account.user.empty()) return false;
  account.password = ReadMailPassword(mail_account);
  // The office's denial overrides the user's choice without changing it: the stored "Leave" counts
  // again once "DenyMailLeave" is cleared.
  account.leave = for_receiving && IsFlagSet(mail_account, "Leave") &&
                          !IsFlagSet(GetMailConfig(), "DenyMailLeave")
                      ? 1
                      : 0;
  account.apop = IsFlagSet(server, "APOP");
  account.server_type = server->GetProperty("ServerType").AsInt();
  account.host = server->GetProperty("POP3").AsText();
  account.port = server->GetProperty("POP3Port").AsInt();
  return true;
}

int32_t GetMailCheckInterval() {
  // Asks for the user directly because GetUserMailAccount would throw for a visitor who is not
  // logged in, where the answer here has to be 0.
  CScriptObject* user = Root().GetCurrentUser();
  if (user == nullptr || IsFlagSet(GetMailConfig(), "DenyMailCheck")) return 0;
  CScriptObject* account = GetChildObject(user, "MailAccount", 0, "Object");
  if (!IsFlagSet(account, "MailCheck")) return 0;
  // The interval is stored in minutes: the shortest one that StoreOwnMailAccount saves, 10, gives
  // 600 seconds.
  return account->GetProperty("MailCheckInterval").AsInt() * 60;
}

// --- quota and sizes ---------------------------------------------------------------

bool CheckMailQuota(CScriptObject* mail_object, int32_t limit_mb) {
  if (limit_mb <= 0 || limit_mb > kLargestQuotaMb) return true;
  // Worked out in 64 bits, as is the sum below, so two large counters cannot overflow. A total
  // exactly at the limit passes. With a limit of 1 MB, 700000 received and 400000 sent bytes are
  // each within 1048576, but their sum of 1100000 is not.
  const int64_t limit = int64_t{limit_mb} * 1048576;
  const int64_t received = SizeOf(mail_object, "ReceptSize");
  const int64_t sent = SizeOf(mail_object, "SentSize");
  // For counters of 0 or more the sum alone would decide; this test also refuses a counter over
  // the limit when the other one is negative.
  if (received > limit || sent > limit) return false;
  return received + sent <= limit;
}

bool CheckPersonalMailQuota(int32_t limit_mb) {
  return CheckMailQuota(GetPersonalMailObject(), limit_mb);
}

bool CheckReceiveQuota(CScriptObject* mail_object) {
  return CheckMailQuota(mail_object, GetMailConfig()->GetProperty("UserLimit").AsInt());
}

std::string FormatMailSizeText(int64_t total) {
  char text[32];
  // KB and MB are rounded up: 1024 gives "1KB" and 1025 gives "2KB". The step to MB comes at
  // 1048576, so 1048575 still reads "1024KB", 1048576 reads "1MB" and 1048577 reads "2MB".
  if (total < 1024) {
    std::snprintf(text, sizeof text, "%lldbyte", static_cast<long long>(total));
  } else if (total > 1048575) {
    std::snprintf(text, sizeof text, "%lldMB", static_cast<long long>((total - 1) / 1048576 + 1));
  } else {
    std::snprintf(text, sizeof text, "%lldKB", static_cast<long long>((total - 1) / 1024 + 1));
  }
  return text;
}

std::string FormatTotalMailSize() {
  CScriptObject* mail = GetPersonalMailObject();
  // In 64 bits: each counter may be near its cap of 2147483647.
  return FormatMailSizeText(int64_t{SizeOf(mail, "ReceptSize")} + SizeOf(mail, "SentSize"));
}

void SetMailLimitsInForce(CNameValueList& parameters) {
  int32_t send_kb = 0;
  int32_t receive_kb = 0;
  GetMailLimits(&send_kb, &receive_kb);
  // Send takes the largest value as no limit at all.
  if (send_kb >= kUnlimitedSendKb) send_kb = 0;
  int32_t user_mb = GetMailConfig()->GetProperty("UserLimit").AsInt();
  if (user_mb <= 0 || user_mb > kLargestQuotaMb) user_mb = 0;
  for (const auto& [name, limit] : {std::pair{"SendLimit", send_kb}, {"ReceiveLimit", receive_kb},
                                    {"UserLimit", user_mb}}) {
    // A parameter that already has the name is overwritten, so the page shows the limit in force
    // and not a value that came with the request.
    CNameValuePair* pair = parameters.Find(name);
    if (pair == nullptr) pair = parameters.AddNamed(name);
    pair->value.SetInt(limit < 0 ? 0 : limit);
  }
}

// --- server entries -------------------------------------------------------------------

void TestSmtpServer(const char* host, int32_t port) {
  if (host == nullptr) throw kErrorUnexpected;
  if (*host == '\0') return;
  CSocketConnection connection;
  CReplyStream reply;
  // A port of 0 or below means the standard SMTP port 25.
  if (!connection.Connect(host, port > 0 ? port : kSmtpPort, reply)) {
    // The cause is handed to CMailError before the throw, because the connection that holds it is
    // destroyed when the function is left. An unknown host gets its own code; other connection
    // failures are reported as unreachable.
    CMailError::KeepConnectionCause(connection.GetLastCause());
    throw connection.GetLastError() == kMailErrorHost ? kMailErrorSmtpHost
                                                      : kMailErrorSmtpUnreachable;
  }
  if (connection.GetLastError() == kMailErrorNone) {
    // A greeting may span several lines, so lines are read until the reply is whole or the
    // connection delivers no more. A reply that was cut off goes on to the code check below.
    while (!HoldsWholeReply(reply) && connection.ReceiveLine(reply)) {
    }
  }
  const std::string cause = connection.GetLastCause();
  connection.Close();
  std::string text;
  const int32_t code = ReadReplyCode(reply, &text);
  // Only 220 means that the server is ready. A server that answers but turns the client away, for
  // example with 554, fails the test too; the cause and the reply are recorded before the throw.
  if (code != 220) {
    CMailError::Reset();
    CMailError::KeepConnectionCause(cause);
    SmtpReplyToError(code, text);
    throw kMailErrorSmtpUnreachable;
  }
}

void TestReceiveServer(const char* host, int32_t port, int32_t server_type) {
  if (host == nullptr) throw kErrorUnexpected;
  if (*host == '\0') return;
  CMailReceiverHolder receiver(server_type != 0);
  // Only told: an entry whose receive server is down for now is still
  // saved.
  receiver.TestConnection(host, port);
}

void StoreMailServerFields(CScriptObject* list, CScriptObject* entry,
                           const CNameValueList& parameters) {
  // The fields are written before they are checked. That is acceptable because an error ends the
  // request without a commit, so a caller must not catch it and carry on.
  for (const char* field : kServerFields) entry->SetProperty(field, Parameter(parameters, field));
  // CreateMailServer has checked these three already, but UpdateMailServer relies on this loop.
  for (const char* field : {"Name", "SMTP", "POP3"}) {
    RequireNonBlank(entry->GetProperty(field).AsText());
  }
  const std::string name = entry->GetProperty("Name").AsText();
  // The entry is already in the list at this point, so its own id goes along with the name. The
  // check comes before the connection tests, so a taken name is refused without waiting for a
  // server.
  if (GetMemberObject(list, name.c_str(), "Name", entry->GetId()) != nullptr) {
    throw kMailErrorServerNameTaken;
  }
  const CValue& smtp = entry->GetProperty("SMTP");
  TestSmtpServer(smtp.IsEmpty() ? "" : smtp.AsText(), entry->GetProperty("SMTPPort").AsInt());
  const CValue& receive = entry->GetProperty("POP3");
  TestReceiveServer(receive.IsEmpty() ? "" : receive.AsText(),
                    entry->GetProperty("POP3Port").AsInt(),
                    entry->GetProperty("ServerType").AsInt());
}

int32_t CreateMailServer(const CNameValueList& parameters) {
  RequireMailAdministrator();
  RequireMailOfficeWritable();
  CScriptObject* list = GetMailServerList();
  // The fields are checked before the entry is made, so a refused entry
  // leaves nothing behind, also in memory.
  for (const char* field : {"Name", "SMTP", "POP3"}) {
    RequireNonBlank(Parameter(parameters, field).AsText());
  }
  CScriptObject* entry = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->AddTail(entry)) throw kErrorObjectNotCreated;
  StoreMailServerFields(list, entry, parameters);
  return entry->GetId();
}

void UpdateMailServer(int32_t id, const CNameValueList& parameters) {
  RequireMailAdministrator();
  RequireMailOfficeWritable();
  CScriptObject* list = GetMailServerList();
  CScriptObject* server = MemberOf(list, id);
  // The stamp is checked before the first write, and CountChange runs only after
  // StoreMailServerFields has returned, so a refused edit is not counted as a change.
  CheckEditStamp(server);
  StoreMailServerFields(list, server, parameters);
  CountChange(server);
}

void RemoveMailServer(int32_t id) {
  RequireMailAdministrator();
  RequireMailOfficeWritable();
  CScriptObject* list = GetMailServerList();
  // Called for its check alone. Accounts that use the server keep its id, and GetReceiveAccount
  // then finds no server for them.
  MemberOf(list, id);
  if (!GetObjectCollection(list)->Remove(id)) throw kErrorObjectNotFound;
}

// --- accounts -----------------------------------------------------------------------

void StoreMailAccount(CScriptObject* user, const CNameValueList& parameters) {
  CScriptObject* account = GetChildObject(user, "MailAccount", 0, "Object");
  const int32_t server_id = Parameter(parameters, "MailServerID").AsInt();
  const std::string name = Parameter(parameters, "Name").AsText();
  const std::string code = Parameter(parameters, "Code").AsText();
  const std::string given = Parameter(parameters, "Password").AsText();
  // The page puts the placeholder into both fields, so an untouched field
  // keeps the stored password.
  const bool keep = !code.empty() && code == given;
  const std::string password = keep ? ReadMailPassword(account) : given;

  // With an empty login name no server is contacted, so an account can be saved without one or
  // cleared.
  if (!name.empty()) {
    if (server_id == 0) throw kErrorBlankText;
    CScriptObject* server = MemberOf(GetMailServerList(), server_id);
    CMailReceiverHolder receiver(server->GetProperty("ServerType").AsInt() != 0);
    const std::string host = server->GetProperty("POP3").AsText();
    // The login uses the very password that will be in force after saving, including a kept one,
    // so a change of server or name is tested against it as well.
    if (!receiver->Login(host, name, password, IsFlagSet(server, "APOP"),
                         server->GetProperty("POP3Port").AsInt())) {
      const int32_t error = receiver->GetLastError();
      // A wrong name and a wrong password give one common error, so the answer does not tell which
      // of the two was refused.
      if (error == kMailErrorPop3User || error == kMailErrorPop3Password) {
        throw kMailErrorLoginRefused;
      }
      mail::ThrowLoginFailure(receiver.Get());
    }
  }

  // The first write comes only after the login has succeeded, so a refused login leaves user and
  // account unchanged in memory too.
  user->SetProperty("Mail", Parameter(parameters, "Mail"));
  account->SetPropertyInt("MailServerID", server_id);
  account->SetPropertyText("Name", name.c_str());
  // A kept password of an older release is sealed now.
  if (!keep || IsClearMailPassword(account)) StoreMailPassword(account, password);
}

void SetMailAccountOfUser(int32_t user_id, const CNameValueList& parameters) {
  RequireMailAdministrator();
  RequireMailOfficeWritable();
  CScriptObject* user = MemberOf(Root().GetObject("Users"), user_id);
  // The user and the administrator may both hold the account's form.
  CScriptObject* account = GetChildObject(user, "MailAccount", 0, "Object");
  CheckEditStamp(account);
  StoreMailAccount(user, parameters);
  CountChange(account);
}

void StoreOwnMailAccount(const CNameValueList& parameters) {
  CScriptObject* user = RequireCurrentUser();
  RequireMailOfficeWritable();
  CScriptObject* config = GetMailConfig();
  CScriptObject* account = GetChildObject(user, "MailAccount", 0, "Object");
  CheckEditStamp(account);
  // Each group of fields has its own denial flag, and a denied group is skipped without an error,
  // keeping its stored values. For the account this also skips the login test and the user's
  // "Mail" address.
  if (!IsFlagSet(config, "DenyModifyAccount")) StoreMailAccount(user, parameters);
  if (!IsFlagSet(config, "DenyMailLeave")) {
    account->SetPropertyInt("Leave", Parameter(parameters, "Leave").AsInt() != 0 ? 1 : 0);
  }
  if (!IsFlagSet(config, "DenyMailCheck")) {
    account->SetPropertyInt("MailCheck", Parameter(parameters, "MailCheck").AsInt() != 0 ? 1 : 0);
    const int32_t minutes = Parameter(parameters, "MailCheckInterval").AsInt();
    // Shorter intervals are raised, not refused: 5 is stored as 10, while 30 stays 30.
    account->SetPropertyInt("MailCheckInterval",
                            minutes >= kShortestCheckMinutes ? minutes : kShortestCheckMinutes);
  }
  CountChange(account);
}

void StoreMailSending(const CNameValueList& parameters) {
  // The personal mail object is not office data, so a login is enough here and
  // RequireMailOfficeWritable is not called.
  RequireCurrentUser();
  CScriptObject* mail = GetPersonalMailObject();
  CheckEditStamp(mail);
  for (const char* field : {"Title", "SaveFiles", "SendCard"}) {
    mail->SetProperty(field, Parameter(parameters, field));
  }
  CountChange(mail);
}

void StoreMailLimits(const CNameValueList& parameters) {
  RequireMailAdministrator();
  RequireMailOfficeWritable();
  CScriptObject* config = GetMailConfig();
  CheckEditStamp(config);
  for (const char* field : {"UserLimit", "ReceiveLimit", "SendLimit"}) {
    // The values are stored as given, without a range check; their readers interpret them. An
    // empty "SendLimit" or "ReceiveLimit" therefore puts the default back in force.
    config->SetProperty(field, Parameter(parameters, field));
  }
  CountChange(config);
}

// --- signatures -------------------------------------------------------------------------

int32_t CreateMailSignature(const CUString& name, const CUString& data) {
  RequireCurrentUser();
  // Checked before the object is made, so a blank name leaves no empty signature in the list.
  RequireSignatureName(name);
  CScriptObject* list = GetMailSignatures();
  CScriptObject* signature = CreateObjectIn("Object", list);
  if (!GetObjectCollection(list)->AddTail(signature)) throw kErrorObjectNotCreated;
  SetSignatureTexts(signature, name, data);
  return signature->GetId();
}

void UpdateMailSignature(int32_t id, const CUString& name, const CUString& data) {
  RequireCurrentUser();
  CScriptObject* signature = MemberOf(GetMailSignatures(), id);
  CheckEditStamp(signature);
  // Both the stamp and the name are checked before SetSignatureTexts, so a refused edit leaves the
  // old texts in place.
  RequireSignatureName(name);
  SetSignatureTexts(signature, name, data);
  CountChange(signature);
}

void RemoveMailSignature(int32_t id) {
  RequireCurrentUser();
  CScriptObject* list = GetMailSignatures();
  MemberOf(list, id);
  if (!GetObjectCollection(list)->Remove(id)) throw kErrorObjectNotFound;
}

std::string GetMailPasswordCode(int32_t user_id) {
  CScriptObject* user = Root().GetCurrentUser();
  // Users may ask for themselves by 0 or by their own id. For any other id, or when nobody is
  // logged in, the administrator check runs before the record is looked up.
  if (user_id == 0) {
    if (user == nullptr) throw kErrorNotLoggedIn;
  } else if (user == nullptr || user->GetId() != user_id) {
    RequireMailAdministrator();
    user = MemberOf(Root().GetObject("Users"), user_id);
  }
  CScriptObject* account = GetChildObject(user, "MailAccount", 0, "Object");
  if (ReadMailPassword(account).empty()) return std::string();
  // User 7 gets asterisks and user 8 dashes. The page sends this text back as "Code", where
  // StoreMailAccount compares it with the password field.
  return user->GetId() % 2 != 0 ? "***************" : "---------------";
}
