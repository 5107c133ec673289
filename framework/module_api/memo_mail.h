// The mail that forwards a schedule's phone memo: web mail sends one plain
// text message through the SMTP server of the user's mail account. The
// framework does not link the mail module; the module installs its sender
// at start-up.
#ifndef FRAMEWORK_MODULE_API_MEMO_MAIL_H_
#define FRAMEWORK_MODULE_API_MEMO_MAIL_H_

#include <cstdint>

class CScriptObject;
class CUString;
class CValue;

// The sender itself: `user` is the user record whose mail account names the
// server; the texts of `from` and `to` are the addresses. 1 when sent (or
// when the server has no SMTP host), 0 when the account has no login name;
// failures are thrown as the mail module's codes.
using CMemoMailSender = int32_t (*)(CScriptObject* user, const CValue& from, const CValue& to,
                                    const CUString& subject, const CUString& body);
void SetMemoMailSender(CMemoMailSender sender);

// Runs the installed sender; 11111 (no mail server) without one.
int32_t SendMemoMail(CScriptObject* user, const CValue& from, const CValue& to,
                     const CUString& subject, const CUString& body);

#endif  // FRAMEWORK_MODULE_API_MEMO_MAIL_H_
