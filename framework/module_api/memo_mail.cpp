/*
 * Holds one installed function pointer and forwards the memo mail to it. The function-local static
 * starts null and can be filled from any static initialiser.
 */
#include "framework/module_api/memo_mail.h"

#include "framework/module_api/module_api_errors.h"

namespace {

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
