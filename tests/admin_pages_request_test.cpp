// The administration pages as a browser meets them: qrv4.exe run as CGI
// against a temporary instance with the site's own pages. What they guard:
// the administrator check before every page, changes only by POST, values
// written escaped, the logo served only as an image, the maintenance
// window as users meet it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;
using cgitest::ErrorCode;


// Ann and Bob sign in before each test, and Ann then enters the administration as well. That gives
// each test three views of the same office: a plain user, a second plain user, and Ann as
// administrator. Most checks send a request under one set of cookies and read the result back
// under another.
class AdminPagesTest : public cgitest::OfficeTest {
 protected:
  // The order matters: the administrator password has to exist before SignInAdministrator uses it,
  // and ann_ has to be filled before it is passed there. The closing ASSERT is fatal, and
  // googletest skips a test's body after a fatal failure in SetUp, so no test runs on half a
  // fixture.
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    bob_id_ = AddSignedInUser("bob", "Bob", "pw-bob", &bob_);
    Response login;
    admin_ = SignInAdministrator(ann_, "SystemAdmin", &login);
    ASSERT_TRUE(Contains(login.body, "entered administration")) << login.raw;
  }
  // For forms that carry a file. The page to run travels as the field "page" among the others, not
  // in a query string, so each caller has to list it.
  Response PostMultipart(const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::vector<cgitest::UploadPart>& files, const std::string& cookies) {
    return instance_.Run(cgitest::MultipartPost(fields, files, cookies));
  }

  int32_t ann_id_ = 0;
  int32_t bob_id_ = 0;
  // Ann's cookies without the administration. They stay a plain user's even after SetUp, so a
  // request with ann_ tests what a signed-in user without the administrator password gets.
  std::string ann_;
  std::string bob_;
  // Ann's cookies once she has entered the administration; it is the same person as ann_, so
  // differences between the two come from the administrator's sign-in alone.
  std::string admin_;
};

// Kept by hand: a new administration page has to be added here to be covered by the password test.
// The pages are fetched without further arguments, so each must also render whole when no ID is
// given.
const char* const kPages[] = {"SystemAdmin",    "SystemCompany", "SystemAccess",
                              "SystemMaintenanceTime", "SystemSupport", "SystemLinks",
                              "SystemUsers",    "SystemUser",    "SystemGroups",
                              "SystemUserImport", "SystemNews", "SystemNewsDistribute",
                              "SystemUserData"};

TEST_F(AdminPagesTest, EveryPageAsksForTheAdministratorPasswordFirst) {
  for (const char* page : kPages) {
    const Response plain = Get(std::string("page=") + page, ann_);
    // This hidden field marks the administrator's sign-in form. The tests look for it in the body
    // to tell that a request was stopped at the password.
    EXPECT_TRUE(Contains(plain.body, "name=\"_System\" value=\"Admin\"")) << page << plain.body;
    const Response inside = Get(std::string("page=") + page, admin_);
    EXPECT_EQ(inside.status, 200) << page;
    EXPECT_EQ(ErrorCode(inside), "") << page << inside.body;
    // The closing tag shows that the page was written to its end; a status of 200 alone would not
    // tell a page that broke off halfway.
    EXPECT_TRUE(Contains(inside.body, "</html>")) << page << inside.body;
    EXPECT_FALSE(Contains(inside.body, "name=\"_System\" value=\"Admin\"")) << page;
  }
  // A POST without the password changes nothing either.
  Post("page=SystemLinks&rw=1&Do=Add&Name=Sneaky&URL=http%3A%2F%2Fx%2F", ann_);
  // Read back with admin_ on purpose: Ann's plain cookies would get only the sign-in form, where
  // the missing name would prove nothing.
  EXPECT_FALSE(Contains(Get("page=SystemLinks", admin_).body, "Sneaky"));
}

TEST_F(AdminPagesTest, TheSupportPageNamesThisServersZones) {
  const Response page = Get("page=SystemSupport&stz=JST-9", admin_);
  // The user's zone comes from the request's stz argument, while the server's is its own UTC0.
  // Using two different values shows that the page does not mix them up.
  EXPECT_TRUE(Contains(page.body, "<dt>Your time zone</dt><dd>JST-9</dd>")) << page.body;
  EXPECT_TRUE(Contains(page.body, "<dt>Server time zone</dt><dd>UTC0</dd>")) << page.body;
  // The separator is the command's argument, never text of the page.
  EXPECT_FALSE(Contains(page.body, "<dd>\", \"</dd>")) << page.body;
}

TEST_F(AdminPagesTest, CompanyNameAndLogo) {
  const Response saved = PostMultipart(
      {{"page", "SystemCompany"}, {"rw", "1"}, {"Name", "<Acme & Co>"}, {"Yomi", "acme"}},
      {{"ImageFile", "logo.png", "image/png", "\x89PNG-bytes"}}, admin_);
  ASSERT_EQ(saved.status, 302) << saved.raw;
  const Response page = Get("page=SystemCompany", admin_);
  // The angle brackets are escaped but the ampersand stays bare, so "<Acme & Co>" is expected as
  // "&lt;Acme & Co&gt;". An expectation with "&amp;" would fail here.
  EXPECT_TRUE(Contains(page.body, "value=\"&lt;Acme & Co&gt;\"")) << page.body;
  EXPECT_TRUE(Contains(page.body, "page=SystemLogo&amp;ct=1"));
  const Response logo = Get("page=SystemLogo&ct=1", ann_);
  EXPECT_EQ(logo.Header("Content-Type"), "image/png");
  // In the literal the hex escape ends before the "P", which is no hex digit, so the data is the
  // byte 0x89 followed by "PNG-bytes". The logo must come back byte for byte, and to Ann as a
  // plain user.
  EXPECT_EQ(logo.body, "\x89PNG-bytes");

  // A form sent without choosing a file keeps the logo.
  const Response kept = PostMultipart({{"page", "SystemCompany"}, {"rw", "1"}, {"Name", "Acme"}},
                                      {{"ImageFile", "", "application/octet-stream", ""}}, admin_);
  EXPECT_EQ(kept.status, 302) << kept.raw;
  // A browser sends a file field left empty as a part with no file name and no data. Taking that
  // part for an upload would replace the logo with nothing each time the name is edited.
  EXPECT_EQ(Get("page=SystemLogo&ct=1", ann_).body, "\x89PNG-bytes");

  // File name, type and content all say HTML here, so the refusal does not show which of the three
  // decided it.
  const Response text = PostMultipart({{"page", "SystemCompany"}, {"rw", "1"}, {"Name", "X"}},
                                      {{"ImageFile", "logo.html", "text/html", "<script>"}}, admin_);
  EXPECT_EQ(ErrorCode(text), "14002");
}

TEST_F(AdminPagesTest, LinksOnlyByPostAndOnlyWebAddresses) {
  EXPECT_EQ(Post("page=SystemLinks&rw=1&Do=Add&Name=%3Cb%3EWiki&URL=http%3A%2F%2Fwiki%2F%3Fa%3D1%26b%3D2",
                 admin_)
                .status,
            302);
  const Response evil =
      Post("page=SystemLinks&rw=1&Do=Add&Name=Evil&URL=javascript%3Aalert(1)", admin_);
  EXPECT_EQ(ErrorCode(evil), "10204");
  EXPECT_TRUE(Contains(evil.body, "not a web, file transfer or mail address"));
  // A GET that names the action does nothing.
  Get("page=SystemLinks&rw=1&Do=Add&Name=ByGet&URL=http://x/", admin_);

  // The links are checked on the portal, where users meet them, and not only on the administration
  // page that stores them.
  const Response portal = Get("", ann_);
  EXPECT_TRUE(Contains(portal.body, "<a href=\"http://wiki/?a=1&b=2\" rel=\"noopener noreferrer\">"
                                    "&lt;b&gt;Wiki</a>"))
      << portal.body;
  EXPECT_FALSE(Contains(portal.body, "Evil"));
  EXPECT_FALSE(Contains(portal.body, "ByGet"));

  const Response imported = PostMultipart(
      {{"page", "SystemLinks"}, {"rw", "1"}, {"Do", "Import"}, {"ItemName", "1"}},
      {{"File", "links.csv", "text/csv",
        "Name,URL,Memo\r\nDocs,https://docs/,manuals\r\n,http://blank/,x\r\n"}},
      admin_);
  EXPECT_EQ(imported.status, 200) << imported.raw;
  // The 3 is the line of the refused row with the heading line counted: "Name,URL,Memo" is 1, Docs
  // is 2 and the row without a name is 3. The Docs link is still imported, so one bad row does not
  // undo the others.
  EXPECT_TRUE(Contains(imported.body, "<td class=\"num\">3</td>")) << imported.body;
  EXPECT_TRUE(Contains(Get("", ann_).body, ">Docs</a>"));
}

TEST_F(AdminPagesTest, TheMaintenanceWindowAsUsersMeetIt) {
  // The window runs from 0:00 to 23:59 in UTC0, so it does not depend on the hour at which the
  // test runs. Decoded, the text is: Back <soon> & "later".
  const Response set = Post(
      "page=SystemMaintenanceTime&SetHour=0&SetMinute=0&EndHour=23&EndMinute=59&SystemTimezone=UTC0"
      "&Text=Back+%3Csoon%3E+%26+%22later%22",
      admin_);
  ASSERT_EQ(set.status, 302) << set.raw;
  const Response user = Get("", bob_);
  EXPECT_EQ(ErrorCode(user), "10105") << user.body;
  EXPECT_TRUE(Contains(user.body, "Back &lt;soon&gt; & &quot;later&quot;")) << user.body;
  const Response form = Get("page=SystemMaintenanceTime", admin_);
  EXPECT_TRUE(Contains(form.body, "name=\"EndMinute\" type=\"number\" min=\"0\" max=\"59\" value=\"59\""))
      << form.body;
  // The notice leads the administrator in.
  EXPECT_TRUE(Contains(user.body, "href=\"qrv4.exe?page=SystemAdmin\"")) << user.body;
  // Every page that lets only the administrator in stays open to the
  // administrator, as the maintenance page says; to anybody else it shows
  // the administrator's sign-in, never its data, and other pages the notice.
  const std::filesystem::path pages = std::string(SITE_DIRECTORY) + "/qrv4v2/page";
  int administration = 0;
  // The pages are found by their first line, not by a list, so a new page that opens with the
  // administrator check is tested without a change here. The file's stem is the name used in
  // "page=".
  for (const auto& entry : std::filesystem::directory_iterator(pages)) {
    std::ifstream file(entry.path());
    std::string first;
    std::getline(file, first);
    const std::string page = entry.path().stem().string();
    // With a start position of 0, rfind compares only at the beginning of the line, so the same
    // words further along do not count.
    if (first.rfind("'$System.Access \"Admin\"", 0) != 0) continue;
    ++administration;
    SCOPED_TRACE(page);
    const Response inside = Get("page=" + page, admin_);
    EXPECT_EQ(ErrorCode(inside), "") << inside.body;
    EXPECT_TRUE(Contains(inside.body, "</html>")) << inside.body;
    const Response outside = Get("page=" + page, bob_);
    EXPECT_NE(ErrorCode(outside), "10105");
    EXPECT_TRUE(Contains(outside.body, "name=\"_System\" value=\"Admin\"")) << outside.body;
  }
  // Guards against a loop that checks nothing: if the wording of that first line changed, every
  // page would be skipped and the test would still pass.
  EXPECT_GT(administration, 15);
  // A signed-out administrator signs in through the administration's page.
  const Response signed_in = Post("_System=Login&_Login=1&page=SystemAdmin&_Account=ann&Password=pw-ann", "");
  EXPECT_NE(ErrorCode(signed_in), "10105") << signed_in.body;
  // The login cookie has to be issued while the window is in force; without it an administrator
  // who had signed out could not come back to end the window.
  EXPECT_FALSE(signed_in.Cookie("Login").empty()) << signed_in.raw;
  // Being administrator opens only the administration during the window; on the users' pages the
  // same cookies meet the notice like anybody else's.
  for (const char* page : {"QVIndex", "QVCalendarMonth", "AddressIndex"}) {
    EXPECT_EQ(ErrorCode(Get(std::string("page=") + page, admin_)), "10105") << page;
  }
  // The window has to be lifted before the refused zones are tried, because Bob's error-free
  // portal is what shows that they set nothing.
  EXPECT_EQ(Post("page=SystemMaintenanceTime&Cancel=1", admin_).status, 302);
  EXPECT_EQ(ErrorCode(Get("", bob_)), "");
  // A zone the system does not know as typed is refused with the form again,
  // filled in, and nothing is set; the hint names tz names.
  for (const char* zone : {"Tokyo", "JST%2B-9"}) {
    // "JST%2B-9" arrives as "JST+-9"; a bare plus sign would be decoded as a space and test
    // another value.
    const Response refused = Post(std::string("page=SystemMaintenanceTime&SetHour=1&SetMinute=0"
                                              "&EndHour=2&EndMinute=0&Text=Later&SystemTimezone=") +
                                      zone,
                                  admin_);
    EXPECT_EQ(ErrorCode(refused), "8193") << zone << refused.body;
    EXPECT_TRUE(Contains(refused.body,
                         "name=\"EndHour\" type=\"number\" "
                         "min=\"0\" max=\"24\" value=\"2\" required"))
        << refused.body;
    EXPECT_TRUE(Contains(refused.body, "Asia/Tokyo")) << refused.body;
    EXPECT_EQ(ErrorCode(Get("", bob_)), "") << zone;
  }
}

TEST_F(AdminPagesTest, TheAccessListAndThePassword) {
  // Ann posts this list, and it names only Bob. It is refused with 14103, while the same request
  // naming her is accepted.
  EXPECT_EQ(ErrorCode(Post("page=SystemAccess&Do=List&UID=" + std::to_string(bob_id_), admin_)), "14103");
  EXPECT_EQ(Post("page=SystemAccess&Do=List&UID=" + std::to_string(ann_id_), admin_).status, 302);
  EXPECT_TRUE(Contains(Get("page=SystemAccess", admin_).body,
                       "value=\"" + std::to_string(ann_id_) + "\" checked"));
  // Bob knows the password but is not on the list.
  const Response bob = Post("_System=Admin&Password=admin+pw&page=SystemAdmin", bob_);
  EXPECT_EQ(ErrorCode(bob), "10104") << bob.body;

  EXPECT_EQ(ErrorCode(Post("page=SystemAccess&Do=Password&Password=a&Retype=b", admin_)), "10203");
  EXPECT_EQ(Post("page=SystemAccess&Do=Password&Password=new+pw&Retype=new+pw", admin_).status, 302);
  // Sent with ann_ and not admin_, so that the new password itself has to let her in.
  const Response again = Post("_System=Admin&Password=new+pw&page=SystemAdmin", ann_);
  EXPECT_TRUE(Contains(again.body, "entered administration")) << again.body;
}

TEST_F(AdminPagesTest, UsersAndGroups) {
  ASSERT_EQ(Post("page=SystemGroups&rw=1&Do=Add&Name=Sales", admin_).status, 302);
  const Response groups = Get("page=SystemGroups", admin_);
  // Takes the first group id on the page, which is that of Sales as the group just added. The
  // marker name="GID" value=" is 18 characters long, hence the 18 in the substr below; the id runs
  // from there to the next quote.
  const size_t at = groups.body.find("name=\"GID\" value=\"");
  ASSERT_NE(at, std::string::npos) << groups.body;
  const std::string sales = groups.body.substr(at + 18, groups.body.find('"', at + 18) - at - 18);
  const Response added = Post("page=SystemUser&rw=1&Name=Dana+%3Cb%3E&Account=dana&Password=pw1"
                              "&Retype=pw1&GID=" + sales + "&FirstGID=" + sales, admin_);
  ASSERT_EQ(added.status, 302) << added.body;
  const Response list = Get("page=SystemUsers", admin_);
  EXPECT_TRUE(Contains(list.body, ">Dana &lt;b&gt;</a></td>")) << list.body;
  EXPECT_TRUE(Contains(list.body, ">Bob</a></td>"));
  EXPECT_TRUE(Contains(list.body, "<span class=\"status ok\">Sales</span>")) << list.body;
  EXPECT_TRUE(Contains(Get("page=SystemGroups", admin_).body, "primary group"));
  EXPECT_TRUE(Contains(groups.body, "Who belongs to a group is set on each user's page"));

  // The user CSV: a name that is markup, and an account used twice.
  const Response imported = PostMultipart(
      {{"page", "SystemUserImport"}, {"rw", "1"}, {"Do", "Users"}, {"ItemName", "1"}},
      {{"File", "users.csv", "text/csv",
        "id,account,name,mail,url,tel,password,group\r\n,img,<img src=x onerror=alert(1)>,,,,p,\r\n"
        ",eli,Eli Park,,,,p,Sales\r\n,dana,Other Dana,,,,p,\r\n"}},
      admin_);
  EXPECT_EQ(imported.status, 200) << imported.raw;
  EXPECT_TRUE(Contains(imported.body, "<td class=\"num\">4</td><td class=\"num\">14102</td>"))
      << imported.body;
  ASSERT_EQ(Post("page=SystemUser&rw=1&Name=Open&Password=&Retype=", admin_).status, 302);
  const Response after = Get("page=SystemUsers", admin_);
  EXPECT_TRUE(Contains(after.body, ">Open</a> <span class=\"status bad\">No password</span>"));
  EXPECT_TRUE(Contains(after.body, "&lt;img src=x onerror=alert(1)&gt;")) << after.body;
  EXPECT_FALSE(Contains(after.body, "<img src=x"));

  // A user without the administrator password changes nothing.
  const Response forged = Post("page=SystemUser&rw=1&Name=Mallory&Password=&Retype=", ann_);
  EXPECT_TRUE(Contains(forged.body, "name=\"_System\" value=\"Admin\"")) << forged.body;
  EXPECT_FALSE(Contains(Get("page=SystemUsers", admin_).body, "Mallory"));
}

// The value of the last `name="NAME" value="..."` before the text `before`.
std::string FormValue(const std::string& body, const std::string& name, const std::string& before) {
  const size_t to = body.find(before);
  const std::string marker = "name=\"" + name + "\" value=\"";
  // The check for npos is needed: rfind with npos as its position searches the whole body, so a
  // missing `before` would yield the page's last field of that name instead of "". Callers pass an
  // entry's subject to get the id written just ahead of it.
  const size_t at = to == std::string::npos ? std::string::npos : body.rfind(marker, to);
  if (at == std::string::npos) return "";
  const size_t start = at + marker.size();
  return body.substr(start, body.find('"', start) - start);
}

TEST_F(AdminPagesTest, TheNewsFeedIsShownEscapedAndLinkedOnlyToWebAddresses) {
  instance_.InstallCatalogs();
  // The feed is one flat form whose names repeat, so the order of the fields carries the
  // structure. Category c1 under News gets m1 and m2, each followed by its own subject, time and
  // address; the second Source starts the calendar with k1 and h1. Moving a field would attach it
  // to another entry.
  const std::string feed =
      "page=SystemNewsDistribute&Source=News&Category=c1&Name=Tech+%3Ci%3E&Span=30"
      "&Message=m1&Subject=%3Cscript%3Ealert(1)%3C%2Fscript%3E&TimeStamp=ts.1900000000"
      "&URL=https%3A%2F%2Fnews.example.org%2F1&CategoryID=c1"
      "&Message=m2&Subject=Second&TimeStamp=ts.1900000100&URL=javascript%3Aalert(2)&CategoryID=c1"
      "&Source=Calendar&Category=k1&Name=Holidays&Span=100"
      "&Message=h1&Subject=Founding+day&Date=2030%2F5%2F3&CategoryID=k1";
  const Response posted = Post(feed, admin_);
  ASSERT_EQ(posted.status, 302) << posted.raw;
  // The outcome is looked for in the raw response because the answer is a redirect, whose result
  // is not in a page's body.
  EXPECT_TRUE(Contains(posted.raw, "Outcome=Done")) << posted.raw;
  // A second feed at once is not due.
  EXPECT_TRUE(Contains(Post(feed, admin_).raw, "Outcome=NotDue"));
  EXPECT_TRUE(Contains(Get("page=SystemNews", admin_).body, "<td>Tech &lt;i&gt;</td>"));
  // Only the administrator distributes.
  EXPECT_TRUE(Contains(Post(feed, ann_).body, "name=\"_System\" value=\"Admin\""));

  ASSERT_EQ(Post("page=QVNews&Do=Subscribe&News=c1&Calendar=k1", ann_).status, 302);
  const Response news = Get("page=QVNews", ann_);
  // The page says where the feed comes from, and each entry shows its
  // date: a calendar entry the day it is about, news its arrival.
  EXPECT_TRUE(Contains(news.body, "id=\"feed-source\"")) << news.body;
  EXPECT_TRUE(Contains(news.body, "SystemNewsDistribute"));
  // Dates in the reader's language and format, never the stored literal
  // nor an order of day and month that can be misread.
  struct Dated {
    // Appended to Ann's cookies as it stands, hence the leading "; ". Empty means her cookies
    // without a language.
    const char* language;
    const char* calendar;
    // The time of entry m2: 1900000100 is 17 March 2030, 17:48:20 in UTC, and 10:48 is expected,
    // seven hours behind. The page thus shows a local time and not the UTC value; m1, 100 seconds
    // earlier, would read 10:46.
    const char* news;
  } dated[] = {
      {"", "Fri, May 3, 2030", "Sun, Mar 17, 2030 10:48 AM"},
      {"; lc=ja_JP.UTF-8", "2030/05/03(金)", "2030/03/17(日) 10:48"},
  };
  for (const Dated& d : dated) {
    const std::string body = Get("page=QVNews", ann_ + d.language).body;
    EXPECT_TRUE(Contains(body, std::string("<span class=\"muted entry-date\">") + d.calendar + "</span>"))
        << d.language << body;
    EXPECT_TRUE(Contains(body, std::string("<span class=\"muted entry-date\">") + d.news + "</span>"))
        << d.language;
    const std::string opened =
        Get("page=QVNews&ID=" + FormValue(body, "ID", "Founding day"), ann_ + d.language).body;
    EXPECT_TRUE(Contains(opened, std::string("<p class=\"hint\">") + d.calendar + "</p>"))
        << d.language << opened;
    EXPECT_FALSE(Contains(opened, "da.2030")) << d.language;
  }
  // The administration's page says how a feed is written, with an example
  // whose dates are read as the feed reads them.
  const std::string format = Get("page=SystemNews", admin_).body;
  EXPECT_TRUE(Contains(format, "id=\"feed-format\""));
  EXPECT_TRUE(Contains(format, "Date=2030/5/3")) << format;
  EXPECT_TRUE(Contains(format, "TimeStamp=2030/5/1 5:45"));
  EXPECT_TRUE(Contains(format, "year/month/day hour:minute"));
  EXPECT_TRUE(Contains(news.body, "&lt;script&gt;alert(1)&lt;/script&gt;")) << news.body;
  EXPECT_FALSE(Contains(news.body, "<script>alert"));
  // Entry m2 was sent with a javascript address. The entry itself is kept and listed, but the
  // address appears nowhere on the page.
  EXPECT_FALSE(Contains(news.body, "javascript:"));
  EXPECT_TRUE(Contains(news.body, "value=\"c1\" checked")) << news.body;
  EXPECT_TRUE(Contains(Get("", ann_).body, "page=QVNews"));

  // Opening an entry marks it read and shows its link.
  const std::string id = FormValue(news.body, "ID", "Second");
  ASSERT_FALSE(id.empty()) << news.body;
  const Response opened = Post("page=QVNews&Do=Open&ID=" + id, ann_);
  ASSERT_EQ(opened.status, 302);
  const Response shown = Get("page=QVNews&ID=" + id, ann_);
  EXPECT_TRUE(Contains(shown.body, "<h3 id=\"news-opened\"><bdi>Second</bdi></h3>")) << shown.body;
  EXPECT_FALSE(Contains(shown.body, "Read the whole article")) << "no web address";
  // The subject is searched for in its escaped form, since that is how the page writes it; the raw
  // "<script>" would not be found and the id would be empty.
  const std::string first = FormValue(shown.body, "ID", "&lt;script&gt;");
  EXPECT_TRUE(Contains(Get("page=QVNews&ID=" + first, ann_).body,
                       "href=\"https://news.example.org/1\" rel=\"noopener noreferrer\""));

  // Hidden by the administrator: no news for users.
  ASSERT_EQ(Post("page=SystemNews&rw=1&Do=General&Level=None", admin_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVNews", ann_).body, "does not show news"));
  // The portal's link to the news goes too. The same link was found above while news was shown, so
  // its absence here comes from the new level.
  EXPECT_FALSE(Contains(Get("", ann_).body, "page=QVNews"));
}

TEST_F(AdminPagesTest, AUsersDataIsImportedFromAFile) {
  const std::string file =
      "Version,,5,0\r\nUser,Bob,Bob Reading\r\n"
      "PersonalHeaderMenu,System,CalendarWeek,Schedule,\r\n"
      "PersonalHeaderMenu,Separator,,,\r\n"
      "PersonalHeaderMenu,Link,,<b>Wiki</b>,https://wiki.example.org/\r\n"
      "PersonalLink,Intranet,https://intranet.example.org/,\r\n";
  const std::string bob = std::to_string(bob_id_);
  // ID chooses the user who receives the data, and the file's own User line has to name the same
  // one. Here both are Bob.
  const Response imported = PostMultipart({{"page", "SystemUserData"}, {"rw", "1"}, {"ID", bob}},
                                          {{"File", "bob.csv", "text/csv", file}}, admin_);
  ASSERT_EQ(imported.status, 302) << imported.raw;
  const Response shown = Get("page=SystemUserData&ID=" + bob, admin_);
  EXPECT_TRUE(Contains(shown.body, "Schedule <span class=\"hint\">(CalendarWeek)</span>"))
      << shown.body;
  EXPECT_TRUE(Contains(shown.body, "&lt;b&gt;Wiki&lt;/b&gt;"));
  EXPECT_TRUE(Contains(shown.body, "Intranet"));
  // Bob's portal has exactly that menu.
  const Response portal = Get("", bob_);
  EXPECT_TRUE(Contains(portal.body, "page=CalendarWeek\">Schedule</a>")) << portal.body;
  // The import replaces the menu and does not add to it, so an entry the file does not list is
  // gone from the portal.
  EXPECT_FALSE(Contains(portal.body, "page=MyFolderIndex"));

  const Response refused = PostMultipart(
      {{"page", "SystemUserData"}, {"rw", "1"}, {"ID", bob}},
      {{"File", "ann.csv", "text/csv", "Version,,5,0\r\nUser,Ann\r\nPersonalLink,X,https://x/,\r\n"}},
      admin_);
  // The ID is still Bob's but the file's User line names Ann, so the whole file is refused and its
  // link "X" must not turn up among Bob's data.
  EXPECT_EQ(ErrorCode(refused), "14132");
  EXPECT_TRUE(Contains(refused.body, "another user's data")) << refused.body;
  EXPECT_FALSE(Contains(Get("page=SystemUserData&ID=" + bob, admin_).body, ">X <span"));
}

}  // namespace
