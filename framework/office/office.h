// Layer 2 of 3 of the root object "System" (request < office < groupware): the office layer.
//
// COffice: the office layer of the root object. It keeps the office-wide
// "Office" database (users, groups, system settings), the current user and
// the digest the user logged in with, and answers the names of the
// "Office" root's children.
//
// Exactly one root object exists per process; the office layer publishes it
// when it is constructed (GetRoot), so that module code reaches the same
// object for the whole request. The current user is a record of the open
// "Office" database and is valid while that database stays open; the root
// object does not own it.
#ifndef FRAMEWORK_OFFICE_OFFICE_H_
#define FRAMEWORK_OFFICE_OFFICE_H_

#include <cstdint>
#include <string>

#include "framework/credentials/login_session.h"
#include "framework/files/database_entry.h"
#include "framework/office/office_errors.h"
#include "framework/request/request_context.h"

class COffice : public CRequestContext {
 public:
  COffice();
  ~COffice() override;

  // "Login" (the current user), the request layer's objects, then, unless
  // "Office" was closed for the request, the child of that name of the
  // "Office" root (opening "Office" first).
  CScriptObject* GetObject(const char* name) override;
  // "CloseDatabase", "Readable" and "EditStamp" (a record's count of
  // changes, which its edit form sends back: record_stamps.h); other names
  // go to the request layer.
  const CValue& Invoke(const char* name, CValueCollection* arguments) override;
  // "EditedBy" and "EditedAt": who changed the record of a save refused
  // with kErrorEditedMeanwhile, and when (a timestamp, which a page shows
  // in the viewer's zone); "EnteredPage" (form_tokens.h); "FormToken", a
  // new one-time token for a form that creates; then the request layer's
  // names.
  const CValue& GetProperty(const char* name) override;
  // "EnteredPage": where the first submission of a form entered again led.
  void SetEnteredTarget(const std::string& target) { entered_target_.SetText(target.c_str()); }
  void SetEditedMeanwhile(const CValue& by, const CValue& at) {
    edited_by_ = by;
    edited_at_ = at;
  }

  CObjectDatabase* GetDatabase(const char* name) override;
  CDatabaseEntry* GetDatabaseEntry(const char* name) override;
  // Closes "Office".
  void CloseAll() override;

  // For "Group", whether the current user may read the record; 1 otherwise.
  int32_t CanAccess(CScriptObject* record, const char* name) override;
  // A record that is not "Private" is readable; a private one only by the
  // members of its group "GID".
  bool IsReadable(CScriptObject* record);
  // The number of members of the "Office" list "Users"; 0 without it.
  virtual int32_t CountUsers();
  // The product layer makes and removes personal data; nothing here.
  virtual void CreatePersonalDatabase(CScriptObject* user);
  virtual void RemoveUserData(CScriptObject* user);
  virtual void RemoveAllPersonalData();

  // --- login ---------------------------------------------------------------------
  // The parameter of the password form that carries the current password.
  static constexpr const char* kCurrentPasswordParameter = "CurrentPassword";

  // Logs the user of that id in when the digest is the user's; otherwise
  // nobody is logged in. Never throws.
  virtual void LoginById(int32_t user_id, const std::string& digest);
  virtual bool CheckPassword(CScriptObject* user, const std::string& digest);
  // The "_System" form of login and logout: 10101 for a wrong account or
  // password, 10107 while the account's tries are paused (login_throttle.h).
  virtual void HandleLoginForm();
  // The "_System" form of the password change: 10102 when nobody is
  // logged in; unless the form keeps the password, the current password
  // ("CurrentPassword") must be given (10108, 10107 while paused). The
  // change ends the user's other sessions and renews this one's cookie.
  virtual void ChangePassword();
  // The administrator login; this layer refuses (10104).
  virtual void AdminLogin();

  // The login of the "Login" cookie: the user it names when its token and
  // session generation are the user's (login_session.h); otherwise nobody.
  // Never throws.
  void LoginByCookie(const LoginCookieFields& fields);
  // The user that a login form names ("_ID", or "_Account" searched by
  // "_PropName" within "_GID": "Account" or "Mail", no other property);
  // 10101 when it names nobody. The form's sign-in
  // writes "JVAccount" once it succeeded.
  virtual int32_t GetLoginUserId();
  // Throws 10101.
  virtual void LoginFailed(int32_t user_id, const std::string& digest);
  // Whether the digest is the password of a user whose mail address is the
  // form's "_Account" (an address several users have).
  bool PasswordOfAUserWithMail(const std::string& digest);
  // The cookies "User" and "Login" of the current user for the password.
  virtual void SetLoginCookie(const std::string& password);
  virtual void WriteLoginCookies(const std::string& user_text, const std::string& login_text);
  // Ends every session of the current user (login_session.h; the caller
  // has "Office" open writable), forgets the user and empties the cookies
  // "Admin" and "Login".
  virtual void Logout();
  virtual void BeforeLogin();
  // The product's step after a login; nothing here.
  virtual void AfterLogin();
  // Whether the visitor may enter administration (the product decides);
  // this layer refuses with 10104.
  virtual int32_t CheckAdmin();
  // The "Access" function of pages: throws the text of the login page to
  // show when the kind needs a login that is missing. The kind "Module"
  // with a module's name throws kErrorModuleSwitchedOff when the office
  // switched that module off, logged in or not.
  void CheckPageAccess(CValueCollection* arguments);

  // --- the current user ------------------------------------------------------
  CScriptObject* GetCurrentUser() const { return current_user_; }
  int32_t GetCurrentUserId() const { return current_user_ ? current_user_->GetId() : 0; }
  // Modules that act for another user (the personal-data import) set the
  // user and put the old one back afterwards.
  void SetCurrentUser(CScriptObject* user) { current_user_ = user; }
  void ForgetCurrentUser() { current_user_ = nullptr; }
  const std::string& GetLoginDigest() const { return login_digest_; }
  void SetLoginDigest(const std::string& digest) { login_digest_ = digest; }

  // --- the "Office" database ---------------------------------------------------
  CDatabaseEntry& GetOfficeEntry() { return office_; }
  int32_t GetOfficeMirrorCheck() const { return office_mirror_check_; }
  void SetOfficeMirrorCheck(int32_t check) { office_mirror_check_ = check; }
  int32_t IsOfficeClosed() const { return office_closed_; }
  // Closing "Office" for the rest of the request (as "CloseDatabase" does):
  // the database closes, the current user is forgotten and the office's
  // names answer nothing from now on.
  void CloseOffice();
  // Opens "Office" when needed; false when it cannot be opened.
  bool OpenOffice();
  // Opens "Office" again after CloseOffice, for a module that closed it
  // around a long wait (a mail's SMTP session) and has more to do; the
  // current user is then the caller's to fetch again.
  bool ReopenOffice();
  // Reopens "Office" after CloseOffice with the user who was signed in
  // when it closed (that user passed the sign-in of this request).
  void PrepareRefusedFormView() override;

 protected:
  // "CloseDatabase" of a name other than "Office".
  virtual void CloseModuleDatabase(const char* name);

 private:
  // The cookies "User" and "Login" of the current user for the digest.
  void WriteSessionCookies(const std::string& digest);

  CDatabaseEntry office_{"Office", CDatabaseEntry::kReadOnly};
  int32_t office_mirror_check_ = 1;
  int32_t office_closed_ = 0;
  int32_t closed_user_id_ = 0;  // the current user when "Office" closed
  CScriptObject* current_user_ = nullptr;
  std::string login_digest_;
  CValue edited_by_;
  CValue edited_at_;
  CValue entered_target_;
  CValue form_token_value_;
};

// The root object of the request (published by its office layer), or null
// before one was built.
COffice* GetRoot();

#endif  // FRAMEWORK_OFFICE_OFFICE_H_
