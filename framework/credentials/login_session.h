// Sign-in sessions: what the "Login" and "QVAdmin" cookies carry, and how a
// sign-out ends every session of a user on the server.
//
// A user record keeps a session generation in its number property
// "_session" (0, or missing, until the user first signs out). Signing out
// and every password change count it up, and a cookie names the generation
// it was given in, so a cookie of an older generation, also one copied
// from the browser before, signs nobody in any more.
//
// The "Login" cookie is the scrambled text "ID:TOKEN:GENERATION:", TOKEN
// the HMAC under the instance's cookie key of the user id, the password
// digest and the generation. Cookies of the older form "ID:TOKEN:" (the
// token of the digest alone), "ID:" and "ID::" (a user without a password)
// still sign in while the user's generation is 0, so browsers of an
// instance that was running before stay signed in until the user's first
// sign-out or password change.
//
// The "QVAdmin" cookie is the scrambled text "N:TOKEN:ID:GENERATION", N the
// current time's seconds modulo 1000 and TOKEN the HMAC of the
// administrator password digest, the user id and that user's generation:
// it opens administration only in a request of the same user in the same
// session, so it ends with that user's sign-out and is worth nothing
// beside anybody else's "Login" cookie, or alone. Only an office without
// users gives it to nobody (id 0, signed as a kind of its own), and only
// such an office takes it (admin_access.h).
#ifndef FRAMEWORK_CREDENTIALS_LOGIN_SESSION_H_
#define FRAMEWORK_CREDENTIALS_LOGIN_SESSION_H_

#include <cstdint>
#include <string>

class CFilePaths;
class CScriptObject;

constexpr const char* kSessionGenerationProperty = "_session";

// The user's generation; 0 for none (or no user).
int32_t GetSessionGeneration(CScriptObject* user);
// Counts the generation up, ending every session of the user; the caller
// commits the record's database.
void EndUserSessions(CScriptObject* user);

// The fields of a "Login" cookie's text.
struct LoginCookieFields {
  int32_t user_id = 0;
  std::string token;
  // False for the older form without a generation.
  bool has_generation = false;
  int32_t generation = 0;
};

// False for a text that is no login text.
bool ParseLoginCookieText(const std::string& text, LoginCookieFields* fields);
// The text of the user's "Login" cookie for the digest in the current
// generation; false when the instance's key can neither be read nor made.
bool MakeLoginCookieText(const CFilePaths& paths, CScriptObject* user, const std::string& digest,
                         std::string* text);
// Whether the fields sign the user in, whose stored digest is `digest`.
bool CheckLoginCookie(const CFilePaths& paths, CScriptObject* user, const std::string& digest,
                      const LoginCookieFields& fields);

// The text of the "QVAdmin" cookie for the administrator digest, given to
// `user` (null: nobody signed in); false without the instance's key.
bool MakeAdminCookieText(const CFilePaths& paths, const std::string& admin_digest,
                         CScriptObject* user, std::string* text);
// Whether the "QVAdmin" text was given with this administrator digest to
// this user (null: nobody) in the user's current generation.
bool CheckAdminCookieText(const CFilePaths& paths, const std::string& admin_digest,
                          CScriptObject* user, const std::string& text);

#endif  // FRAMEWORK_CREDENTIALS_LOGIN_SESSION_H_
