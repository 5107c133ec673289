/*
 * Adds the office's own steps to a request: default parameters, the maintenance stop, sign-in and
 * the guard against entering a form twice. HandleSystemCommand checks for maintenance first, then
 * signs the user in from the cookie and runs a posted "_System" command. The steps share post_,
 * which that method clears once it has taken a command, so the form token steps then do nothing.
 * CheckFormToken leaves an unused token in form_token_, and KeepFormToken records it after the
 * page has run.
 */
#include "framework/office/application.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/login_session.h"
#include "framework/files/database_entry.h"
#include "framework/files/error_detail.h"
#include "framework/office/form_tokens.h"
#include "framework/office/office.h"
#include "framework/office/office_errors.h"
#include "platform/files/file.h"
#include "platform/time/time_zone.h"
#include "store/objects/date_time.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

namespace {

// The lines of a text file, without their line ends; at most `count`.
std::vector<std::string> FirstLines(const std::string& contents, size_t count) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < contents.size() && lines.size() < count) {
    size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    std::string line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  // Pads a short file with empty lines, so that callers may index up to count - 1 without a check.
  lines.resize(count);
  return lines;
}

// The two-digit number after `key` on the line; 0 when the key is missing,
// -1 (out of every range) when its two characters are no digits.
int32_t WindowField(const std::string& line, const char* key) {
  // In "sh=22 sm=30" the key "sh=" is found at 0, the digits are read at 3 and 4, and the result
  // is 22. A single digit at the end of the line gives -1, so hours below ten need their leading
  // zero.
  size_t at = line.find(key);
  if (at == std::string::npos) return 0;
  at += std::string_view(key).size();
  if (at + 2 > line.size()) return -1;
  const char tens = line[at];
  const char ones = line[at + 1];
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  return (tens - '0') * 10 + (ones - '0');
}

// The file's content, read with writers shut out; false when it cannot be
// opened or read.
bool ReadSharedFile(const std::string& path, std::string& contents) {
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyWrite;
  if (!file.Open(path, mode)) return false;
  char buffer[4096];
  for (;;) {
    const size_t read = file.Read(buffer, sizeof buffer);
    if (read == 0) break;
    contents.append(buffer, read);
  }
  return true;
}

// The maintenance window, for the error page of 10105.
void SetWindowInt(const char* name, int32_t value) { GetErrorDetail().SetValue(name, CValue(value)); }

void SetWindowText(const char* name, const std::string& text) {
  CValue value;
  value.SetText(text.c_str());
  GetErrorDetail().SetValue(name, value);
}

}  // namespace

namespace {

// The "Date" parameter that ReadOfficeFlags added itself, or null when the request brought its
// own. It points to the entry in the parameter list and does not own it.
CNameValuePair* added_date = nullptr;

}  // namespace

const CNameValuePair* GetAddedDateParameter() { return added_date; }

namespace {

void SetAddedDate(CNameValuePair* date) {
  CDateTime now;
  now.SetTimeStamp(platform::CurrentTimeStamp());
  now.ToSessionZone();
  date->value.SetDateTime(now);
}

}  // namespace

// The lambdas read post_ when their step runs, not when it is added, so a value changed during the
// request counts.
void CApplication::AddRequestPhases(CRequestPhaseList& run) {
  CCgiApplication::AddRequestPhases(run);
  run.AddAfter("prepare", "office flags", [this] {
    ReadOfficeFlags();
    return true;
  });
  run.AddAfter("page name", "form token", [this] {
    if (post_ != 0) CheckFormToken();
    return true;
  });
  run.AddAfter("page", "keep form token", [this] {
    if (post_ != 0) KeepFormToken();
    return true;
  });
}

void CApplication::ReadOfficeFlags() {
  CNameValueList& parameters = GetRequestParameters();
  // Cleared first, so that a request with its own "Date" does not keep a pointer set by an earlier
  // call.
  added_date = nullptr;
  if (parameters.Find("Date") == nullptr) {
    CNameValuePair* date = parameters.AddNamed("Date");
    SetAddedDate(date);
    added_date = date;
  }
  if (parameters.Find("backup") != nullptr) GetRootObject()->SetBackupFlag(1);
}

bool CApplication::ParseMaintenanceWindow(const std::string& contents, MaintenanceWindow& window) {
  // The first line of the file is not used. "sh=22 sm=30 eh=06" on the second gives 22:30 to
  // 06:00, because a missing key counts as 0; a malformed number becomes -1 and fails the range
  // checks below.
  const std::vector<std::string> lines = FirstLines(contents, 4);
  window.start_hour = WindowField(lines[1], "sh=");
  window.start_minute = WindowField(lines[1], "sm=");
  window.end_hour = WindowField(lines[1], "eh=");
  window.end_minute = WindowField(lines[1], "em=");
  window.text = lines[2];
  window.zone = lines[3];
  auto hour_ok = [](int32_t hour) { return hour >= 0 && hour <= 23; };
  auto minute_ok = [](int32_t minute) { return minute >= 0 && minute <= 59; };
  return hour_ok(window.start_hour) && hour_ok(window.end_hour) &&
         minute_ok(window.start_minute) && minute_ok(window.end_minute);
}

// Works in minutes of the day, both ends included. A start not before the end wraps past midnight:
// 22:30 to 06:00 is 1350 to 360, so 1380 (23:00) is inside and 720 (noon) is not. Equal times
// cover the whole day.
bool CApplication::IsInsideWindow(const MaintenanceWindow& window, int32_t now) {
  const int32_t start = window.start_hour * 60 + window.start_minute;
  const int32_t end = window.end_hour * 60 + window.end_minute;
  if (start < end) return start <= now && now <= end;
  return now >= start || now <= end;
}

void CApplication::CheckMaintenance() {
  if (IsMaintenancePage()) return;
  CRequestContext* root = GetRootObject();
  std::string contents;
  if (!ReadSharedFile(root->GetFilePaths().GetDataDirectoryPath() + "/maint", contents)) return;
  MaintenanceWindow window;
  if (!ParseMaintenanceWindow(contents, window)) return;

  CDateTime now = root->GetRequestDateTime();
  // The session zone is borrowed to convert the time into the window's zone, and the old name is
  // put back before the comparison, so that later date output keeps the session's own zone.
  const std::string session = GetSessionTimeZone();
  try {
    SetSessionTimeZone(window.zone.c_str());
    now.ToSessionZone();
  } catch (int) {
    // A zone the conversions refuse leaves the time in the server zone.
    now = root->GetRequestDateTime();
  }
  SetSessionTimeZone(session.c_str());
  if (!IsInsideWindow(window, now.time.hour * 60 + now.time.minute)) return;

  // The flag and the details must be set before the throw, which ends this method and keeps
  // HandleSystemCommand from signing anybody in.
  root->SetMaintenanceFlag(1);
  SetWindowInt("SetHour", window.start_hour);
  SetWindowInt("SetMinute", window.start_minute);
  SetWindowInt("EndHour", window.end_hour);
  SetWindowInt("EndMinute", window.end_minute);
  if (!window.zone.empty()) SetWindowText("SystemTimezone", window.zone);
  if (!window.text.empty()) SetWindowText("Text", window.text);
  throw kErrorMaintenance;
}

void CApplication::HandleSystemCommand() {
  CheckMaintenance();
  CNameValuePair* command = GetRequestParameters().Find("_System");
  // Signing in or out, the password and administration change the
  // browser's login: only a form posted from the office's own pages may.
  if (command == nullptr || post_ == 0) {
    LoginFromCookie();
    return;
  }
  system_command_ = 1;
  post_ = 0;
  COffice* office = GetRoot();
  const char* text = command->value.AsText();
  if (NameEquals(text, "Password")) {
    // The open mode is set before LoginFromCookie, so that both the sign-in and the password
    // change run with a writable entry.
    office->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    LoginFromCookie();
    office->ChangePassword();
  } else if (NameEquals(text, "Login")) {
    // A sign-out ends the user's sessions, which is kept with the user.
    if (IsSignOut()) office->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    LoginFromCookie();
    office->HandleLoginForm();
  } else if (NameEquals(text, "Admin")) {
    // The cookie sign-in goes first because the administrator's rights depend on who the current
    // user is.
    LoginFromCookie();
    office->AdminLogin();
  } else {
    LoginFromCookie();
  }
}

void CApplication::ApplySignedInUser(CScriptObject* user) {
  if (user == nullptr) return;
  // The base call must come first: SetAddedDate takes the clock time anew in the session zone, so
  // near midnight the day may change. A "Date" sent with the request stays as it is.
  CCgiApplication::ApplySignedInUser(user);
  // The request's own "Date" is today in the zone just applied.
  if (added_date != nullptr) SetAddedDate(added_date);
}

bool CApplication::IsSignOut() {
  const CNameValueList& parameters = GetRequestParameters();
  // "_Login" wins when both parameters are present, so such a form is not a sign-out.
  return parameters.Find("_Login") == nullptr && parameters.Find("_Logout") != nullptr;
}

bool CApplication::ReadLoginCookie(std::string& value) {
  return GetRequest().Cookie("Login", value);
}

void CApplication::CheckFormToken() {
  // Emptied before the checks, so that each early return and the throw leave nothing for
  // KeepFormToken to record.
  form_token_.clear();
  COffice* office = GetRoot();
  if (office == nullptr || office->GetCurrentUser() == nullptr) return;
  const std::string token = SentFormToken();
  if (token.empty()) return;
  std::string target;
  if (FindEnteredForm(token, &target)) {
    // The target stored with the first entry is handed to the office before the error is thrown.
    office->SetEnteredTarget(target);
    throw kErrorAlreadyEntered;
  }
  form_token_ = token;
}

void CApplication::KeepFormToken() {
  // The user's Personal database stays open from the check on, even where
  // the page let go of the office (and of the signed-in user) meanwhile.
  if (form_token_.empty()) return;
  // Stores the token together with the redirect target, which is what FindEnteredForm hands back
  // when the same form arrives again.
  KeepEnteredForm(form_token_, GetRedirectTarget());
  form_token_.clear();
}

// Does nothing when a user is already signed in. A cookie that is missing, cannot be unscrambled
// or does not parse raises no error here; the request goes on without a user.
void CApplication::LoginFromCookie() {
  COffice* office = GetRoot();
  if (office == nullptr || office->GetCurrentUser() != nullptr) return;
  std::string cookie;
  std::string text;
  if (!ReadLoginCookie(cookie) || !UnscrambleCookieValue(text, cookie.c_str(), nullptr)) return;
  LoginCookieFields fields;
  if (!ParseLoginCookieText(text, &fields)) return;
  office->LoginByCookie(fields);
}
