#include "framework/module_api/new_mail_check.h"

#include "framework/module_api/module_services.h"
#include "framework/office/office.h"
#include "framework/office/office_errors.h"
#include "store/objects/script_object.h"

namespace {

CNewMailCheck& InstalledCheck() {
  static CNewMailCheck check = nullptr;
  return check;
}

}  // namespace

void SetNewMailCheck(CNewMailCheck check) { InstalledCheck() = check; }

int32_t CheckNewMail(int32_t use_recent, int32_t honour_login) {
  // The installed check reads and clears "Login" itself, and answers 0
  // once mail closed "Office" for the request, when nobody is logged in.
  if (InstalledCheck()) return InstalledCheck()(use_recent, honour_login);
  COffice* root = GetRoot();
  if (!root || !root->GetCurrentUser()) throw kErrorNotLoggedIn;
  if (CScriptObject* mail = GetPersonalMailObject()) mail->ResetProperty("Login");
  return -1;
}
