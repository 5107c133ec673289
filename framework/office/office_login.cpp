// The office layer's login, logout, password change and page access checks.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/login_session.h"
#include "framework/credentials/login_throttle.h"
#include "framework/credentials/password_digest.h"
#include "framework/office/office.h"
#include "framework/office/office_errors.h"
#include "framework/request/cgi_application.h"
#include "framework/office/users.h"
#include "store/base/md5_hex.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// "User" and "JVAccount" stay for five days.
constexpr int32_t kRememberSeconds = 432000;

const CNameValuePair* Parameter(const char* name) { return GetRequestParameters().Find(name); }
bool HasParameter(const char* name) { return Parameter(name) != nullptr; }
std::string ParameterText(const char* name) {
  const CNameValuePair* pair = Parameter(name);
  return pair ? pair->value.AsText() : "";
}

std::string Md5HexOf(const std::string& text) {
  std::string digest;
  if (!text.empty()) GetMD5Hex(digest, text.data(), static_cast<int32_t>(text.size()));
  return digest;
}

// The property a "_PropName" names, as stored, or "" for one that a user
// may not be looked up by: the account and the mail address are, while
// the password digest "_md5" and every other property of the record are
// not, since a form that names one tests a password, or a digest, against
// every user at once.
std::string SignInLookupProperty(const std::string& requested) {
  for (const char* name : {"Account", "Mail"}) {
    if (NameEquals(requested.c_str(), name)) return name;
  }
  return "";
}

// The address the request came from, as the server gives it; empty
// without one (qrv4-invoke, scripts).
std::string ClientAddress(const CCgiRequest& request) {
  return std::string(request.Get("REMOTE_ADDR"));
}

CScriptObject* GenericUser(CScriptObject* users_object, int32_t user_id) {
  CObjectCollection* users = GetObjectCollection(users_object);
  if (!users || !users->Contains(user_id)) return nullptr;
  CScriptObject* user = users->Get(user_id);
  return user && user->GetInterface(kInterfaceNamedLists) ? user : nullptr;
}

}  // namespace

void COffice::LoginById(int32_t user_id, const std::string& digest) {
  current_user_ = nullptr;
  CScriptObject* user = GenericUser(GetObject("Users"), user_id);
  if (!user || !CheckPassword(user, digest)) return;
  current_user_ = user;
  login_digest_ = digest;
  // "_ReSend" renews the cookies.
  if (HasParameter("_ReSend")) WriteSessionCookies(digest);
}

void COffice::PrepareRefusedFormView() {
  if (office_closed_ == 0 || closed_user_id_ == 0) return;
  if (!ReopenOffice()) return;
  current_user_ = GenericUser(GetObject("Users"), closed_user_id_);
}

void COffice::LoginByCookie(const LoginCookieFields& fields) {
  current_user_ = nullptr;
  CScriptObject* user = GenericUser(GetObject("Users"), fields.user_id);
  if (!user) return;
  const std::string stored = user->GetProperty("_md5").AsText();
  if (!CheckLoginCookie(GetFilePaths(), user, stored, fields)) return;
  current_user_ = user;
  login_digest_ = stored;
}

bool COffice::CheckPassword(CScriptObject* user, const std::string& digest) {
  return CheckPasswordDigest(user, digest.c_str());
}

void COffice::HandleLoginForm() {
  if (HasParameter("_Login")) {
    if (HasParameter("Change") || HasParameter("_Change")) return;
    // Every try counts, also one that names nobody, and a form that names
    // nobody is answered as a wrong password is, after the same count: so
    // neither the answer nor a pause tells whether an account exists.
    int32_t user_id = 0;
    bool named = true;
    bool shared_mail = false;
    try {
      user_id = GetLoginUserId();
    } catch (int code) {
      if (code == kErrorMailShared) {
        shared_mail = true;
      } else if (code != kErrorLoginFailed) {
        throw;
      }
      named = false;
    }
    std::string account_key;
    if (HasParameter("_ID") || named) {
      account_key = CLoginThrottle::UserKey(user_id);
    } else {
      account_key = CLoginThrottle::NameKey(ParameterText("_Account"));
    }
    const std::string password = ParameterText("Password");
    const std::string digest = Md5HexOf(password);
    // While a count of the try is paused even the right password is
    // refused, so guessing gains nothing.
    CLoginThrottle throttle(GetFilePaths());
    const std::vector<CLoginThrottle::Count> counts =
        CLoginThrottle::SignInCounts(account_key, ClientAddress(GetRequest()));
    throttle.BeginTry(counts);
    // An address several users share asks for the account, but only once
    // the password is one of theirs: a guess learns no more than a wrong
    // password tells.
    if (shared_mail && HasParameter("Password") && PasswordOfAUserWithMail(digest)) {
      throw kErrorMailShared;
    }
    if (!named || !HasParameter("Password")) LoginFailed(user_id, digest);
    BeforeLogin();
    LoginById(user_id, digest);
    if (!current_user_) LoginFailed(user_id, digest);
    throttle.RecordSuccess(counts);
    // From here on the request is the user's: its zone and language are
    // the user's before AfterLogin stamps the arrival at this time of day.
    if (CCgiApplication* program = GetProgramObject()) program->ApplySignedInUser(current_user_);
    // The account is remembered only once it signed in: a cookie written
    // for a wrong password would tell a known account from an unknown one.
    const std::string account = ParameterText("_Account");
    if (!HasParameter("_ID") && !account.empty()) {
      if (HasParameter("SaveAccount")) {
        WriteSetCookie(GetRequest(), "JVAccount", account.c_str(),
                       static_cast<int32_t>(std::time(nullptr)) + kRememberSeconds, nullptr);
      } else {
        WriteSetCookie(GetRequest(), "JVAccount", "", 0, nullptr);
      }
    }
    AfterLogin();
    SetLoginCookie(password);
  } else if (HasParameter("_Logout")) {
    Logout();
  } else if (HasParameter("_Update")) {
    BeforeLogin();
    AfterLogin();
  }
}

int32_t COffice::GetLoginUserId() {
  if (const CNameValuePair* id = Parameter("_ID")) return id->value.AsInt();
  const std::string account = ParameterText("_Account");
  if (account.empty()) throw kErrorLoginFailed;
  CScriptObject* searched = nullptr;
  if (const int32_t group_id = GetRequestParameters().GetValue("_GID").AsInt(); group_id != 0) {
    CScriptObject* group = GetCollectionMember(GetObject("Groups"), group_id, 0);
    auto* generic = static_cast<CStoreObject*>(group->GetInterface(kInterfaceNamedLists));
    // A group without its member relation searches everybody, as no group.
    searched = generic ? generic->GetRelationOfKind("Users", 3) : nullptr;
  }
  if (!searched) searched = GetObject("Users");
  // A property that a user may not be looked up by names nobody.
  const CNameValuePair* property = Parameter("_PropName");
  const std::string property_name =
      SignInLookupProperty(property ? property->value.AsText() : "Account");
  if (property_name.empty()) throw kErrorLoginFailed;
  CScriptObject* user = GetMemberObject(searched, account.c_str(), property_name.c_str());
  if (!user) throw kErrorLoginFailed;
  // An address stored twice (data from before addresses were kept apart)
  // signs nobody in: whoever copied a colleague's address would otherwise
  // sign in as one of the two by the order of the list.
  if (property_name == "Mail" && CountUsersWithMail(GetObject("Users"), account, user->GetId()) > 0) {
    throw kErrorMailShared;
  }
  return user->GetId();
}

void COffice::LoginFailed(int32_t, const std::string&) { throw kErrorLoginFailed; }

bool COffice::PasswordOfAUserWithMail(const std::string& digest) {
  const std::string key = MailAddressKey(ParameterText("_Account"));
  CObjectCollection* users = GetObjectCollection(GetObject("Users"));
  if (key.empty() || users == nullptr) return false;
  bool fits = false;
  // Every one is checked, so the time taken does not tell which.
  for (CObjectEnumerator* walk = users->GetEnumerator(); walk != nullptr && walk->HasNext();) {
    CScriptObject* user = walk->Next();
    if (user == nullptr || !user->GetInterface(kInterfaceNamedLists)) continue;
    if (MailAddressKey(user->GetProperty("Mail").AsText()) != key) continue;
    if (CheckPassword(user, digest)) fits = true;
  }
  return fits;
}

void COffice::SetLoginCookie(const std::string& password) {
  if (!current_user_) return;
  WriteSessionCookies(Md5HexOf(password));
}

void COffice::WriteSessionCookies(const std::string& digest) {
  std::string text;
  // Without the instance's key no cookie can be made; the user stays
  // logged in for this request only.
  if (!MakeLoginCookieText(GetFilePaths(), current_user_, digest, &text)) return;
  std::string scrambled;
  int32_t start = -1;
  if (ScrambleCookieValue(scrambled, text.c_str(), start)) {
    WriteLoginCookies(std::to_string(current_user_->GetId()), scrambled);
  }
}

void COffice::WriteLoginCookies(const std::string& user_text, const std::string& login_text) {
  WriteSetCookie(GetRequest(), "User", user_text.c_str(),
                 static_cast<int32_t>(std::time(nullptr)) + kRememberSeconds, nullptr);
  WriteSetCookie(GetRequest(), "Login", login_text.c_str(), 0, nullptr);
}

void COffice::Logout() {
  // Every cookie of the user's session, wherever it was copied to, ends
  // here; the request commits "Office", which the sign-out opened writable.
  EndUserSessions(current_user_);
  current_user_ = nullptr;
  login_digest_.clear();
  WriteSetCookie(GetRequest(), "Admin", "", 0, nullptr);
  WriteSetCookie(GetRequest(), "Login", "", 0, nullptr);
}

void COffice::ChangePassword() {
  if (!current_user_) throw kErrorNotLoggedIn;
  if (HasParameter("Cancel")) return;
  const std::string password = ParameterText("Password");
  const std::string retype = ParameterText("Retype");
  std::string digest;
  if (CheckNewPassword(digest, password.c_str(), retype.c_str()) == 0) return;
  // A session alone does not change the password (a copied cookie, a page
  // that runs somebody's script): the current one must be given, and its
  // tries count as sign-in tries of the account.
  CLoginThrottle throttle(GetFilePaths());
  const std::vector<CLoginThrottle::Count> counts = CLoginThrottle::SignInCounts(
      CLoginThrottle::UserKey(current_user_->GetId()), ClientAddress(GetRequest()));
  throttle.BeginTry(counts);
  if (!CheckPassword(current_user_, Md5HexOf(ParameterText(kCurrentPasswordParameter)))) {
    throw kErrorCurrentPassword;
  }
  throttle.RecordSuccess(counts);
  // Setting the digest ends the user's other sessions; this browser's
  // cookie is renewed in the new one.
  SetPasswordDigest(current_user_, password.c_str(), retype.c_str());
  SetLoginCookie(password);
}

void COffice::BeforeLogin() {}

void COffice::AfterLogin() {}

void COffice::AdminLogin() { throw kErrorAdminRefused; }

int32_t COffice::CheckAdmin() { throw kErrorAdminRefused; }

void COffice::CheckPageAccess(CValueCollection* arguments) {
  const int32_t count = arguments ? arguments->GetCount() : 0;
  if (count < 1) return;
  const std::string kind = arguments->Item(0).AsText();
  if (NameEquals(kind.c_str(), "Module")) {
    CScriptObject* modules = count >= 2 ? GetObject("Modules") : nullptr;
    CScriptObject* module =
        modules ? modules->GetObject(arguments->Item(1).AsText()) : nullptr;
    if (module && module->GetProperty("Available").AsInt() == 0) throw kErrorModuleSwitchedOff;
    return;
  }
  // Opens "Office", so that the checks below and the page find it.
  if (!current_user_) GetObject("Users");
  if (NameEquals(kind.c_str(), "Admin")) {
    CheckAdmin();
    return;
  }
  if (NameEquals(kind.c_str(), "Login")) {
    if (!current_user_) throw std::string("Login");
    return;
  }
  if (count < 2 || current_user_) return;
  const std::string name = arguments->Item(1).AsText();
  if (NameEquals(kind.c_str(), "Post")) throw name + "Login";
  const char* first = nullptr;
  const char* second = nullptr;
  if (NameEquals(kind.c_str(), "Read")) {
    first = "vr";
  } else if (NameEquals(kind.c_str(), "Write")) {
    first = "vw";
    second = "OW";
  } else if (NameEquals(kind.c_str(), "Create")) {
    first = "vc";
    second = "oc";
  } else {
    return;
  }
  CScriptObject* object = GetObject(name.c_str());
  if (!object) return;
  if (object->GetProperty(first).AsInt() != 0 ||
      (second && object->GetProperty(second).AsInt() != 0)) {
    throw std::string("Login");
  }
}
