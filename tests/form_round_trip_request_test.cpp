// Every edit form shows what is stored, so that saving it unchanged changes
// nothing: for each form of the table a record is made through the pages,
// its form opened and sent back as a browser would send it, and the form
// opened again must show exactly the same fields and values. Afternoon times
// and dates are part of every record, since a form that wrote a 12-hour
// value or dropped a date would shift or lose them on the way back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/line_peer.h"
#include "tests/office_test.h"

namespace {

using cgitest::FormField;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

struct RoundTrip;
struct MadeRecord;

// Signs in two sessions that the tests share: ann_, an ordinary user's, and admin_, an
// administrator's opened from Ann's. The `admin` flag of a table row picks one of them. Get and
// Post with a single argument act as Ann. The rows of one test run against the same instance_, so
// what one row stores is still there for the rows after it.
class FormRoundTripTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    // Every request with the server in UTC, whatever the machine's zone.
    utc_ = true;
    // AddSignedInUser returns the new id and writes the session's cookies through its last
    // argument. The administrator's sign-in below takes those cookies, so Ann has to be signed in
    // first, and the password has to be set before it is used.
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    instance_.SetAdminPassword("admin pw");
    Response admin;
    admin_ = SignInAdministrator(ann_, "SystemAdmin", &admin);
    // googletest skips the test body after a fatal failure in SetUp, so a failed sign-in is
    // reported once here and not as a refusal in each administrator row.
    ASSERT_TRUE(cgitest::Contains(admin.body, "entered administration")) << admin.raw;
  }
  using OfficeTest::Get;
  using OfficeTest::Post;
  // Declaring a Get here hides the ones of the base class. The using-declaration above brings the
  // overload that takes cookies back, and this one forwards to it with Ann's; without that line
  // the call would not compile.
  Response Get(const std::string& query) const { return Get(query, ann_); }
  // Runs the row's steps; a step that is not redirected fails the test.
  MadeRecord Make(const RoundTrip& row, const std::string& cookies) const;
  Response Post(const std::string& body) const { return Post(body, ann_); }

  int32_t ann_id_ = 0;
  std::string ann_, admin_;
  // A mail server's save greets its sending server.
  cgitest::LinePeer smtp_{"220 peer ready\r\n", cgitest::AcceptingSmtpAnswer};
};

// One edit form. Its steps make the record through the pages: a POST body,
// "FILE " and a body (the same sent as a form with a file "File"), or
// "GET " and a query (a page to read ids from). In steps, the form's query
// and its field, "{ann}" stands for Ann's id, "{N}" for the id the redirect
// of step N names last, "{after:KEY}" ("{before:KEY}") for the number after
// (before) KEY on the page read last and "{name:LABEL}" for the name of the control after the text
// LABEL there (of a date, without ".Year"). The last POST is the record as
// made: each of its fields but the page's, "Do", "rw" and those of `skip`
// must be shown as sent, those after a text of `labelled` under the name
// the form gives the control after that text. "{smtp}" is the port of a
// sending server that greets.
struct RoundTrip {
  // Names the row in failure traces and is also the key by which the two tests of outdated saves
  // look the row up, so a changed text has to be changed in their tables too.
  const char* what;
  // Steps count from 1 and each takes a number, a "GET " step included. In the project theme row
  // step 1 makes the project, step 2 reads a page and step 3 adds the theme, so the form's query
  // names the theme as "{3}".
  std::vector<std::string> steps;
  std::string form;   // the form's query
  std::string field;  // a field of the form ("name" or "name=value"), to find it
  // Already urlencoded and starting with "&", since it is appended to the finished body as it is.
  // Empty where the row sends nothing beyond the form's own fields.
  std::string submit; // what the pressed button adds
  // Compared with the whole name as sent, before any renaming by `labelled`, so a date would need
  // each of its parts listed.
  std::vector<std::string> skip;  // fields of the last POST that the form names otherwise
  bool admin = false;             // signed in as the administrator
  // The default lets a row stop after `skip` or `admin`. A row that sets this one has to spell out
  // `admin` too, because the members are filled in order; the workflow draft writes false there.
  std::vector<std::string> labelled = {};  // labels of controls the form names after its record
};

// The name of the control after the label or legend LABEL on the page; of
// a date, without ".Year".
std::string NameAfter(const std::string& page, const std::string& label) {
  // A match counts if the text stands directly after the ">" of a label or legend tag and does not
  // run on: "Kind" is found in front of a closing tag but passed over in "Kinds". Anything else
  // moves `at` on by one and searches again, so a heading or table cell with the same words is not
  // taken for the label.
  size_t at = 0;
  for (; (at = page.find(">" + label, at)) != std::string::npos; ++at) {
    const size_t tag = page.rfind('<', at);
    // At the very end of the page there is no next character. The "<" that stands in is neither
    // letter nor digit, so it ends the label as a tag would.
    const char next = at + 1 + label.size() < page.size() ? page[at + 1 + label.size()] : '<';
    if ((page.compare(tag, 6, "<label") == 0 || page.compare(tag, 7, "<legend") == 0) &&
        !std::isalnum(static_cast<unsigned char>(next)))
      break;
  }
  // No such label gives "". The tests that put a name from here straight into a body first assert
  // that it is not empty.
  if (at == std::string::npos) return "";
  // The 6 is the length of the attribute's name, equals sign and opening quote, so `name` points
  // at the first character of the value, which ends at the next quote. The control taken is the
  // first one named after the label's text.
  const size_t name = page.find("name=\"", at) + 6;
  std::string found = page.substr(name, page.find('"', name) - name);
  // A date consists of several controls, and the label leads to "X.Year". Cutting the last five
  // characters leaves the stem "X", to which the table's steps add .Year, .Month and .Day
  // themselves.
  if (found.ends_with(".Year")) found.resize(found.size() - 5);
  return found;
}

// Replaces each occurrence, searching from the start of the text again every time. `value` must
// therefore not hold `key`, or the loop would not end; the numbers put in for the brace marks meet
// that.
std::string Fill(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// A record of a form of the table, made through its pages as its steps
// say: the ids the steps' redirects named, the page read last and the last
// POST. Fill resolves the table's marks against them.
struct MadeRecord {
  int32_t ann_id = 0;
  int smtp_port = 0;
  // One entry for each step run so far, so step N is ids[N - 1]. A "GET " step adds an empty one
  // to keep that numbering.
  std::vector<std::string> ids;
  // `page` is the body of the latest "GET " step, where the "{after:", "{before:" and "{name:"
  // marks are looked up. `made` is the latest POST body with its marks filled in and any "FILE "
  // prefix taken off, still urlencoded.
  std::string page, made;
  bool made_all = true;  // every step was redirected
  // Make calls this before each step with what the earlier steps left, and the tests call it
  // afterwards for the form's query and field. The order is fixed: Ann's id, the port, the step
  // ids, then the marks that read `page`, so a step id inside a KEY is filled in before the KEY is
  // searched. The "::" is needed because this member hides the free Fill.
  std::string Fill(std::string text) const {
    text = ::Fill(text, "{ann}", std::to_string(ann_id));
    text = ::Fill(text, "{smtp}", std::to_string(smtp_port));
    for (size_t n = ids.size(); n > 0; --n) {
      // With the ids "12" and "", "FID={1}" becomes "FID=12". The mark of a step that has not run
      // yet has no entry and stays in the text.
      text = ::Fill(text, "{" + std::to_string(n) + "}", ids[n - 1]);
    }
    for (const bool after : {true, false}) {
      const std::string mark = after ? "{after:" : "{before:";
      // KEY runs from the colon to the first "}", so it may hold quotes, blanks and tags but no
      // closing brace. On a page with name="ID" value="12" the mark {after:name="ID" value="}
      // gives 12. Each replacement takes one mark out, which brings the loop to its end.
      for (size_t at; (at = text.find(mark)) != std::string::npos;) {
        const size_t close = text.find('}', at);
        const std::string key = text.substr(at + mark.size(), close - at - mark.size());
        text.replace(at, close + 1 - at,
                     after ? cgitest::NumberAfter(page, key) : cgitest::NumberBefore(page, key));
      }
    }
    for (size_t at; (at = text.find("{name:")) != std::string::npos;) {
      const size_t close = text.find('}', at);
      // The 6 skips "{name:". If the Due control on the page is called 7.Year, "{name:Due}.Month"
      // becomes "7.Month".
      text.replace(at, close + 1 - at, NameAfter(page, text.substr(at + 6, close - at - 6)));
    }
    return text;
  }
};

// Three tests read this table: the round trip walks all of it, and the two tests of outdated saves
// pick rows by `what`. As a function-local static it is built on the first call, and later calls
// return the same vector. The find_if calls below depend on that, since they take begin() and
// end() from separate calls.
const std::vector<RoundTrip>& EditForms() {
  static const std::vector<RoundTrip> table = {
      {"to-do item",
       {"page=QVToDoItem&Do=Entry&Name=Call+Lee&Category=Phone&LimitDate.Year=2027"
        "&LimitDate.Month=3&LimitDate.Day=10&Priority=2&Memo=Ask+about+%22Q3%22%0D%0Aand+Q4",
        "GET page=ToDoIndex"},
       "page=QVToDoItem&ID={after:page=QVToDoItem&amp;ID=}", "LimitDate.Year", "&Do=Modify", {}},
      {"to-do categories",
       {"page=QVToDoCategories&Category=Phone%0D%0AVisit%0D%0A"},
       "page=QVToDoCategories", "Category", "", {}},
      {"report draft",
       {"page=QVReportDraft&Do=Save&Subject=Visit&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=12"
        "&SetTime.Hour=14&SetTime.Minute=0&EndTime.Hour=15&EndTime.Minute=30&Member={ann}"},
       "page=QVReportDraft", "SetTime.Hour", "&Do=Save", {}},
      {"profile",
       {"page=QVPersonal&rw=1&Yomi=ann&Mail=ann%40example.com&TimeNotation=am%2Fpm"},
       "page=QVPersonal", "TimeNotation", "", {}},
      {"menu link",
       {"page=QVPersonalMenus&Do=AddHeader&MenuType=Link&Name=Wiki"
        "&URL=http%3A%2F%2Fwiki%2F%3Fa%3D1%26b%3D2"},
       "page=QVPersonalMenus", "URL=http://wiki/?a=1&b=2", "&Do=ModifyHeader", {}},
      {"report form items",
       {"page=QVReportForm&Do=Add&Type=Text&Name=Result&Default=ok%0D%0Afine&Cols=30&Rows=2"
        "&Necessary=1",
        "page=QVReportForm&Do=Add&Type=Select&Name=Grade&Menu=A%0D%0AB+%26+C%0D%0A&Necessary=1",
        "GET page=QVReportForm"},
       "page=QVReportForm", "ID={before:\" name=\"Name\" type=\"text\" value=\"Grade\"}",
       "&Do=Modify", {"Type"}, true},
      {"personal link",
       {"page=QVPersonalLinks&Do=Add&Name=Wiki&URL=http%3A%2F%2Fwiki%2F%3Fa%3D1%26b%3D2&Memo=Team",
        "GET page=QVPersonalLinks"},
       "page=QVPersonalLinks", "ID={after:name=\"ID\" value=\"}", "&Do=Modify", {}},
      {"event",
       {"page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Review&SetDate.Year=2030"
        "&SetDate.Month=5&SetDate.Day=7&EndDate.Year=2030&EndDate.Month=5&EndDate.Day=7"
        "&SetTime.Hour=14&SetTime.Minute=0&EndTime.Hour=16&EndTime.Minute=30&UID={ann}"},
       "page=QVCalendarEntry&EID={1}&date=da.2030.5.7", "Event", "", {"SH", "Kind", "UID"}},
      {"time card correction",
       {"page=TimeCardIndex&Do=Modify&WorkDate.Year=2030&WorkDate.Month=5&WorkDate.Day=1"
        "&PIn.Hour=13&PIn.Minute=5&POut.Hour=17&POut.Minute=30&Memo=Late"},
       "page=TimeCardIndex&vDate.Year=2030&vDate.Month=5&vDate.Day=1", "PIn.Hour", "", {}},
      {"facility",
       {"page=QVCalendarAdmin&rw=1&Do=AddFacility&Name=Room+A&Memo=Second+floor",
        "GET page=QVCalendarAdmin"},
       "page=QVCalendarAdmin", "ID={after:<input type=\"hidden\" name=\"ID\" value=\"}",
       "&Do=ModifyFacility", {}, true},
      {"company card",
       {"page=QVAddressCompanyEdit&CompanyYomi=Sakura+Trading&CompanyCode=X-1"},
       "page=QVAddressCompanyEdit&CID={1}", "CompanyYomi", "", {}},
      {"person card",
       {"page=QVAddressPersonEdit&LastYomi=Lee&FirstYomi=Ann&NoCompany=1&Memo=Two%0D%0Alines"},
       "page=QVAddressPersonEdit&ID={1}", "LastYomi", "", {"NoCompany"}},
      {"own address entry",
       {"page=QVAddressUser&rw=Office&ID={ann}&Name=Ann&Yomi=ann&Mail=ann%40example.com"
        "&Tel=03-1234&URL=http%3A%2F%2Fann%2F"},
       "page=QVAddressUser&ID={ann}", "Yomi", "", {}},
      {"my folder",
       {"page=MyFolderIndex&Do=Add&Name=Plans&Memo=Q3+%26+Q4&PID=0"},
       "page=QVMyFolderEdit&FID={1}", "Name", "&Do=Modify", {"PID"}},
      {"memo",
       {"page=QVMyFolderMemo&Do=Add&FID=Inbox&Subject=Idea&Data=Line+one%0D%0A%3Cb%3Etwo%3C%2Fb%3E"},
       "page=QVMyFolderMemo&EID={1}", "Data", "&Do=Modify", {"FID"}},
      {"calendar settings",
       {"page=QVCalendarAdmin&Do=Settings&SaveMonths=9&Advance=2&Regular=1&Unit=30"},
       "page=QVCalendarAdmin", "Do=Settings", "", {}, true},
      {"calendar access",
       {"page=QVCalendarPersonal&Do=Access&All=10"},
       "page=QVCalendarPersonal", "Do=Access", "", {}},
      {"calendar notices",
       {"page=QVCalendarNotify&Do=Settings&NotifyEntry=1&NotifyDelete=1"},
       "page=QVCalendarNotify", "Do=Settings", "", {}},
      {"address sign",
       {"page=QVAddressFields&Kind=company&Item=Sign&Serial=1&Order=4"},
       "page=QVAddressFields", "Item=Sign", "", {}},
      {"address managers",
       {"page=QVAddressManage&Do=Managers&Authorize=1&Managers={ann}"},
       "page=QVAddressManage", "Authorize", "&Do=Managers", {}},
      {"report fixed item",
       {"page=QVReportManage&Do=Fixed&Item=Partner&Necessary=1"},
       "page=QVReportManage", "Item=Partner", "&Do=Fixed", {}},
      {"report managers",
       {"page=QVReportManage&Do=Managers&Authorize=1&Managers={ann}"},
       "page=QVReportManage", "Authorize", "&Do=Managers", {}},
      {"mail server",
       {"page=QVMailAdmin&rw=Office&Do=AddServer&Name=Main&SMTP=127.0.0.1&SMTPPort={smtp}"
        "&POP3=127.0.0.1&POP3Port=995&ServerType=1&WaitingTimeBeforeSMTP=3",
        "GET page=QVMailAdmin"},
       "page=QVMailAdmin", "ID={after:<input type=\"hidden\" name=\"ID\" value=\"}",
       "&Do=ModifyServer", {}, true},
      {"mail limits",
       {"page=QVMailAdmin&rw=Office&Do=Limits&UserLimit=5&ReceiveLimit=100&SendLimit=200"},
       "page=QVMailAdmin", "UserLimit", "&Do=Limits", {}, true},
      {"distribution list name",
       {"page=QVAddressLists&Do=Add&FolderName=Team"},
       "page=QVAddressLists", "FolderID={1}", "&Do=Rename", {}},
      {"contact memo",
       {"page=TimeCardIndex&Do=Contact&ID={ann}&Memo=Back+at+three"},
       "page=TimeCardIndex", "Do=Contact", "", {}},
      {"news subscriptions",
       {"page=QVNews&Do=Subscribe"},
       "page=QVNews", "EditStamp", "&Do=Subscribe", {}},
      {"memo forwarding",
       {"page=CalendarMemoHistory&Do=Forward&MemoForward=1&MemoForwardType=Other"
        "&MemoForwardAddress=desk%40example.com"},
       "page=CalendarMemoHistory", "MemoForwardAddress", "", {}},
      {"report query",
       {"page=QVReportQueries&Do=Add&Name=Visits&CC=4&IID0=Subject&Expr0=1&Text0=x&OR=1"},
       "page=QVReportQueries&QID={1}", "ID", "&Do=Modify",
       {"CC", "IID0", "Expr0", "Text0", "OR"}},
      {"mail sending",
       {"page=QVMailSettings&Do=Sending&Title=Ann+S&SaveFiles=1"},
       "page=QVMailSettings", "Title", "&Do=Sending", {}},
      {"mail account",
       {"page=QVMailSettings&rw=Office&Do=Account&MailServerID=0&Name=&Mail=ann%40example.com"},
       "page=QVMailSettings", "Code", "&Do=Account", {"MailServerID"}},
      {"address query",
       {"page=QVAddressQuery&Name=Tokyo&OR=1&IID0=Tel&Expr0=2&Text0=03"},
       "page=QVAddressQuery&QID={1}", "Name", "", {"IID0", "Expr0", "Text0"}},
      {"filter",
       {"page=QVMyFolderFilter&Do=Add&Name=From+Lee&Mail=1&SubjectExpr=BE&Subject=Re%3A"
        "&From=lee%40example.com&To=ann&CC=boss&FID=0",
        "GET page=QVMyFolderFilter"},
       "page=QVMyFolderFilter&ID={after:page=QVMyFolderFilter&amp;ID=}", "SubjectExpr",
       "&Do=Modify", {"FID"}},
      {"cabinet folder",
       {"page=FileIndex&Do=AddFolder&Name=Plans&Memo=Q3"},
       "page=QVCabinetFolderEdit&FID={1}", "Name", "&Do=Modify", {}},
      {"cabinet access",
       {"page=FileIndex&Do=AddFolder&Name=Plans", "page=QVCabinetAccess&FID={1}&All=100&{ann}=100"},
       "page=QVCabinetAccess&FID={1}", "All", "", {}},
      {"cabinet file",
       {"page=QVCabinetSettings&UseBack=1", "page=FileIndex&Do=AddFolder&Name=Plans",
        "FILE page=QVCabinetAdd&FID={2}&Subject=Report&Data=About%0D%0Ait&Backs=3"},
       "page=QVCabinetFile&ID={3}", "Backs", "&Do=Modify", {"FID"}, true},
      {"cabinet settings",
       {"page=QVCabinetSettings&UseLock=1&UseBack=1&Dusts=9"},
       "page=QVCabinetSettings", "Dusts", "", {}, true},
      {"mail signature",
       {"page=QVMailSettings&Do=AddSignature&Name=Work&Data=--%0D%0AAnn",
        "GET page=QVMailSettings"},
       "page=QVMailSettings", "ID={after:<input type=\"hidden\" name=\"ID\" value=\"}",
       "&Do=ModifySignature", {}},
      {"calendar event menu",
       {"page=QVCalendarPersonal&Do=Menu&Event=Visit%0D%0ACall+%3Cb%3E%0D%0A"},
       "page=QVCalendarPersonal", "Event", "&Do=Menu", {}},
      {"sync settings",
       {"page=QVSyncSettings&schedule=1&Memo=1&Address=1&Mail=1&ScheduleFrom=2&ScheduleTo=5"
        "&AddressRefresh=1"
        "&MailRefresh=1"},
       "page=QVSyncSettings", "ScheduleFrom", "", {}},
      {"workflow draft",
       {"page=QVWorkFlowSettings&Do=StepNames&StepNames=Approval",
        "page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0",
        "page=QVWorkFlowItem&ID={2}&Type=Number&Name=Amount",
        "page=QVWorkFlowItem&ID={2}&Type=Date&Name=Due&Default.Year=2030&Default.Month=5"
        "&Default.Day=1",
        "page=QVWorkFlowItem&ID={2}&Type=Text&Name=Purpose",
        "page=QVWorkFlowStep&Do=Save&ID={2}&TitleIDSel=0&Kind=Decision&DefUser={ann}",
        "GET page=QVWorkFlowNew&ID={2}",
        "page=QVWorkFlowNew&ID={2}&Subject=Taxi+%26+train&{name:Amount}=14720"
        "&{name:Due}.Year=2030&{name:Due}.Month=5&{name:Due}.Day=31"
        "&{name:Purpose}=Visit%0D%0ASakura"},
       "page=QVWorkFlowDraft&WID={8}", "Subject", "&Do=Modify", {"ID"}, false,
       {"Amount", "Due", "Purpose"}},
      {"workflow route step",
       {"page=QVWorkFlowSettings&Do=StepNames&StepNames=Approval%0D%0AReview",
        "page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0",
        "page=QVWorkFlowStep&Do=Save&ID={2}&TitleIDSel=0&Kind=Serial&DefUser={ann}",
        "GET page=QVWorkFlowForm&ID={2}"},
       "page=QVWorkFlowStep&ID={2}&TID={after:TID=}", "TitleIDSel", "&Do=Save", {"DefUser", "Kind"}},
      {"workflow item",
       {"page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0",
        "page=QVWorkFlowItem&ID={1}&Type=Number&Name=Amount&Comment=Yen&Necessary=1&Default=1000"
        "&Unit=JPY&Right=1",
        "GET page=QVWorkFlowForm&ID={1}"},
       "page=QVWorkFlowItem&ID={1}&IID={after:IID=}", "Unit", "", {}},
      {"workflow folder",
       {"page=QVWorkFlowForms&Do=FolderAdd&Name=Travel"},
       "page=QVWorkFlowForms", "Do=FolderModify", "&FolderRename=1", {}},
      {"workflow form",
       {"page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0&Explain=Taxi+%26+train"},
       "page=QVWorkFlowForm&ID={1}", "Explain", "&Do=FormInfo", {}},
      {"workflow form subject",
       {"page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0",
        "page=QVWorkFlowForm&ID={1}&Do=FormSubject&Default=Taxi&Comment=Where+to&Necessary=1"},
       "page=QVWorkFlowForm&ID={1}", "Comment", "&Do=FormSubject", {"ID"}},
      {"workflow step names",
       {"page=QVWorkFlowSettings&Do=StepNames&StepNames=Check%0D%0AApproval%0D%0A"},
       "page=QVWorkFlowSettings", "StepNames", "&Do=StepNames", {}},
      {"project",
       {"page=ProjectIndex&rw=1&Name=Apollo&UID={ann}&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=30"},
       "page=QVProjectSettings&PID={1}", "Name", "&Do=Modify", {"UID"}},
      {"project message",
       {"page=ProjectIndex&rw=1&Name=Apollo&UID={ann}&{ann}=1&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=30",
        "page=QVProjectSettings&PID={1}&Do=Message&Memo=Kick-off+on+Monday"},
       "page=QVProjectSettings&PID={1}", "Memo", "&Do=Message", {"PID"}},
      {"project member memo",
       {"page=ProjectIndex&rw=1&Name=Apollo&UID={ann}&{ann}=1&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=30",
        "page=QVProjectSettings&PID={1}&ID={ann}&Do=Memo&Memo=Leads+design"},
       "page=QVProjectSettings&PID={1}", "ID={ann}", "&Do=Memo", {"PID", "ID"}},
      {"project theme",
       {"page=ProjectIndex&rw=1&Name=Apollo&UID={ann}&{ann}=1&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=30",
        "GET page=QVProjectTheme&PID={1}&AID=0",
        "page=QVProjectTheme&PID={1}&AID=0&Do=Add&Name=Design&Pos={after:<option value=\"}"
        "&LID={ann}&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=2&EndDate.Year=2030"
        "&EndDate.Month=5&EndDate.Day=31&Memo=First%0D%0Aphase"},
       "page=QVProjectTheme&PID={1}&AID={3}", "LID", "&Do=Modify", {"AID"}},
      {"project task",
       {"page=ProjectIndex&rw=1&Name=Apollo&UID={ann}&{ann}=1&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=30",
        "GET page=QVProjectTask&PID={1}&TID=0",
        "page=QVProjectTask&PID={1}&TID=0&Do=Add&Name=Draft&Pos={after:<option value=\"}"
        "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=6&EndDate.Year=2030&EndDate.Month=5"
        "&EndDate.Day=20&{ann}=1&Memo=Ask"},
       "page=QVProjectTask&PID={1}&TID={3}", "SetDate.Year", "&Do=Modify", {"TID"}},
      {"project item and link",
       {"page=ProjectIndex&rw=1&Name=Apollo&UID={ann}&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=30",
        "page=QVProjectItems&PID={1}&Do=AddItem&Name=Estimate&Type=Text&Cols=40&Rows=3",
        "page=QVProjectItems&PID={1}&Do=AddLink&Name=Site&URL=http%3A%2F%2Fx%2F%3Fa%3D1&Blank=1"},
       "page=QVProjectItems&PID={1}", "URL=http://x/?a=1", "&Do=ModifyLink", {}},
      {"user",
       {"page=SystemUser&rw=1&Account=lee&Name=Lee&Yomi=lee&Mail=lee%40example.com&Tel=03-1"
        "&URL=http%3A%2F%2Flee%2F&Password=pw-lee&Retype=pw-lee",
        "GET page=SystemUsers"},
       "page=SystemUser&ID={before:\">Lee</a>}", "Account", "",
       {"Password", "Retype"}, true},
      {"group",
       {"page=SystemGroups&rw=1&Do=Add&Name=Sales&Yomi=sales&Mail=sales%40example.com&Tel=1&Fax=2"
        "&URL=http%3A%2F%2Fsales%2F",
        "GET page=SystemGroups"},
       "page=SystemGroups", "GID={after:<input type=\"hidden\" name=\"GID\" value=\"}",
       "&Do=Modify", {}, true},
      {"office link",
       {"page=SystemLinks&rw=1&Do=Add&Name=Wiki&URL=http%3A%2F%2Fwiki%2F%3Fa%3D1%26b%3D2&Memo=Team",
        "GET page=SystemLinks"},
       "page=SystemLinks", "ID={after:<input type=\"hidden\" name=\"ID\" value=\"}", "&Do=Modify",
       {}, true},
      {"company",
       {"page=SystemCompany&rw=1&Name=Acme+%26+Co&Yomi=acme&Tel=1&Fax=2&Mail=a%40example.com"
        "&URL=http%3A%2F%2Facme%2F"},
       "page=SystemCompany", "Yomi", "", {}, true},
      {"support contact",
       {"page=SystemSupport&rw=1&Do=Contact&Name=Desk&Yomi=desk&ServerOS=Linux&WebServer=zws"
        "&DocumentRoot=%2Fsrv&Dir=%2Fsrv%2Fq&Ver=4"},
       "page=SystemSupport", "ServerOS", "&Do=Contact", {}, true},
      {"news level",
       {"page=SystemNews&rw=1&Do=General&Level=Link"},
       "page=SystemNews", "Level", "&Do=General", {}, true},
      {"time card settings",
       {"page=TimeCardIndex&Manage=1&Do=Settings&rw=1&DateHour=4&UseTimeCard=1&TW=1"},
       "page=TimeCardIndex&Manage=1", "DateHour", "", {}, true},
      {"office start menu link",
       {"page=SystemStartMenu&rw=1&Do=Add&MenuType=Link&Name=Wiki&URL=http%3A%2F%2Fwiki%2F"},
       "page=SystemStartMenu", "URL=http://wiki/", "&Do=Modify", {}, true},
      {"address group",
       {"page=QVAddressGroups&Do=Add&Name=Clients"},
       "page=QVAddressGroups", "GID={1}", "&Do=Rename", {}},
      {"address item",
       {"page=QVAddressItems&rw=Office&Do=Add&Kind=person&Type=Text&Name=Hobby&Necessary=1",
        "GET page=QVAddressItems"},
       "page=QVAddressItems", "ID={before:\" name=\"Name\" type=\"text\" value=\"Hobby\"}",
       "&Do=Modify", {"Type"}},
      {"personal group",
       {"page=QVPersonalGroups&rw=1&Do=Add&Name=Team", "GET page=QVPersonalGroups"},
       "page=QVPersonalGroups", "ID={after:<input type=\"hidden\" name=\"ID\" value=\"}",
       "&Do=Modify", {}},
      {"maintenance window",
       {"page=SystemMaintenanceTime&SetHour=13&SetMinute=30&EndHour=14&EndMinute=15&Text=Backup"
        "&SystemTimezone=UTC0"},
       "page=SystemMaintenanceTime", "SetHour", "", {}, true},
  };
  return table;
}

// Runs the row's steps in order and stops at the first POST not answered by a redirect. Each step
// is filled in when its turn comes, since its marks may need the id or the page of a step before
// it. The record returned holds what the form's query and field need to be filled in as well.
MadeRecord FormRoundTripTest::Make(const RoundTrip& row, const std::string& cookies) const {
  MadeRecord record;
  record.ann_id = ann_id_;
  record.smtp_port = smtp_.port();
  for (const std::string& step : row.steps) {
    // A page read replaces record.page and makes no record; the empty id keeps the later step
    // numbers in line with the table.
    if (step.starts_with("GET ")) {
      record.page = Get(record.Fill(step.substr(4)), cookies).body;
      record.ids.emplace_back();
      continue;
    }
    Response response;
    if (step.starts_with("FILE ")) {
      // The prefix is five characters long. The rest stays urlencoded in `made`, so the caller can
      // take it apart with BodyFields again, while the request itself carries the decoded fields
      // as multipart parts next to a small file in the field "File".
      record.made = record.Fill(step.substr(5));
      response = instance_.Run(cgitest::MultipartPost(cgitest::BodyFields(record.made),
                                                      {{"File", "note.txt", "text/plain", "a note\r\n"}},
                                                      cookies));
    } else {
      record.made = record.Fill(step);
      response = Post(record.made, cookies);
    }
    // EXPECT and not ASSERT, because googletest's ASSERT macros need a function that returns void.
    // The failure is recorded here, and made_all tells the caller to leave the row, whose later
    // steps would lack an id to work with.
    EXPECT_EQ(response.status, 302) << record.made << "\n" << response.body;
    if (response.status != 302) {
      record.made_all = false;
      return record;
    }
    const std::string location = response.Header("Location");
    // Where the redirect carries "&eid=", that number is the step's id wherever it stands in the
    // address; otherwise the last id in it is taken.
    record.ids.push_back(cgitest::Contains(location, "&eid=") ? cgitest::NumberAfter(location, "&eid=")
                                                              : cgitest::LastId(location));
  }
  return record;
}

// Each row is checked twice: the fields sent when the record was made must be on its form, and the
// form's own fields, posted back, must lead to the same form again. The first check is needed
// because a form that lost a value when the record was made would still pass the second. Failures
// do not end the loop, so one run reports on each row.
TEST_F(FormRoundTripTest, SavingAnEditFormUnchangedChangesNothing) {
  for (const RoundTrip& row : EditForms()) {
    SCOPED_TRACE(row.what);
    const std::string& cookies = row.admin ? admin_ : ann_;
    MadeRecord record = Make(row, cookies);
    if (!record.made_all) continue;
    const std::string& made = record.made;
    const std::string& page = record.page;
    const auto fill = [&](const std::string& text) { return record.Fill(text); };
    // Filled in after Make, when the ids and the page they refer to are known. The to-do row's
    // "{after:...}" mark, for one, is read from the index page that its second step fetched.
    const std::string form_query = fill(row.form), field = fill(row.field);
    const std::string shown = Get(form_query, cookies).body;
    // `before` is the whole form that holds the field, hidden inputs and the stamp included,
    // because a browser would send those as well.
    const std::vector<FormField> before = cgitest::FormFields(shown, field);
    if (before.empty()) {
      ADD_FAILURE() << "no form with " << field << "\n" << shown;
      continue;
    }
    // Pairs of a control's name on the page read last and its name on the form shown now, matched
    // by the label that both pages give it. For the workflow draft these are Amount, Due and
    // Purpose; for a row without labels the list is empty and the names are compared as sent.
    std::vector<std::pair<std::string, std::string>> renamed;
    for (const std::string& label : row.labelled)
      renamed.emplace_back(NameAfter(page, label), NameAfter(shown, label));
    for (FormField sent : cgitest::BodyFields(made)) {
      if (sent.first == "page" || sent.first == "Do" || sent.first == "rw" ||
          std::find(row.skip.begin(), row.skip.end(), sent.first) != row.skip.end())
        continue;
      for (const auto& [from, to] : renamed) {
        // The stem before the first dot is compared, so all parts of a date follow its label: with
        // 7 renamed to 9, "7.Month" has the stem "7" and becomes "9.Month". A name without a dot
        // is its own stem, since find gives npos and substr then takes all of it.
        const std::string base = sent.first.substr(0, sent.first.find('.'));
        if (base == from) sent.first = to + sent.first.substr(base.size());
      }
      std::string value = sent.second;
      // BodyFields leaves the CR LF that the body was sent with, while FormFields reads the page's
      // line ends as LF. "Two\r\nlines" is turned into "Two\nlines" so that the two can be
      // compared.
      for (size_t at; (at = value.find("\r\n")) != std::string::npos;) value.replace(at, 2, "\n");
      // Looks for the pair and not just the name, as a name may occur several times, for instance
      // in a select with several choices. The message shows the first value under that name, or
      // nothing when the field is missing.
      EXPECT_NE(std::find(before.begin(), before.end(), FormField(sent.first, value)), before.end())
          << sent.first << "=" << value << " is not shown as made but as \""
          << cgitest::FieldValue(before, sent.first) << "\"";
    }
    // FormFields leaves buttons out, so the pressed one is added from the row. FormBody writes
    // each LF back as CR LF, the way the record's first POST had it.
    const Response saved = Post(cgitest::FormBody(before) + row.submit, cookies);
    EXPECT_EQ(saved.status, 302) << saved.body;
    // The form is opened a second time and compared as a list: names, values, their order and the
    // number of repeats must all match. The stamp is taken out on both sides because the save just
    // made moves it on.
    EXPECT_EQ(cgitest::WithoutField(cgitest::FormFields(Get(form_query, cookies).body, field),
                                    "EditStamp"),
              cgitest::WithoutField(before, "EditStamp"));
  }
}

// A settings form of an office nobody configured shows the values in
// effect (a default where the stored field is blank), so it saves as it
// stands and shows the same again.
TEST_F(FormRoundTripTest, ASettingsFormShowsTheValuesInEffect) {
  // One settings form, opened before this test has saved anything to it, with the values it must
  // show then.
  struct Case {
    const char* form;
    const char* field;  // a field of the form, to find it by
    // nullptr means that the form is looked at but not saved; "" means that it is saved without a
    // button's field.
    const char* submit; // what the submit button adds
    // The sync settings row lists none and relies on the checks for blank numbers and for an
    // unchanged second showing.
    std::vector<FormField> shown;
    bool admin;
  };
  // FormFields takes the first form that holds the field, so UserLimit and SMTPPort lead to two
  // different forms of the same mail administration page.
  const Case cases[] = {
      {"page=QVCabinetSettings", "Dusts", "", {{"Dusts", "1"}}, true},
      {"page=QVCalendarAdmin", "SaveMonths", "", {{"SaveMonths", "12"}, {"Advance", "0"}}, true},
      {"page=QVMailAdmin", "UserLimit", "&Do=Limits",
       {{"UserLimit", "0"}, {"ReceiveLimit", "1024"}, {"SendLimit", "512"}}, true},
      // The form of a new server shows the ports that a blank one stands for.
      {"page=QVMailAdmin", "SMTPPort", nullptr,
       {{"SMTPPort", "25"}, {"POP3Port", "110"}, {"WaitingTimeBeforeSMTP", "0"}}, true},
      {"page=QVSyncSettings", "ScheduleFrom", "", {}, false},
      {"page=QVPersonal", "TimeNotation", "", {{"TimeNotation", "am/pm"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.field);
    const std::string& cookies = c.admin ? admin_ : ann_;
    const std::vector<FormField> before = cgitest::FormFields(Get(c.form, cookies).body, c.field);
    ASSERT_FALSE(before.empty());
    for (const FormField& field : c.shown) {
      EXPECT_EQ(cgitest::FieldValue(before, field.first), field.second) << field.first;
    }
    // No number field of the form is left blank.
    const std::string page = Get(c.form, cookies).body;
    // A blank number would be posted back as empty and would hide the value in effect. Number
    // fields are recognized by the exact text name="X" type="number", so the check depends on the
    // page writing these two attributes side by side in that order.
    for (const FormField& field : before) {
      if (field.second.empty() &&
          cgitest::Contains(page, "name=\"" + field.first + "\" type=\"number\"")) {
        ADD_FAILURE() << field.first << " is shown blank";
      }
    }
    // The new server's form ends here: its row checks the ports and the waiting time shown and
    // saves nothing.
    if (c.submit == nullptr) continue;
    const Response saved = Post(cgitest::FormBody(before) + c.submit, cookies);
    EXPECT_EQ(saved.status, 302) << saved.body;
    // Defaults that were merely shown before the save have to look the same after it; the stamp
    // alone may differ.
    EXPECT_EQ(cgitest::WithoutField(cgitest::FormFields(Get(c.form, cookies).body, c.field),
                                    "EditStamp"),
              cgitest::WithoutField(before, "EditStamp"));
  }
}

// A refused save answers with its form again: the refusal above it in words
// that name the field, the field marked where one is meant, and every value
// as it was sent, so nothing the user typed is lost. Nothing of the refused
// request is stored.
struct Refusal {
  const char* what;
  // A urlencoded body, in some rows after a prefix that the loop strips: "FILE " sends it as a
  // form with a small file, "FILE(ImageFile) " puts that file in the named field, and "BIGFILE "
  // attaches 8192 bytes, twice the cap set below.
  std::string post;
  std::string code;
  // Left empty by rows that rely on the code alone, since a search for "" succeeds at once.
  std::string words;           // a part of the refusal's text
  std::string form;            // a field of the form shown again ("name" or "name=value")
  // If set, the tag of that field must carry aria-invalid="true" after its name attribute.
  std::string marked;          // a field marked as the wrong one, if one is meant
  // An expected "" holds for a field sent empty and also for one that is not among the form's
  // fields. The second case states that a box came back unticked, as POPBeforeSMTP does in the
  // mail server row.
  std::vector<FormField> kept; // values the form shows again
  bool admin = false;          // sent by the administrator
};

// First makes, through the pages, the records that rows refer to by id, then sends each row's body
// and checks the answer: status 200 with the refusal box, the code, the form with its values, and
// Ann's personal database unchanged. The setup's requests are asserted, since a row with a missing
// id could be refused for another reason than the one it tests.
TEST_F(FormRoundTripTest, ARefusedFormComesBackFilledIn) {
  // A file of the shared cabinet, whose name a second file cannot take.
  const Response stored = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVCabinetAdd"}, {"Subject", "Taken"}}, {{"File", "a.txt", "text/plain", "a"}}, ann_));
  ASSERT_EQ(stored.status, 302) << stored.body;
  // Goes into the upload row, which needs a file that exists to be refused for the lacking upload
  // and not for an unknown file.
  const std::string file_id = cgitest::LastId(stored.Header("Location"));
  // A memo and a link of Ann's own to change.
  const Response memo = Post("page=QVMyFolderMemo&Do=Add&FID=Inbox&Subject=Old&Data=old");
  ASSERT_EQ(memo.status, 302) << memo.body;
  const std::string memo_id = cgitest::LastId(memo.Header("Location"));
  ASSERT_EQ(Post("page=QVPersonalLinks&Do=Add&Name=Old&URL=http%3A%2F%2Fold.test%2F").status, 302);
  // Read from the list's hidden ID input and not from a redirect. At this point the link just
  // added is the one link the test has made for Ann.
  const std::string link_id =
      cgitest::NumberAfter(Get("page=QVPersonalLinks").body, "name=\"ID\" value=\"");
  const Response folder = Post("page=MyFolderIndex&Do=Add&Name=Old&PID=0");
  ASSERT_EQ(folder.status, 302) << folder.body;
  const std::string folder_id = cgitest::LastId(folder.Header("Location"));
  // Ann's free windows of a day, kept for the free times' form.
  ASSERT_EQ(Post("page=QVCalendarFree&SH=1&UID=" + std::to_string(ann_id_) +
                 "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=9&EndDate.Year=2030&EndDate.Month=5"
                 "&EndDate.Day=9&SetTime=9&EndTime=11&Term=1&Unit=60&Type=1&MaxCount=0")
                .status,
            200);
  // A private message from Ann to herself, to follow up.
  const Response message = Post("page=QVMessageCompose&Subject=Plan&Data=x&UID=" + std::to_string(ann_id_));
  ASSERT_EQ(message.status, 302) << message.body;
  // Private messages and board messages are followed up on different pages with ids of their own,
  // so the rows must not swap this one with board_message_id below.
  const std::string message_id = cgitest::LastId(message.Header("Location"));
  // A message on the office's board, to follow up.
  const Response posted = Post("page=QVMessageBoard&Do=Post&BC=1&GID=0&Subject=Topic&Data=x");
  ASSERT_EQ(posted.status, 302) << posted.body;
  const std::string board_message_id = cgitest::LastId(posted.Header("Location"));
  // A draft of a work whose form requires a subject.
  ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Approval").status, 302);
  // The workflow setup has an order: the step names come before the route step that refers to one,
  // the form before its subject rule, item and route step, which all carry its id, and the draft
  // last, since it is made from the finished form.
  const Response wform = Post("page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0");
  ASSERT_EQ(wform.status, 302) << wform.body;
  const std::string wform_id = cgitest::LastId(wform.Header("Location"));
  // Necessary=1 makes the subject required, which is what the draft row with an empty subject is
  // refused for.
  ASSERT_EQ(Post("page=QVWorkFlowForm&ID=" + wform_id + "&Do=FormSubject&Necessary=1").status, 302);
  ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + wform_id + "&Type=String&Name=Kind").status, 302);
  ASSERT_EQ(Post("page=QVWorkFlowStep&Do=Save&ID=" + wform_id +
                 "&TitleIDSel=0&Kind=Decision&DefUser=" + std::to_string(ann_id_))
                .status,
            302);
  const Response draft = Post("page=QVWorkFlowNew&ID=" + wform_id + "&Subject=Taxi");
  ASSERT_EQ(draft.status, 302) << draft.body;
  const std::string work_id = cgitest::LastId(draft.Header("Location"));
  // The control's name is looked up by its label on each page, once on the draft and once on the
  // form for a new work, so the two are not assumed to be equal. Both serve as field names in the
  // bodies below.
  const std::string kind_field = NameAfter(Get("page=QVWorkFlowDraft&WID=" + work_id).body, "Kind");
  ASSERT_FALSE(kind_field.empty());
  const std::string new_kind_field = NameAfter(Get("page=QVWorkFlowNew&ID=" + wform_id).body, "Kind");
  ASSERT_FALSE(new_kind_field.empty());
  // Rows of lists with a form each: a facility, an office link, a project's item.
  ASSERT_EQ(Post("page=QVCalendarAdmin&rw=1&Do=AddFacility&Name=Room+A&Memo=m", admin_).status, 302);
  const std::string facility_id =
      cgitest::NumberAfter(Get("page=QVCalendarAdmin", admin_).body, "name=\"ID\" value=\"");
  ASSERT_EQ(Post("page=SystemLinks&rw=1&Do=Add&Name=Wiki&URL=http%3A%2F%2Fwiki%2F", admin_).status, 302);
  const std::string office_link_id =
      cgitest::NumberAfter(Get("page=SystemLinks", admin_).body, "name=\"ID\" value=\"");
  const Response project = Post("page=ProjectIndex&rw=1&Name=Apollo&UID=" + std::to_string(ann_id_) +
                                "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030"
                                "&EndDate.Month=6&EndDate.Day=30");
  ASSERT_EQ(project.status, 302) << project.body;
  const std::string project_id = cgitest::LastId(project.Header("Location"));
  ASSERT_EQ(Post("page=QVProjectItems&PID=" + project_id + "&Do=AddItem&Name=Estimate&Type=Line").status, 302);
  const std::string project_item_id = cgitest::NumberAfter(
      Get("page=QVProjectItems&PID=" + project_id).body, "name=\"IID\" value=\"");
  // The three ids are checked together after the last one is read. With an empty id, "ID=" + id
  // would look for a form with an empty ID.
  ASSERT_FALSE(facility_id.empty() || office_link_id.empty() || project_item_id.empty());
  // An item of the reports' form to change.
  ASSERT_EQ(Post("page=QVReportForm&Do=Add&Type=Text&Name=Result&Cols=20&Rows=2").status, 302);
  const std::string report_item_id =
      cgitest::NumberAfter(Get("page=QVReportForm").body, "name=\"ID\" value=\"");
  ASSERT_FALSE(report_item_id.empty());
  // A document draft, to be placed below a node that is gone.
  ASSERT_EQ(Post("page=QVProjectDraft&PID=" + project_id + "&Do=Save&Name=Plan&Contents=x").status, 302);
  // A script element in urlencoded form. Rows put it into text fields and expect it back decoded
  // in `kept`, which is what FormFields yields if the page wrote it with entities. The last checks
  // of the loop fail if it reaches the page unescaped.
  const std::string hostile = "%3Cscript%3Ealert(1)%3C%2Fscript%3E";
  // Built after the setup because the bodies and the expected values have its ids joined in.
  // Values are urlencoded in `post` but plain with LF line ends in `kept`, so "Two%0D%0Alines" is
  // expected back as "Two\nlines". A row leaves `admin` out when Ann sends it.
  const std::vector<Refusal> table = {
      {"to-do limit 2027/2/30",
       "page=QVToDoItem&Do=Entry&Name=Call+Lee&Category=Phone&LimitDate.Year=2027"
       "&LimitDate.Month=2&LimitDate.Day=30&Priority=3&Memo=Ask+%3Cb%3E",
       "10401", "Limit date", "LimitDate.Day", "LimitDate.Day",
       {{"Name", "Call Lee"}, {"Category", "Phone"}, {"LimitDate.Year", "2027"},
        {"LimitDate.Month", "2"}, {"LimitDate.Day", "30"}, {"Priority", "3"}, {"Memo", "Ask <b>"}}},
      {"to-do item without a name",
       "page=QVToDoItem&Do=Entry&Name=&Category=Phone&LimitDate.Year=2027&LimitDate.Month=3"
       "&LimitDate.Day=10&Memo=Two%0D%0Alines",
       "10204", "Name: an item needs a name", "Name", "Name",
       {{"Category", "Phone"}, {"LimitDate.Year", "2027"}, {"LimitDate.Day", "10"},
        {"Memo", "Two\nlines"}}},
      {"time card arrival after leaving",
       "page=TimeCardIndex&Do=Modify&WorkDate.Year=2030&WorkDate.Month=5&WorkDate.Day=1"
       "&PIn.Hour=18&PIn.Minute=5&POut.Hour=9&POut.Minute=0&Memo=late+%3Cb%3E",
       "14403", "The arrival must come before leaving.", "WorkDate.Day=1", "",
       {{"PIn.Hour", "18"}, {"PIn.Minute", "5"}, {"POut.Hour", "9"}, {"POut.Minute", "0"},
        {"Out.Hour", ""}, {"Memo", "late <b>"}}},
      // A form with files comes back too, with everything but its files.
      {"event ending before it starts",
       "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Review+%3Cb%3E&SetDate.Year=2030"
       "&SetDate.Month=5&SetDate.Day=7&EndDate.Year=2030&EndDate.Month=5&EndDate.Day=7"
       "&SetTime.Hour=16&SetTime.Minute=0&EndTime.Hour=14&EndTime.Minute=30&UID=" +
           std::to_string(ann_id_) + "&Memo=Two%0D%0Alines",
       "10411", "End: it comes before the start.", "Do=Entry", "",
       {{"Event", "Review <b>"}, {"SetDate.Day", "7"}, {"SetTime.Hour", "16"},
        {"EndTime.Hour", "14"}, {"EndTime.Minute", "30"}, {"UID", std::to_string(ann_id_)},
        {"Memo", "Two\nlines"}}},
      {"person card without a name",
       "page=QVAddressPersonEdit&LastYomi=&FirstYomi=&Tel=03-1234&PersonCity=Kyoto"
       "&Memo=Two%0D%0Alines&CompanyID=0&CompanyYomi=Sakura+%26+Co&Private=1",
       "15215", "a person needs a reading of the family or the given name", "LastYomi", "",
       {{"FirstYomi", ""}, {"Tel", "03-1234"}, {"PersonCity", "Kyoto"}, {"Memo", "Two\nlines"},
        {"CompanyID", "0"}, {"NoCompany", ""}, {"CompanyYomi", "Sakura & Co"}, {"Private", "1"}}},
      {"company card without a name",
       "page=QVAddressCompanyEdit&CompanyYomi=&CompanyTel=03-9876&CompanyCity=Osaka"
       "&CompanyCode=X%3C1%3E",
       "10204", "A required field or item is empty", "CompanyYomi", "",
       {{"CompanyTel", "03-9876"}, {"CompanyCity", "Osaka"}, {"CompanyCode", "X<1>"}}},
      {"board post with a link that is no web address",
       "page=QVMessageBoard&Do=Post&BC=1&GID=0&Subject=Plan+%3Cb%3E&Data=Line+one%0D%0Atwo"
       "&URL=javascript%3Aalert(1)",
       "10201", "A link must be a web", "Do=Post", "",
       {{"Subject", "Plan <b>"}, {"Data", "Line one\ntwo"}, {"URL", "javascript:alert(1)"}}},
      {"private message without a receiver",
       "page=QVMessageCompose&Subject=Plan+%3Cb%3E&Data=Line+one%0D%0Atwo&URL=http%3A%2F%2Fx%2F",
       "14801", "Choose at least one receiver", "Subject", "",
       {{"Subject", "Plan <b>"}, {"Data", "Line one\ntwo"}, {"URL", "http://x/"}}},
      {"event over several days without an end time",
       "page=QVCalendarEntry&Do=Entry&SH=1&Kind=single&Event=Trip&SetDate.Year=2030"
       "&SetDate.Month=5&SetDate.Day=7&EndDate.Year=2030&EndDate.Month=5&EndDate.Day=9"
       "&SetTime.Hour=9&SetTime.Minute=15&UID=" + std::to_string(ann_id_) + "&Detail=Osaka",
       "10406", "End time: missing", "Do=Entry", "",
       {{"Event", "Trip"}, {"EndDate.Day", "9"}, {"SetTime.Hour", "9"}, {"SetTime.Minute", "15"},
        {"Detail", "Osaka"}, {"UID", std::to_string(ann_id_)}}},
      // "FILE ": the same sent as a form with a file.
      {"cabinet file with a name another file has",
       "FILE page=QVCabinetAdd&Subject=Taken&Data=%3Cscript%3Ealert(1)%3C%2Fscript%3E%0D%0Atwo&Backs=2",
       "14901", "Another file of this folder already has that name", "Backs", "",
       {{"Subject", "Taken"}, {"Data", "<script>alert(1)</script>\ntwo"}, {"Backs", "2"}}},
      {"cabinet upload without a file",
       "page=QVCabinetUpload&ID=" + file_id + "&Log=%3Cscript%3Ex%3C%2Fscript%3E",
       "10302", "Choose a file to upload", "Log", "",
       {{"Log", "<script>x</script>"}, {"ID", file_id}}},
      // No sending server is set: the composer keeps every field all the same.
      {"mail without a sending server",
       "page=QVMailCompose&Do=Send&To=lee%40x.test&CC=cay%40x.test&BCC=dan%40x.test"
       "&Subject=%3Cscript%3Ealert(1)%3C%2Fscript%3E&Data=Line+one%0D%0Atwo&Mode=reply&EID=7"
       "&References=%3Cm1%40x.test%3E",
       "11111", "No sending server is set", "Subject", "",
       {{"To", "lee@x.test"}, {"CC", "cay@x.test"}, {"BCC", "dan@x.test"},
        {"Subject", "<script>alert(1)</script>"}, {"Data", "Line one\ntwo"}, {"Mode", "reply"},
        {"EID", "7"}, {"References", "<m1@x.test>"}}},
      {"memo without a subject",
       "page=QVMyFolderMemo&Do=Add&FID=Inbox&Subject=&Data=" + hostile + "%0D%0Atwo",
       "10204", "A required field is empty", "Data", "",
       {{"Subject", ""}, {"Data", "<script>alert(1)</script>\ntwo"}}},
      {"memo changed to no subject",
       "page=QVMyFolderMemo&Do=Modify&EID=" + memo_id + "&Subject=&Data=New+" + hostile,
       "10204", "A required field is empty", "EID", "",
       {{"Subject", ""}, {"Data", "New <script>alert(1)</script>"}}},
      {"own link that is no web address",
       "page=QVPersonalLinks&Do=Add&Name=" + hostile + "&URL=javascript%3Ax&Memo=Two+words",
       "10204", "an address is not a web, file transfer or mail address", "FormToken", "",
       {{"Name", "<script>alert(1)</script>"}, {"URL", "javascript:x"}, {"Memo", "Two words"}}},
      {"own link changed to no web address",
       "page=QVPersonalLinks&Do=Modify&ID=" + link_id + "&Name=New+" + hostile + "&URL=javascript%3Ay",
       "10204", "an address is not a web, file transfer or mail address", "ID=" + link_id, "",
       {{"Name", "New <script>alert(1)</script>"}, {"URL", "javascript:y"}}},
      {"office link that is no web address",
       "page=SystemLinks&rw=1&Do=Add&Name=" + hostile + "&URL=vbscript%3Ax&Memo=m",
       "10204", "an address is not a web, file transfer or mail address", "FormToken", "",
       {{"Name", "<script>alert(1)</script>"}, {"URL", "vbscript:x"}, {"Memo", "m"}}, true},
      {"mail account with a login but no server",
       "page=QVMailSettings&rw=Office&Do=Account&MailServerID=0&Name=" + hostile +
           "&Mail=ann%40x.test&Leave=1&MailCheckInterval=7",
       "10204", "A login name needs a mail server", "MailCheckInterval", "",
       {{"Name", "<script>alert(1)</script>"}, {"Mail", "ann@x.test"}, {"Leave", "1"},
        {"MailCheck", ""}, {"MailCheckInterval", "7"}}},
      {"mail server without a sending server",
       "page=QVMailAdmin&rw=Office&Do=AddServer&Name=" + hostile +
           "&SMTP=&SMTPPort=2525&POP3=pop.x.test&POP3Port=995&ServerType=1&APOP=1"
           "&WaitingTimeBeforeSMTP=3",
       "10204", "A server needs a name, a sending server", "SMTPPort", "",
       {{"Name", "<script>alert(1)</script>"}, {"SMTP", ""}, {"SMTPPort", "2525"},
        {"POP3", "pop.x.test"}, {"POP3Port", "995"}, {"ServerType", "1"}, {"APOP", "1"},
        {"POPBeforeSMTP", ""}, {"WaitingTimeBeforeSMTP", "3"}}, true},
      {"a user's mail account with a login but no server",
       "page=QVMailAdmin&rw=Office&Do=Account&ID=" + std::to_string(ann_id_) +
           "&MailServerID=0&Name=" + hostile + "&Mail=ann2%40x.test",
       "10204", "", "ID=" + std::to_string(ann_id_), "",
       {{"Name", "<script>alert(1)</script>"}, {"Mail", "ann2@x.test"}}, true},
      {"maintenance window in a zone without a rule",
       "page=SystemMaintenanceTime&SetHour=22&SetMinute=5&EndHour=23&EndMinute=30&Text=" + hostile +
           "&SystemTimezone=Mars%2FOlympus",
       "8193", "no rule for this time zone", "SetHour", "",
       {{"SetHour", "22"}, {"SetMinute", "5"}, {"EndHour", "23"}, {"EndMinute", "30"},
        {"Text", "<script>alert(1)</script>"}, {"SystemTimezone", "Mars/Olympus"}}, true},
      {"company logo that is no picture",
       "FILE(ImageFile) page=SystemCompany&rw=1&Name=" + hostile + "&Yomi=Sakura&URL=https%3A%2F%2Fs.test%2F"
           "&Tel=03-1&Fax=03-2&Mail=a%40s.test&ImageURL=",
       "14002", "A picture must be a PNG, GIF or JPEG image", "Yomi", "",
       {{"Name", "<script>alert(1)</script>"}, {"Yomi", "Sakura"}, {"URL", "https://s.test/"},
        {"Tel", "03-1"}, {"Fax", "03-2"}, {"Mail", "a@s.test"}}, true},
      {"filter for neither mail nor messages",
       "page=QVMyFolderFilter&Do=Add&Name=" + hostile +
           "&SubjectExpr=BE&Subject=Invoice&From=a%40x.test&To=b&CC=c&FID=0",
       "10204", "A filter needs a name, and it must apply", "SubjectExpr", "",
       {{"Name", "<script>alert(1)</script>"}, {"SubjectExpr", "BE"}, {"Subject", "Invoice"},
        {"From", "a@x.test"}, {"To", "b"}, {"CC", "c"}, {"Mail", ""}, {"Message", ""}}},
      {"workflow form without a name",
       "page=QVWorkFlowForms&Do=FormAdd&Name=+&Explain=" + hostile + "&Folder=0",
       "10204", "A form and a folder need a name", "Explain", "",
       {{"Name", " "}, {"Explain", "<script>alert(1)</script>"}}, true},
      {"project without a name",
       "page=ProjectIndex&rw=1&Name=&UID=" + std::to_string(ann_id_) +
           "&SetDate.Year=2030&SetDate.Month=4&SetDate.Day=31&EndDate.Year=2030&EndDate.Month=6"
           "&EndDate.Day=1&Private=1&" + std::to_string(ann_id_) + "=1",
       "10204", "Name and leader: a project needs both", "SetDate.Year", "",
       {{"Name", ""}, {"UID", std::to_string(ann_id_)}, {"SetDate.Year", "2030"},
        {"SetDate.Month", "4"}, {"SetDate.Day", "31"}, {"EndDate.Month", "6"}, {"Private", "1"},
        {std::to_string(ann_id_), "1"}}},
      {"personal folder without a name",
       "page=MyFolderIndex&Do=Add&Name=+&Memo=" + hostile + "&PID=0",
       "10204", "a folder and a filter need a name", "Memo", "",
       {{"Name", " "}, {"Memo", "<script>alert(1)</script>"}, {"PID", "0"}}},
      {"cabinet folder without a name",
       "page=FileIndex&Do=AddFolder&Name=+&Memo=" + hostile,
       "10204", "A folder needs a name", "Memo", "",
       {{"Name", " "}, {"Memo", "<script>alert(1)</script>"}}},
      {"facility without a name",
       "page=QVCalendarAdmin&rw=1&Do=AddFacility&Name=+&GID=0&Memo=" + hostile,
       "10204", "A required field is empty", "Do=AddFacility", "",
       {{"Name", " "}, {"GID", "0"}, {"Memo", "<script>alert(1)</script>"}}, true},
      {"facility group without a name", "page=QVCalendarAdmin&rw=1&Do=AddGroup&Name=+", "10204",
       "A required field is empty", "Do=AddGroup", "", {{"Name", " "}}, true},
      {"holiday on 2030/2/30",
       "page=QVCalendarAdmin&Do=SetHoliday&HDate.Year=2030&HDate.Month=2&HDate.Day=30&Name=" + hostile,
       "10401", "A date is not a valid date", "Do=SetHoliday", "",
       {{"HDate.Year", "2030"}, {"HDate.Month", "2"}, {"HDate.Day", "30"},
        {"Name", "<script>alert(1)</script>"}}, true},
      {"phone memo for nobody in the office",
       "page=CalendarMemoHistory&Do=Entry&ID=999999&Whom=Lee+%3Cb%3E&Request=Call+back&Tel=03-5"
       "&Memo=" + hostile + "%0D%0Atwo&Writer=Ann",
       "501", "does not exist", "Whom", "",
       {{"Whom", "Lee <b>"}, {"Request", "Call back"}, {"Tel", "03-5"},
        {"Memo", "<script>alert(1)</script>\ntwo"}, {"Writer", "Ann"}}},
      {"anniversary on 2/30",
       "page=QVCalendarPersonal&Do=Anniversary&Month=2&Day=30&Name=" + hostile,
       "10401", "A date is not a valid date", "Do=Anniversary", "",
       {{"Month", "2"}, {"Day", "30"}, {"Name", "<script>alert(1)</script>"}}},
      {"address group without a name", "page=QVAddressGroups&Do=Add&Name=+", "10204",
       "A required field is empty", "FormToken", "", {{"Name", " "}}},
      {"cabinet subfolder without a name",
       "page=QVCabinetFolder&Do=AddFolder&Name=+&Memo=" + hostile,
       "10204", "A folder needs a name", "Memo", "",
       {{"Name", " "}, {"Memo", "<script>alert(1)</script>"}}},
      {"personal folder renamed to nothing",
       "page=QVMyFolderEdit&Do=Modify&FID=" + folder_id + "&Name=+&Memo=" + hostile + "&PID=0",
       "10204", "a folder and a filter need a name", "Memo", "",
       {{"Name", " "}, {"Memo", "<script>alert(1)</script>"}, {"PID", "0"}}},
      {"own group without a name",
       "page=QVPersonalGroups&rw=1&Do=Add&Name=+&UID=" + std::to_string(ann_id_) + "&Top=1",
       "10204", "A required field is empty", "Top", "",
       {{"Name", " "}, {"UID", std::to_string(ann_id_)}, {"Top", "1"}}},
      {"free windows entered for nobody",
       "page=QVCalendarFree&Do=Enter&SH=1&ChooseDates=1&Event=" + hostile +
           "&Detail=Room+2&Memo=Two%0D%0Alines&Private=1",
       "14309", "an event needs at least one participant", "ChooseDates", "",
       {{"ChooseDates", "1"}, {"Event", "<script>alert(1)</script>"}, {"Detail", "Room 2"},
        {"Memo", "Two\nlines"}, {"Private", "1"}, {"Temporary", ""}}},
      {"follow-up of a private message with a link that is no web address",
       "page=QVMessagePrivate&Do=Follow&MID=" + message_id + "&Data=" + hostile +
           "&URL=javascript%3Ax",
       "10201", "A link must be a web", "Do=Follow", "",
       {{"Data", "<script>alert(1)</script>"}, {"URL", "javascript:x"}}},
      {"office start menu link that is no web address",
       "page=SystemStartMenu&rw=1&Do=Add&MenuType=Link&Name=" + hostile +
           "&URL=javascript%3Ax&ImageURL=https%3A%2F%2Fp.test%2Fa.png",
       "10204", "an address is not a web, file transfer or mail address", "ImageURL", "",
       {{"Name", "<script>alert(1)</script>"}, {"URL", "javascript:x"},
        {"ImageURL", "https://p.test/a.png"}}, true},
      {"own start menu link that is no web address",
       "page=QVPersonalMenus&Do=AddStart&MenuType=Link&Name=" + hostile +
           "&URL=javascript%3Ax&ImageURL=p.png",
       "10204", "an address is not a web, file transfer or mail address", "ImageURL", "",
       {{"Name", "<script>alert(1)</script>"}, {"URL", "javascript:x"}, {"ImageURL", "p.png"}}},
      {"own header menu module without a caption",
       "page=QVPersonalMenus&Do=AddHeader&MenuType=System&Module=FileIndex&ModuleName=+",
       "10204", "", "FormToken", "",
       {{"Module", "FileIndex"}, {"ModuleName", " "}}},
      {"card item without a name",
       "page=QVAddressItems&rw=Office&Do=Add&Kind=company&Name=+&Type=Select&Menu=a%0D%0A" + hostile +
           "&Necessary=1",
       "10204", "", "Kind=company", "",
       {{"Name", " "}, {"Type", "Select"}, {"Menu", "a\n<script>alert(1)</script>"},
        {"Necessary", "1"}}, true},
      {"address query without a name",
       "page=QVAddressQuery&Name=+&OR=1&IID0=Tel&Expr0=2&Text0=" + hostile +
           "&IID1=City&Expr1=1&Text1=Kyoto&Limited=1&Member=" + std::to_string(ann_id_),
       "10204", "A required field is empty", "OR", "",
       {{"Name", " "}, {"OR", "1"}, {"IID0", "Tel"}, {"Expr0", "2"},
        {"Text0", "<script>alert(1)</script>"}, {"IID1", "City"}, {"Expr1", "1"},
        {"Text1", "Kyoto"}, {"Text2", ""}, {"Limited", "1"}, {"Member", std::to_string(ann_id_)}}},
      {"report query without a name",
       "page=QVReportQueries&Do=Add&Name=+&CC=4&IID0=Subject&Expr0=1&Text0=" + hostile +
           "&OR=1&Limited=1&Member=" + std::to_string(ann_id_),
       "10204", "A required field is empty", "CC", "",
       {{"Name", " "}, {"IID0", "Subject"}, {"Expr0", "1"}, {"Text0", "<script>alert(1)</script>"},
        {"Expr1", "0"}, {"OR", "1"}, {"Limited", "1"}, {"Member", std::to_string(ann_id_)}}, true},
      {"workflow draft without its required subject",
       "page=QVWorkFlowDraft&Do=Modify&WID=" + work_id + "&Subject=&" + kind_field + "=" + hostile,
       "10204", "the subject or a required item", "Subject", "",
       {{"Subject", ""}, {kind_field, "<script>alert(1)</script>"}}},
      {"workflow item without a name",
       "page=QVWorkFlowItem&ID=" + wform_id + "&Type=Number&Name=+&Comment=" + hostile +
           "&Necessary=1&Default=12.5&Unit=yen&Pos=1&Follow=1&Separator=%2F",
       "10204", "Name: an item needs a name", "Unit", "Name",
       {{"Name", " "}, {"Comment", "<script>alert(1)</script>"}, {"Necessary", "1"},
        {"Default", "12.5"}, {"Unit", "yen"}, {"Pos", "1"}, {"Right", ""}, {"Follow", "1"},
        {"Separator", "/"}, {"Type", "Number"}}},
      {"workflow route step of a second decision",
       "page=QVWorkFlowStep&Do=Save&ID=" + wform_id + "&TitleIDSel=0&Kind=Decision&DefUser=" +
           std::to_string(ann_id_) + "&" + std::to_string(ann_id_) + "=1&Note=" + hostile,
       "16322", "the route has a decision step already", "TitleIDSel", "",
       {{"TitleIDSel", "0"}, {"Kind", "Decision"}, {"DefUser", std::to_string(ann_id_)},
        {std::to_string(ann_id_), "1"}, {"0", ""}}},
      // A row of a list comes back in its own form, the others as stored.
      {"facility changed to no name",
       "page=QVCalendarAdmin&rw=1&Do=ModifyFacility&ID=" + facility_id + "&Name=+&GID=0&Memo=" + hostile,
       "10204", "A required field is empty", "ID=" + facility_id, "",
       {{"Name", " "}, {"GID", "0"}, {"Memo", "<script>alert(1)</script>"}}, true},
      {"office link changed to no web address",
       "page=SystemLinks&rw=1&Do=Modify&ID=" + office_link_id + "&Name=" + hostile +
           "&URL=javascript%3Ax&Memo=Team",
       "10204", "an address is not a web, file transfer or mail address", "ID=" + office_link_id, "",
       {{"Name", "<script>alert(1)</script>"}, {"URL", "javascript:x"}, {"Memo", "Team"}}, true},
      {"project item saved from a form opened before a change",
       "page=QVProjectItems&PID=" + project_id + "&Do=ModifyItem&IID=" + project_item_id +
           "&EditStamp=99&Name=" + hostile + "&Type=Text&Cols=12&Rows=4",
       "10110", "Somebody changed this record after you opened it", "IID=" + project_item_id, "",
       {{"Name", "<script>alert(1)</script>"}, {"Type", "Text"}, {"Cols", "12"}, {"Rows", "4"}}},
      {"report form item added without a name",
       "page=QVReportForm&Do=Add&Type=Text&Name=&Default=" + hostile + "&Cols=31&Rows=3&Necessary=1",
       "10204", "The item's name is empty", "Type=Text", "",
       {{"Name", ""}, {"Default", "<script>alert(1)</script>"}, {"Cols", "31"}, {"Rows", "3"},
        {"Necessary", "1"}}},
      {"report form item saved from a form opened before a change",
       "page=QVReportForm&Do=Modify&ID=" + report_item_id + "&EditStamp=99&Name=" + hostile +
           "&Default=fine&Cols=40&Rows=5",
       "10110", "Somebody changed this record after you opened it", "ID=" + report_item_id, "",
       {{"Name", "<script>alert(1)</script>"}, {"Default", "fine"}, {"Cols", "40"}, {"Rows", "5"},
        {"Necessary", ""}}},
      {"profile in a zone without a rule",
       "page=QVPersonal&rw=1&Yomi=" + hostile + "&Mail=ann%40x.test&URL=http%3A%2F%2Fann%2F&Tel=03-5"
           "&FirstGID=0&UserLocale=en_US.UTF-8&UserTimezone=Mars%2FOlympus&LocalEncoding=UTF-8"
           "&TimeNotation=am%2Fpm",
       "8193", "no rule for this time zone", "TimeNotation", "",
       {{"Yomi", "<script>alert(1)</script>"}, {"Mail", "ann@x.test"}, {"URL", "http://ann/"},
        {"Tel", "03-5"}, {"FirstGID", "0"}, {"UserTimezone", "Mars/Olympus"},
        {"LocalEncoding", "UTF-8"}, {"TimeNotation", "am/pm"}}},
      {"own address entry without a name",
       "FILE page=QVAddressUser&rw=Office&ID=" + std::to_string(ann_id_) + "&Name=+&Yomi=" + hostile +
           "&Mail=ann%40x.test&Tel=03-6&URL=http%3A%2F%2Fann%2F&FirstGID=0",
       "10204", "A required field or item is empty", "Yomi", "",
       {{"Name", " "}, {"Yomi", "<script>alert(1)</script>"}, {"Mail", "ann@x.test"},
        {"Tel", "03-6"}, {"URL", "http://ann/"}, {"FirstGID", "0"}}},
      // "BIGFILE ": sent with a file past the upload cap.
      {"project draft with a file past the upload cap",
       "BIGFILE page=QVProjectDraft&PID=" + project_id + "&Do=Save&Name=" + hostile +
           "&Contents=Two%0D%0Alines&Add=1",
       "10304", "larger than the upload limit", "Contents", "",
       {{"Name", "<script>alert(1)</script>"}, {"Contents", "Two\nlines"}}},
      // Every other form with a file field, past the cap: the private
      // message, the board post and its follow-up, both cards, the event,
      // a new work and the start menus.
      {"private message with a file past the upload cap",
       "BIGFILE page=QVMessageCompose&Subject=Plan+%3Cb%3E&Data=Line+one%0D%0Atwo&URL=http%3A%2F%2Fx%2F"
       "&UID=" + std::to_string(ann_id_),
       "10304", "larger than the upload limit", "Subject", "",
       {{"Subject", "Plan <b>"}, {"Data", "Line one\ntwo"}, {"URL", "http://x/"}}},
      {"board post with a file past the upload cap",
       "BIGFILE page=QVMessageBoard&Do=Post&BC=1&GID=0&Subject=Plan+%3Cb%3E&Data=Line+one%0D%0Atwo"
       "&URL=http%3A%2F%2Fx%2F",
       "10304", "larger than the upload limit", "Do=Post", "",
       {{"Subject", "Plan <b>"}, {"Data", "Line one\ntwo"}, {"URL", "http://x/"}}},
      {"board follow-up with a file past the upload cap",
       "BIGFILE page=QVMessage&Do=Follow&MID=" + board_message_id + "&Data=" + hostile +
           "&URL=http%3A%2F%2Fx%2F",
       "10304", "larger than the upload limit", "Do=Follow", "",
       {{"Data", "<script>alert(1)</script>"}, {"URL", "http://x/"}}},
      {"person card with a file past the upload cap",
       "BIGFILE page=QVAddressPersonEdit&LastYomi=Lee&FirstYomi=" + hostile + "&Tel=03-1234"
       "&PersonCity=Kyoto&Memo=Two%0D%0Alines&NoCompany=1&Private=1",
       "10304", "larger than the upload limit", "LastYomi", "",
       {{"LastYomi", "Lee"}, {"FirstYomi", "<script>alert(1)</script>"}, {"Tel", "03-1234"},
        {"PersonCity", "Kyoto"}, {"Memo", "Two\nlines"}, {"Private", "1"}}},
      {"company card with a file past the upload cap",
       "BIGFILE page=QVAddressCompanyEdit&CompanyYomi=Sakura&CompanyTel=03-9876&CompanyCity=Osaka",
       "10304", "larger than the upload limit", "CompanyYomi", "",
       {{"CompanyYomi", "Sakura"}, {"CompanyTel", "03-9876"}, {"CompanyCity", "Osaka"}}},
      {"monthly event with a file past the upload cap",
       "BIGFILE page=QVCalendarEntry&Do=Entry&SH=1&Kind=repeat&Type=month&MDay=12&Event=Review"
       "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=12&SetTime.Hour=9&SetTime.Minute=0"
       "&EndTime.Hour=10&EndTime.Minute=0&UID=" + std::to_string(ann_id_) + "&Memo=Two%0D%0Alines",
       "10304", "larger than the upload limit", "Do=Entry", "",
       {{"Event", "Review"}, {"Type", "month"}, {"MDay", "12"}, {"SetTime.Hour", "9"},
        {"UID", std::to_string(ann_id_)}, {"Memo", "Two\nlines"}}},
      {"new work with a file past the upload cap",
       "BIGFILE page=QVWorkFlowNew&ID=" + wform_id + "&Subject=Taxi+%26+train&" + new_kind_field + "=Rail",
       "10304", "larger than the upload limit", "Subject", "",
       {{"Subject", "Taxi & train"}, {new_kind_field, "Rail"}}},
      {"own start menu picture past the upload cap",
       "BIGFILE page=QVPersonalMenus&Do=AddStart&MenuType=Link&Name=Wiki&URL=http%3A%2F%2Fwiki%2F",
       "10304", "larger than the upload limit", "ImageURL", "",
       {{"Name", "Wiki"}, {"URL", "http://wiki/"}}},
      {"office start menu picture past the upload cap",
       "BIGFILE page=SystemStartMenu&rw=1&Do=Add&MenuType=Link&Name=Wiki&URL=http%3A%2F%2Fwiki%2F",
       "10304", "larger than the upload limit", "ImageURL", "",
       {{"Name", "Wiki"}, {"URL", "http://wiki/"}}, true},
      {"project draft placed below a node that is gone",
       "page=QVProjectDraft&PID=" + project_id + "&Do=Place&Pos=999999&Note=" + hostile,
       "501", "does not exist", "Contents", "", {{"Name", "Plan"}, {"Contents", "x"}}},
  };
  Get("page=ToDoIndex");  // makes Ann's personal database
  Get("page=TimeCardIndex");
  // A cap that every row's fields keep under and the big file passes.
  instance_.WriteFile("qrv4.ini", "MaxBodyLength = 4096\n");
  const std::string personal = "qrv4v2/data/personal/" + std::to_string(ann_id_) + ".odb";
  // An answer without the refusal box or without the form ends the test, as the checks after it
  // would have nothing to read. Other mismatches are recorded and the loop goes on.
  for (const Refusal& row : table) {
    SCOPED_TRACE(row.what);
    // Read afresh for each row, so that a change is charged to the row that made it.
    const std::string before = instance_.ReadFile(personal);
    const std::string& cookies = row.admin ? admin_ : ann_;
    Response refused;
    if (row.post.starts_with("BIGFILE ")) {
      // The prefix is 8 characters long. The file's 8192 bytes alone exceed the MaxBodyLength of
      // 4096, so the fields have to come back from a request whose body is too long.
      refused = instance_.Run(cgitest::MultipartPost(cgitest::BodyFields(row.post.substr(8)),
                                                     {{"File", "big.bin", "application/octet-stream",
                                                       std::string(8192, 'b')}},
                                                     cookies));
    } else if (row.post.starts_with("FILE")) {
      // "FILE " sends a file "File", "FILE(NAME) " one of that field.
      const size_t blank = row.post.find(' ');
      // In "FILE(ImageFile) page=..." the brackets stand at 4 and 14, so substr(5, 9) gives
      // "ImageFile". The body starts after the first blank, which is the prefix's own, as a
      // urlencoded body writes its blanks as "+".
      const std::string field =
          row.post[4] == '(' ? row.post.substr(5, row.post.find(')') - 5) : "File";
      refused = instance_.Run(cgitest::MultipartPost(cgitest::BodyFields(row.post.substr(blank + 1)),
                                                     {{field, "b.txt", "text/plain", "b"}}, cookies));
    } else {
      refused = Post(row.post, cookies);
    }
    // A refused form is answered with a page, so 200, where an accepted save gives a redirect with
    // 302.
    EXPECT_EQ(refused.status, 200) << refused.body;
    const size_t box = refused.body.find("id=\"refused\"");
    ASSERT_NE(box, std::string::npos) << refused.body;
    // Searched from the box on, so that the same words earlier on the page do not count.
    EXPECT_NE(refused.body.find(row.words, box), std::string::npos) << refused.body;
    EXPECT_EQ(cgitest::ErrorCode(refused), row.code);
    const std::vector<FormField> shown = cgitest::FormFields(refused.body, row.form);
    ASSERT_FALSE(shown.empty()) << refused.body;
    if (!row.marked.empty()) {
      // The slice runs from the name attribute to the end of its tag, so aria-invalid is seen if
      // it stands after the name. For the first row this is the tag of LimitDate.Day, the part of
      // 2027/2/30 that is wrong, and not that of the year or month.
      const size_t field = refused.body.find("name=\"" + row.marked + "\"", box);
      ASSERT_NE(field, std::string::npos);
      EXPECT_TRUE(cgitest::Contains(
          refused.body.substr(field, refused.body.find('>', field) - field), "aria-invalid=\"true\""));
    }
    for (const FormField& expected : row.kept) {
      EXPECT_EQ(cgitest::FieldValue(shown, expected.first), expected.second) << expected.first;
    }
    // What was sent comes back as text, never as markup of the page.
    EXPECT_FALSE(cgitest::Contains(refused.body, "<script>")) << refused.body;
    // Compares the whole file, and does so for rows sent by the administrator as well.
    EXPECT_EQ(instance_.ReadFile(personal), before);
  }
}

// A form that cannot come back filled in (a form with files, whose files a
// page cannot offer again) gets the error page with a way back to it, where
// the browser's Back keeps what was entered.
TEST_F(FormRoundTripTest, AnErrorPageOfAFormLinksBackToIt) {
  struct Case {
    // `back` is the link's query as it stands in the page's HTML, with "&amp;" between the parts,
    // because it is matched against the raw text and not against decoded fields.
    std::string post, code, back;
  };
  // This test makes no project, so PID 999 has nothing behind it. The expected link keeps page,
  // PID and AID but leaves out Do and Name: it opens the form again and does not repeat the save.
  for (const Case& c : std::vector<Case>{
           {"page=QVProjectTheme&PID=999&AID=3&Do=Modify&Name=x", "501",
            "page=QVProjectTheme&amp;PID=999&amp;AID=3"}}) {
    const Response refused = Post(c.post);
    EXPECT_EQ(cgitest::ErrorCode(refused), c.code) << refused.body;
    EXPECT_TRUE(cgitest::Contains(refused.body,
                                  "id=\"back-to-form\" href=\"qrv4.exe?" + c.back + "\""))
        << refused.body;
    // The link opens the form as it stands, and says so; Back keeps what
    // was entered.
    EXPECT_TRUE(cgitest::Contains(refused.body, ">Open the form again without what you entered</a>"))
        << refused.body;
    EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"form-back\"")) << refused.body;
  }
  // The counterpart: a GET for a memo that is not there has no form behind it, so no way back to
  // one is offered.
  EXPECT_FALSE(cgitest::Contains(Get("page=QVMyFolderMemo&EID=999999").body, "back-to-form"))
      << "a view is no refused form";
}

// Two people never overwrite each other unseen: two browsers open the edit
// form of one record and both save. The first save goes through; the
// second, sent with the stamp its form was opened at, is refused with who
// changed the record, keeps what it sent (the form again, or the error page
// with its way back) and changes nothing. A save
// without a stamp, as scripts and the sync clients send it, acts as before.
struct Overlap {
  // Must equal a `what` in EditForms to the letter; a text without a match stops the test at the
  // ASSERT after the search.
  const char* what;   // a form of EditForms()
  // Changed in what both browsers send and read back to see whose save is stored. Unlike the field
  // of a RoundTrip it is not used to find the form.
  std::string field;  // a text field that both browsers change
  // When false, the answer must hold the back-to-form link instead, and the sent values are not
  // looked for on the page.
  bool refills;       // the refused form comes back filled in
  // Such rows first send the field empty and expect a refusal that leaves the stamp as it was.
  bool needed = false;  // the field may not be left empty
  // The value read back then ends in a line feed: "First change" is shown as "First change\n".
  bool lines = false;   // a text area of lines, each stored line shown with its line end
};

// Each row makes a record, opens its form twice, saves the first copy, saves the second and
// expects 10110, checks that the first change is still stored, and at last saves the second copy
// without its stamp, which must be taken. Both copies have to be read before any save, since the
// test needs them to carry the same stamp.
TEST_F(FormRoundTripTest, ASaveOfARecordChangedMeanwhileIsRefused) {
  // The flags after the field are refills, needed and lines. So "true, false, true" is a form that
  // comes back filled in, whose field may be left empty and which shows its stored lines with
  // their line ends.
  const std::vector<Overlap> table = {
      {"project task", "Name", true, true},
      {"project theme", "Name", true, true},
      {"company card", "CompanyYomi", true},
      {"person card", "LastYomi", true},
      {"event", "Event", true},
      {"project", "Name", true, true},
      {"cabinet file", "Subject", true},
      {"cabinet folder", "Name", true, true},
      {"facility", "Memo", true},
      {"project item and link", "Name", true},
      {"report form items", "Name", true},
      {"office link", "Memo", true},
      {"own address entry", "Yomi", true},
      {"user", "Name", true, true},
      {"profile", "Yomi", true},
      {"group", "Name", true, true},
      {"workflow form", "Name", true, true},
      {"workflow form subject", "Comment", true},
      {"workflow item", "Name", true, true},
      {"company", "Yomi", true},
      {"to-do item", "Memo", true},
      {"filter", "Subject", true},
      {"address query", "Name", true, true},
      {"mail account", "Mail", true},
      {"mail sending", "Title", true},
      {"report query", "Name", true, true},
      {"mail signature", "Name", true, true},
      {"support contact", "ServerOS", false},
      {"workflow step names", "StepNames", true, false, true},
      {"personal link", "Name", true, true},
      {"personal group", "Name", true, true},
      {"address group", "Name", true, true},
      {"address item", "Name", true, true},
      {"menu link", "Name", true, true},
      {"office start menu link", "Name", true, true},
      {"memo", "Subject", true, true},
      {"memo forwarding", "MemoForwardAddress", true},
      {"my folder", "Name", true, true},
      {"calendar event menu", "Event", true, false, true},
      {"to-do categories", "Category", true, false, true},
      {"mail server", "Name", true, true},
      {"time card correction", "Memo", true},
      {"workflow folder", "Name", true, true},
      {"distribution list name", "FolderName", false},
      {"contact memo", "Memo", true},
      {"project message", "Memo", false},
      {"project member memo", "Memo", false},
  };
  for (const Overlap& row : table) {
    SCOPED_TRACE(row.what);
    // The std::string around row.what makes this a comparison of text; two bare char pointers
    // would be compared by address.
    const auto form = std::find_if(EditForms().begin(), EditForms().end(),
                                   [&](const RoundTrip& trip) { return trip.what == std::string(row.what); });
    ASSERT_NE(form, EditForms().end());
    const std::string& cookies = form->admin ? admin_ : ann_;
    const MadeRecord record = Make(*form, cookies);
    if (!record.made_all) continue;
    const std::string query = record.Fill(form->form), key = record.Fill(form->field);
    // Both browsers open the form before either saves.
    std::vector<FormField> first = cgitest::FormFields(Get(query, cookies).body, key);
    std::vector<FormField> second = cgitest::FormFields(Get(query, cookies).body, key);
    if (first.empty()) {
      ADD_FAILURE() << "no form with " << key;
      continue;
    }
    // The refusals below hang on this field: a save without it is accepted, as the last part of
    // the loop shows.
    EXPECT_NE(cgitest::FieldValue(first, "EditStamp"), "") << "the form carries no stamp";
    // Takes the fields by value and returns the changed copy, so `first` can be sent once with an
    // empty value and still be there as it was opened. Each field of that name is set.
    const auto with = [&](std::vector<FormField> fields, const std::string& value) {
      for (FormField& field : fields) {
        if (field.first == row.field) field.second = value;
      }
      return fields;
    };
    // A form refused for what it holds comes back with the stamp it was
    // opened at, not one counting the refused save.
    if (row.needed) {
      // Sent before either real save. The stamp must come back as it was opened, so that
      // correcting the field and saving again is not mistaken for a change by somebody else. The
      // save of `first` below, with that same stamp, must then go through.
      const Response empty = Post(cgitest::FormBody(with(first, "")) + form->submit, cookies);
      EXPECT_EQ(empty.status, 200) << empty.body;
      EXPECT_EQ(cgitest::FieldValue(cgitest::FormFields(empty.body, key), "EditStamp"),
                cgitest::FieldValue(first, "EditStamp"))
          << empty.body;
    }
    // From here on `first` and `second` differ in this field and share one stamp. The angle
    // brackets in the second value show whether it is escaped on the page and comes back as the
    // same text.
    first = with(first, "First change");
    second = with(second, "Second <change>");
    // Accepted, as the stamp is still the record's. It moves the record's stamp on by one, which
    // leaves the one in `second` out of date.
    EXPECT_EQ(Post(cgitest::FormBody(first) + form->submit, cookies).status, 302);

    const Response refused = Post(cgitest::FormBody(second) + form->submit, cookies);
    EXPECT_EQ(cgitest::ErrorCode(refused), "10110") << refused.body;
    EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"edited-meanwhile\"")) << refused.body;
    // Ann is expected in administrator rows too, as admin_ was signed in from her session.
    EXPECT_TRUE(cgitest::Contains(refused.body, "<dd>Ann</dd>")) << "who changed it";
    if (row.refills) {
      EXPECT_EQ(refused.status, 200);
      const std::vector<FormField> kept = cgitest::FormFields(refused.body, key);
      EXPECT_EQ(cgitest::FieldValue(kept, row.field), "Second <change>") << refused.body;
      // Every field as sent; the stamp is the record's now.
      EXPECT_EQ(cgitest::WithoutField(kept, "EditStamp"), cgitest::WithoutField(second, "EditStamp"));
      // If both copies were opened at stamp 3, the first save makes it 4 and the refused form must
      // carry 4. Saving that form again is then a deliberate replacement and no longer an outdated
      // save.
      EXPECT_EQ(cgitest::FieldValue(kept, "EditStamp"),
                std::to_string(std::stoi(cgitest::FieldValue(second, "EditStamp")) + 1));
      // Besides what was sent, the page must show what is stored now. "First change" is looked for
      // after the current-values mark, so the same text earlier on the page does not count.
      const size_t current = refused.body.find("id=\"current-values\"");
      EXPECT_NE(current, std::string::npos) << refused.body;
      if (current != std::string::npos) {
        EXPECT_NE(refused.body.find("First change", current), std::string::npos) << refused.body;
      }
    } else {
      EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"back-to-form\"")) << refused.body;
    }
    // A field of lines is shown with a line end after its last line, so both values read back
    // below are expected with one in these rows.
    const std::string end = row.lines ? "\n" : "";
    EXPECT_EQ(cgitest::FieldValue(cgitest::FormFields(Get(query, cookies).body, key), row.field),
              "First change" + end)
        << "the refused save changed the record";

    // Without a stamp the save acts as it always did.
    std::vector<FormField> unstamped;
    // The same fields as in the refused save, less the stamp. That this save is taken shows that
    // the stamp alone caused the refusal.
    for (const FormField& field : second) {
      if (field.first != "EditStamp") unstamped.push_back(field);
    }
    EXPECT_EQ(Post(cgitest::FormBody(unstamped) + form->submit, cookies).status, 302);
    EXPECT_EQ(cgitest::FieldValue(cgitest::FormFields(Get(query, cookies).body, key), row.field),
              "Second <change>" + end);
  }
}

// Settings forms of numbers and choices alone: the same refusal, without
// a text to tell the two saves apart.
TEST_F(FormRoundTripTest, ASettingsSaveOverAnotherIsRefused) {
  // Each row's record is made with a value of its own; then the form is saved with `first` and,
  // from a copy opened before that, with `second`.
  const struct {
    const char* what;  // a form of EditForms()
    const char* field;
    // The value that must still be shown after the refusal. For Dusts the record is made with 9,
    // the first save stores 5 and the second asks for 7, so 5 is expected.
    const char* first;
    // In rows where it equals `first`, the stored value cannot tell the two saves apart, and the
    // error code has to.
    const char* second;
  } table[] = {
      {"cabinet settings", "Dusts", "5", "7"},
      {"workflow route step", "TitleIDSel", "1", "0"},
      {"sync settings", "ScheduleFrom", "4", "3"},
      {"time card settings", "DateHour", "5", "7"},
      {"news level", "Level", "Link", "None"},
      {"calendar settings", "SaveMonths", "5", "7"},
      {"calendar access", "All", "10", "100"},
      {"calendar notices", "NotifyEntry", "1", "1"},
      {"address sign", "Order", "5", "7"},
      {"address managers", "Authorize", "1", "1"},
      {"report fixed item", "Necessary", "1", "1"},
      {"report managers", "Authorize", "1", "1"},
      {"mail limits", "UserLimit", "7", "9"},
      {"cabinet access", "All", "10", "100"},
      // Without a feed there is no category to tick: both saves send the
      // empty choice.
      {"news subscriptions", "page", "QVNews", "QVNews"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.what);
    const auto form = std::find_if(EditForms().begin(), EditForms().end(),
                                   [&](const RoundTrip& trip) { return trip.what == std::string(row.what); });
    ASSERT_NE(form, EditForms().end());
    const std::string& cookies = form->admin ? admin_ : ann_;
    const MadeRecord record = Make(*form, cookies);
    ASSERT_TRUE(record.made_all);
    const std::string query = record.Fill(form->form), key = record.Fill(form->field);
    std::vector<FormField> first = cgitest::FormFields(Get(query, cookies).body, key);
    std::vector<FormField> second = cgitest::FormFields(Get(query, cookies).body, key);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(cgitest::FieldValue(first, "EditStamp"), "") << "the form carries no stamp";
    // Changes a field that the form already sends and adds none. An unticked box has no entry in
    // the list, so rows such as NotifyEntry or Authorize need the record that Make leaves, where
    // the value 1 was sent.
    for (FormField& field : first) {
      if (field.first == row.field) field.second = row.first;
    }
    for (FormField& field : second) {
      if (field.first == row.field) field.second = row.second;
    }
    // Has to move the stamp on even if the value is the one already stored: NotifyEntry is made as
    // 1 and saved as 1, and the second save must still be refused.
    EXPECT_EQ(Post(cgitest::FormBody(first) + form->submit, cookies).status, 302);
    const Response refused = Post(cgitest::FormBody(second) + form->submit, cookies);
    EXPECT_EQ(cgitest::ErrorCode(refused), "10110") << refused.body;
    EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"edited-meanwhile\"")) << refused.body;
    EXPECT_EQ(cgitest::FieldValue(cgitest::FormFields(Get(query, cookies).body, key), row.field),
              row.first)
        << "the refused save changed the record";
  }
}

// A distribution list's form sends every member it keeps: one opened
// before a member was added elsewhere is refused rather than drop that
// member, and so is one opened before another save of the form.
TEST_F(FormRoundTripTest, AListsMembersSavedFromAnOlderFormAreRefused) {
  // Starts from a list without members. One copy of its form plays the older window: `opened` is
  // sent twice, and its stamp is current the first time and outdated the second.
  const Response made = Post("page=QVAddressLists&Do=Add&FolderName=Team");
  ASSERT_EQ(made.status, 302) << made.body;
  // Taken by its parameter name, as the id goes into the query of another page: QVAddressLists
  // makes the list, QVAddressList edits its members.
  const std::string list = cgitest::NumberAfter(made.Header("Location"), "FolderID=");
  const std::string query = "page=QVAddressList&FolderID=" + list;
  const std::vector<FormField> opened = cgitest::FormFields(Get(query).body, "MembersData");
  ASSERT_NE(cgitest::FieldValue(opened, "EditStamp"), "");
  // `fields` is taken by value, so the member added for one save is not in `opened` for the next.
  // Do=Members is added by hand, as FormFields leaves buttons out.
  const auto save = [&](std::vector<FormField> fields, const std::string& member) {
    fields.push_back({"MembersData", member});
    return Post(cgitest::FormBody(fields) + "&Do=Members");
  };
  EXPECT_EQ(save(opened, std::to_string(ann_id_) + "_2").status, 302);
  // The very same request again. Its members equal what is stored by now, but its stamp is that of
  // the form before the first save, which is enough for the refusal.
  const Response refused = save(opened, std::to_string(ann_id_) + "_2");
  EXPECT_EQ(cgitest::ErrorCode(refused), "10110") << refused.body;
  EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"edited-meanwhile\"")) << refused.body;
  // The form as it stands now keeps Ann; a save without a stamp acts as
  // before.
  const std::vector<FormField> now = cgitest::FormFields(Get(query).body, "MembersData");
  // Shows that the first save was stored and that the refused one neither took Ann out nor altered
  // her entry.
  EXPECT_EQ(cgitest::FieldValue(now, "MembersData"), std::to_string(ann_id_) + "_2");
  EXPECT_EQ(save(cgitest::WithoutField(opened, "EditStamp"), std::to_string(ann_id_) + "_2").status, 302);
}

// "File a new work like this one" after a rejection: the new work's form
// holds the earlier work's subject and values, so nothing is typed again;
// a value whose item the form no longer has as it was (its type changed)
// is left out and named.
TEST_F(FormRoundTripTest, ANewWorkLikeAnEarlierOneCarriesItsValues) {
  // Builds a form with four items, files a work from it and rejects that work, then looks at the
  // new work's form in three states: with the items unchanged, after one item changed its type,
  // and as the answer to a refused save. The control names are read once from the blank form and
  // used throughout.
  const std::string ann = std::to_string(ann_id_);
  ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Approval").status, 302);
  const Response form = Post("page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0");
  ASSERT_EQ(form.status, 302) << form.body;
  const std::string id = cgitest::LastId(form.Header("Location"));
  // One item of each of four types, so that a number, a date in three parts, a text of several
  // lines and a plain string are each seen to be carried over.
  for (const std::string item :
       {"Type=Number&Name=Amount", "Type=Date&Name=Due&Default.Year=2030&Default.Month=5&Default.Day=1",
        "Type=Text&Name=Purpose",
        "Type=String&Name=Kind"}) {
    ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + id + "&" + item).status, 302) << item;
  }
  // Ann is the one who decides, so the same session can send the work and then reject it.
  ASSERT_EQ(Post("page=QVWorkFlowStep&Do=Save&ID=" + id + "&TitleIDSel=0&Kind=Decision&DefUser=" +
                 ann)
                .status,
            302);
  // Read before any work exists and kept to the end, where the last check takes the usual Omission
  // text from it.
  const std::string blank = Get("page=QVWorkFlowNew&ID=" + id).body;
  // Control names, found by their labels. They become field names in the bodies, with .Year,
  // .Month and .Day added to `due`. `kind` also serves as the item's id in "IID=" further down, so
  // the test depends on controls being named by their item's id.
  const std::string amount = NameAfter(blank, "Amount"), due = NameAfter(blank, "Due"),
                    purpose = NameAfter(blank, "Purpose"), kind = NameAfter(blank, "Kind");
  // An empty name would put "&=14720" into the body, so all four are checked before they are used.
  ASSERT_FALSE(amount.empty() || due.empty() || purpose.empty() || kind.empty()) << blank;
  // Sent as a browser sends a form with files, whose number the work keeps
  // as a number.
  const Response draft = instance_.Run(cgitest::MultipartPost(
      cgitest::BodyFields("page=QVWorkFlowNew&ID=" + id + "&Submit=1&Subject=Taxi+%26+train&" + amount +
                          "=14720&" + due + ".Year=2030&" + due + ".Month=5&" + due + ".Day=31&" +
                          purpose + "=Visit%0D%0ASakura&" + kind + "=Travel"),
      {}, ann_));
  ASSERT_EQ(draft.status, 302) << draft.body;
  // Used in two ways: as the work to send and reject, and as WID in the new work's query, where it
  // says which work to copy from.
  const std::string work = cgitest::LastId(draft.Header("Location"));
  ASSERT_EQ(Post("page=QVWorkFlowDraft&Do=Send&WID=" + work).status, 302);
  ASSERT_EQ(Post("page=QVWorkFlowWork&Do=Handle&Reject=1&Comment=Receipt+missing&WID=" + work)
                .status,
            302);
  const std::string rejected = Get("page=QVWorkFlowWork&WID=" + work).body;
  // Written with "&amp;" because it is looked for in the page's raw HTML, while the request that
  // follows uses a plain "&". It shows that the rejected work itself offers the link the test then
  // opens.
  const std::string like = "page=QVWorkFlowNew&amp;ID=" + id + "&amp;WID=" + work;
  ASSERT_TRUE(cgitest::Contains(rejected, like)) << rejected;

  const std::string again = Get("page=QVWorkFlowNew&ID=" + id + "&WID=" + work).body;
  const std::vector<FormField> fields = cgitest::FormFields(again, "Subject");
  EXPECT_EQ(cgitest::FieldValue(fields, "Subject"), "Taxi & train");
  EXPECT_EQ(cgitest::FieldValue(fields, amount), "14720") << again;
  // The item's default is 2030/5/1, so year and month would match without any copying; the 31 in
  // .Day shows that the date came from the earlier work.
  EXPECT_EQ(cgitest::FieldValue(fields, due + ".Year"), "2030");
  EXPECT_EQ(cgitest::FieldValue(fields, due + ".Month"), "5");
  EXPECT_EQ(cgitest::FieldValue(fields, due + ".Day"), "31");
  EXPECT_EQ(cgitest::FieldValue(fields, purpose), "Visit\nSakura");
  EXPECT_EQ(cgitest::FieldValue(fields, kind), "Travel");
  EXPECT_FALSE(cgitest::Contains(again, "id=\"dropped-values\""));

  // The item "Kind" becomes a date: the earlier text no longer fits it.
  ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + id + "&IID=" + kind +
                 "&Type=Date&Name=Kind&Default.Year=2030&Default.Month=6&Default.Day=1")
                .status,
            302);
  // The same query as before. In between the item's type has changed from String to Date, and the
  // earlier value "Travel" is no date.
  const std::string changed = Get("page=QVWorkFlowNew&ID=" + id + "&WID=" + work).body;
  const size_t note = changed.find("id=\"dropped-values\"");
  ASSERT_NE(note, std::string::npos) << changed;
  // Cut at the first closing div after the mark, so "Kind" has to stand in the note itself and not
  // somewhere else on the page.
  EXPECT_TRUE(cgitest::Contains(changed.substr(note, changed.find("</div>", note) - note),
                                "<li>Kind</li>"));
  const std::vector<FormField> kept = cgitest::FormFields(changed, "Subject");
  // As a date the item's control now has a .Year part. It must read "" although the item has a
  // default year of 2030. Amount, whose item is unchanged, is still carried over.
  EXPECT_EQ(cgitest::FieldValue(kept, kind + ".Year"), "");
  EXPECT_EQ(cgitest::FieldValue(kept, amount), "14720");

  // A refused new work comes back as its form with what was sent.
  const Response refused = Post("page=QVWorkFlowNew&ID=" + id + "&WID=" + work +
                                "&Submit=1&Subject=Taxi+again&" + amount + "=a+lot&" + due +
                                ".Year=2030&" + due + ".Month=6&" + due + ".Day=2&" + purpose +
                                "=Visit%0D%0AKyoto&Omission=skipped");
  // Amount is a Number item and was sent "a lot", which is no number. The form has to come back
  // with this text in place and not with the 14720 of the earlier work.
  EXPECT_EQ(refused.status, 200) << refused.body;
  EXPECT_EQ(cgitest::ErrorCode(refused), "16307") << refused.body;
  EXPECT_TRUE(cgitest::Contains(refused.body, "id=\"files-again\""));
  const std::vector<FormField> sent = cgitest::FormFields(refused.body, "Subject");
  EXPECT_EQ(cgitest::FieldValue(sent, "Subject"), "Taxi again");
  EXPECT_EQ(cgitest::FieldValue(sent, amount), "a lot");
  // Month 6 and day 2 differ both from the earlier work's 5 and 31 and from the item's default of
  // 5 and 1, so they must come from the refused request.
  EXPECT_EQ(cgitest::FieldValue(sent, due + ".Month"), "6");
  EXPECT_EQ(cgitest::FieldValue(sent, due + ".Day"), "2");
  EXPECT_EQ(cgitest::FieldValue(sent, purpose), "Visit\nKyoto");
  EXPECT_EQ(cgitest::FieldValue(sent, "Omission"), "skipped");
  // WID has to travel with the form, so that a corrected save still names the earlier work.
  EXPECT_EQ(cgitest::FieldValue(sent, "WID"), work);
  // A new form offers the usual text for members left out.
  EXPECT_EQ(cgitest::FieldValue(cgitest::FormFields(blank, "Subject"), "Omission"), "(left out)");
}

}  // namespace
