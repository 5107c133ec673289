#include "framework/module_api/memo_mail.h"

namespace {

// What web mail throws when the user's account names no mail server.
constexpr int kErrorNoMailServer = 11111;

CMemoMailSender& InstalledSender() {
  static CMemoMailSender sender = nullptr;
  return sender;
}

}  // namespace

void SetMemoMailSender(CMemoMailSender sender) { InstalledSender() = sender; }

int32_t SendMemoMail(CScriptObject* user, const CValue& from, const CValue& to,
                     const CUString& subject, const CUString& body) {
  if (!InstalledSender()) throw kErrorNoMailServer;
  return InstalledSender()(user, from, to, subject, body);
}
