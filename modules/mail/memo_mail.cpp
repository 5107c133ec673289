/*
 * Turns a memo into one plain-text message and sends it over SMTP. A static initializer registers
 * the sender with the framework, so calls arrive through that hook; the account's server entry
 * gives host and port. The message is then built completely in memory before the SMTP session gets
 * it. Failures leave as thrown error codes, so a bad address, header or body surfaces before the
 * session starts.
 */
#include "modules/mail/memo_mail.h"

#include <sstream>

#include "framework/module_api/memo_mail.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mail_send.h"
#include "modules/mail/mail_smtp_session.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/mime_message.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"

namespace mail {

namespace {

// The text is const, so the conversion runs on a copy; returning a std::string lets the bytes
// outlive that copy. A null result becomes an empty string.
std::string Local(const CUString& text) {
  CUString copy(text);
  const char* bytes = copy.ToLocal();
  return bytes != nullptr ? bytes : "";
}

// The schedule forwards its memos through web mail.
[[maybe_unused]] const bool installed = [] {
  SetMemoMailSender(SendMemoMail);
  return true;
}();

}  // namespace

int32_t SendMemoMail(CScriptObject* user, const CValue& from, const CValue& to,
                     const CUString& subject, const CUString& body) {
  if (user == nullptr) throw kErrorUnexpected;
  CScriptObject* account = GetChildObject(user, "MailAccount", 0, "Object");
  std::string host;
  int32_t port = kDefaultSmtpPort;
  // The lookup comes before the login-name check, so an account that lacks both a server and a
  // name ends in the lookup's error, not in 0.
  GetSmtpServer(account->GetProperty("MailServerID").AsInt(), host, port, true);
  if (account->GetProperty("Name").IsEmpty()) return 0;
  SendPlainTextMail(host, port, from.AsUString(), to.AsUString(), subject, body);
  return 1;
}

void SendPlainTextMail(const std::string& host, int32_t port, const CUString& from,
                       const CUString& to, const CUString& subject, const CUString& body) {
  const std::string sender = Local(from);
  const std::string receivers = Local(to);
  if (!CheckAddressSpecials(sender)) throw kMailErrorBadSender;
  if (receivers.empty()) throw kMailErrorBadRecipients;

  std::ostringstream out;
  CMIMEMessage message;
  // The charsets are set before the headers, whose text is encoded from the local one into the
  // mail one.
  const std::string local = MessageLocalCharset();
  message.SetLocalCharset(local);
  message.SetMailCharset(MessageMailCharset(local));
  message.BeginWrite(out);
  if (!message.SetContentType("text/plain")) throw kMailErrorWriteFailed;
  if (!message.SetAddress("From", sender)) throw kMailErrorBadSender;
  if (!message.SetAddressList("To", receivers)) throw kMailErrorBadRecipients;
  if (!message.SetHeaderEncoded("Subject", Local(subject)) ||
      !message.SetHeaderEncoded("X-Mailer", "Quorvane ver.2 WebMail") || !message.WriteHeaders()) {
    throw kMailErrorWriteFailed;
  }
  if (!message.WriteBody(Local(body), false) || !message.EndWrite()) throw kMailErrorWriteFailed;

  std::istringstream in(out.str());
  SendMemoOverSmtp(host, port, sender, receivers, in);
}

}  // namespace mail
