// Password digests of user records: a record keeps the MD5 digest of its
// password (32 lower-case hex digits) in "_md5", or the empty text when it
// has no password; only digests are ever compared.
#ifndef FRAMEWORK_CREDENTIALS_PASSWORD_DIGEST_H_
#define FRAMEWORK_CREDENTIALS_PASSWORD_DIGEST_H_

#include <string>

class CScriptObject;

// True when the record's "_md5" and the digest are both empty or equal
// byte for byte.
bool CheckPasswordDigest(CScriptObject* record, const char* digest);

// The digest of a new password: 0 when the form kept the password (15
// asterisks and 15 hyphens), 1 with `digest` set (empty for an empty
// password). Throws 10203 when password and retype differ, 10201 for a
// password of 65 bytes or more.
int CheckNewPassword(std::string& digest, const char* password, const char* retype);
// Sets the record's "_md5" from a new password and ends the user's
// sessions (login_session.h); false when the form kept the old one.
bool SetPasswordDigest(CScriptObject* record, const char* password, const char* retype);

#endif  // FRAMEWORK_CREDENTIALS_PASSWORD_DIGEST_H_
