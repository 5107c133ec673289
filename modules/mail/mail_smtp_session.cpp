/*
 * Chooses the charsets for outgoing mail and runs SMTP sessions for two kinds of sender. Both
 * session functions mark the request as acted on before they connect, then go through sender,
 * recipients and data, and report failure by throwing a mail error number. They differ in when
 * they throw: SendOverSmtp collects the outcome and decides after QUIT, SendMemoOverSmtp stops at
 * the first refusal.
 */
#include "modules/mail/mail_smtp_session.h"

#include "framework/request/cgi_application.h"
#include "modules/mail/mail_errors.h"
#include "modules/mail/mime/mail_charset.h"
#include "modules/mail/protocols/mail_error.h"
#include "modules/mail/protocols/smtp_client.h"
#include "store/objects/locale.h"

namespace mail {

namespace {

// A mail that may have left cannot be taken back: the request must not run
// again (CCgiApplication::RunAgain) and send it twice.
void MarkSending() {
  // There may be no program object, and then there is nothing to mark.
  if (CCgiApplication* program = GetProgramObject()) program->MarkActed();
}

// A sending server that cannot be reached: why goes to the error log.
[[noreturn]] void ThrowConnectFailure(CSmtpClient& client) {
  // The cause has to be saved before the throw, since the client and its connection are destroyed
  // as the exception leaves the caller.
  CMailError::KeepConnectionCause(client.GetConnection().GetLastCause());
  throw kMailErrorSmtpConnect;
}

}  // namespace

std::string MessageLocalCharset() {
  const CLocale* locale = GetCurrentLocale();
  const char* charset = locale != nullptr ? locale->FindBuiltinInfo() : nullptr;
  return charset != nullptr && *charset != '\0' ? charset : "UTF-8";
}

std::string MessageMailCharset(const std::string& local) {
  const char* charset = FindMailCharset(local);
  return charset != nullptr ? charset : local;
}

void SendOverSmtp(const std::string& host, int32_t port, const std::string& sender,
                  const std::vector<std::string>& recipient_lists, std::istream& message) {
  MarkSending();
  CSmtpClient client;
  if (!client.Connect(host, port)) ThrowConnectFailure(client);
  bool accepted = client.MailFrom(sender);
  for (const std::string& list : recipient_lists) {
    // Leaves the loop without throwing, so that QUIT is still sent to a server that refused.
    if (!accepted) break;
    if (!list.empty()) accepted = client.RcptToList(list);
  }
  // The message is only read when everything before was accepted. After a refused sender, for
  // example, DATA is skipped, QUIT is sent and the refusal is thrown.
  const bool delivered = accepted && client.Data(message);
  if (!client.Quit()) throw kMailErrorSmtpSession;
  if (!accepted) throw kMailErrorSmtpRefused;
  if (!delivered) throw kMailErrorSmtpSession;
}

void SendMemoOverSmtp(const std::string& host, int32_t port, const std::string& from,
                      const std::string& to, std::istream& message) {
  MarkSending();
  CSmtpClient client;
  if (!client.Connect(host, port)) ThrowConnectFailure(client);
  // Ends the session politely before throwing. It does not return, so the steps below need no else
  // branches.
  const auto refuse = [&client](int error) {
    client.Quit();
    throw error;
  };
  if (!client.MailFrom(from)) refuse(kMailErrorSmtpSession);
  if (!client.RcptToList(to)) refuse(kMailErrorSmtpRefused);
  if (!client.Data(message)) refuse(kMailErrorSmtpSession);
  client.Quit();
}

}  // namespace mail
