// The password field of the "Login" and "QVAdmin" cookies.
//
// Those cookies once carried the password digest itself, so a copied cookie
// was as good as the digest and revealed it. Here the field carries an
// HMAC-SHA256 of the digest under the instance's cookie key, 32 random
// bytes in the data directory ("cookie.key", mode 0600, made on first use):
// a cookie reveals nothing about the password, cannot be forged without
// the key, is refused by any other instance, and stops working when the
// password (and so the digest) changes. The stored digests stay as they are.
#ifndef FRAMEWORK_CREDENTIALS_COOKIE_TOKEN_H_
#define FRAMEWORK_CREDENTIALS_COOKIE_TOKEN_H_

#include <string>
#include <string_view>

class CFilePaths;

constexpr const char* kCookieKeyFileName = "cookie.key";

// The HMAC (hex) of a message under the key of the instance; false when
// the key can neither be read nor made. The cookies of sign-in sessions
// (login_session.h) sign their fields with it.
bool MakeSignedToken(const CFilePaths& paths, std::string_view message, std::string* token);

// The token of a digest under the key of the instance (the cookies' older
// form); false when the key can neither be read nor made.
bool MakeCookieToken(const CFilePaths& paths, const std::string& digest, std::string* token);
// True when the token is the digest's token under the key of the instance.
bool CheckCookieToken(const CFilePaths& paths, const std::string& digest,
                      const std::string& token);

#endif  // FRAMEWORK_CREDENTIALS_COOKIE_TOKEN_H_
