#include "framework/office/admin_access.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/login_session.h"
#include "framework/credentials/login_throttle.h"
#include "framework/credentials/password_digest.h"
#include "framework/office/access.h"
#include "framework/office/office.h"
#include "framework/office/office_errors.h"
#include "framework/request/request_errors.h"
#include "platform/files/file_system.h"
#include "platform/service/secret_key.h"
#include "store/base/md5_hex.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/value.h"

namespace {

constexpr int32_t kGrantLevel = 100;

const CValue& YesOrNull(bool yes) { return yes ? CValue::True : CValue::Null; }

const CValue& GrantOrNull(bool granted) {
  if (!granted) return CValue::Null;
  CValue::Result.SetInt(kGrantLevel);
  return CValue::Result;
}

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The id of a line of digits; 0 (skipped) when it does not fit in int32.
int32_t ParseId(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  return errno == 0 && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

bool EqualsIgnoringCase(const std::string& line, const char* word) {
  return NameEquals(line.c_str(), word);
}

}  // namespace

CAdminAccess::CAdminAccess(COffice& root)
    : root_(root), id_list_([this](std::vector<int32_t>& ids) { ids = ids_; }) {}

std::string CAdminAccess::GetFilePath() const {
  return root_.GetFilePaths().GetDataDirectoryPath() + "/" + kFileName;
}

void CAdminAccess::Load() {
  if (loaded_) return;
  loaded_ = true;
  std::string contents;
  // A missing or unreadable file is an empty list without a password.
  if (root_.GetProgramDirectory().empty() || !platform::ReadWholeFile(GetFilePath(), &contents)) {
    return;
  }
  Parse(contents);
}

void CAdminAccess::Parse(const std::string& contents) {
  size_t start = 0;
  bool first = true;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (first) {
      digest_ = line;
      first = false;
    } else if (IsDecimal(line)) {
      if (const int32_t id = ParseId(line); id != 0) ids_.push_back(id);
    } else if (EqualsIgnoringCase(line, "All")) {
      all_ = true;
    } else if (EqualsIgnoringCase(line, "User")) {
      user_ = true;
    } else if (EqualsIgnoringCase(line, "Guest")) {
      guest_ = true;
    }
  }
}

void CAdminAccess::Reset() {
  // The password must survive: a list saved after Reset keeps it.
  Load();
  all_ = user_ = guest_ = false;
  ids_.clear();
  cookie_state_ = -1;
  valid_ = -1;
}

void CAdminAccess::Save() {
  std::string contents = digest_ + "\r\n";
  if (all_) contents += "All\r\n";
  if (user_) contents += "User\r\n";
  if (guest_) contents += "Guest\r\n";
  for (int32_t id : ids_) contents += std::to_string(id) + "\r\n";
  if (root_.GetProgramDirectory().empty() ||
      !platform::ReplacePrivateFile(GetFilePath(), contents)) {
    throw kErrorFile;
  }
}

const std::string& CAdminAccess::GetDigest() {
  Load();
  return digest_;
}

int32_t CAdminAccess::SetPassword(const char* password, const char* retype) {
  Load();
  // The digest changes only once the new one is known: a kept or refused
  // password must not leave an empty one behind for a later Save.
  std::string digest;
  if (CheckNewPassword(digest, password, retype) == 0) return 0;
  digest_ = digest;
  SetCookie(digest_);
  cookie_state_ = 1;
  return 1;
}

bool CAdminAccess::NeedsUserSignIn() {
  Load();
  if (digest_.empty() || root_.GetCurrentUser() != nullptr) return false;
  CObjectCollection* users = GetObjectCollection(root_.GetObject("Users"));
  return users != nullptr && !users->IsEmpty();
}

void CAdminAccess::Login() {
  Load();
  // The password alone would make the cookie a bearer token that no
  // sign-out ends: a user signs in first. The password is not looked at.
  if (NeedsUserSignIn()) throw std::string(kSignInPage);
  if (IsDenied()) throw kErrorAdminRefused;
  const CNameValuePair* pair = GetRequestParameters().Find("Password");
  if (!pair) throw kErrorAdminPassword;
  // One password guards administration for everybody, so its tries are
  // counted together, from wherever they come.
  CLoginThrottle throttle(root_.GetFilePaths());
  throttle.BeginTry(CLoginThrottle::kAdminKey);
  const std::string password = pair->value.AsText();
  std::string digest;
  GetMD5Hex(digest, password.data(), static_cast<int32_t>(password.size()));
  if (digest_.empty() || !platform::ConstantTimeEquals(digest, digest_)) {
    throw kErrorAdminPassword;
  }
  throttle.RecordSuccess(CLoginThrottle::kAdminKey);
  SetCookie(digest_);
  cookie_state_ = 1;
}

int32_t CAdminAccess::CheckCookie() {
  if (cookie_state_ >= 0) return cookie_state_;
  Load();
  if (digest_.empty()) return cookie_state_ = 2;
  cookie_state_ = 0;
  std::string cookie;
  std::string text;
  if (!root_.GetRequest().Cookie("QVAdmin", cookie) ||
      !UnscrambleCookieValue(text, cookie.c_str(), nullptr)) {
    return cookie_state_;
  }
  // The cookie counts only for the user it was given to, in that session;
  // with nobody signed in only in an office without users.
  if (NeedsUserSignIn()) return cookie_state_;
  if (CheckAdminCookieText(root_.GetFilePaths(), digest_, root_.GetCurrentUser(), text)) {
    cookie_state_ = 1;
  }
  return cookie_state_;
}

void CAdminAccess::SetCookie(const std::string& digest) {
  if (digest.empty()) {
    WriteSetCookie(root_.GetRequest(), "QVAdmin", "", 0, nullptr);
    return;
  }
  // Nobody signed in while the office has users gets none (an
  // administration password set by such a visitor keeps its old cookie
  // away as well).
  if (NeedsUserSignIn()) {
    WriteSetCookie(root_.GetRequest(), "QVAdmin", "", 0, nullptr);
    return;
  }
  std::string text;
  if (!MakeAdminCookieText(root_.GetFilePaths(), digest, root_.GetCurrentUser(), &text)) {
    throw kErrorUnexpected;
  }
  std::string scrambled;
  int32_t start = -1;
  if (!ScrambleCookieValue(scrambled, text.c_str(), start)) throw kErrorUnexpected;
  WriteSetCookie(root_.GetRequest(), "QVAdmin", scrambled.c_str(), 0, nullptr);
}

bool CAdminAccess::HasId(int32_t id) const {
  for (int32_t listed : ids_) {
    if (listed == id) return true;
  }
  return false;
}

bool CAdminAccess::IsValid() {
  Load();
  if (valid_ < 0) valid_ = ComputeValidity() ? 1 : 0;
  return valid_ != 0;
}

bool CAdminAccess::ComputeValidity() {
  if (all_ || guest_) return true;
  CObjectCollection* users = GetObjectCollection(root_.GetObject("Users"));
  CObjectCollection* groups = GetObjectCollection(root_.GetObject("Groups"));
  if (!users || !groups || users->IsEmpty()) return false;
  if (user_) return true;
  for (int32_t id : ids_) {
    if (NamesUserOrMemberedGroup(id, users, groups)) return true;
  }
  return false;
}

bool CAdminAccess::IsDenied() {
  // An empty or unusable list shuts nobody out.
  if (!IsValid() || all_) return false;
  CScriptObject* user = root_.GetCurrentUser();
  if (!user) {
    if (guest_) return false;
    CObjectCollection* users = GetObjectCollection(root_.GetObject("Users"));
    return users && !users->IsEmpty();
  }
  if (user_ || HasId(user->GetId())) return false;
  return !ForEachRelatedId(user, "Groups", [this](int32_t group) { return HasId(group); });
}

const CValue& CAdminAccess::GetProperty(const char* name) {
  Load();
  if (NameEquals(name, "Deny")) return YesOrNull(IsDenied());
  if (NameEquals(name, "IsValid")) return YesOrNull(IsValid());
  if (NameEquals(name, "NeedsUser")) return YesOrNull(NeedsUserSignIn());
  if (NameEquals(name, "All")) return GrantOrNull(all_);
  if (NameEquals(name, "User")) return GrantOrNull(user_);
  if (NameEquals(name, "Guest")) return GrantOrNull(guest_);
  const std::string text = name ? name : "";
  if (IsDecimal(text)) return GrantOrNull(HasId(ParseId(text)));
  return CValue::Null;
}

CScriptObject* CAdminAccess::GetObject(const char* name) {
  if (!NameEquals(name, "IDs")) return nullptr;
  Load();
  return &id_list_;
}
