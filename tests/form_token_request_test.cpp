// A form that creates is entered once: each form of the table is opened,
// filled in and sent as a browser sends it; the same form sent a second time
// (the browser's Back, then the button again) is answered with "already
// entered" and a link to what the first made, and changes no file of the
// instance's data or stored files. Without a token a request acts as before.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>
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

// Every file of the data and stored-file directories with its content, but
// the error log, which a refusal may write to.
std::map<std::string, std::string> DataFiles(const Instance& instance) {
  std::map<std::string, std::string> files;
  for (const char* directory : {"qrv4v2/data", "qrv4v2/file"}) {
    const std::filesystem::path root = instance.directory() + directory;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().string();
      if (name.find("error.log") != std::string::npos) continue;
      files[name] = cgitest::ReadWholeFile(name);
    }
  }
  return files;
}

// One create form: steps made before it (POST bodies; "{N}" in a later step
// or in the form's query is the id the redirect of step N names last), the
// query that opens it, a field that finds it among the page's forms, and the
// values typed in ("name=value&..." over what the form holds). A form query
// after "POST " is the answer to that POST (a search that offers the form).
// A multipart form is sent as one, with the file `file` when one is named.
struct CreateForm {
  const char* what;
  std::vector<std::string> steps;
  std::string form;
  std::string field;
  std::string typed;
  bool admin = false;
  bool multipart = false;
  std::string file = "";
};

class FormTokenTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    utc_ = true;
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    lee_id_ = instance_.AddUser("lee", "Lee", "pw-lee");
    instance_.SetAdminPassword("admin pw");
    Response admin;
    admin_ = SignInAdministrator(ann_, "SystemAdmin", &admin);
    ASSERT_TRUE(cgitest::Contains(admin.body, "entered administration")) << admin.raw;
  }
  // Every request with the server in UTC, whatever the machine's zone.

  int32_t ann_id_ = 0;
  int32_t lee_id_ = 0;
  std::string ann_, admin_;
  cgitest::LinePeer smtp_{"220 peer ready\r\n", cgitest::AcceptingSmtpAnswer};
  cgitest::LinePeer pop3_{"+OK ready\r\n", cgitest::EmptyPop3Answer};
  // The row's form sent as a browser sends it.
  Response Send(const CreateForm& row, const std::vector<FormField>& fields,
                const std::string& cookies) const {
    if (!row.multipart) return Post(cgitest::FormBody(fields), cookies);
    std::vector<cgitest::UploadPart> files;
    if (!row.file.empty()) files.push_back({"File", row.file, "text/plain", "the file's text"});
    cgitest::Request request =
        cgitest::MultipartPost({fields.begin(), fields.end()}, files, cookies);
    request.environment["TZ"] = "UTC0";
    return instance_.Run(request);
  }
};

std::string Fill(std::string text, const std::vector<std::string>& ids, int32_t ann,
                 int32_t lee, int smtp = 0, int pop3 = 0) {
  for (const auto& [key, value] : {std::pair<std::string, int>{"{smtp}", smtp}, {"{pop3}", pop3}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) {
      text.replace(at, key.size(), std::to_string(value));
    }
  }
  for (size_t n = ids.size(); n > 0; --n) {
    const std::string key = "{" + std::to_string(n) + "}";
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), ids[n - 1]);
  }
  for (size_t at; (at = text.find("{ann}")) != std::string::npos;) {
    text.replace(at, 5, std::to_string(ann));
  }
  for (size_t at; (at = text.find("{lee}")) != std::string::npos;) {
    text.replace(at, 5, std::to_string(lee));
  }
  return text;
}

constexpr const char* kDates =
    "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6"
    "&EndDate.Day=1";
const std::vector<std::string> kReportDraft = {
    "page=QVAddressCompanyEdit&CompanyYomi=Sakura", "page=QVReportDraft&Do=New&CID={1}",
    "page=QVReportDraft&Do=Save&Subject=Visit&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=12"
    "&SetTime.Hour=10&SetTime.Minute=0&EndTime.Hour=11&EndTime.Minute=0&Partner=Lee"
    "&Company={1}&Member={ann}"};
const std::vector<std::string> kWorkFlowForm = {
    "page=QVWorkFlowSettings&Do=StepNames&StepNames=Approval",
    "page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0",
    "page=QVWorkFlowStep&Do=Save&ID={2}&TitleIDSel=0&Kind=Decision&DefUser={ann}"};
std::vector<std::string> Then(std::vector<std::string> steps, const std::string& step) {
  steps.push_back(step);
  return steps;
}
const std::vector<std::string> kWorkFlowDraft = Then(kWorkFlowForm, "page=QVWorkFlowNew&ID={2}&Subject=Taxi");

TEST_F(FormTokenTest, ACreateFormIsEnteredOnce) {
  const std::vector<CreateForm> table = {
      {"event", {}, "page=QVCalendarEntry&date=da.2030.5.7", "Do=Entry",
       "Event=Review&SetTime.Hour=14&SetTime.Minute=0&EndTime.Hour=15&EndTime.Minute=0"},
      {"phone memo", {}, "page=CalendarMemoHistory", "Do=Entry", "Caller=Lee&Memo=Call+back"},
      {"to-do item", {}, "page=QVToDoItem", "FormToken", "Name=Call+Lee&Do=Entry"},
      {"person card", {}, "page=QVAddressPersonEdit", "FormToken", "LastYomi=Lee&NoCompany=1"},
      {"company card", {}, "page=QVAddressCompanyEdit", "FormToken", "CompanyYomi=Sakura"},
      {"address group", {}, "page=QVAddressGroups", "FormToken", "Name=Clients&Do=Add"},
      {"my folder", {}, "page=MyFolderIndex", "Do=Add", "Name=Plans"},
      {"memo", {}, "page=QVMyFolderMemo&FID=Inbox", "FormToken", "Subject=Idea&Data=Text&Do=Add"},
      {"personal link", {}, "page=QVPersonalLinks", "FormToken",
       "Name=Wiki&URL=http%3A%2F%2Fwiki%2F&Do=Add"},
      {"personal group", {}, "page=QVPersonalGroups", "FormToken", "Name=Team&Do=Add"},
      {"cabinet folder", {}, "page=FileIndex", "Do=AddFolder", "Name=Contracts"},
      {"project", {}, "page=ProjectIndex", "FormToken", "Name=Launch&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=1"},
      {"project theme", {"page=ProjectIndex&rw=1&Name=Launch&UID={ann}"
        "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=1"}, "page=QVProjectTheme&PID={1}",
       "FormToken", "Name=Design&LID={ann}&Do=Add&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=1"},
      {"project task", {"page=ProjectIndex&rw=1&Name=Launch&UID={ann}"
        "&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=1"}, "page=QVProjectTask&PID={1}",
       "FormToken", "Name=Sketch&Do=Add&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=1&EndDate.Year=2030&EndDate.Month=6&EndDate.Day=1"},
      {"workflow form", {}, "page=QVWorkFlowForms", "Explain", "Name=Expenses&Do=FormAdd", true},
      {"report query", {}, "page=QVReportQueries", "FormToken", "Name=Mine&Do=Add"},
      {"report form item", {}, "page=QVReportForm", "FormToken", "Type=Text&Name=Result&Do=Add",
       true},
      {"facility", {}, "page=QVCalendarAdmin", "Do=AddFacility", "Name=Room+A", true},
      {"facility group", {}, "page=QVCalendarAdmin", "Do=AddGroup", "Name=Rooms", true},
      {"user", {}, "page=SystemUser", "FormToken", "Account=kim&Name=Kim", true},
      {"group", {}, "page=SystemGroups", "FormToken", "Name=Sales&Do=Add", true},
      {"office link", {}, "page=SystemLinks", "FormToken",
       "Name=Wiki&URL=http%3A%2F%2Fwiki%2F&Do=Add", true},
      {"start menu entry", {}, "page=SystemStartMenu", "FormToken", "ModuleName=Portal&Do=Add", true},
      {"menu entry", {}, "page=QVPersonalMenus", "FormToken", "ModuleName=Portal&Do=AddHeader"},
      {"anniversary", {}, "page=QVCalendarPersonal", "Do=Anniversary", "Month=5&Day=9&Name=Kim"},
      {"event from free times", {},
       "POST page=QVCalendarFree&SH=1&UID={ann}&UID={lee}&SetDate.Year=2030&SetDate.Month=5"
       "&SetDate.Day=9&EndDate.Year=2030&EndDate.Month=5&EndDate.Day=9&SetTime=9&EndTime=13"
       "&Term=1&Unit=60&Type=1&MaxCount=0",
       "Do=Enter", "ChooseDates=0&Event=Review"},
      {"address list", {}, "page=QVAddressLists", "FormToken", "FolderName=Team&Do=Add"},
      {"address item", {}, "page=QVAddressItems", "FormToken", "Name=Paper&Type=Text&Do=Add", true},
      {"company of a person", {"page=QVAddressPersonEdit&LastYomi=Lee&NoCompany=1"},
       "page=QVAddressPerson&ID={1}", "CompanyTel", "CompanyYomi=Sakura&Do=NewCompany"},
      {"cabinet file", {"page=FileIndex&Do=AddFolder&Name=Docs"}, "page=QVCabinetAdd&FID={1}",
       "FormToken", "Subject=Plan", false, true, "plan.txt"},
      {"board post", {"page=FileIndex&Do=AddFolder&Name=Docs"}, "page=QVMessageBoard&FID={1}",
       "Do=Post", "Subject=Review&Data=Tuesday", false, true},
      {"follow-up",
       {"page=FileIndex&Do=AddFolder&Name=Docs",
        "page=QVMessageBoard&Do=Post&BC=1&GID=0&FID={1}&Subject=Review&Data=Tuesday"},
       "page=QVMessage&MID={2}", "Do=Follow", "Data=Agreed", false, true},
      {"private message", {}, "page=QVMessageCompose", "FormToken",
       "UID={lee}&Subject=Hi&Data=Text", false, true},
      {"mail server", {}, "page=QVMailAdmin", "FormToken",
       "Name=Test&SMTP=127.0.0.1&SMTPPort={smtp}&POP3=127.0.0.1&POP3Port={pop3}&ServerType=0"
       "&Do=AddServer", true},
      {"mail sent", {}, "page=QVMailCompose", "FormToken",
       "To=lee%40x.test&Subject=Hi&Data=Thanks&Do=Send", false, true},
      {"signature", {}, "page=QVMailSettings", "FormToken", "Name=Work&Data=--&Do=AddSignature"},
      {"project item", {"page=ProjectIndex&rw=1&Name=Launch&UID={ann}" + std::string(kDates)},
       "page=QVProjectItems&PID={1}", "FormToken", "Name=Estimate&Type=Text&Do=AddItem", true},
      {"report", kReportDraft, "page=QVReportCheck", "FormToken", ""},
      {"report comment", Then(kReportDraft, "page=QVReportCheck"), "page=QVReport&RID={4}",
       "Comment", "Comment=Fine&Do=Comment"},
      {"workflow item", {"page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0"},
       "page=QVWorkFlowItem&ID={1}&Type=Text", "FormToken", "Name=Purpose", true},
      {"workflow form copy", {"page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0"},
       "page=QVWorkFlowForm&ID={1}", "Name=", "Name=Claim+2", true},
      {"workflow draft", kWorkFlowForm, "page=QVWorkFlowNew&ID={2}", "FormToken", "Subject=Taxi",
       false, true},
      {"workflow work", kWorkFlowDraft, "page=QVWorkFlowDraft&WID={4}", "FormToken", "Do=Send"},
  };
  Get("page=ToDoIndex", ann_);  // Ann's personal database
  // Ann's mail account, on the peers.
  ASSERT_EQ(Post("page=QVMailAdmin&rw=Office&Do=AddServer&Name=Peer&SMTP=127.0.0.1&SMTPPort=" +
                     std::to_string(smtp_.port()) + "&POP3=127.0.0.1&POP3Port=" +
                     std::to_string(pop3_.port()) + "&ServerType=0",
                 admin_)
                .status,
            302);
  const std::string server =
      cgitest::NumberAfter(Get("page=QVMailAdmin", admin_).body, "name=\"ID\" value=\"");
  ASSERT_EQ(Post("page=QVMailSettings&rw=Office&Do=Account&MailServerID=" + server +
                     "&Name=ann&Password=secret&Code=&Mail=ann%40x.test",
                 ann_)
                .status,
            302);
  for (const CreateForm& row : table) [&] {
    SCOPED_TRACE(row.what);
    const std::string& cookies = row.admin ? admin_ : ann_;
    std::vector<std::string> ids;
    for (const std::string& step : row.steps) {
      const Response made = Post(Fill(step, ids, ann_id_, lee_id_, smtp_.port(), pop3_.port()), cookies);
      ASSERT_EQ(made.status, 302) << made.body;
      ids.push_back(cgitest::LastId(made.Header("Location")));
    }
    const std::string query = Fill(row.form, ids, ann_id_, lee_id_, smtp_.port(), pop3_.port());
    const Response form = query.starts_with("POST ") ? Post(query.substr(5), cookies)
                                                     : Get(query, cookies);
    std::vector<FormField> fields = cgitest::FormFields(form.body, row.field);
    ASSERT_FALSE(fields.empty()) << form.body;
    ASSERT_EQ(cgitest::FieldValue(fields, "FormToken").size(), 32u) << form.body;
    for (const FormField& typed : cgitest::BodyFields(Fill(row.typed, ids, ann_id_, lee_id_, smtp_.port(), pop3_.port()))) {
      cgitest::SetField(fields, typed.first, typed.second);
    }
    const std::string body = cgitest::FormBody(fields);
    const auto before = DataFiles(instance_);
    const Response first = Send(row, fields, cookies);
    // Entered: redirected to what it made, or (a mail sent) a page that says so.
    ASSERT_TRUE(first.status == 302 || (first.status == 200 && cgitest::ErrorCode(first).empty()))
        << body << "\n" << first.body;
    const auto made = DataFiles(instance_);
    EXPECT_NE(made, before);
    const int mails = smtp_.messages();
    const Response again = Send(row, fields, cookies);
    EXPECT_EQ(cgitest::ErrorCode(again), "10111") << again.body;
    EXPECT_TRUE(cgitest::Contains(again.body, "id=\"already-entered\"")) << again.body;
    EXPECT_FALSE(cgitest::Contains(again.body, "id=\"back-to-form\"")) << again.body;
    const std::string location = first.Header("Location");
    if (!location.empty()) {
      const std::string target = location.substr(location.find("qrv4.exe"));
      EXPECT_TRUE(cgitest::Contains(again.body, "id=\"entered-record\" href=\"" + target + "\""))
          << target << "\n" << again.body;
    }
    EXPECT_TRUE(DataFiles(instance_) == made) << "the second submission changed data";
    EXPECT_EQ(smtp_.messages(), mails) << "the second submission sent mail";
  }();
}

// Each view of a form carries a token of its own, and a request without one
// (a script, qrv4-invoke, the sync clients) acts every time, as ever.
TEST_F(FormTokenTest, ViewsMintTheirOwnTokensAndRequestsWithoutOneActAsBefore) {
  const std::string one =
      cgitest::FieldValue(cgitest::FormFields(Get("page=QVToDoItem", ann_).body, "FormToken"),
                          "FormToken");
  const std::string two =
      cgitest::FieldValue(cgitest::FormFields(Get("page=QVToDoItem", ann_).body, "FormToken"),
                          "FormToken");
  EXPECT_EQ(one.size(), 32u);
  EXPECT_NE(one, two);
  for (int n = 0; n < 2; ++n) {
    EXPECT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Scripted", ann_).status, 302);
  }
  EXPECT_EQ(cgitest::CountOf(Get("page=ToDoIndex", ann_).body, ">Scripted<"), 2u);
  // A text that is no token counts as none.
  EXPECT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Odd&FormToken=..%2Fx", ann_).status, 302);
  EXPECT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Odd&FormToken=..%2Fx", ann_).status, 302);
  // A refused submission keeps nothing: the same token enters once corrected.
  const std::string body = "page=QVToDoItem&Do=Entry&FormToken=" + one;
  EXPECT_EQ(cgitest::ErrorCode(Post(body + "&Name=", ann_)), "10204");
  EXPECT_EQ(Post(body + "&Name=Fixed", ann_).status, 302);
  EXPECT_EQ(cgitest::ErrorCode(Post(body + "&Name=Fixed", ann_)), "10111");
}

// Two submissions of one token at the same moment (a double-click whose
// both requests reach the server) wait for each other on the user's
// Personal database: one enters, the other finds its token.
TEST_F(FormTokenTest, TwoSubmissionsAtOnceEnterOnce) {
  Get("page=ToDoIndex", ann_);
  const std::string token =
      cgitest::FieldValue(cgitest::FormFields(Get("page=QVToDoItem", ann_).body, "FormToken"),
                          "FormToken");
  const std::string body = "page=QVToDoItem&Do=Entry&Name=Twice&FormToken=" + token;
  Response answers[2];
  std::thread other([&] { answers[1] = Post(body, ann_); });
  answers[0] = Post(body, ann_);
  other.join();
  EXPECT_EQ(cgitest::CountOf(Get("page=ToDoIndex", ann_).body, ">Twice<"), 1u);
  EXPECT_EQ((answers[0].status == 302) + (answers[1].status == 302), 1);
  EXPECT_EQ(cgitest::ErrorCode(answers[answers[0].status == 302 ? 1 : 0]), "10111");
}

}  // namespace
