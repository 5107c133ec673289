// The steps of the request run of the program object, which the list of
// phases in request_phases.cpp calls in order, and the failure handler of
// the page's phases. Request input lives in cgi_application.cpp.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <strings.h>

#include "framework/cgi/cookies.h"
#include "framework/cgi/header_writer.h"
#include "framework/cgi/request_parameters.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/login_session.h"
#include "framework/files/database_entry.h"
#include "framework/files/database_files.h"
#include "framework/files/error_detail.h"
#include "framework/files/error_log.h"
#include "framework/files/uploaded_files.h"
#include "framework/formats/file_encoding.h"
#include "framework/output/html_output.h"
#include "framework/request/cgi_application.h"
#include "framework/request/instance_settings.h"
#include "framework/request/request_context.h"
#include "framework/request/request_errors.h"
#include "platform/files/file.h"
#include "platform/files/file_error.h"
#include "platform/files/file_system.h"
#include "platform/files/standard_output.h"
#include "platform/process/process.h"
#include "platform/process/signals.h"
#include "platform/text/name_case.h"
#include "platform/time/time_zone.h"
#include "store/base/store_errors.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"

namespace {

constexpr int32_t kWarningCodes = 10000;

bool FileExists(const std::string& path) { return platform::GetFileStatus(path).is_regular; }

// The path of `directory` + `name` + ".html", the name found without regard
// to ASCII case; empty when there is no such file.
std::string FindPageFile(const std::string& directory, const std::string& name) {
  std::string path = directory + name + ".html";
  if (FileExists(path)) return path;
  path = directory + platform::ResolveNameCase(directory, name + ".html");
  return FileExists(path) ? path : std::string();
}

// Whether a locale's page directory is there, asked once per directory: a
// page and each of its includes look in the same ones, and the process
// serves one request.
bool IsPageDirectory(const std::string& directory) {
  static std::vector<std::pair<std::string, bool>> known;
  for (const auto& [path, is_directory] : known) {
    if (path == directory) return is_directory;
  }
  const bool is_directory = platform::GetFileStatus(directory).is_directory;
  known.emplace_back(directory, is_directory);
  return is_directory;
}

}  // namespace

std::string CCgiApplication::ResolveProgramDirectory(const char* program_path) {
  std::string path = program_path != nullptr ? program_path : "";
  if (path.empty()) return platform::GetExecutableDirectory() + "/";
  std::string directory;
  const bool absolute = path[0] == '/' || path[0] == '\\' ||
                        (path.size() >= 4 && path[1] == ':' && path[2] == '\\');
  if (!absolute) {
    directory = platform::GetCurrentDirectory();
    if (directory.empty()) return directory;
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';
  }
  size_t last = path.find_last_of("/\\");
  if (last != std::string::npos) directory += path.substr(0, last + 1);
  for (char& c : directory) {
    if (c == '\\') c = '/';
  }
  return directory;
}

// --- the run -----------------------------------------------------------------

void CCgiApplication::Run(int argc, char** argv) {
  Run(argc, argv, CCgiRequest::FromEnvironment());
}

void CCgiApplication::Run(int argc, char** argv, CCgiRequest request) {
  SetRequest(std::move(request));
  argc_ = argc;
  if (argc > 0) arguments_ = argv;
  // The answer leaves once the request has ended: a failure found late,
  // in the commit or on a full disk, still drops the page for its error
  // page instead of writing the error into a page half sent.
  platform::OutputWriter& out = platform::StandardOutput();
  out.BeginHold();
  RunHeld();
  // Held whole to its end, the answer knows its length (a download that
  // streamed released the hold and gave its own).
  out.ReleaseHoldWithLength();
}

void CCgiApplication::StartRun() {
  // Nothing of the Windows environment needs mending on this system.
  const std::string directory =
      ResolveProgramDirectory(argc_ > 0 && arguments_ != nullptr ? arguments_[0] : nullptr);
  TakeEarlierRun();
  // HEAD runs as its GET would, error pages included, and sends the head
  // of that answer alone.
  platform::StandardOutput().SetHeadOnly(request_.IsHead());
  root_->SetProgramDirectory(directory);
  settings_ = ReadInstanceSettings(directory);
  SetMaxBodyLength(settings_.max_body_length);
  SetErrorLogClientAddress(request_.Get("REMOTE_ADDR"));
  SetErrorLogLimits({static_cast<uint64_t>(settings_.error_log_size),
                     static_cast<int32_t>(settings_.error_log_files)});

  SetProgramObject(this);
  page_.SetRequestObjects(this, root_);
  page_.SetTemplateDirectory(directory + TemplateDir());
  SetPageTemplate(&page_);
}

bool CCgiApplication::CheckMethodAndUploads() {
  if (post_ != 0) {
    if (GetRequestUploads().HasFailedOnFullDisk()) throw kErrorDiskFull;
    if (GetRequestUploads().HasFailedTooLarge()) throw kErrorUploadTooLarge;
    if (GetRequestUploads().HasFailed()) throw kErrorUploadMissing;
  } else if (body_wanted_ == 0) {
    WriteHeader(nullptr);
    return false;
  } else {
    // "ct" in a link no longer decides: what the page declares does.
    HoldHeader();
  }
  // A POST answers with a redirect: text its page writes before a header
  // would land in front of the header block, so it is dropped; header
  // lines (cookies) still go out. Writing a header ends this.
  if (post_ != 0 && header_written_ == 0) platform::StandardOutput().SetDiscard(true);
  return true;
}

void CCgiApplication::RunSystemCommand() {
  // A second run would sign in, out or change a password again.
  const bool system_command = post_ != 0 && GetRequestParameters().Find("_System") != nullptr;
  if (system_command) MarkActed();
  HandleSystemCommand();
  if (system_command) KeepCommandAnswer();
}

void CCgiApplication::RefuseForSettings(const std::string& problems) {
  // The office does not run on a default where the administrator typed a
  // value: every request gets the error page until the file is mended.
  failure_cause_ = problems + "; the program does not run with it";
  try {
    SelectRequestTimezone();
    SelectRequestLocale();
  } catch (int) {
  }
  root_->SetRequestTime();
  ShowErrorCode(kErrorUnexpected);
  CloseRequest();
}

void CCgiApplication::RefuseCrossSiteRequest() {
  // Nothing of the request is acted on: its body stays unread, no user is
  // logged in and nothing is opened for writing. Only the query and the
  // cookies choose the zone and the language of the error page.
  try {
    SelectRequestTimezone();
    SelectRequestLocale();
  } catch (int) {
    // The page is shown in whatever zone and locale were set.
  }
  root_->SetRequestTime();
  ShowErrorCode(kErrorCrossSiteRequest);
  CloseRequest();
}

bool CCgiApplication::RunPagePhases(const std::vector<CRequestPhase>& phases, size_t from,
                                    size_t to) {
  platform::OutputWriter& out = platform::StandardOutput();
  int32_t code = 0;
  try {
    for (size_t i = from; i < to; ++i) {
      if (!phases[i].run()) return false;
    }
    out.SetDiscard(false);
    return true;
  } catch (const std::bad_alloc&) {
    code = kErrorOutOfMemory;
  } catch (const platform::FileError& error) {
    code = error.cause() == platform::kFileErrorBadSeek ? kErrorFileSeek : kErrorFile;
    os_error_ = error.os_error();
    // The page shows only the code; what failed goes to the error log.
    failure_cause_ = "file error " + std::to_string(error.cause()) + " (" + error.what() + ", " +
                     platform::ErrnoName(error.os_error()) + ")";
  } catch (int thrown) {
    code = thrown;
  } catch (const std::string& text) {
    ShowThrownText(text);
    return true;
  } catch (const char* text) {
    ShowThrownText(text != nullptr ? text : "");
    return true;
  } catch (...) {
    code = kErrorUnexpected;
  }
  DropDownload();
  out.SetDiscard(false);
  if (!DropUnsentAnswer()) {
    // A stored file is on its way: an error page would land inside it.
    LogFailure(code);
    return true;
  }
  if (ShowRefusedForm(code) || (code == kErrorUploadTooLarge && ShowRefusedUpload())) {
    LogFailure(code);
    return true;
  }
  ShowErrorCode(code);
  return true;
}

void CCgiApplication::ShowThrownText(const std::string& text) {
  DropDownload();
  platform::StandardOutput().SetDiscard(false);
  if (!DropUnsentAnswer()) return;
  ShowMessagePage(text.c_str());
}

void CCgiApplication::KeepCommandAnswer() {
  // A page that then asks for a sign-in ("LoginAdmin" after a sign-in
  // from it) or fails would otherwise drop the new login's cookies with
  // its own answer, or send a sign-out's emptied ones for a session that
  // was never ended.
  root_->Commit();
  kept_answer_ = platform::StandardOutput().HeldSize();
}

bool CCgiApplication::DropUnsentAnswer() {
  // A sync client reads the answer line by line: the lines before the
  // error say which of its records went through.
  if (KeepsAnswerOnFailure()) return true;
  platform::OutputWriter& out = platform::StandardOutput();
  if (!out.IsHolding()) return !out.HasSent() && header_written_ == 0;
  out.DropHoldAfter(kept_answer_);
  out.HoldFirstWrite(nullptr);
  out.SetBinary(false);
  header_written_ = 0;
  html_header_written_ = 0;
  markup_answer_ = 0;
  page_.ForgetPageOutput();
  return true;
}

namespace {

// Failures of the server, as against refusals of what a request asked.
bool IsServerFailure(int32_t code) {
  switch (code) {
    case kErrorOutOfMemory:
    case kErrorFile:
    case kErrorFileSeek:
    case kErrorUnexpected:
    case kErrorDatabaseBusy:
    case kErrorDiskFull:
    case kErrorTemplate:
    case kErrorDatabaseUnusable:
    case kErrorDatabaseNotCreated:
    case kErrorCommitFailed:
    case kErrorDatabaseRestorable:
      return true;
    default:
      return false;
  }
}

// A peer's refusal or failure that an operator must hear of: the mail
// servers' (the login, the listing, the connection, a refused sender or
// recipient, a broken-off mail, the network and the server's name).
bool IsPeerFailure(int32_t code) { return code > 1100 && code < 1200; }

}  // namespace

void CCgiApplication::LogFailure(int32_t code) {
  if (!IsServerFailure(code) && !IsPeerFailure(code)) return;
  std::string line = "error " + std::to_string(code);
  const std::string database = GetErrorDetail().values.GetValue("ODBName").AsText();
  // What a request or a peer brought is cut short, its length said, so no
  // visitor fills the log with one long name.
  if (!database.empty()) line += " database=" + BoundedLogText(database);
  const std::string account = LogAccountName();
  if (!account.empty()) line += " account=" + BoundedLogText(account);
  line += " page=" + BoundedLogText(page_name_.empty() ? std::string(GetDefaultPage()) : page_name_);
  const std::string peer_cause = IsPeerFailure(code) ? LogPeerCause() : std::string();
  if (!failure_cause_.empty()) {
    line += ": " + BoundedLogText(failure_cause_, 2 * kMaxLogFieldBytes);
  } else if (!peer_cause.empty()) {
    line += ": " + BoundedLogText(peer_cause, 2 * kMaxLogFieldBytes);
  } else if (os_error_ != 0) {
    line += ": " + platform::ErrnoName(os_error_);
  } else if (code == kErrorDatabaseUnusable && !root_->DatabaseRefusal().empty()) {
    line += ": " + root_->DatabaseRefusal();
  } else if (code == kErrorDatabaseUnusable && root_->LastDatabaseOpenError() != 0) {
    line += ": " + platform::ErrnoName(root_->LastDatabaseOpenError());
  } else if (code == kErrorDiskFull) {
    line += ": less free space than the floor kept for the databases";
  }
  if (code == kErrorTemplate) line += " at line " + std::to_string(page_.GetErrorLine());
  const std::string peer = LogPeerReply();
  if (!peer.empty()) line += "; the server replied: " + BoundedLogText(peer);
  LogRequestProblem(root_->GetFilePaths(), line);
}

// A page that sets "RefillOnError" before it acts says that it can show its
// form again from the request: a refused POST then gets that form, filled in
// with what was sent, instead of a bare error page. The page runs again as a
// plain view ($System.IsPost false) with $System.Error the refusal's code;
// nothing of the refused request is committed. Only while no header went out
// (a redirect or a download ends that) and for refusals: a failure of the
// server (a full disk, a file error, a busy database, a template fault) is
// no fault of what was typed and sends its whole error page. Pages set it
// after their access check.
bool CCgiApplication::ShowRefusedForm(int32_t code) {
  if (post_ == 0 || header_written_ != 0 || IsServerFailure(code) || code <= 0) return false;
  const CNameValuePair* refill = page_.FindVariable("RefillOnError");
  if (refill == nullptr || refill->value.AsInt() == 0) return false;
  post_ = 0;
  root_->SetErrorCode(code);
  page_.RemoveVariable("RefillOnError");
  try {
    root_->PrepareRefusedFormView();
    PublishErrorValues();
    WriteHeader(nullptr);
    if (RunTemplate(page_name_.empty() ? nullptr : page_name_.c_str())) return true;
  } catch (...) {
  }
  // The form could not be shown: the refusal's own page says why.
  post_ = 1;
  return false;
}

// Files past the upload cap are refused before the page runs, so it has
// set nothing yet: the page runs as a plain view with $System.Error 10304,
// and a page that shows its form again from the request (the fields came
// all the same; only the files were dropped) says so by setting
// "RefillOnError" there. Any other page's view is dropped for the error
// page, which names the cap too.
bool CCgiApplication::ShowRefusedUpload() {
  if (post_ == 0 || header_written_ != 0) return false;
  post_ = 0;
  root_->SetErrorCode(kErrorUploadTooLarge);
  try {
    ReadPageName();
    ApplyUserSettings();
    PublishErrorValues();
    WriteHeader(nullptr);
    if (RunTemplate(page_name_.empty() ? nullptr : page_name_.c_str())) {
      const CNameValuePair* refill = page_.FindVariable("RefillOnError");
      if (refill != nullptr && refill->value.AsInt() != 0) return true;
    }
  } catch (...) {
  }
  post_ = 1;
  DropUnsentAnswer();
  return false;
}

void CCgiApplication::PrepareRequest() {
  zone_from_query_ = SelectRequestTimezone();
  locale_from_query_ = SelectRequestLocale();
  ReadRequest();
  ApplyUserZoneAndLocale(zone_from_query_, locale_from_query_);
  root_->Commit();
}

int32_t CCgiApplication::SelectRequestTimezone() {
  SetServerTimeZone("UTC0");
  SetSessionTimeZone("UTC0");
  int32_t from_query = 0;
  std::string zone = request_.QueryText("stz");
  if (!zone.empty() && IsUsableZone(zone)) {
    SetSessionTimeZone(zone.c_str());
    from_query = 1;
  } else if (request_.Cookie("stz", zone) && !(zone = ZoneFromCookieValue(zone)).empty() &&
             IsUsableZone(zone)) {
    SetSessionTimeZone(zone.c_str());
  } else {
    SetSessionTimeZone(GetServerTimeZone().c_str());
  }
  cookie_zone_ = GetSessionTimeZone();
  return from_query;
}

int32_t CCgiApplication::SelectRequestLocale() {
  InitLocaleList(root_->GetProgramDirectory().c_str());
  SetDefaultLocale("en_US.UTF-8");
  int32_t from_query = 0;
  std::string name = request_.QueryText("lc");
  if (!name.empty()) {
    SetCurrentLocale(name.c_str());
    from_query = 1;
  } else if (request_.Cookie("lc", name)) {
    SetCurrentLocale(name.c_str());
  } else {
    SetCurrentLocaleObject(GetDefaultLocale());
  }
  cookie_locale_ = GetCurrentLocale()->GetName();
  return from_query;
}

void CCgiApplication::ApplyUserZoneAndLocale(int32_t zone_from_query, int32_t locale_from_query) {
  CScriptObject* user = FindRequestUser();
  if (user == nullptr) return;
  if (zone_from_query == 0) ApplyUserZone(user);
  if (locale_from_query == 0) ApplyUserLocale(user);
}

CScriptObject* CCgiApplication::FindRequestUser() {
  // Only a "Login" cookie that signs its user in: a user named by a form
  // ("_ID", "_Account") or by a cookie without its token has proved
  // nothing yet, and the zone and language of the answer would tell that
  // the account exists. A form's sign-in applies them once it succeeded
  // (ApplySignedInUser).
  std::string cookie;
  std::string text;
  LoginCookieFields fields;
  if (!request_.Cookie("Login", cookie) || !UnscrambleCookieValue(text, cookie.c_str(), nullptr) ||
      !ParseLoginCookieText(text, &fields) || fields.user_id == 0) {
    return nullptr;
  }
  CObjectCollection* users = GetObjectCollection(root_->GetObject("Users"));
  CScriptObject* user = users != nullptr ? users->Get(fields.user_id) : nullptr;
  if (user == nullptr ||
      !CheckLoginCookie(root_->GetFilePaths(), user, user->GetProperty("_md5").AsText(), fields)) {
    return nullptr;
  }
  return user;
}

void CCgiApplication::ApplySignedInUser(CScriptObject* user) {
  if (user == nullptr) return;
  // As at the request's start, an office whose settings cannot be read
  // leaves the zone and language as they were; the sign-in holds.
  try {
    if (zone_from_query_ == 0) ApplyUserZone(user);
    if (locale_from_query_ == 0) ApplyUserLocale(user);
  } catch (int) {
  }
}

void CCgiApplication::ApplyUserZone(CScriptObject* user) {
  const CValue& zone = user->GetProperty("Timezone");
  std::string text;
  if (zone.GetType() == CValue::kText || zone.GetType() == CValue::kUString) {
    text = zone.AsText();
    if (text.empty()) return;
  } else {
    CScriptObject* config = GetChildObject(root_, "Config", 2, nullptr);
    if (config != nullptr) text = config->GetProperty("TimeZone").AsText();
    if (text.empty()) text = DefaultTimeZone();
  }
  if (!IsUsableZone(text)) return;
  SetSessionTimeZone(text.c_str());
  cookie_zone_ = text;
}

std::string ZoneTextOfUser(CScriptObject* user, CScriptObject* office, const char* fallback) {
  std::string text;
  if (user != nullptr) text = user->GetProperty("Timezone").AsText();
  if (text.empty() && office != nullptr) {
    // Only read: an office without its "Config" has no zone of its own.
    CScriptObject* config = office->GetObject("Config");
    if (config != nullptr) text = config->GetProperty("TimeZone").AsText();
  }
  if (text.empty() || !IsUsableZone(text)) text = fallback != nullptr ? fallback : "";
  return text;
}

std::string CCgiApplication::UserZoneText(CScriptObject* user) {
  return ZoneTextOfUser(user, root_, DefaultTimeZone());
}

void CCgiApplication::ApplyUserLocale(CScriptObject* user) {
  const CValue& locale = user->GetProperty("Locale");
  std::string name;
  if (locale.GetType() == CValue::kText || locale.GetType() == CValue::kUString) {
    name = locale.AsText();
  } else if (CScriptObject* config = GetChildObject(root_, "Config", 2, nullptr)) {
    name = config->GetProperty("Locale").AsText();
  }
  if (name.empty()) return;
  SetCurrentLocale(name.c_str());
  cookie_locale_ = GetCurrentLocale()->GetName();
}

// --- running again -----------------------------------------------------------

namespace {

// What a run leaves for the next one: "<runs before> <deadline> <plan>".
constexpr const char* kRunAgainVariable = "QRV4_RUN_AGAIN";

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void CCgiApplication::TakeEarlierRun() {
  if (!request_.Has(kRunAgainVariable)) return;
  // Nothing the program starts sees it, nor a page.
  const std::string earlier = request_.Take(kRunAgainVariable);
  int runs = 0;
  long long deadline = 0;
  int consumed = 0;
  if (std::sscanf(earlier.c_str(), "%d %lld %n", &runs, &deadline, &consumed) < 2 || runs <= 0 ||
      runs >= kMostRuns) {
    return;
  }
  earlier_runs_ = runs;
  first_run_deadline_ms_ = deadline;
  run_plan_ = earlier.substr(static_cast<size_t>(consumed));
  // The wait limit holds for the request as a whole, across its runs.
  const int64_t left = std::max<int64_t>(deadline - SteadyNowMs(), 0);
  root_->SetDatabaseWaitLimit(static_cast<int32_t>(std::min<int64_t>(left, INT32_MAX)));
}

bool CCgiApplication::CanRunAgain() const {
  return arguments_ != nullptr && replayable_ && !acted_ && earlier_runs_ + 1 < kMostRuns &&
         !platform::StandardOutput().HasSent();
}

void CCgiApplication::RunAgain(const std::string& plan) {
  if (!CanRunAgain()) return;
  // The first run would have waited from now.
  const int64_t deadline = first_run_deadline_ms_ != 0
                               ? first_run_deadline_ms_
                               : SteadyNowMs() + CDatabaseFiles::kWaitLimitMs;
  const std::string text =
      std::to_string(earlier_runs_ + 1) + " " + std::to_string(deadline) + " " + plan;
  if (::setenv(kRunAgainVariable, text.c_str(), 1) != 0) return;
  platform::RunAgain(arguments_, post_ != 0 ? &replay_body_ : nullptr);
  ::unsetenv(kRunAgainVariable);
}

// --- steps -------------------------------------------------------------------

void CCgiApplication::ReadPageName() {
  CNameValuePair* page = GetRequestParameters().Find("page");
  if (page == nullptr) return;
  const int type = page->value.GetType();
  if (type == CValue::kText || type == CValue::kUString) page_name_ = page->value.AsText();
}

void CCgiApplication::CommitRequest() {
  root_->ReleaseReadDatabases();
  root_->Commit();
}

void CCgiApplication::CloseRequest() { root_->CloseAll(); }

bool CCgiApplication::RunTemplate(const char* page_name) {
  std::string name = page_name != nullptr && *page_name != '\0' ? page_name : GetDefaultPage();
  if (name.find_first_of("./\\") != std::string::npos) return false;
  std::string path;
  if (!FindTemplateFile(name.c_str(), path)) return false;
  page_.SetPageName(name);
  platform::File file;
  platform::FileOpenMode mode;
  mode.share = platform::FileShare::kDenyWrite;
  if (!file.Open(path, mode)) return false;
  page_.Load(file);
  file.Close();
  page_.Render();
  return true;
}

bool CCgiApplication::FindTemplateFile(const char* page_name, std::string& path) {
  const std::string& program = root_->GetProgramDirectory();
  const std::string base = program + TemplateDir();
  CLocale* locale = GetCurrentLocale();
  if (locale != nullptr && !locale->IsBuiltin()) {
    for (CLocale* each : {locale, locale->GetParent()}) {
      if (each == nullptr || each->IsBuiltin()) continue;
      // Most locales translate no page: one look at the directory saves the
      // three a missing page costs there, for every page and include.
      const std::string directory = program + "locale/" + each->GetName() + "/" + TemplateDir();
      if (!IsPageDirectory(directory)) continue;
      path = FindPageFile(directory, page_name);
      if (!path.empty()) return true;
    }
  }
  path = FindPageFile(base, page_name);
  return !path.empty();
}

void CCgiApplication::WriteFooter() {
  platform::StandardOutput().Write("<p><small>Office groupware framework</small>\n");
}

// --- headers -----------------------------------------------------------------

// A failure of the server says what kind it is, so that a proxy, a script
// or a monitor need not read the page: a database in use past the wait
// limit is the server's state, not the request's, and when to try again.
void CCgiApplication::WriteFailureStatusLines() {
  if (page_not_found_) {
    WriteHeaderLine("Status", "404 Not Found");
    return;
  }
  if (root_ == nullptr) return;
  const int32_t code = root_->GetErrorCode();
  if (code == kErrorDatabaseBusy) {
    WriteHeaderLine("Status", "503 Service Unavailable");
    WriteHeaderLine("Retry-After", "10");
  } else if (code == kErrorDiskFull || (IsServerFailure(code) && os_error_ == ENOSPC)) {
    WriteHeaderLine("Status", "507 Insufficient Storage");
  } else if (IsServerFailure(code)) {
    WriteHeaderLine("Status", "500 Internal Server Error");
  } else if (IsPeerFailure(code)) {
    // A mail server that failed us: the office is a gateway to it.
    WriteHeaderLine("Status", "502 Bad Gateway");
  }
}

bool CCgiApplication::BeginHeaderBlock(bool markup) {
  if (header_written_ != 0) return false;
  platform::OutputWriter& out = platform::StandardOutput();
  out.SetDiscard(false);
  out.HoldFirstWrite(nullptr);
  header_written_ = 1;
  WriteFailureStatusLines();
  if (markup) {
    markup_answer_ = 1;
    // Values of a page are written for HTML, whatever the page switched on.
    GetTemplateOutputModes() = TemplateOutputModes();
  }
  return true;
}

void CCgiApplication::HoldHeader() {
  if (header_written_ != 0) return;
  platform::StandardOutput().HoldFirstWrite([this] { WriteHeldHeader(); });
}

void CCgiApplication::WriteHeldHeader() {
  const TemplateOutputModes& modes = GetTemplateOutputModes();
  if (modes.csv != 0 && modes.csv_sync != 0) {
    WriteContentHeader({"text/plain; charset=UTF-8", "", false, ""});
  } else if (modes.csv != 0) {
    WriteContentHeader({"text/csv", "", true, ""});
  } else if (modes.file != 0) {
    WriteContentHeader({"application/octet-stream", "", true, ""});
  } else {
    WriteHeader(nullptr);
  }
}

bool CCgiApplication::WriteContentHeader(const CContentHeader& header,
                                         const CHeaderLineList& extra) {
  if (!BeginHeaderBlock(false)) return false;
  WriteContentHeaderBlock(header, extra);
  return true;
}

void CCgiApplication::WriteDeclaredHeader(const std::string& type, const std::string& file_name) {
  const std::string essence = ContentTypeEssence(type);
  if (essence != "text/html" && essence != "application/xhtml+xml") {
    WriteContentHeader({type, file_name, false, ""});
    return;
  }
  if (!BeginHeaderBlock(true)) return;
  WriteSecurityHeaderLines();
  WriteHeaderBlockDirect("Content-Type", type);
}

void CCgiApplication::WriteHeader(const char* content_type) {
  if (content_type != nullptr) {
    WriteDeclaredHeader(content_type, "");
    return;
  }
  if (!BeginHeaderBlock(true)) return;
  WriteSecurityHeaderLines();
  html_header_written_ = 1;
  std::string type = "text/html; charset=";
  type += GetCurrentLocale()->FindBuiltinInfo();
  WriteHeaderLine("Content-Type", type);
  if (!cookie_zone_.empty())
    WriteSetCookie(request_, "stz", ZoneCookieValue(cookie_zone_).c_str(), 0, nullptr);
  if (!cookie_locale_.empty()) WriteSetCookie(request_, "lc", cookie_locale_.c_str(), 0, nullptr);
  platform::StandardOutput().Write("\n");
}

void CCgiApplication::WriteHtmlHeader() {
  if (!BeginHeaderBlock(true)) return;
  html_header_written_ = 1;
  WriteSecurityHeaderLines();
  std::string type = "text/html; charset=";
  type += GetCurrentLocale()->FindBuiltinInfo();
  WriteHeaderLine("Content-Type", type);
  platform::StandardOutput().Write("\n");
}

// --- pages -------------------------------------------------------------------

void CCgiApplication::WriteTemplateNotFound(const std::string& page_name) {
  const std::string shown = page_name.empty() ? GetDefaultPage() : page_name;
  // Where the program looked tells a visitor how the server is laid out:
  // the path goes to the instance's log, the page names only the page.
  LogRequestProblem(root_->GetFilePaths(), "template file not found: page=" + BoundedLogText(shown) + " in " +
                                               root_->GetProgramDirectory() + TemplateDir());
  platform::OutputWriter& out = platform::StandardOutput();
  out.Write("<html><body>\n<font size=+1><b>Template File not found.</b></font>\npage=");
  HtmlEscape(shown);
  out.Write(
      "\n<p>tried to find the template in the program's page directory (the instance's error "
      "log names its path).</p><p>If you do not have this file in that directory, possible "
      "reasons are :-<ul>"
      "<li>Installer store those files to different directory</li>"
      "<li>Someone mistakenly deleted this .html file</li></ul></p>"
      "<p>If you have this file but still can not see the page, possible reasons are :-<ul>"
      "<li>Web Server script path setting may not point at this location</li>"
      "<li>Web Server permission setting may not allow the program to see the file</li>"
      "<li>Operation System permission may prohibit Web Server to read the file</li>"
      "</ul></p></body></html>\n");
}

void CCgiApplication::ShowErrorCode(int32_t code) {
  root_->SetErrorCode(code);
  if (code == kErrorTemplate) root_->SetErrorLine(page_.GetErrorLine());
  LogFailure(code);
  ShowErrorPage();
}

void CCgiApplication::ShowErrorPage() {
  ShowMessagePage(root_->GetErrorCode() >= kWarningCodes ? "ErrorWarning" : "Error");
}

void CCgiApplication::PublishErrorValues() {
  const CErrorDetail& detail = GetErrorDetail();
  CNameValueList& variables = GetRequestParameters();
  std::vector<std::pair<std::string, size_t>> lists;
  auto count_of = [](std::vector<std::pair<std::string, size_t>>& counts,
                     const std::string& name) -> size_t& {
    for (auto& [each, count] : counts) {
      if (each == name) return count;
    }
    return counts.emplace_back(name, 0).second;
  };
  for (const CNameValuePair* pair : detail.values.pairs()) {
    if (detail.IsList(pair->name)) {
      if (++count_of(lists, pair->name) <= count_of(published_lists_, pair->name)) continue;
      variables.AddNamed(pair->name.c_str())->value = pair->value;
      continue;
    }
    CNameValuePair* variable = variables.Find(pair->name.c_str());
    if (variable == nullptr) variable = variables.AddNamed(pair->name.c_str());
    variable->value = pair->value;
  }
  published_lists_ = std::move(lists);
}

void CCgiApplication::ShowMessagePage(const char* name) {
  PublishErrorValues();
  const std::string page_name = name != nullptr ? name : "";
  WriteHeader(nullptr);
  const bool body_written = page_.IsPageOutputBegun() != 0;
  platform::OutputWriter& out = platform::StandardOutput();
  if (body_written) out.Write("><hr>\n");
  bool found = false;
  try {
    found = RunTemplate(page_name.c_str());
  } catch (...) {
    // A failing error page (it may need the very database that failed)
    // still names the error, so the answer is never an empty page; the
    // close and the redirect follow.
    const int32_t code = root_->GetErrorCode();
    if (code == 0) return;
    if (page_.IsPageOutputBegun() == 0) {
      WriteHtmlHeader();
      out.Write("<html><body>\n");
    }
    const std::string text = "<h1>Error</h1><dl><dt>Error code</dt><dd>" + std::to_string(code) +
                             "</dd></dl>\n</body></html>\n";
    out.Write(text.data(), text.size());
    return;
  }
  if (found) return;
  if (!body_written) {
    WriteHtmlHeader();
    out.Write("<html><body>\n");
  }
  // A thrown text may come from a request; it is shown, never run as markup.
  HtmlEscape(page_name);
  out.Write("</body></html>\n");
}

// --- the redirect ------------------------------------------------------------

void CCgiApplication::WriteRedirect() {
  std::string location;
  if (redirect_target_.rfind("http://", 0) == 0) {
    location = redirect_target_;
  } else {
    GetBaseUrl(location);
    if (!redirect_target_.empty()) {
      location += redirect_target_;
    } else if (const char* program = GetProgramFileName()) {
      location += program;
      location += '?';
    }
  }
  BeginHeaderBlock(true);
  WriteSecurityHeaderLines();
  WriteHeaderLine("Location", location);
  platform::StandardOutput().Write("\n");
}

bool CCgiApplication::GetBaseUrlFromReferer(std::string& out) {
  const char* program = GetProgramFileName();
  if (!request_.Has("HTTP_REFERER") || program == nullptr || *program == '\0') return false;
  std::string_view text = request_.Get("HTTP_REFERER");
  const size_t at = text.find(program);
  if (at == std::string_view::npos) return false;
  // Only a page of this server may choose where a redirect goes.
  std::string_view rest = text.substr(0, at);
  const size_t scheme = rest.find("://");
  if (scheme == std::string_view::npos) return false;
  std::string_view authority = rest.substr(scheme + 3);
  authority = authority.substr(0, authority.find('/'));
  const std::string_view name = request_.Get("SERVER_NAME");
  const std::string_view port = request_.Get("SERVER_PORT");
  const bool https = rest.substr(0, scheme) == "https";
  const std::string_view default_port = https ? "443" : "80";
  std::string_view host = authority;
  std::string_view host_port = default_port;
  const size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    host_port = authority.substr(colon + 1);
  }
  const std::string_view server_port = port.empty() ? default_port : port;
  if (name.empty() || host.size() != name.size() ||
      !std::equal(host.begin(), host.end(), name.begin(),
                  [](char a, char b) { return std::tolower(a) == std::tolower(b); }) ||
      host_port != server_port) {
    return false;
  }
  out.assign(rest);
  return true;
}

bool CCgiApplication::GetBaseUrl(std::string& out) {
  if (GetBaseUrlFromReferer(out)) return true;
  if (!request_.Has("SCRIPT_NAME")) return false;
  const std::string_view script_name = request_.Get("SCRIPT_NAME");
  const size_t slash = script_name.rfind('/');
  if (slash == std::string_view::npos) return false;
  out.clear();
  const std::string name(request_.Get("SERVER_NAME"));
  if (!name.empty()) {
    const std::string port(request_.Get("SERVER_PORT"));
    if (!request_.Has("SERVER_PORT") || port == "80") {
      out = "http://" + name;
    } else if (port == "443") {
      out = "https://" + name;
    } else {
      out = "http://" + name + ":" + port;
    }
  }
  out.append(script_name.substr(0, slash + 1));
  return true;
}

void CCgiApplication::WriteBaseUrl() {
  std::string url;
  if (GetBaseUrl(url)) platform::StandardOutput().Write(url);
}
