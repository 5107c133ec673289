#include "framework/groupware/groupware_application.h"

#include "framework/cgi/request_parameters.h"
#include "framework/formats/local_encoding.h"
#include "framework/files/error_detail.h"
#include "framework/module_api/module_services.h"
#include "framework/output/html_output.h"
#include "platform/files/standard_output.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/time/time_zone.h"

namespace {

// Case-insensitive, as Unicode compares it.
bool CommandIs(const CValue& value, const char16_t* word) {
  return value.AsUString().CompareNoCase(word) == 0;
}

}  // namespace

CGroupwareApplication::CGroupwareApplication() {
  SetRootObject(&office_);
  office_.SetVersion(CRequestContext::kVersion, CRequestContext::kBuild);
}

CGroupwareApplication::~CGroupwareApplication() {
  if (GetProgramObject() == this) SetProgramObject(nullptr);
}

void CGroupwareApplication::AddRequestPhases(CRequestPhaseList& run) {
  CApplication::AddRequestPhases(run);
  run.AddAfter("office flags", "database modes", [this] {
    ReadDatabaseModes();
    return true;
  });
  run.AddAfter("keep form token", "access time", [this] {
    UpdateAccessTime();
    return true;
  });
}

void CGroupwareApplication::ReadDatabaseModes() {
  CNameValueList& parameters = GetRequestParameters();
  if (parameters.Find("_RestoreMode") != nullptr) office_.SetRestoreFlag(1);
  // A sync client reads line breaks inside CSV fields as "&#010;".
  office_.SetSyncFlag(parameters.GetValue("sync").AsInt() > 0 ? 1 : 0);
  // "rw" opens a database for writing only on a POST: a GET, which the
  // origin check lets through from anywhere, commits nothing but the
  // Personal read stamps.
  if (CNameValuePair* rw = parameters.Find("rw");
      post_ != 0 && rw != nullptr && !rw->value.IsEmpty()) {
    if (rw->value.GetType() == CValue::kInt) {
      if (rw->value.AsInt() != 0) office_.GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    } else if (CDatabaseEntry* entry = office_.GetDatabaseEntry(rw->value.AsText())) {
      entry->open_mode = CDatabaseEntry::kWritable;
    }
  }
  if (CNameValuePair* r = parameters.Find("r"); r != nullptr && !r->value.IsEmpty() &&
                                                r->value.GetType() != CValue::kInt) {
    if (CDatabaseEntry* entry = office_.GetDatabaseEntry(r->value.AsText())) {
      entry->open_mode = CDatabaseEntry::kReadOnly;
    }
  }
}

void CGroupwareApplication::HandleSystemCommand() {
  CNameValuePair* command = GetRequestParameters().Find("_System");
  // Signing in or out, the password and administration change the
  // browser's login: only a form posted from the office's own pages may.
  if (command == nullptr || post_ == 0) {
    LoginFromCookie();
    return;
  }
  system_command_ = 1;
  post_ = 0;
  if (CommandIs(command->value, u"Password")) {
    office_.GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    LoginFromCookie();
    office_.ChangePassword();
  } else if (CommandIs(command->value, u"Login")) {
    // A sign-out ends the user's sessions, which is kept with the user.
    if (IsSignOut()) office_.GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    LoginFromCookie();
    office_.HandleLoginForm();
  } else if (CommandIs(command->value, u"Admin")) {
    LoginFromCookie();
    office_.AdminLogin();
  } else {
    LoginFromCookie();
  }
}

bool IsAdministrationPage(const char* page) {
  // Every page that lets only the administrator in (its first line asks
  // for the administrator), the administrator's sign-in, and the logo the
  // company page shows. The window stops the users' work, not the
  // administrator's, who may be the one doing the maintenance: a user who
  // opens one of these meets the administrator's sign-in, never the data.
  static constexpr const char* kPages[] = {
      "SystemAdmin",       "SystemMaintenanceTime", "SystemAccess",     "SystemCompany",
      "SystemLogo",        "SystemGroups",          "SystemLinks",      "SystemNews",
      "SystemNewsDistribute", "SystemStartMenu",    "SystemSupport",    "SystemUser",
      "SystemUserData",    "SystemUserImport",      "SystemUsers",      "LoginAdmin",
      "QVCabinetSettings", "QVCalendarAdmin",       "QVMailAdmin",      "QVMessageAccess",
      "QVProjectAccess",
  };
  if (page == nullptr) return false;
  for (const char* each : kPages) {
    if (NameEquals(page, each)) return true;
  }
  return false;
}

bool CGroupwareApplication::IsMaintenancePage() {
  const CValue& page = GetRequestParameters().GetValue("page");
  if (page.GetType() != CValue::kText && page.GetType() != CValue::kUString) return false;
  return IsAdministrationPage(page.AsText());
}

void CGroupwareApplication::ApplyUserSettings() {
  CScriptObject* user = office_.GetCurrentUser();
  if (user == nullptr) return;
  office_.SetRequestTime();
  const std::string encoding = user->GetProperty("LocalEncoding").AsText();
  if (!encoding.empty()) {
    SetLocalEncoding(encoding.c_str());
  } else {
    ResetLocalEncoding();
  }
  SetOutputEncoding(GetLocalEncoding());
  const std::string notation = user->GetProperty("TimeNotation").AsText();
  if (!notation.empty()) {
    SetTimeNotation(notation.c_str());
  } else {
    ClearTimeNotation();
  }
}

void CGroupwareApplication::UpdateAccessTime() {
  if (office_.GetMaintenanceFlag() != 0 || office_.GetCurrentUser() == nullptr) return;
  if (office_.GetObject("Personal") == nullptr) return;
  CScriptObject* config = GetPersonalConfig();
  if (config == nullptr) return;
  const int32_t now = office_.GetRequestTime();
  const CValue& last = config->GetProperty("LastAccessTime");
  if (last.GetType() == CValue::kTimeStamp) {
    const int64_t elapsed = int64_t{now} - last.AsInt();
    if (elapsed >= 0 && elapsed < kAccessGranularity) return;
    if (elapsed >= 0) {
      // The working day begins at the date hour of the user's own clock,
      // as the stamp itself takes it: earlier hours belong to the day
      // before. Days counted at the server would give someone east of it
      // their morning's arrival only in the afternoon.
      const int32_t day_start = GetDateHour();
      const std::string& session = GetSessionTimeZone();
      const std::string& zone = session.empty() ? GetServerTimeZone() : session;
      CDateTime last_time;
      CDateTime this_time;
      last_time.SetTimeStampInZone(last.AsInt(), zone);
      this_time.SetTimeStampInZone(now, zone);
      for (CDateTime* time : {&last_time, &this_time}) {
        if (time->time.hour < day_start) time->date.AddDays(-1);
      }
      if (last_time.date.IsValid() && this_time.date.IsValid() &&
          last_time.date.Compare(this_time.date) < 0) {
        StampTimeCardOnAccess();
      }
    }
  }
  config->SetPropertyTimeStamp("LastAccessTime", now);
}

std::string CGroupwareApplication::LogAccountName() {
  CScriptObject* user = office_.GetCurrentUser();
  return user != nullptr ? user->GetProperty("Account").AsText() : std::string();
}

std::string CGroupwareApplication::LogPeerReply() {
  const CErrorDetail& detail = GetErrorDetail();
  if (detail.available == 0) return "";
  // POP3 and IMAP4 replies carry no code: their text stands alone.
  std::string reply = detail.code != 0 ? std::to_string(detail.code) : std::string();
  if (!detail.message.empty()) reply += (reply.empty() ? "" : " ") + detail.message;
  if (reply.empty()) return "";
  if (!detail.address.empty()) reply += " (address " + detail.address + ")";
  return reply;
}

std::string CGroupwareApplication::LogPeerCause() { return GetErrorDetail().cause; }

bool CGroupwareApplication::KeepsAnswerOnFailure() {
  return office_.GetSyncFlag() != 0 || GetRequestParameters().GetValue("csv").AsInt() > 0;
}

void CGroupwareApplication::ShowErrorPage() {
  // errno of this system changes with every call, failed or not; only the
  // number a failed file operation reported is meaningful here.
  const int32_t os_error = GetOsError();
  if (os_error != 0) GetErrorDetail().SetValue("OSError", CValue(os_error));
  ShowMessagePage("QVError");
}

void CGroupwareApplication::WriteFooter() {
  // A sync client ("csv" or "sync" above 0) reads every line of the body as
  // data: its pages and error pages end where their templates end.
  if (office_.GetSyncFlag() != 0 || GetRequestParameters().GetValue("csv").AsInt() > 0) return;
  // The words come from the page catalog (already in the page's encoding),
  // as every other text of a page does.
  const CLocale* locale = GetCurrentLocale();
  platform::OutputWriter& out = platform::StandardOutput();
  out.Write("<footer><small>");
  HtmlEscape(locale ? locale->GetMessage("Office groupware", nullptr) : "Office groupware");
  out.Write(" &copy; 2003-2026 ");
  HtmlEscape(locale ? locale->GetMessage("its authors", nullptr) : "its authors");
  out.Write("</small></footer>");
}
