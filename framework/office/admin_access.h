// CAdminAccess ("QVAdmin"): who may enter the administration pages, and the
// administrator password that guards them.
//
// Both live in the file "admin" of the data directory: line 1 the MD5 hex
// digest of the administrator password (empty when none is set), then
// "All", "User" and "Guest" when those grants are set, then one user or
// group id a line; lines end in CR LF. The file is read on first use and
// written only by Save, always whole: a new file is synced under another
// name and renamed over the old one (mode 0600), so a crash leaves the old
// file or the new one, never an empty one, which would open administration
// to everybody.
//
// With no password stored, administration is open (CheckCookie answers 2):
// that is how a new instance is first set up, so instance set-up stores a
// random password at once. A successful administrator login leaves the
// cookie "QVAdmin" (login_session.h): it names the user it was given to and
// that user's session, and carries a token of the digest under the
// instance's cookie key (never the digest itself); it opens administration
// for nobody else and ends with that user's sign-out. It is given only to
// a signed-in user: with nobody signed in, the administrator login and the
// administration pages ask for a user's sign-in first ("LoginAdmin" with
// "NeedsUser"), unless the office has no users at all (a new office, or
// one whose users were all deleted), where nobody else could sign in and
// the cookie is given to nobody until the office has a user. Password
// tries are throttled (login_throttle.h).
#ifndef FRAMEWORK_OFFICE_ADMIN_ACCESS_H_
#define FRAMEWORK_OFFICE_ADMIN_ACCESS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "framework/office/id_list.h"
#include "store/objects/script_object.h"

class COffice;

class CAdminAccess : public CScriptObject {
 public:
  static constexpr const char* kFileName = "admin";
  // The page of the administrator login, thrown as its name.
  static constexpr const char* kSignInPage = "LoginAdmin";

  explicit CAdminAccess(COffice& root);

  // "Deny", "IsValid", "NeedsUser" (true or null), "All", "User", "Guest"
  // and decimal ids (100 or null); nothing else.
  const CValue& GetProperty(const char* name) override;
  // "IDs": the ids of the list in file order.
  CScriptObject* GetObject(const char* name) override;

  // Reads the file once.
  void Load();
  // An empty list (no grants, no ids) that the file will not overwrite; the
  // password stays.
  void Reset();
  // Writes the file; error 3 when it cannot be written.
  void Save();
  const std::string& GetDigest();
  // A new password from a form: 0 when the form kept the old one (nothing
  // changes), else 1 with the digest and the cookie replaced; the caller
  // saves. 10203 and 10201 as for user passwords.
  int32_t SetPassword(const char* password, const char* retype);
  // The administrator login of the request (its "Password" parameter):
  // the page "LoginAdmin" (thrown as text) when a user must sign in first,
  // 10104 when the visitor is denied, 10202 without a password or with a
  // wrong one, 10107 while the password's tries are paused; on success the
  // cookie is set.
  void Login();
  // Nobody is signed in, a password is set and the office has users: the
  // administrator password counts only once one of them signed in.
  bool NeedsUserSignIn();
  // 1 when the request's cookie matches the password and was given to the
  // current user in the user's current session (to nobody: only while the
  // office has no users), 2 when no password is set, else 0; kept for the
  // request.
  int32_t CheckCookie();
  // Writes the cookie for the digest (an empty value for an empty digest);
  // error 101 when it cannot be made.
  void SetCookie(const std::string& digest);
  bool IsDenied();
  bool IsValid();
  // For the rest of the request the visitor counts as having given the
  // administrator password (the command-line tool acting for somebody
  // who may read the instance's files anyway); the access list still
  // applies.
  void AssumePasswordGiven() { cookie_state_ = 1; }

  // The list, for the administration commands.
  void SetAll(bool all) { all_ = all; }
  void SetUser(bool user) { user_ = user; }
  void SetGuest(bool guest) { guest_ = guest; }
  void AddId(int32_t id) { ids_.push_back(id); }
  const std::vector<int32_t>& GetIds() const { return ids_; }
  std::string GetFilePath() const;

 private:
  bool HasId(int32_t id) const;
  bool ComputeValidity();
  void Parse(const std::string& contents);

  COffice& root_;
  bool all_ = false;
  bool user_ = false;
  bool guest_ = false;
  std::vector<int32_t> ids_;
  std::string digest_;
  int32_t cookie_state_ = -1;
  int32_t valid_ = -1;
  bool loaded_ = false;
  CIdList id_list_;
};

#endif  // FRAMEWORK_OFFICE_ADMIN_ACCESS_H_
