/*
 * Signs messages with HMAC-SHA256 under a key kept in the data directory; a token is checked by
 * making it again and comparing.
 */
#include "framework/credentials/cookie_token.h"

#include "framework/files/file_paths.h"
#include "platform/service/secret_key.h"

namespace {

bool LoadKey(const CFilePaths& paths, platform::SecretKey* key) {
  // Without a program directory no key is loaded or made, so making and checking tokens both fail.
  if (paths.GetProgramDirectory().empty()) return false;
  return platform::LoadOrCreateSecretKey(
      paths.GetDataDirectoryPath() + "/" + kCookieKeyFileName, key);
}

}  // namespace

bool MakeSignedToken(const CFilePaths& paths, std::string_view message, std::string* token) {
  platform::SecretKey key;
  if (!LoadKey(paths, &key)) return false;
  *token = platform::HmacSha256Hex(key, message);
  return true;
}

bool MakeCookieToken(const CFilePaths& paths, const std::string& digest, std::string* token) {
  return MakeSignedToken(paths, digest, token);
}

bool CheckCookieToken(const CFilePaths& paths, const std::string& digest,
                      const std::string& token) {
  std::string expected;
  // The constant-time comparison keeps its duration from showing how much of a token matched.
  return MakeCookieToken(paths, digest, &expected) && platform::ConstantTimeEquals(expected, token);
}
