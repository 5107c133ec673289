// The mail account's password at rest. The receive logins (POP3, APOP,
// IMAP4) need it in clear, so it is kept sealed rather than digested:
// "_Password" holds "sb1:" and the base64 of a random 24-byte nonce
// followed by the secret box of the password under the instance's mail key
// (qrv4v2/data/mail.key, made on first use like cookie.key, mode 0600). The
// key is its own: replacing the cookie key to sign everybody out must not
// lose the mail passwords, and the key must be backed up with the data.
//
// A value without the prefix is clear text stored by an older release; it
// is read as it stands and sealed at the next store. A sealed value that
// does not open (another instance's key, damage) counts as no password.
// Nothing here puts a password into an error, a log or a page.
#ifndef MODULES_MAIL_MAIL_PASSWORD_H_
#define MODULES_MAIL_MAIL_PASSWORD_H_

#include <string>

class CScriptObject;

constexpr const char* kMailKeyFileName = "mail.key";
constexpr const char* kSealedPasswordPrefix = "sb1:";

// The account's password in clear; empty when it has none or it does not
// open.
std::string ReadMailPassword(CScriptObject* account);
// Stores the password sealed (an empty one removes "_Password"); 101 when
// the mail key can be neither read nor made, so a password is never stored
// in clear.
void StoreMailPassword(CScriptObject* account, const std::string& password);
// Whether "_Password" is still clear text of an older release.
bool IsClearMailPassword(CScriptObject* account);

#endif  // MODULES_MAIL_MAIL_PASSWORD_H_
