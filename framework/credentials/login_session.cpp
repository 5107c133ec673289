#include "framework/credentials/login_session.h"

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

#include "framework/credentials/cookie_token.h"
#include "platform/service/secret_key.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"

namespace {

// What the tokens sign: a kind word first, so that no token of one cookie
// ever stands for the other's.
std::string LoginMessage(int32_t user_id, const std::string& digest, int32_t generation) {
  return "Login\n" + std::to_string(user_id) + "\n" + digest + "\n" + std::to_string(generation);
}

std::string AdminMessage(const std::string& admin_digest, int32_t user_id, int32_t generation) {
  // A cookie for nobody (an office without users) has a kind of its own,
  // so that those given to nobody before, in an office with users, where
  // they were bearer tokens, match nothing any more.
  const char* kind = user_id == 0 ? "QVAdmin-no-users\n" : "QVAdmin\n";
  return kind + admin_digest + "\n" + std::to_string(user_id) + "\n" +
         std::to_string(generation);
}

// Plain decimal digits that fit in int32.
bool ParseNumber(std::string_view text, int32_t* number) {
  if (text.empty() || text.size() > 10) return false;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > INT32_MAX) return false;
  *number = static_cast<int32_t>(value);
  return true;
}

std::vector<std::string_view> SplitAtColons(std::string_view text) {
  std::vector<std::string_view> fields;
  for (;;) {
    const size_t colon = text.find(':');
    fields.push_back(text.substr(0, colon));
    if (colon == std::string_view::npos) return fields;
    text.remove_prefix(colon + 1);
  }
}

int32_t UserIdOf(CScriptObject* user) { return user != nullptr ? user->GetId() : 0; }

}  // namespace

int32_t GetSessionGeneration(CScriptObject* user) {
  if (user == nullptr) return 0;
  const int32_t generation = user->GetProperty(kSessionGenerationProperty).AsInt();
  return generation > 0 ? generation : 0;
}

void EndUserSessions(CScriptObject* user) {
  if (user == nullptr) return;
  const int32_t generation = GetSessionGeneration(user);
  // After the last number the count starts again at 1, never at 0, which
  // would let the cookies of the older form in again.
  user->SetPropertyInt(kSessionGenerationProperty, generation == INT32_MAX ? 1 : generation + 1);
}

bool ParseLoginCookieText(const std::string& text, LoginCookieFields* fields) {
  // "ID:", "ID::", "ID:TOKEN:" (older) or "ID:TOKEN:GENERATION:".
  const std::vector<std::string_view> parts = SplitAtColons(text);
  if (parts.size() < 2) return false;
  LoginCookieFields parsed;
  // The id is read as the cookie always was: its leading digits.
  parsed.user_id = std::atoi(std::string(parts[0]).c_str());
  if (parts.size() == 2) {
    if (!parts[1].empty()) return false;  // "ID:TOKEN" without its colon
    *fields = parsed;
    return true;
  }
  parsed.token = parts[1];
  if (parts.size() >= 4 && !parts[2].empty()) {
    if (!ParseNumber(parts[2], &parsed.generation)) return false;
    parsed.has_generation = true;
  }
  *fields = parsed;
  return true;
}

bool MakeLoginCookieText(const CFilePaths& paths, CScriptObject* user, const std::string& digest,
                         std::string* text) {
  if (user == nullptr) return false;
  const int32_t generation = GetSessionGeneration(user);
  std::string token;
  if (!MakeSignedToken(paths, LoginMessage(user->GetId(), digest, generation), &token)) {
    return false;
  }
  *text = std::to_string(user->GetId()) + ":" + token + ":" + std::to_string(generation) + ":";
  return true;
}

bool CheckLoginCookie(const CFilePaths& paths, CScriptObject* user, const std::string& digest,
                      const LoginCookieFields& fields) {
  if (user == nullptr || fields.user_id != user->GetId()) return false;
  const int32_t generation = GetSessionGeneration(user);
  if (!fields.has_generation) {
    // The older form counts only until the user's first sign-out.
    if (generation != 0) return false;
    if (digest.empty()) return fields.token.empty();
    return !fields.token.empty() && CheckCookieToken(paths, digest, fields.token);
  }
  if (fields.generation != generation) return false;
  std::string expected;
  return MakeSignedToken(paths, LoginMessage(user->GetId(), digest, generation), &expected) &&
         platform::ConstantTimeEquals(expected, fields.token);
}

bool MakeAdminCookieText(const CFilePaths& paths, const std::string& admin_digest,
                         CScriptObject* user, std::string* text) {
  const int32_t user_id = UserIdOf(user);
  const int32_t generation = GetSessionGeneration(user);
  std::string token;
  if (!MakeSignedToken(paths, AdminMessage(admin_digest, user_id, generation), &token)) {
    return false;
  }
  *text = std::to_string(std::time(nullptr) % 1000) + ":" + token + ":" + std::to_string(user_id) +
          ":" + std::to_string(generation);
  return true;
}

bool CheckAdminCookieText(const CFilePaths& paths, const std::string& admin_digest,
                          CScriptObject* user, const std::string& text) {
  const std::vector<std::string_view> parts = SplitAtColons(text);
  // The older form "N:TOKEN" named nobody, so it opens nothing any more.
  if (parts.size() != 4 || parts[1].empty()) return false;
  int32_t user_id = 0;
  int32_t generation = 0;
  if (!ParseNumber(parts[2], &user_id) || !ParseNumber(parts[3], &generation)) return false;
  if (user_id != UserIdOf(user) || generation != GetSessionGeneration(user)) return false;
  std::string expected;
  return MakeSignedToken(paths, AdminMessage(admin_digest, user_id, generation), &expected) &&
         platform::ConstantTimeEquals(expected, parts[1]);
}
