// The mail upload: the mails a device's user wrote offline, sent one by one
// through web mail as if written in the browser, each with the signature
// the device settings chose. Each sent copy is committed before the next
// mail starts, so a failure part way leaves the mails before it sent and
// filed; the error line tells the device which mail failed.
#include <chrono>
#include <string>
#include <thread>

#include "framework/cgi/request_parameters.h"
#include "framework/files/database_entry.h"
#include "modules/admin/personal_data.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_send.h"
#include "modules/mail/mail_settings.h"
#include "modules/sync/sync_commands.h"
#include "modules/sync/sync_support.h"
#include "platform/files/file.h"
#include "platform/files/standard_output.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace {

// A device's text may hold line breaks where a header line or the one
// error line has none: they become blanks.
std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return text;
}

// The "Data" of the signature the mail settings' "SID" names in the
// user's list; empty for 0 or an id the list no longer holds.
std::string SettingsSignature() {
  const int32_t id = admin::GetSyncConfig("Mail")->GetProperty("SID").AsInt();
  if (id == 0) return std::string();
  CObjectCollection* list = GetObjectCollection(GetMailSignatures());
  if (list == nullptr || !list->Contains(id)) return std::string();
  CScriptObject* signature = list->Get(id);
  const char* data = signature != nullptr ? signature->GetProperty("Data").AsText() : nullptr;
  return data != nullptr ? data : "";
}

struct MailFields {
  std::string to, cc, bcc, subject, data;
};

void AddText(CNameValueList& list, const char* name, const std::string& text) {
  list.AddNamed(name)->value.SetText(text.c_str());
}

// "Office" and the user again: the previous send closed the one and
// forgot the other once it had read the user's settings.
void RestoreOfficeAndUser(int32_t user_id) {
  COffice& root = sync_service::Root();
  if (root.GetCurrentUser() != nullptr && !root.IsOfficeClosed()) return;
  if (!root.ReopenOffice()) throw kErrorObjectNotFound;
  CObjectCollection* users = GetObjectCollection(root.GetObject("Users"));
  CScriptObject* user = users != nullptr && users->Contains(user_id) ? users->Get(user_id) : nullptr;
  if (user == nullptr) throw kErrorObjectNotFound;
  root.SetCurrentUser(user);
}

// The sent copy on disk before the next mail; the database opens again
// when the next mail reaches it.
void CommitPersonal() {
  CDatabaseEntry* entry = sync_service::Root().GetDatabaseEntry("Personal");
  if (entry == nullptr) throw kErrorCommitFailed;
  CObjectDatabase& database = entry->database;
  if (!database.IsOpen() || entry->open_mode == CDatabaseEntry::kReadOnly ||
      database.GetMode() <= CObjectDatabase::kModeReadOnly) {
    throw kErrorCommitFailed;
  }
  bool committed = false;
  try {
    committed = database.Commit(true);
  } catch (const platform::FileError&) {
    committed = false;
  }
  if (!committed) throw kErrorCommitFailed;
  database.Close();
}

void SendOne(const MailFields& fields, const std::string& signature, int32_t user_id) {
  if (fields.to.empty() && fields.cc.empty()) throw kMailErrorBadRecipients;
  CNameValueList list;
  AddText(list, "To", fields.to);
  AddText(list, "CC", fields.cc);
  AddText(list, "BCC", fields.bcc);
  AddText(list, "Subject", fields.subject);
  AddText(list, "Data", fields.data);
  AddText(list, "Signature", signature);
  RestoreOfficeAndUser(user_id);
  mail::SendMail(list, true);
  CommitPersonal();
  // Sent copies are filed by time: the next mail gets a later one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PrintErrorLine(const std::string& code, int32_t number) {
  platform::StandardOutput().Write("ErrorCode," + OneLine(code) + "," + std::to_string(number) +
                                   "\n");
}

}  // namespace

const CValue& CSyncCommands::Mail(CValueCollection*) {
  COffice& root = sync_service::Root();
  if (root.GetCurrentUser() == nullptr) throw kErrorNotLoggedIn;
  ApplyDeviceType();
  const std::string signature = SettingsSignature();
  const int32_t user_id = root.GetCurrentUserId();
  const CNameValueList& parameters = GetRequestParameters();
  MailFields fields;
  int32_t number = 0;
  for (int32_t i = 0; i < parameters.GetCount(); ++i) {
    const CNameValuePair* pair = parameters.GetAt(i);
    const char* name = pair->name.c_str();
    const char* text = pair->value.AsText();
    const std::string value = text != nullptr ? text : "";
    if (NameEquals(name, "s")) {
      fields.subject = OneLine(value);
    } else if (NameEquals(name, "t")) {
      fields.to = OneLine(value);
    } else if (NameEquals(name, "c")) {
      fields.cc = OneLine(value);
    } else if (NameEquals(name, "b")) {
      fields.bcc = OneLine(value);
    } else if (NameEquals(name, "d")) {
      ++number;
      fields.data = value;
      try {
        SendOne(fields, signature, user_id);
      } catch (int code) {
        PrintErrorLine(std::to_string(code), number);
        throw;
      } catch (const std::string& failure) {
        PrintErrorLine(failure, number);
        throw;
      } catch (const char* failure) {
        PrintErrorLine(failure != nullptr ? failure : "", number);
        throw;
      } catch (...) {
        PrintErrorLine(std::to_string(kErrorUnexpected), number);
        throw kErrorUnexpected;
      }
      fields = MailFields();
    }
  }
  return CValue::Null;
}
