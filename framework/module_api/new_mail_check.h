// The new-mail check that a login runs: the web mail module asks the user's
// mail server how many messages are new and keeps the count in the
// personal mail object ("NewMails", "MailCheckedTime"). The framework does
// not link the mail module; the module installs its check at start-up.
#ifndef FRAMEWORK_MODULE_API_NEW_MAIL_CHECK_H_
#define FRAMEWORK_MODULE_API_NEW_MAIL_CHECK_H_

#include <cstdint>

// The check itself: the count of new mails, -1 when the server cannot be
// reached or refuses.
using CNewMailCheck = int32_t (*)(int32_t use_recent, int32_t honour_login);
void SetNewMailCheck(CNewMailCheck check);

// Runs the installed check, which reads and clears "Login" of the personal
// mail object itself. Without one: 10102 when nobody is logged in, else
// "Login" is cleared and the answer is -1.
int32_t CheckNewMail(int32_t use_recent, int32_t honour_login);

#endif  // FRAMEWORK_MODULE_API_NEW_MAIL_CHECK_H_
