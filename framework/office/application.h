// Layer 2 of 3 of the program object (request < office < groupware): the office layer.
//
// CApplication: the groupware framework's layer of the program object. It
// adds to the general request cycle the request flags ("Date", "backup"),
// the maintenance window, the "_System" login and password commands, the
// login from the "Login" cookie, and the classes of users and groups.
#ifndef FRAMEWORK_OFFICE_APPLICATION_H_
#define FRAMEWORK_OFFICE_APPLICATION_H_

#include <cstdint>
#include <string>

#include "framework/request/cgi_application.h"

struct CNameValuePair;

class CApplication : public CCgiApplication {
 public:
  // The window read from the "maint" file of the data directory.
  struct MaintenanceWindow {
    int32_t start_hour = 0;
    int32_t start_minute = 0;
    int32_t end_hour = 0;
    int32_t end_minute = 0;
    std::string text;  // line 3
    std::string zone;  // line 4
  };

  // Adds "office flags" after "prepare" (ReadOfficeFlags), and the form
  // token's phases: "form token" after "page name", "keep form token"
  // after "page".
  void AddRequestPhases(CRequestPhaseList& run) override;
  // Adds "Date" when the request has none and reads "backup"; the request
  // itself was parsed while it was prepared.
  void ReadOfficeFlags();
  // 10105 (with the window in the error detail) when the request time
  // falls inside the maintenance window, unless the page is exempt.
  void CheckMaintenance() override;
  // The "_System" commands, else the login from the cookie.
  void HandleSystemCommand() override;
  // A POST's one-time form token: a form entered before with the same
  // token (form_tokens.h) is refused with kErrorAlreadyEntered before the
  // page runs; a new one is kept with the address the page answered with.
  void CheckFormToken();
  void KeepFormToken();
  // Logs the user of the "Login" cookie in, unless someone is logged in.
  virtual void LoginFromCookie();
  virtual bool ReadLoginCookie(std::string& value);
  // Pages that run during the maintenance window; none here.
  virtual bool IsMaintenancePage() { return false; }

  int32_t IsSystemCommandGiven() const { return system_command_; }

  // The request's added "Date" follows the zone of the user just signed in.
  void ApplySignedInUser(CScriptObject* user) override;

  // The window of a "maint" file's lines; false when the file gives none
  // (missing, or an hour or minute out of range).
  static bool ParseMaintenanceWindow(const std::string& contents, MaintenanceWindow& window);
  // Whether the minute of the day lies inside the window; a window whose
  // start is not before its end wraps past midnight (equal: the whole day).
  static bool IsInsideWindow(const MaintenanceWindow& window, int32_t minute_of_day);

 protected:
  // The token of this POST, once it was found new.
  std::string form_token_;
  // Whether a "_System" "Login" form signs out (it has "_Logout" and no
  // "_Login", which would win).
  static bool IsSignOut();
  int32_t system_command_ = 0;
};

// The "Date" parameter that ReadOfficeFlags added for the pages (the request
// brought none), or null. A command that reads the request's parameters as
// the client sent them (a posted feed) passes over it.
const CNameValuePair* GetAddedDateParameter();

#endif  // FRAMEWORK_OFFICE_APPLICATION_H_
