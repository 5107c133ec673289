// Layer 1 of 3 of the program object (request < office < groupware): the request layer.
//
// CCgiApplication: the general CGI request cycle of the program object, the
// first of its three layers (CApplication and CGroupwareApplication follow).
//
// Request input: it reads the CGI request once per process (the query
// string, then the body of a POST, URL-encoded or multipart) into the
// process-wide request parameter list and uploaded-files list, and keeps
// what it learnt of the request method.
//
// Request run (Run): the list of phases in request_phases.cpp, from the
// instance's settings and the origin check through zone and locale, the
// request, the user, the page template and the commit to the redirect a
// POST ends with, every failure of the page turned into an error page. The
// later layers add their phases to the list (AddRequestPhases) and replace
// the virtual steps the phases call; the steps are in cgi_request_run.cpp. Every header line goes
// through the header writer, so no text of a request can split the
// response. The run owns the request's page template object and is the
// template engine's CTemplateProgram.
//
// The program file name is the product's ("qrv4.exe"); this layer has none.
//
// A body is read only when CONTENT_LENGTH is a plain decimal number:
// anything else is no body. A URL-encoded body above GetMaxBodyLength()
// bytes is left unread with the upload failure flag set, so the request
// fails with 10302 instead of holding the whole body in memory. For a
// multipart body the limit is the upload cap: it counts the bytes of its
// files, which stream to the spool; files past it fail the request with
// 10304 (the form's other fields are still read, for the refused form).
#ifndef FRAMEWORK_REQUEST_CGI_APPLICATION_H_
#define FRAMEWORK_REQUEST_CGI_APPLICATION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/cgi/cgi_request.h"
#include "framework/cgi/content_headers.h"
#include "framework/output/page_output_host.h"
#include "framework/request/instance_settings.h"
#include "framework/request/request_errors.h"
#include "framework/request/request_phases.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"

class CRequestContext;
class CScriptObject;

class CCgiApplication : public CTemplateProgram, public CPageProgram {
 public:
  static constexpr int64_t kDefaultMaxBodyLength = int64_t{200} * 1024 * 1024;
  // Offsets into a body are int32 (ReadRequestInput holds the same bound).
  static constexpr int64_t kLargestBodyLength = INT32_MAX - 1;

  CCgiApplication() = default;
  CCgiApplication(const CCgiApplication&) = delete;
  CCgiApplication& operator=(const CCgiApplication&) = delete;
  ~CCgiApplication() override = default;

  // --- the request run ---------------------------------------------------------
  // One request, start to end. Needs a root object (SetRootObject). The
  // request is this process's environment unless given.
  void Run(int argc, char** argv);
  void Run(int argc, char** argv, CCgiRequest request);
  // The error page of kErrorCrossSiteRequest, and the end of the request.
  void RefuseCrossSiteRequest();
  // The error page of kErrorUnexpected for settings of qrv4.ini it refused
  // (logged with them), and the end of the request.
  void RefuseForSettings(const std::string& problems);
  // Zone, locale, the request itself and the user it names. Integer errors
  // are the caller's to ignore.
  void PrepareRequest();
  // 1 when the query string named the zone (locale); 0 otherwise.
  int32_t SelectRequestTimezone();
  int32_t SelectRequestLocale();
  void ApplyUserZoneAndLocale(int32_t zone_from_query, int32_t locale_from_query);
  // The user whose "Login" cookie the request carries, when the cookie
  // signs that user in, or null. Identifies, does not log in.
  CScriptObject* FindRequestUser();
  // The zone and language of a user whom the sign-in form has just signed
  // in, unless the query string named them: called as soon as the password
  // was found right, before the steps after a login (the time card's
  // arrival stamp, the mail check) take the request's time of day.
  virtual void ApplySignedInUser(CScriptObject* user);
  void ApplyUserZone(CScriptObject* user);
  // The zone a user sees times in: a zone text of the user's own, else the
  // office's "Config" "TimeZone", else DefaultTimeZone; a text that cannot
  // be used gives the default too. For what a user reads outside their own
  // requests (a mail sent for them).
  std::string UserZoneText(CScriptObject* user);
  void ApplyUserLocale(CScriptObject* user);

  // --- steps the layers replace ------------------------------------------------
  // The HTTP header, once: with a content type, that type straight to the
  // output descriptor (through WriteDeclaredHeader); without, text/html
  // with the charset and the "stz" and "lc" cookies.
  virtual void WriteHeader(const char* content_type);
  // The later layers add their phases to the run's list (request_phases.h),
  // each after the phase it follows; this layer adds none.
  virtual void AddRequestPhases(CRequestPhaseList& run) { (void)run; }
  virtual void CheckMaintenance() {}
  virtual void HandleSystemCommand() {}
  virtual void ReadPageName();
  virtual void ApplyUserSettings() {}
  virtual void CommitRequest();
  virtual void CloseRequest();
  // Finds, loads and renders the page (the default page when none is
  // named); false when there is no template file of that name.
  virtual bool RunTemplate(const char* page_name);
  virtual void ShowErrorPage();
  virtual const char* DefaultTimeZone() const { return "UTC0"; }
  virtual const char* GetDefaultPage() const { return "index"; }
  // The signed-in user's account, for the error log; empty for nobody.
  virtual std::string LogAccountName() { return ""; }
  // What a peer (a mail server) answered to the failed request, with its
  // code, for the error log; empty when no peer answered.
  virtual std::string LogPeerReply() { return ""; }
  // Why the connection to that peer failed ("connect 127.0.0.1:110:
  // ECONNREFUSED (Connection refused)"), for the same line; "" when none.
  virtual std::string LogPeerCause() { return ""; }
  // Whether a failure keeps what the answer holds so far and adds its error
  // to it, for clients that read an answer as lines of data.
  virtual bool KeepsAnswerOnFailure() { return false; }

  // --- what the template engine asks -----------------------------------------
  std::string TemplateDir() override { return "page/"; }
  bool FindTemplateFile(const char* page_name, std::string& path) override;
  void WriteFooter() override;
  int32_t IsHtmlHeaderWritten() override { return html_header_written_; }

  // --- headers, pages and the redirect -----------------------------------------
  // The plain HTML header, without cookies, unless a header was written.
  void WriteHtmlHeader();
  // The header of the type a page declares ("System" "ContentType"): HTML
  // is a page of the office, any other type an answer of
  // WriteContentHeader, named `file_name` when not empty.
  void WriteDeclaredHeader(const std::string& type, const std::string& file_name);
  // The header of an answer that is not a page (framework/cgi/content_headers.h),
  // unless a header was written; true when this call wrote it.
  bool WriteContentHeader(const CContentHeader& header, const CHeaderLineList& extra = {});
  // Until a GET's page declares its type or writes its first text, no
  // header is written: the page's declaration wins, whatever the query
  // says. The held header is the page header, or, when the page switched
  // to CSV or file output first, the header of such an answer.
  void HoldHeader();
  // 1 once the header said the answer is a page of the office (HTML).
  int32_t IsMarkupAnswer() const { return markup_answer_; }
  // The status of an answer that ends on a failure of the server's (not a
  // refusal of the request): "503" with "Retry-After" for a database held
  // past the wait limit (102), "507" for a full disk, "500" for damage, a
  // missing database, a file that cannot be written and every other fault.
  void WriteFailureStatusLines();
  void SetRedirectTarget(const char* target) { redirect_target_ = target ? target : ""; }
  const std::string& GetRedirectTarget() const { return redirect_target_; }
  // The code becomes the root object's error code; then the error page.
  void ShowErrorCode(int32_t code);
  // A refused POST of a page that set "RefillOnError": the page again, as a
  // view of the request with the refusal's code; false when it cannot be.
  bool ShowRefusedForm(int32_t code);
  // The same for files past the upload cap (10304), which are refused
  // before the page runs.
  bool ShowRefusedUpload();
  // The page template of that name, or the name itself as a bare page.
  void ShowMessagePage(const char* name);
  // What the failure's code left in the error detail (error_detail.h)
  // becomes the page's variables, before a page shows the failure: a
  // value replaces the first variable of its name, a list's values are
  // appended (each once, however often this runs).
  void PublishErrorValues();
  void WriteRedirect();
  // The URL of the program's directory, ending in "/": from the Referer
  // when it points at this server's program, else from SERVER_NAME,
  // SERVER_PORT and SCRIPT_NAME.
  bool GetBaseUrl(std::string& out);
  bool GetBaseUrlFromReferer(std::string& out);
  void WriteBaseUrl();

  int32_t IsHeaderWritten() const { return header_written_; }
  // The operating system's error number of the file failure being shown;
  // 0 for every other failure.
  int32_t GetOsError() const { return os_error_; }
  const std::string& GetPageName() const { return page_name_; }
  CRequestContext* GetRootObject() const { return root_; }
  void SetRootObject(CRequestContext* root);
  CTemplate& GetTemplate() { return page_; }
  // The directory of the program, ending in "/", from its own path (argv[0]).
  static std::string ResolveProgramDirectory(const char* program_path);

  // The request the run reads (made from the environment by Run, or given
  // by a test or a tool); the root object, once set, sees the same one.
  void SetRequest(CCgiRequest request);
  const CCgiRequest& GetRequest() const { return request_; }
  // The query, then the request method and, for a POST, the body, into the
  // request's parameter and upload lists (ReadRequestInput); a form's
  // locale and zone apply at once.
  void ReadRequest();

  // Null in this layer; the product names its program file.
  const char* GetProgramFileName() const override { return nullptr; }

  int32_t IsPost() const { return post_; }
  void SetPost(int32_t post) { post_ = post; }
  int32_t IsBodyWanted() const { return body_wanted_; }
  int32_t IsMultipart() const { return multipart_; }

  // The largest body read, clamped to 0..kLargestBodyLength.
  void SetMaxBodyLength(int64_t bytes);
  int64_t GetMaxBodyLength() const { return max_body_length_; }

  // --- running the request again -----------------------------------------------
  // A request that would wait for a database's lock out of the fixed order
  // (DESIGN.md, "Lock order") lets go of every lock it holds by running
  // again from its start in a new program image, told which databases to
  // take first, in order. It can while it was started by Run, its input
  // can be read again (no body, or a URL-encoded one), nothing of its
  // answer has left the process, nothing happened that a second run would
  // repeat (MarkActed) and fewer than kMostRuns runs came before.
  static constexpr int32_t kMostRuns = 12;
  bool CanRunAgain() const;
  // Runs the request again with `plan` for the next run; returns only when
  // it cannot.
  void RunAgain(const std::string& plan);
  // What the run before this one left for it: the plan (empty in a first
  // run) and how many runs came before.
  const std::string& GetRunPlan() const { return run_plan_; }
  int32_t GetEarlierRuns() const { return earlier_runs_; }
  // Something happened that running the request again would repeat (a
  // mail sent, a system command, a command that acts on its own).
  void MarkActed() { acted_ = true; }

 protected:
  // The page "Template File not found." for a page name.
  void WriteTemplateNotFound(const std::string& page_name);

  int32_t post_ = 0;
  int32_t body_wanted_ = 1;
  int32_t multipart_ = 0;
  int32_t header_written_ = 0;
  int32_t html_header_written_ = 0;
  int32_t markup_answer_ = 0;
  std::string page_name_;
  std::string redirect_target_;
  // Sent as the "lc" and "stz" cookies with the HTML header; empty: none.
  std::string cookie_locale_;
  std::string cookie_zone_;
  // Whether the query string named the zone and the locale.
  int32_t zone_from_query_ = 0;
  int32_t locale_from_query_ = 0;
  // The page the request named does not exist: its answer says 404.
  bool page_not_found_ = false;
  int32_t os_error_ = 0;
  // What failed, in the system's words, for the error log's line.
  std::string failure_cause_;

 private:
  // The run's phases, in order (request_phases.cpp), with those the later
  // layers add.
  void ListRequestPhases(CRequestPhaseList& run);
  // The phases [from, to) of the list, all `page` phases, under the
  // failure handler; false when the run ends at once (a method other than
  // GET, HEAD and POST).
  bool RunPagePhases(const std::vector<CRequestPhase>& phases, size_t from, size_t to);
  // Run without its hold of the answer.
  void RunHeld();
  // The first phase: the program's and instance's directory, the earlier
  // run, the head-only writer, qrv4.ini, the published program and page.
  void StartRun();
  // The upload failures of a POST, the hold of a GET's header, the plain
  // header of another method (false: the run ends).
  bool CheckMethodAndUploads();
  // A system command ("_System") of a POST: marked as acted, run, its
  // answer kept.
  void RunSystemCommand();
  // What the page wrote so far is dropped unsent, so that a failure answers
  // with its error page alone; false when part of the answer already left
  // (a stored file streams after its header), which nothing can take back.
  // The cookies of a system command that ended stay (KeepCommandAnswer).
  bool DropUnsentAnswer();
  // After a posted system command (sign-in, sign-out, password change,
  // administrator login) that ended: its changes are committed and its
  // header lines (the cookies of the login it made or ended) kept for
  // whatever answer follows, a sign-in page the page asks for or an error
  // page, since the browser's login must match what the office now holds.
  void KeepCommandAnswer();
  // One line in the error log for a failure of the server's a user meets.
  void LogFailure(int32_t code);
  // A text a command threw, as the whole answer.
  void ShowThrownText(const std::string& text);
  // Marks the header as written and ends the discarding and the hold;
  // false when a header was written before.
  bool BeginHeaderBlock(bool markup);
  void WriteHeldHeader();

  // The run before this one, from the environment: its plan and its
  // deadline; the wait limit of this run ends there too.
  void TakeEarlierRun();

  int64_t max_body_length_ = kDefaultMaxBodyLength;
  // What Run was given, for StartRun.
  int argc_ = 0;
  CInstanceSettings settings_;
  // How much of the held answer a dropped one keeps (KeepCommandAnswer).
  uint64_t kept_answer_ = 0;
  char** arguments_ = nullptr;
  // The request's body as read, while it can be read again.
  std::string replay_body_;
  bool replayable_ = true;
  bool acted_ = false;
  std::string run_plan_;
  int32_t earlier_runs_ = 0;
  int64_t first_run_deadline_ms_ = 0;
  CRequestContext* root_ = nullptr;
  CCgiRequest request_;
  // How many values of each list of the error detail the page has.
  std::vector<std::pair<std::string, size_t>> published_lists_;
  CTemplate page_;
};

// The process's program object, published by the run; null before. Setting
// it publishes it to the page writers too (SetPageProgram).
CCgiApplication* GetProgramObject();
// The zone chain of UserZoneText for a user of `office`, with `fallback`
// in place of the program's default zone.
std::string ZoneTextOfUser(CScriptObject* user, CScriptObject* office, const char* fallback);
void SetProgramObject(CCgiApplication* program);

#endif  // FRAMEWORK_REQUEST_CGI_APPLICATION_H_
