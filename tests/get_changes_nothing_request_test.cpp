// A GET never acts: qrv4.exe run as CGI against a temporary instance with
// the site's own pages. A link or an image on any other site makes the
// browser send a GET with the user's cookies, and the origin check lets
// every GET through, so a page that acts on a GET acts for that site.
//
// The table holds the pages that call a command which stores or sends,
// each with "rw=1" and every parameter its action needs. Its GET leaves
// every file of the instance's data and stored files as it was and sends
// no mail to the SMTP peer; the same request as a POST acts. Then every
// page template of the site is asked for by a GET with "rw=1" and all the
// parameters of the table, as the user and as the administrator, and
// changes nothing either; and the command objects and the "rw" flag refuse
// a GET even where a template does not ask for a POST.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/line_peer.h"
#include "tests/office_test.h"

namespace {

using cgitest::Request;
using cgitest::Response;

// Every regular file below the instance's data and stored-file
// directories, by path, with its bytes.
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const std::string& instance) {
  Snapshot files;
  for (const char* top : {"qrv4v2/data", "qrv4v2/file"}) {
    const std::filesystem::path root = instance + top;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      files[entry.path().lexically_relative(instance).string()] = bytes.str();
    }
  }
  return files;
}

// The files that differ between two snapshots (new, gone or changed).
std::string Changes(const Snapshot& before, const Snapshot& after) {
  std::string changed;
  for (const auto& [path, bytes] : after) {
    auto found = before.find(path);
    if (found == before.end()) {
      changed += " +" + path;
    } else if (found->second != bytes) {
      changed += " ~" + path;
    }
  }
  for (const auto& [path, bytes] : before) {
    if (!after.contains(path)) changed += " -" + path;
  }
  return changed;
}

// A page that acts and the parameters of its action ("rw=1" is added).
struct ActingPage {
  const char* page;
  std::string parameters;
  // The POST's action sends mail rather than storing anything.
  bool sends = false;
  // Asked for with the administrator's cookie.
  bool admin = false;
};

class GetChangesNothingTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    ASSERT_NE(smtp_.port(), 0);
    ASSERT_NE(pop3_.port(), 0);
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &cookie_);
    bob_id_ = instance_.AddUser("bob", "Bob", "pw-bob");
    Response admin;
    admin_cookie_ = SignInAdministrator(cookie_, "SystemAdmin", &admin);
    ASSERT_NE(admin.Cookie("QVAdmin"), "");
    // Test pages, so that the setting up runs through the same request
    // cycle: a folder for the memos, and the sync settings.
    instance_.WritePage("FolderTest",
                        "'$System.ContentType \"text/plain\"\n'set $mf = $Command.MyFolder\n"
                        "'$newfolder = $mf.Add\n$newfolder\n");
    instance_.WritePage("SyncConfigTest", "'$Command.Sync.Config\n");

    const std::string server = Invoke(
        {"--admin", "--post", "Mail", "AddMailServer", "Name=local", "SMTP=127.0.0.1",
         "POP3=127.0.0.1", "SMTPPort=" + std::to_string(smtp_.port()),
         "POP3Port=" + std::to_string(pop3_.port()), "rw=Office"});
    ASSERT_FALSE(server.empty());
    ASSERT_EQ(Invoke({"--user", std::to_string(ann_id_), "--post", "Mail", "SetUserAccount",
                      "MailServerID=" + server.substr(0, server.find('\n')), "Name=ann",
                      "Password=pw", "Code=", "Mail=ann@x.test", "rw=Office"}),
              "");
    const std::string folder = Post("page=FolderTest&Name=Device").body;
    memo_folder_ = folder.substr(0, folder.find_first_of("\r\n"));
    ASSERT_FALSE(memo_folder_.empty());
    ASSERT_EQ(Post("page=SyncConfigTest&Mail=1&MailStyle=Sync&Memo=1&MemoStyle=Sync&MemoFolder=" +
                   memo_folder_)
                  .status,
              302);
    // A first view: the access stamp of the day and what a view makes once
    // are written now, not during a GET below.
    Get("page=QVIndex");
  }

  std::string Invoke(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--instance", instance_.directory()});
    return cgitest::RunProgram(INVOKE_PROGRAM, arguments, {"PATH=/usr/bin:/bin"}, "",
                               instance_.directory())
        .first;
  }

  Response Get(const std::string& query, bool admin = false) const {
    return instance_.Get(query, admin ? admin_cookie_ : cookie_);
  }
  Response Post(const std::string& body, bool admin = false) const {
    return instance_.Post(body, admin ? admin_cookie_ : cookie_);
  }

  // The pages that call a command which stores or sends. The sync pages
  // with their uploads' parameters, as the sync clients post them; then a
  // page of each module whose form acts.
  std::vector<ActingPage> ActingPages() const {
    const std::string ann = std::to_string(ann_id_);
    const std::string bob = std::to_string(bob_id_);
    return {
        {"SyncToDo", "csv=1&label=T&i=0&l=da.2030.4.1&p=2&n=Buy&c=Home&m=milk&s=3&i=0&rt=ts.-1"},
        {"SyncToDoCategory", "csv=1&c=Home&c=Work"},
        {"SyncAddress", "csv=1&label=T&i=0&t=1&g=Friends&c=3&-1=Taro&-2=Yamada&s=4&i=0&rt=ts.-1"},
        {"SyncMemo", "csv=1&label=T&i=0&d=Body&s=2&i=0&rt=ts.-1"},
        {"SyncRelation", "csv=1&app=X&label=T&rt=ts.-1&i=7&s=8"},
        {"SyncCalendar",
         "csv=1&label=T&i=0&sd=da.2030.5.1&st=tm.9.0.0&et=tm.10.0.0&c=Meet&d=Room&s=5&i=0&rt=ts.-1"},
        {"SyncMail", "csv=1&s=Hello&t=bob%40x.test&d=Body", true},
        {"QVMailCompose", "Do=Send&To=bob%40x.test&Subject=Hi&Data=Thanks", true},
        {"QVToDoItem", "Do=Entry&Name=Call&Priority=1"},
        {"MyFolderIndex", "Do=Add&Name=Plans&Memo=Q3&PID=0"},
        {"QVMessageCompose", "UID=" + bob + "&Subject=Second&Data=x"},
        {"QVAddressGroups", "Do=Add&Name=Team"},
        {"QVCalendarEntry",
         "Do=Entry&SH=1&Kind=single&Event=Talk&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=7&"
         "EndDate.Year=2030&EndDate.Month=5&EndDate.Day=7&SetTime.Hour=9&SetTime.Minute=0&"
         "EndTime.Hour=10&EndTime.Minute=0&UID=" + ann},
        {"QVPersonal", "UserTimezone=EST5&UserLocale=en_US.UTF-8&FirstGID=0"},
        {"QVPersonalGroups", "Do=Add&Name=Team&UID=" + bob + "&Top=1"},
        {"QVMessageBoard", "Do=Post&BC=1&GID=0&Subject=Hi&Data=Figures"},
        {"FileIndex", "Do=AddFolder&Name=Plans&Memo=Q3"},
        {"QVAddressCompanyEdit", "CompanyYomi=Sakura+Trading&CompanySign=S01"},
        {"QVWorkFlowForms", "Do=FormAdd&Name=Claim&Folder=0"},
        {"QVWorkFlowSettings", "Do=StepNames&StepNames=Check%0AApproval"},
        {"ProjectIndex", "Name=Hermes&UID=" + ann +
                             "&SetDate.Year=2025&SetDate.Month=1&SetDate.Day=1&EndDate.Year=2026&"
                             "EndDate.Month=12&EndDate.Day=31&" + ann + "=1"},
        {"QVReportForm", "Do=Add&Type=Select&Name=Result&Menu=Won%0ALost"},
        {"TimeCardIndex", "Do=Modify&WorkDate.Year=2030&WorkDate.Month=5&WorkDate.Day=6&"
                          "PIn.Hour=9&PIn.Minute=0&POut.Hour=18&POut.Minute=30&Memo=day"},
        {"QVCabinetSettings", "UseLock=1&UseBack=1&Dusts=7", false, true},
        {"QVCalendarAdmin", "Do=AddFacility&GID=0&Name=Room", false, true},
        {"SystemStartMenu", "Do=Add&MenuType=Link&Name=Start&URL=%2Fx", false, true},
    };
  }

  cgitest::LinePeer smtp_{"220 peer ready\r\n", cgitest::AcceptingSmtpAnswer};
  cgitest::LinePeer pop3_{"+OK ready\r\n", cgitest::EmptyPop3Answer};
  int32_t ann_id_ = 0;
  int32_t bob_id_ = 0;
  std::string cookie_;
  std::string admin_cookie_;
  std::string memo_folder_;
};

constexpr char kFlags[] = "&rw=1&notimecard=1";

TEST_F(GetChangesNothingTest, AGetOfAnActingPageChangesNothingAndItsPostActs) {
  for (const ActingPage& row : ActingPages()) {
    SCOPED_TRACE(row.page);
    const std::string request = std::string("page=") + row.page + "&" + row.parameters + kFlags;
    // What a first view makes when it is missing is made by a plain view.
    Get(std::string("page=") + row.page, row.admin);
    Snapshot before = TakeSnapshot(instance_.directory());
    int sent = smtp_.messages();
    const Response get = Get(request, row.admin);
    EXPECT_NE(get.status, 500) << get.raw;
    EXPECT_EQ(Changes(before, TakeSnapshot(instance_.directory())), "") << "changed by the GET";
    EXPECT_EQ(smtp_.messages(), sent) << "mail sent by the GET";

    before = TakeSnapshot(instance_.directory());
    sent = smtp_.messages();
    const Response post = Post(request, row.admin);
    EXPECT_NE(post.status, 500) << post.raw;
    EXPECT_EQ(cgitest::ErrorCode(post), "") << post.body;
    EXPECT_FALSE(cgitest::Contains(post.body, "ErrorCode,")) << post.body;
    if (row.sends) {
      EXPECT_EQ(smtp_.messages(), sent + 1) << "the POST sends";
    } else {
      EXPECT_NE(Changes(before, TakeSnapshot(instance_.directory())), "") << "the POST stores";
    }
  }
}

TEST_F(GetChangesNothingTest, NoPageOfTheSiteActsOnAGet) {
  // Every parameter any acting page reads, so that whatever a template
  // would act on is there, and small ids that name stored records.
  std::string parameters;
  for (const ActingPage& row : ActingPages()) parameters += "&" + row.parameters;
  parameters += "&ID=1&EID=1&FID=" + memo_folder_ + "&MID=1&CID=1&GID=1&NID=1&Sure=1";
  // The one page whose view is a change the user asked for: the new-mail
  // check stores the count it got, in the user's own Personal database.
  const std::string own = "qrv4v2/data/personal/" + std::to_string(ann_id_) + ".odb";
  const std::map<std::string, std::string> stamps = {
      {"MailCheck", " ~" + own + " ~" + own + ".mrr"}};
  const std::filesystem::path pages = std::string(SITE_DIRECTORY) + "/qrv4v2/page";
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(pages)) {
    if (entry.path().extension() == ".html") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_GT(names.size(), 100u);
  // As the user, then as the administrator, for whom the administration
  // pages run.
  for (const bool admin : {false, true}) {
    for (const std::string& name : names) {
      SCOPED_TRACE(name + (admin ? " (administrator)" : ""));
      // A plain view first: what a view makes once when it is missing (the
      // time card, the sync settings) is made by it, as by any first visit.
      Get("page=" + name, admin);
      const Snapshot before = TakeSnapshot(instance_.directory());
      const int sent = smtp_.messages();
      Get("page=" + name + parameters + kFlags, admin);
      const std::string changes = Changes(before, TakeSnapshot(instance_.directory()));
      const auto stamp = stamps.find(name);
      EXPECT_EQ(changes, stamp != stamps.end() && !changes.empty() ? stamp->second : "");
      EXPECT_EQ(smtp_.messages(), sent);
    }
  }
}

TEST_F(GetChangesNothingTest, ACommandThatChangesRefusesAGetWhateverTheTemplate) {
  // Pages of the test's own that act without asking for a POST: the
  // command objects and the "rw" flag refuse on their own.
  instance_.WritePage("UnguardedUpload", "'$Command.Sync.ToDo\n");
  instance_.WritePage("UnguardedSend", "'$Command.Mail.Send\n");
  instance_.WritePage("UnguardedOffice", "'$Office.Name = \"Taken\"\n");
  const std::string todo = "page=UnguardedUpload&i=0&n=Buy&s=3&i=0&rt=ts.-1";
  const std::string mail = "page=UnguardedSend&To=bob%40x.test&Subject=Hi&Data=x";
  const std::string office = "page=UnguardedOffice";
  for (const std::string& request : {todo, mail, office}) {
    SCOPED_TRACE(request);
    const Snapshot before = TakeSnapshot(instance_.directory());
    const Response get = Get(request + kFlags);
    if (request != office) {
      EXPECT_EQ(cgitest::ErrorCode(get), "10106") << get.body;
    }
    EXPECT_EQ(Changes(before, TakeSnapshot(instance_.directory())), "");
  }
  EXPECT_EQ(smtp_.messages(), 0);

  const Snapshot before = TakeSnapshot(instance_.directory());
  EXPECT_EQ(Post(todo + kFlags).status, 302);
  EXPECT_EQ(Post(office + kFlags).status, 302);
  EXPECT_NE(Changes(before, TakeSnapshot(instance_.directory())), "");
  EXPECT_EQ(Post(mail + kFlags).status, 302);
  EXPECT_EQ(smtp_.messages(), 1);
}

}  // namespace
