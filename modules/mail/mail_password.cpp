/*
 * Seals an account's password on its way into the record and opens it on the way out, loading the
 * key anew for each call that needs it. The prefix decides how a stored value is read: with it the
 * rest is decoded and opened, without it the text is returned unchanged. Reading answers a failure
 * with empty text, while storing throws.
 */
#include "modules/mail/mail_password.h"

#include <string_view>

#include "framework/files/file_paths.h"
#include "framework/office/office.h"
#include "modules/mail/mail_errors.h"
#include "platform/service/secret_key.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

namespace {

constexpr const char* kPasswordProperty = "_Password";

bool LoadMailKey(platform::SecretKey* key) {
  COffice* root = GetRoot();
  if (root == nullptr || root->GetFilePaths().GetProgramDirectory().empty()) return false;
  return platform::LoadOrCreateSecretKey(
      root->GetFilePaths().GetDataDirectoryPath() + "/" + kMailKeyFileName, key);
}

bool IsSealed(std::string_view stored) { return stored.starts_with(kSealedPasswordPrefix); }

}  // namespace

std::string ReadMailPassword(CScriptObject* account) {
  const std::string stored = account->GetProperty(kPasswordProperty).AsText();
  if (!IsSealed(stored)) return stored;
  std::string sealed;
  std::string plain;
  platform::SecretKey key;
  // The 4 is the length of kSealedPasswordPrefix and must change with it. Decoding comes first, so
  // a value that is not base64 never causes a key file to be made.
  if (!platform::FromBase64(std::string_view(stored).substr(4), &sealed) || !LoadMailKey(&key) ||
      !platform::OpenSecretBox(key, sealed, &plain)) {
    return std::string();
  }
  return plain;
}

void StoreMailPassword(CScriptObject* account, const std::string& password) {
  // Handled before the key is loaded, so a password can be removed even when no key is available.
  if (password.empty()) {
    account->ResetProperty(kPasswordProperty);
    return;
  }
  platform::SecretKey key;
  if (!LoadMailKey(&key)) throw kErrorUnexpected;
  const std::string stored =
      kSealedPasswordPrefix + platform::ToBase64(platform::SealSecretBox(key, password));
  account->SetPropertyText(kPasswordProperty, stored.c_str());
}

bool IsClearMailPassword(CScriptObject* account) {
  const CValue& stored = account->GetProperty(kPasswordProperty);
  // An account without a password counts as not clear.
  return !stored.IsEmpty() && !IsSealed(stored.AsText());
}
