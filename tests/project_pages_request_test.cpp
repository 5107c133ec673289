// The project pages as a browser meets them: qrv4.exe run as CGI against a
// temporary instance with the site's own pages, holding a private project
// with "Access" on. What the pages guard: every page first asks whether
// the viewer may read the project (and manage it, for the settings and the
// items), stored text is written escaped and links only to safe addresses,
// files go only to readers and never as a page, and a GET changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::LastId;
using cgitest::NumberAfter;
using cgitest::NumberBefore;
using cgitest::Request;
using cgitest::Response;

// A private project: Mia leads, Ann is a member; the task's name and the
// message are markup, one link has a script address.
constexpr char kProjectCsv[] =
    "Project,Apollo,2024/1/1,2030/12/31,yes,,Hello <b>team</b>,Mia,,2,Mia,,Ann,\n"
    "Item,Estimate,Line,10\n"
    "Theme,Design,Apollo,2024/2/1,2029/12/31,Ann,\n"
    "Task,<script>alert(1)</script>,Apollo\\Design,2024/3/1,2029/3/31,,,,,1,Ann,\n"
    "Link,Site,https://example.org/,\n"
    "Link,Trap,javascript:alert(1),\n";
constexpr char kUploadedPage[] = "<script>alert(2)</script>";
constexpr char kPng[] = "\x89PNG\r\n\x1a\nnot really";

class ProjectPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    mia_id_ = AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    AddSignedInUser("xen", "Xen", "pw-xen", &xen_);
    // Mia, as the administrator, hides private projects from non-members.
    instance_.SetAdminPassword("admin pw");
    const std::string admin_cookies = SignInAdministrator(mia_, "QVProjectAccess");
    ASSERT_EQ(Post("page=QVProjectAccess&Hide=1", ann_).status, 200);  // the sign-in page
    ASSERT_EQ(Post("page=QVProjectAccess&Hide=1", admin_cookies).status, 302);
    ASSERT_TRUE(Contains(Get("page=QVProjectAccess", admin_cookies).body, "value=\"1\" checked"));
    const Response imported = Upload({{"page", "QVProjectImport"}, {"rw", "1"}, {"PID", ""},
                                      {"DateParseFormat", "1"}},
                                     {"File", "apollo.csv", "text/csv", kProjectCsv}, mia_);
    ASSERT_EQ(imported.status, 302) << imported.body;
    pid_ = LastId(imported.Header("Location"));
    const std::string project = Get("page=QVProject&PID=" + pid_, mia_).body;
    aid_ = NumberAfter(project, "AID=");
    tid_ = NumberAfter(project, "TID=");
    ASSERT_FALSE(aid_.empty() || tid_.empty()) << project;

    ASSERT_EQ(Upload({{"page", "QVProjectDraft"}, {"PID", pid_}, {"Do", "Save"}, {"Name", "Plan"},
                      {"Contents", "<i>text</i>"}},
                     {"File", "plan.html", "text/html", kUploadedPage}, ann_)
                  .status,
              302);
    const Response placed = Post("page=QVProjectDraft&Do=Place&PID=" + pid_ + "&Pos=" + tid_, ann_);
    ASSERT_EQ(placed.status, 302) << placed.body;
    did_ = LastId(placed.Header("Location"));
    ASSERT_EQ(Upload({{"page", "QVProjectSettings"}, {"PID", pid_}, {"Do", "Logo"}},
                     {"Logo", "logo.png", "image/png", std::string(kPng, sizeof kPng - 1)}, mia_)
                  .status,
              302);
    logo_ = NumberBefore(Get("page=QVProjectSettings&PID=" + pid_, mia_).body, "&amp;ct=1");
    ASSERT_FALSE(logo_.empty());
  }

  Response Upload(const std::vector<std::pair<std::string, std::string>>& fields,
                  const cgitest::UploadPart& file, const std::string& cookies) const {
    return instance_.Run(cgitest::MultipartPost(fields, {file}, cookies));
  }
  std::string Download(const std::string& id) const {
    return "page=QVProjectDownload&ct=1&aid=" + pid_ + "&id=" + id;
  }

  int32_t mia_id_ = 0, ann_id_ = 0;
  std::string mia_, ann_, xen_;
  std::string pid_, aid_, tid_, did_, logo_;
};

TEST_F(ProjectPagesTest, EveryPageAsLeaderMemberAndOutsider) {
  struct Case {
    std::string query;
    bool member_reads;  // else only the leader, who manages the project
  };
  const std::string p = "&PID=" + pid_;
  const std::vector<Case> cases = {
      {"page=QVProject" + p, true},
      {"page=QVProject&Status=2&UID=0" + p, true},
      {"page=QVProjectTheme&AID=" + aid_ + p, true},
      {"page=QVProjectTheme&AID=0" + p, true},
      {"page=QVProjectTask&TID=" + tid_ + p, true},
      {"page=QVProjectTask&TID=0" + p, true},
      {"page=QVProjectDoc&DID=" + did_ + p, true},
      {"page=QVProjectDraft" + p, true},
      {"page=QVProjectImport" + p, false},
      {"page=QVProjectSettings" + p, false},
      {"page=QVProjectItems" + p, false},
  };
  for (const Case& c : cases) {
    const Response leader = Get(c.query, mia_);
    EXPECT_EQ(ErrorCode(leader), "") << c.query << "\n" << leader.body;
    EXPECT_TRUE(Contains(leader.body, "</html>")) << c.query;
    EXPECT_EQ(ErrorCode(Get(c.query, ann_)), c.member_reads ? "" : "16201") << c.query;
    EXPECT_EQ(ErrorCode(Get(c.query, xen_)), "16201") << c.query;
  }
  // The list shows the private project to its members only.
  EXPECT_TRUE(Contains(Get("page=ProjectIndex", ann_).body, "PID=" + pid_));
  const Response outside = Get("page=ProjectIndex", xen_);
  EXPECT_EQ(ErrorCode(outside), "");
  EXPECT_FALSE(Contains(outside.body, "PID=" + pid_));
  // Files: the document's and the logo go to readers only.
  for (const std::string& id : {did_, logo_}) {
    EXPECT_NE(Get(Download(id), ann_).body, "") << id;
    EXPECT_EQ(ErrorCode(Get(Download(id), xen_)), "16201") << id;
  }
}

TEST_F(ProjectPagesTest, StoredTextIsWrittenEscapedAndLinksOnlyToSafeAddresses) {
  const std::string p = "&PID=" + pid_;
  for (const std::string& query : {"page=QVProject" + p, "page=QVProjectTask&TID=" + tid_ + p,
                                   "page=QVProjectTheme&AID=" + aid_ + p,
                                   "page=QVProjectDraft" + p, std::string("page=ProjectIndex")}) {
    const std::string body = Get(query, mia_).body;
    EXPECT_FALSE(Contains(body, "<script>alert")) << query;
    EXPECT_FALSE(Contains(body, "<b>team")) << query;
  }
  const std::string project = Get("page=QVProject" + p, mia_).body;
  EXPECT_TRUE(Contains(project, "&lt;script&gt;alert(1)&lt;/script&gt;"));
  EXPECT_TRUE(Contains(project, "Hello &lt;b&gt;team&lt;/b&gt;"));
  EXPECT_TRUE(Contains(project, "<a href=\"https://example.org/\">Site</a>"));
  EXPECT_FALSE(Contains(project, "href=\"javascript:"));
  EXPECT_TRUE(Contains(project, "Trap"));
  EXPECT_FALSE(Contains(Get("page=QVProjectDoc&DID=" + did_ + p, ann_).body, "<i>text"));
}

TEST_F(ProjectPagesTest, FilesAreTheRecordsOwnAndNeverRunAsAPage) {
  const Response page = Get(Download(did_), ann_);
  EXPECT_EQ(page.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(page.body, kUploadedPage);
  const Response logo = Get(Download(logo_), ann_);
  EXPECT_EQ(logo.Header("Content-Type"), "image/png");
  EXPECT_EQ(logo.body, std::string(kPng, sizeof kPng - 1));
  // Ids that name no file of this project: a task, the project itself,
  // another project's number.
  for (const std::string& query :
       {Download(tid_), Download(pid_), "page=QVProjectDownload&ct=1&aid=99999&id=" + did_,
        "page=QVProjectDownload&ct=1&aid=" + pid_ + "&id=..%2Fdata%2Foffice.odb"}) {
    EXPECT_EQ(ErrorCode(Get(query, mia_)), "16201") << query;
  }
}

TEST_F(ProjectPagesTest, AGetChangesNeitherDatabase) {
  const std::string project_db = instance_.ReadFile("qrv4v2/data/project.odb");
  const std::string office_db = instance_.ReadFile("qrv4v2/data/office.odb");
  const std::string p = "&rw=1&PID=" + pid_;
  const std::vector<std::string> changes = {
      "page=QVProjectSettings&Do=Delete" + p,
      "page=QVProjectSettings&Do=Finish" + p,
      "page=QVProjectSettings&Do=Modify&Name=Renamed&UID=1" + p,
      "page=QVProjectTheme&Do=Delete&AID=" + aid_ + p,
      "page=QVProjectTask&Do=End&TID=" + tid_ + p,
      "page=QVProjectDoc&Do=Delete&DID=" + did_ + p,
      "page=QVProjectDoc&Do=Comment&Comment=hi&DID=" + did_ + p,
      "page=QVProjectItems&Do=AddLink&Name=x&URL=y" + p,
      "page=QVProject&Do=Update" + p,
      "page=ProjectIndex&Name=New&UID=1&SetDate.Year=2024&SetDate.Month=1&SetDate.Day=1"
      "&EndDate.Year=2024&EndDate.Month=2&EndDate.Day=1&rw=1",
  };
  for (const std::string& query : changes) {
    EXPECT_EQ(Get(query, mia_).status, 200) << query;
  }
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/project.odb"), project_db);
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/office.odb"), office_db);
  // The same change as a POST is carried out.
  EXPECT_EQ(Post(changes[0], mia_).status, 302);
  EXPECT_FALSE(Contains(Get("page=ProjectIndex", mia_).body, "PID=" + pid_));
}

// The page's own variables are request parameters too: none may stand in
// for what the form sends (the signed-in user's id once replaced "UID").
TEST_F(ProjectPagesTest, ANewProjectTakesTheLeaderAndMembersOfTheForm) {
  const std::string ann = std::to_string(ann_id_);
  const Response created = Post(
      "page=ProjectIndex&rw=1&Name=Hermes&UID=" + ann + "&SetDate.Year=2025&SetDate.Month=1"
      "&SetDate.Day=1&EndDate.Year=2026&EndDate.Month=12&EndDate.Day=31&" + ann + "=1",
      mia_);
  ASSERT_EQ(created.status, 302) << created.body;
  const std::string pid = LastId(created.Header("Location"));
  const std::string settings = Get("page=QVProjectSettings&PID=" + pid, ann_).body;
  EXPECT_TRUE(Contains(settings, "<option value=\"" + ann + "\" selected>Ann</option>")) << settings;
  EXPECT_TRUE(Contains(settings, "name=\"" + ann + "\" value=\"1\" checked>"));
  EXPECT_FALSE(Contains(settings, "name=\"" + std::to_string(mia_id_) + "\" value=\"1\" checked>"));
}

// The administration's home links the projects' access switch, and the
// project forms say what "Private" does while the switch is off.
TEST_F(ProjectPagesTest, TheFormsSayWhatPrivateDoesWhileTheSwitchIsOff) {
  const std::string admin_cookies = SignInAdministrator(mia_);
  EXPECT_TRUE(Contains(Get("page=SystemAdmin", admin_cookies).body, "?page=QVProjectAccess\""));
  const char kOn[] = "Private: only members see it";
  const char kOff[] = "Private (hidden from non-members once the administrator turns on project access)";
  const std::vector<std::string> forms = {"page=ProjectIndex", "page=QVProjectSettings&PID=" + pid_};
  for (const std::string& form : forms) {
    const std::string body = Get(form, mia_).body;
    EXPECT_TRUE(Contains(body, kOn)) << form << body;
    EXPECT_FALSE(Contains(body, kOff)) << form;
  }
  ASSERT_EQ(Post("page=QVProjectAccess", admin_cookies).status, 302);
  for (const std::string& form : forms) {
    const std::string body = Get(form, mia_).body;
    EXPECT_TRUE(Contains(body, kOff)) << form << body;
    EXPECT_FALSE(Contains(body, kOn)) << form;
  }
}

TEST_F(ProjectPagesTest, AFailedImportListsItsLinesAndKeepsNothing) {
  const std::string office_db = instance_.ReadFile("qrv4v2/data/office.odb");
  const Response refused =
      Upload({{"page", "QVProjectImport"}, {"rw", "1"}, {"PID", ""}, {"DateParseFormat", "1"}},
             {"File", "zeus.csv", "text/csv",
              "Project,Zeus,2024/1/1,2030/12/31,,,,Mia,,1,Mia,\n"
              "Theme,Design,Zeus,2024/2/1,2029/12/31,Mia,\n"
              "Task,Draw,Zeus\\Design,2024/2/30,2029/3/31\n"
              "Milestone,Launch\n"},
             mia_);
  EXPECT_EQ(ErrorCode(refused), "16208");
  EXPECT_TRUE(Contains(refused.body, "<td class=\"num\">3</td><td class=\"num\">10401</td>"))
      << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<td class=\"num\">4</td><td class=\"num\">16209</td>"));
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/office.odb"), office_db);
  EXPECT_FALSE(Contains(Get("page=ProjectIndex", mia_).body, "Zeus"));
}

// A task or theme moved outside the period above it comes back as its
// form, filled in as sent and the dates named; it keeps its stored dates.
// Saving the form unchanged changes nothing.
TEST_F(ProjectPagesTest, ATaskOrThemeOutsideItsParentComesBackFilledIn) {
  struct Case {
    std::string query, words;
  };
  for (const Case& c : std::vector<Case>{
           {"page=QVProjectTask&PID=" + pid_ + "&TID=" + tid_,
            "Planned start and end: the task must lie within"},
           {"page=QVProjectTheme&PID=" + pid_ + "&AID=" + aid_,
            "Planned start and end: the theme must lie within"}}) {
    SCOPED_TRACE(c.query);
    const std::vector<cgitest::FormField> before =
        cgitest::FormFields(Get(c.query, mia_).body, "SetDate.Year");
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(Post(cgitest::FormBody(before) + "&Do=Modify", mia_).status, 302);
    const std::vector<cgitest::FormField> saved =
        cgitest::FormFields(Get(c.query, mia_).body, "SetDate.Year");
    EXPECT_EQ(cgitest::WithoutField(saved, "EditStamp"), cgitest::WithoutField(before, "EditStamp"));

    std::vector<cgitest::FormField> moved = saved;
    cgitest::SetField(moved, "EndDate.Year", "2031");
    cgitest::SetField(moved, "Memo", "moved <b>late</b>");
    const Response refused = Post(cgitest::FormBody(moved) + "&Do=Modify", mia_);
    EXPECT_EQ(ErrorCode(refused), "16203") << refused.body;
    EXPECT_TRUE(Contains(refused.body, c.words));
    const std::vector<cgitest::FormField> shown =
        cgitest::FormFields(refused.body, "SetDate.Year");
    EXPECT_EQ(shown, moved);
    EXPECT_EQ(cgitest::FormFields(Get(c.query, mia_).body, "SetDate.Year"), saved);
  }
}

}  // namespace

// The project list shows each of its lists 20 projects a page: a list's
// pages together show each of its projects once, and paging one list
// leaves the others on the page they show.
TEST_F(ProjectPagesTest, TheListsArePagedEachOnItsOwn) {
  const std::string ann = std::to_string(ann_id_);
  // 23 projects of Ann's besides Apollo, 22 open ones of others.
  for (int i = 1; i <= 45; ++i) {
    const std::string members = i % 2 ? "&" + ann + "=1" : "";
    const Response created =
        Post("page=ProjectIndex&rw=1&Name=P" + std::to_string(100 + i) + "&UID=" +
                 std::to_string(mia_id_) + "&SetDate.Year=2025&SetDate.Month=1&SetDate.Day=1" +
                 "&EndDate.Year=2026&EndDate.Month=12&EndDate.Day=31" + members,
             mia_);
    ASSERT_EQ(created.status, 302) << created.body;
  }
  // The projects each list of a page shows: "mine" and "others".
  const auto lists = [this](const std::string& query) {
    const std::string body = Get("page=ProjectIndex" + query, ann_).body;
    const size_t mine = body.find("id=\"mine-title\"");
    const size_t others = body.find("id=\"others-title\"");
    const size_t end = body.find("id=\"new-title\"");
    EXPECT_TRUE(mine < others && others < end) << body;
    return std::pair{body.substr(mine, others - mine), body.substr(others, end - others)};
  };
  const auto rows = [](const std::string& part) { return cgitest::CountOf(part, "page=QVProject&amp;PID="); };
  // A list's table without its pager, whose links keep the other list's start.
  const auto table = [](const std::string& part) { return part.substr(0, part.find("<nav")); };
  const auto first = lists("");
  EXPECT_EQ(rows(first.first), 20u);
  EXPECT_EQ(rows(first.second), 20u);
  EXPECT_TRUE(Contains(first.first, "MineStart=20&amp;OtherStart=0\" rel=\"next\"")) << first.first;
  EXPECT_FALSE(Contains(first.first, "rel=\"prev\""));
  EXPECT_TRUE(Contains(first.second, "MineStart=0&amp;OtherStart=20\" rel=\"next\""));

  const auto second = lists("&MineStart=20");
  EXPECT_EQ(rows(second.first), 4u);
  EXPECT_TRUE(Contains(second.first, "MineStart=0&amp;OtherStart=0\" rel=\"prev\""));
  EXPECT_FALSE(Contains(second.first, "rel=\"next\""));
  EXPECT_TRUE(table(second.second) == table(first.second)) << "the other list stays on its first page";
  EXPECT_TRUE(Contains(second.second, "MineStart=20&amp;OtherStart=20\" rel=\"next\""));
  const auto others = lists("&OtherStart=20");
  EXPECT_EQ(rows(others.second), 2u);
  // Every project once over a list's pages, Apollo among Ann's.
  for (int i = 1; i <= 45; ++i) {
    const std::string name = ">P" + std::to_string(100 + i) + "</a>";
    const auto& mine = i % 2 ? first.first + second.first : first.second + others.second;
    EXPECT_EQ(cgitest::CountOf(mine, name), 1u) << name;
  }
  EXPECT_EQ(cgitest::CountOf(first.first + second.first, ">Apollo</a>"), 1u);
  const auto past = lists("&MineStart=40&OtherStart=-5");
  EXPECT_EQ(rows(past.first), 0u);
  EXPECT_TRUE(Contains(past.first, "No projects on this page.")) << past.first;
  EXPECT_TRUE(table(past.second) == table(first.second)) << "a start below 0 is the first page";
}
