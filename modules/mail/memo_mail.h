// The mail that forwards a phone memo of the schedule: one plain-text
// message through the SMTP server of a user's mail account. Nothing is
// stored, counted or checked against the quota. The module installs
// SendMemoMail as the framework's memo-mail sender at start-up
// (framework/module_api/memo_mail.h).
//
// The header From and the envelope sender are both `from`, which must be
// a valid address (14702); the schedule passes the memo recipient's own
// "Mail".
#ifndef MODULES_MAIL_MEMO_MAIL_H_
#define MODULES_MAIL_MEMO_MAIL_H_

#include <cstdint>
#include <string>

class CScriptObject;
class CUString;
class CValue;

namespace mail {

// 1 when sent; 0, sending nothing, when the user's account has no login
// name. 11111 no server entry or SMTP host, 1113 a failed login before
// SMTP, and the errors of SendPlainTextMail.
int32_t SendMemoMail(CScriptObject* user, const CValue& from, const CValue& to,
                     const CUString& subject, const CUString& body);

// The message in the current locale's encoding to `host` at `port`:
// 14702 `from` is no valid address, 14703 `to` is empty or no valid list
// (both before any connection), 10201 a header or the body could not be
// written, then the session's errors (mail_smtp_session.h).
void SendPlainTextMail(const std::string& host, int32_t port, const CUString& from,
                       const CUString& to, const CUString& subject, const CUString& body);

}  // namespace mail

#endif  // MODULES_MAIL_MEMO_MAIL_H_
