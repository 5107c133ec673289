/*
 * Checks, makes and stores the MD5 password digest of a record. SetPasswordDigest takes the digest
 * from CheckNewPassword, which touches no record, and CheckPasswordDigest compares the stored text
 * with a given digest.
 */
#include "framework/credentials/password_digest.h"

#include <cstring>

#include "framework/credentials/credentials_errors.h"
#include "framework/credentials/login_session.h"
#include "store/base/md5_hex.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

bool CheckPasswordDigest(CScriptObject* record, const char* digest) {
  if (record == nullptr) return false;
  const char* stored = record->GetProperty("_md5").AsText();
  if (digest == nullptr) digest = "";
  // Both must be empty to match, so a record with a stored digest refuses an empty one.
  if (*stored == '\0' || *digest == '\0') return *stored == '\0' && *digest == '\0';
  return std::strcmp(stored, digest) == 0;
}

namespace {

constexpr size_t kLongestPassword = 64;

}  // namespace

int CheckNewPassword(std::string& digest, const char* password, const char* retype) {
  if (password == nullptr) password = "";
  if (retype == nullptr) retype = "";
  if (std::strcmp(password, "***************") == 0 && std::strcmp(retype, "---------------") == 0) {
    return 0;
  }
  if (std::strcmp(password, retype) != 0) throw kErrorRetypeDiffers;
  const size_t length = std::strlen(password);
  if (length > kLongestPassword) throw kErrorBadPassword;
  // An empty password leaves the digest empty, not the MD5 of zero bytes.
  digest.clear();
  if (length != 0) GetMD5Hex(digest, password, static_cast<int32_t>(length));
  return 1;
}

bool SetPasswordDigest(CScriptObject* record, const char* password, const char* retype) {
  std::string digest;
  // Comes before any change: an error thrown here leaves the old digest and the sessions as they
  // were.
  if (record == nullptr || CheckNewPassword(digest, password, retype) == 0) return false;
  record->SetPropertyText("_md5", digest.c_str());
  // A new password, even the old one given again, ends the user's sessions.
  EndUserSessions(record);
  return true;
}
