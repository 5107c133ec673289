// The personal settings pages and the start menus as a browser meets them:
// qrv4.exe run as CGI against a temporary instance with the site's own
// pages. What they guard: a login before every page, changes only by POST,
// stored texts written escaped, the user's zone and locale on the next
// page, pictures only of the office's or the viewer's own start menu and
// only as images, the portal drawing every kind of menu entry.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;
using cgitest::ErrorCode;

// Counts overlapping places too, since each search resumes one character after the last hit: "aa"
// stands twice in "aaa", at 0 and at 1. Callers pass a non-empty part; an empty one would match at
// every position.
size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The value of the first attribute `name="..."` after the end of `anchor`.
std::string ValueAfter(const std::string& text, const std::string& anchor,
                       const std::string& attribute) {
  // A missing anchor, a missing attribute and an empty value all give "", so a caller that needs
  // the value asserts that it is not empty before it builds a request with it.
  const size_t from = text.find(anchor);
  if (from == std::string::npos) return "";
  const std::string key = attribute + "=\"";
  // The search starts past the anchor, because an anchor may hold the same attribute: after
  // `name="MenuType" value="Link">` the next `value="` is found, not the anchor's own "Link".
  const size_t at = text.find(key, from + anchor.size());
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  // The count runs from the opening quote to the next one. Without a closing quote, find gives
  // npos and substr simply takes the rest of the text.
  return text.substr(start, text.find('"', start) - start);
}

// The PNG signature and some text, not a picture that could be drawn. It holds no zero byte, so it
// converts whole to std::string both when it is uploaded and when the served body is compared with
// it.
const char kPng[] = "\x89PNG\r\n\x1a\n-picture";

// Gives each test two signed-in users and an administrator, each as a cookie string to hand to
// Get, Post or PostMultipart. The administrator is Ann with one more cookie, so a test that
// compares ann_ with admin_ sees the effect of the administrator password alone.
class PersonalPagesTest : public cgitest::OfficeTest {
 protected:
  // The order counts: the administrator password must be set before SignInAdministrator posts it,
  // and Ann's cookies must exist before the administrator's are built on them. A failed ASSERT
  // here keeps the test body from running.
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    // The name holds markup on purpose, so that a page listing Bob shows whether stored names are
    // written escaped, as "Bob &lt;b&gt;".
    bob_id_ = AddSignedInUser("bob", "Bob <b>", "pw-bob", &bob_);
    Response login;
    admin_ = SignInAdministrator(ann_, "SystemAdmin", &login);
    // Checks the answer and not just the cookie string, since admin_ gets its "QVAdmin=" part even
    // when the sign-in gave no such cookie.
    ASSERT_TRUE(Contains(login.body, "entered administration")) << login.raw;
  }
  // Runs the request on the instance directly and not through Send, so utc_ and clock_ have no
  // effect on a request posted this way.
  Response PostMultipart(const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::vector<cgitest::UploadPart>& files, const std::string& cookies) {
    return instance_.Run(cgitest::MultipartPost(fields, files, cookies));
  }

  int32_t ann_id_ = 0;
  int32_t bob_id_ = 0;
  // The Cookie header of each browser: "Login=..." for the two users, and for admin_ the whole of
  // ann_ followed by "; QVAdmin=...".
  std::string ann_;
  std::string bob_;
  std::string admin_;
};

// The pages that ask for a login and nothing more; the office's start menu page is checked apart
// from them because it also needs the administrator password.
const char* const kPages[] = {"QVPersonal", "QVPersonalPassword", "QVPersonalGroups",
                              "QVPersonalLinks", "QVPersonalMenus"};

// Asks for each page first without cookies, which must bring the login form, then as Ann. The
// office's start menu goes one step further: Ann's login alone brings the administrator's form,
// and admin_ brings the page.
TEST_F(PersonalPagesTest, EveryPageNeedsALoginAndTheStartMenuTheAdministrator) {
  for (const char* page : kPages) {
    const Response out = Get(std::string("page=") + page, "");
    EXPECT_TRUE(Contains(out.body, "name=\"_System\" value=\"Login\"")) << page << out.body;
    const Response in = Get(std::string("page=") + page, ann_);
    EXPECT_EQ(in.status, 200) << page;
    EXPECT_EQ(ErrorCode(in), "") << page << in.body;
    // The closing tag shows that the page was written to its end; the status alone would not tell
    // a page that broke off half way.
    EXPECT_TRUE(Contains(in.body, "</html>")) << page << in.body;
  }
  const Response portal = Get("", ann_);
  EXPECT_TRUE(Contains(portal.body, "page=QVPersonal\">Personal settings</a>")) << portal.body;
  EXPECT_TRUE(Contains(Get("page=SystemStartMenu", ann_).body, "name=\"_System\" value=\"Admin\""));
  EXPECT_TRUE(Contains(Get("page=SystemAdmin", admin_).body, "page=SystemStartMenu"));
  const Response start = Get("page=SystemStartMenu", admin_);
  EXPECT_EQ(ErrorCode(start), "") << start.body;
  EXPECT_TRUE(Contains(start.body, "</html>")) << start.body;
  // A POST without the administrator password adds nothing.
  Post("page=SystemStartMenu&rw=1&Do=Add&MenuType=Link&Name=Sneaky&URL=%2Fx", ann_);
  // Read with admin_, because ann_ would get only the password form here, and the name would be
  // missing from that whether or not the entry had been stored.
  EXPECT_FALSE(Contains(Get("page=SystemStartMenu", admin_).body, "Sneaky"));
}

TEST_F(PersonalPagesTest, ProfileZoneAndLocaleTakeEffectOnTheNextPage) {
  // A GET that names the fields changes nothing.
  Get("page=QVPersonal&rw=1&UserTimezone=JST-9&Tel=999", ann_);
  // Read back with a second request, since the answer to the GET above could echo the sent fields
  // without having stored them.
  EXPECT_FALSE(Contains(Get("page=QVPersonal", ann_).body, "value=\"999\""));

  // Taken before the save and again after the page is read, so the moment the page shows lies
  // between the two.
  const std::time_t before = std::time(nullptr);
  // Yomi is sent as "<ann>" in URL encoding, to be found escaped in the field afterwards. A saved
  // form answers with a redirect, hence 302 and a separate GET for the result.
  const Response saved = Post(
      "page=QVPersonal&rw=1&Yomi=%3Cann%3E&Tel=123&UserTimezone=JST-9&UserLocale=ja_JP.UTF-8"
      "&LocalEncoding=UTF-8&TimeNotation=24&FirstGID=0",
      ann_);
  ASSERT_EQ(saved.status, 302) << saved.raw;
  const Response page = Get("page=QVPersonal", ann_);
  const std::time_t after = std::time(nullptr);
  EXPECT_TRUE(Contains(page.body, "value=\"&lt;ann&gt;\"")) << page.body;
  EXPECT_TRUE(Contains(page.body, "<option value=\"JST-9\" selected>")) << page.body;
  EXPECT_TRUE(Contains(page.body, "<option value=\"ja_JP.UTF-8\" selected>"));
  EXPECT_TRUE(Contains(page.body, "<option value=\"24\" selected>"));
  // The date and the hour in Tokyo, on the 24-hour clock. (This instance
  // has no catalogs: the Japanese texts are the browser journey's.)
  const size_t now = page.body.find("id=\"now\"");
  ASSERT_NE(now, std::string::npos);
  // Cuts out the text from the "now" mark to the end of its paragraph, so that a time elsewhere on
  // the page cannot satisfy the check.
  const std::string line = page.body.substr(now, page.body.find("</p>", now) - now);
  bool hour_found = false;
  // Either hour will do, as the clock may pass the full hour between the two readings: with
  // 05:59:59 UTC before and 06:00:00 after, both " 14:" and " 15:" are accepted.
  for (std::time_t t : {before, after}) {
    // In the POSIX form the sign is turned round: JST-9 is nine hours ahead of UTC. Adding them
    // and reading the sum with gmtime_r gives Tokyo's hour without touching the zone of the test
    // process.
    std::time_t tokyo = t + 9 * 3600;
    std::tm parts{};
    gmtime_r(&tokyo, &parts);
    char hour[16];
    // The blank before and the colon after keep minutes from passing for the hour: at nine the
    // text is " 09:", which "14:09" does not contain.
    std::snprintf(hour, sizeof hour, " %02d:", parts.tm_hour);
    hour_found = hour_found || Contains(line, hour);
  }
  EXPECT_TRUE(hour_found) << line;

  // Another user keeps the office's zone and English.
  const Response bob = Get("page=QVPersonal", bob_);
  // The zone, the locale and the words of the page belong to the user who saved them, so Ann's
  // choice must not reach Bob's page.
  EXPECT_FALSE(Contains(bob.body, "<option value=\"JST-9\" selected>")) << bob.body;
  EXPECT_TRUE(Contains(bob.body, "Time zone"));

  // A zone the list does not offer stays chosen.
  ASSERT_EQ(Post("page=QVPersonal&rw=1&UserTimezone=EST5&UserLocale=en_US.UTF-8&FirstGID=0", ann_)
                .status,
            302);
  // The stored text serves as both value and caption. Were it missing from the list, no option
  // would stand for it, and the next save of the form would replace the zone with another.
  EXPECT_TRUE(Contains(Get("page=QVPersonal", ann_).body, "<option value=\"EST5\" selected>EST5</option>"));
}

// Follows one group through its life: added with Bob as member and as primary group, renamed
// without members, deleted. Its name starts with "<i>", so each page that shows it must escape it.
TEST_F(PersonalPagesTest, GroupsWithMembersAndThePrimaryGroup) {
  const std::string bob = std::to_string(bob_id_);
  // UID names a member and Top=1 makes the group the primary one; both show up on the page read
  // next.
  ASSERT_EQ(Post("page=QVPersonalGroups&rw=1&Do=Add&Name=%3Ci%3ETeam&UID=" + bob + "&Top=1", ann_).status,
            302);
  const Response groups = Get("page=QVPersonalGroups", ann_);
  EXPECT_TRUE(Contains(groups.body, "&lt;i&gt;Team <span class=\"status ok\">primary group</span>"))
      << groups.body;
  EXPECT_TRUE(Contains(groups.body, "<li>Bob &lt;b&gt;</li>")) << groups.body;
  // Takes the first ID field of the page, which is this group's because Ann has added no other.
  const std::string id = ValueAfter(groups.body, "name=\"ID\"", "value");
  ASSERT_FALSE(id.empty());
  EXPECT_TRUE(Contains(groups.body, "name=\"UID\" value=\"" + bob + "\" checked"));
  // The profile offers it as the primary group, chosen.
  EXPECT_TRUE(Contains(Get("page=QVPersonal", ann_).body,
                       "<option value=\"" + id + "\" selected>&lt;i&gt;Team</option>"));
  // Nobody else sees it.
  EXPECT_FALSE(Contains(Get("page=QVPersonalGroups", bob_).body, "Team"));

  // The plus sign decodes to a blank, so this is a name of blanks only, and it is refused like an
  // unusable field.
  EXPECT_EQ(ErrorCode(Post("page=QVPersonalGroups&rw=1&Do=Add&Name=+", ann_)), "10204");
  // No UID is sent, as a browser leaves out unchecked boxes. The save takes that as an empty
  // member list and not as "unchanged", so Bob is gone from the group below.
  ASSERT_EQ(Post("page=QVPersonalGroups&rw=1&Do=Modify&ID=" + id + "&Name=Crew", ann_).status, 302);
  const Response renamed = Get("page=QVPersonalGroups", ann_);
  EXPECT_TRUE(Contains(renamed.body, ">Crew")) << renamed.body;
  EXPECT_FALSE(Contains(renamed.body, "<li>Bob &lt;b&gt;</li>"));
  ASSERT_EQ(Post("page=QVPersonalGroups&rw=1&Do=Delete&ID=" + id, ann_).status, 302);
  EXPECT_FALSE(Contains(Get("page=QVPersonalGroups", ann_).body, "Crew"));
}

// Ann's own links and the office's stand together on the portal, and the Show setting hides only
// the office's, and only for her.
TEST_F(PersonalPagesTest, OwnLinksAndHidingTheOfficeLinks) {
  ASSERT_EQ(Post("page=SystemLinks&rw=1&Do=Add&Name=Wiki&URL=http%3A%2F%2Fwiki%2F", admin_).status, 302);
  ASSERT_EQ(Post("page=QVPersonalLinks&Do=Add&Name=%3Cb%3EDocs%3C%2Fb%3E&URL=https%3A%2F%2Fdocs%2F", ann_)
                .status,
            302);
  // A javascript: address would run as script on a click, so it is refused when entered; the
  // portal below must not show the link either.
  EXPECT_EQ(ErrorCode(Post("page=QVPersonalLinks&Do=Add&Name=Evil&URL=javascript%3Aalert(1)", ann_)), "10204");
  Response portal = Get("", ann_);
  EXPECT_TRUE(Contains(portal.body, "<a href=\"https://docs/\" rel=\"noopener noreferrer\">"
                                    "&lt;b&gt;Docs&lt;/b&gt;</a>"))
      << portal.body;
  EXPECT_TRUE(Contains(portal.body, ">Wiki</a>"));
  EXPECT_FALSE(Contains(portal.body, "Evil"));

  // Without Show the box counts as unchecked, which hides the office's links; the same post with
  // Show=1 brings them back.
  ASSERT_EQ(Post("page=QVPersonalLinks&Do=View", ann_).status, 302);
  portal = Get("", ann_);
  EXPECT_TRUE(Contains(portal.body, "Docs")) << portal.body;
  EXPECT_FALSE(Contains(portal.body, ">Wiki</a>")) << portal.body;
  // Bob still sees the office's link, so Ann's choice hid it for her and did not delete it.
  EXPECT_TRUE(Contains(Get("", bob_).body, ">Wiki</a>"));
  EXPECT_FALSE(Contains(Get("page=QVPersonalLinks", ann_).body, "name=\"Show\" type=\"checkbox\" value=\"1\" checked"));
  ASSERT_EQ(Post("page=QVPersonalLinks&Do=View&Show=1", ann_).status, 302);
  EXPECT_TRUE(Contains(Get("", ann_).body, ">Wiki</a>"));
}

// Adds one entry of each type to the header menu, checks their order on the portal, changes the
// link, and then resets the menu to its modules.
TEST_F(PersonalPagesTest, TheHeaderMenuOnThePortal) {
  for (const char* entry :
       {"MenuType=Separator", "MenuType=Link&Name=%3Cb%3EHelp&URL=https%3A%2F%2Fhelp%2F",
        "MenuType=System&Module=CalendarWeek&ModuleName=Cal"}) {
    // The entries are added one by one because the portal is expected to list them in this order,
    // after the modules already there.
    ASSERT_EQ(Post(std::string("page=QVPersonalMenus&Do=AddHeader&") + entry, ann_).status, 302) << entry;
  }
  EXPECT_EQ(ErrorCode(Post("page=QVPersonalMenus&Do=AddHeader&MenuType=Link&Name=X&URL=javascript%3Ax",
                       ann_)),
            "10204");
  const Response portal = Get("", ann_);
  // The places of four texts in the page, compared below to check their order. The modules come
  // first, with Workflow as the one tested.
  const size_t workflow = portal.body.find(">Workflow</a>");
  const size_t separator = portal.body.find("<li class=\"separator\" role=\"separator\"></li>");
  const size_t help = portal.body.find("<a href=\"https://help/\" rel=\"noopener noreferrer\">&lt;b&gt;Help</a>");
  const size_t cal = portal.body.find("page=CalendarWeek\">Cal</a>");
  ASSERT_NE(workflow, std::string::npos) << portal.body;
  // npos is the largest size_t, so a missing text would count as last. The chain still proves that
  // all are there: cal is checked against npos, help lies before cal and separator before help.
  EXPECT_LT(workflow, separator);
  EXPECT_LT(separator, help);
  EXPECT_LT(help, cal);
  EXPECT_NE(cal, std::string::npos) << portal.body;

  const Response menus = Get("page=QVPersonalMenus", ann_);
  EXPECT_EQ(Count(menus.body, "<td>Separator</td>"), 1u) << menus.body;
  // A module entry's change form starts with a caption, its own or the
  // module's words, since the field may not be left blank.
  EXPECT_TRUE(Contains(menus.body, "name=\"ModuleName\" type=\"text\" value=\"Cal\" required"));
  EXPECT_TRUE(Contains(menus.body, "name=\"ModuleName\" type=\"text\" value=\"Workflow\" required"))
      << menus.body;
  EXPECT_FALSE(Contains(menus.body, "name=\"ModuleName\" type=\"text\" value=\"\" required"));
  // The anchor ends after the type's own value, so the next `value="` on the page is taken as the
  // entry's id. Help is the only link in this menu, so the first match is the right one.
  const std::string id = ValueAfter(menus.body, "name=\"MenuType\" value=\"Link\">", "value");
  ASSERT_FALSE(id.empty()) << menus.body;
  // A change names its entry by ID and sends the whole entry anew. A path on the same server is
  // accepted as URL just as a full address is.
  ASSERT_EQ(Post("page=QVPersonalMenus&Do=ModifyHeader&MenuType=Link&ID=" + id +
                     "&Name=Manual&URL=%2Fmanual",
                 ann_)
                .status,
            302);
  EXPECT_TRUE(Contains(Get("", ann_).body, "<a href=\"/manual\" rel=\"noopener noreferrer\">Manual</a>"));

  ASSERT_EQ(Post("page=QVPersonalMenus&Do=ResetHeader", ann_).status, 302);
  const Response reset = Get("", ann_);
  EXPECT_FALSE(Contains(reset.body, "separator")) << reset.body;
  EXPECT_FALSE(Contains(reset.body, "Manual"));
  // Counts only up to the end of the navigation, as the page's other lists may hold links too. A
  // separator does not count, since its "<li" carries a class.
  EXPECT_EQ(Count(reset.body.substr(0, reset.body.find("</nav>")), "<li><a href="), 10u) << reset.body;
}

// A change of a start menu link with a picture, sent as the upload form
// sends it over a change saved meanwhile, comes back as its form: the
// fields as sent, the entry's values now, and word that the picture must
// be chosen again; neither the entry nor its picture changed.
TEST_F(PersonalPagesTest, AStaleChangeOfAStartMenuLinkComesBackAsItsForm) {
  // One row for each page with a start menu: the values of Do that add and change an entry there,
  // the Menu value its pictures are fetched with, and whether the page needs the administrator's
  // cookies.
  const struct {
    const char* page;
    const char* add;
    const char* modify;
    const char* menu;  // of the picture page
    bool admin;
  } table[] = {
      {"QVPersonalMenus", "AddStart", "ModifyStart", "Personal", false},
      {"SystemStartMenu", "Add", "Modify", "System", true},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.page);
    const std::string& cookies = row.admin ? admin_ : ann_;
    std::vector<std::pair<std::string, std::string>> add = {
        {"page", row.page}, {"Do", row.add}, {"MenuType", "Link"}, {"Name", "Wiki"}, {"URL", "/wiki"}};
    // Only the administration's page is sent rw=1 here; the personal menus page takes its changes
    // without it.
    if (row.admin) add.push_back({"rw", "1"});
    ASSERT_EQ(PostMultipart(add, {{"ImageFile", "pic.png", "image/png", kPng}}, cookies).status, 302);
    // Reads the fields of the entry's form as a browser would hold them after opening the page,
    // hidden ones included; both changes below are built from this one reading.
    const std::vector<cgitest::FormField> opened =
        cgitest::FormFields(Get("page=" + std::string(row.page), cookies).body, "Name=Wiki");
    const std::string id = cgitest::FieldValue(opened, "ID");
    const std::string stamp = cgitest::FieldValue(opened, "EditStamp");
    // An empty stamp would mean that the form carries none, and std::stoi further down would throw
    // on it.
    ASSERT_NE(stamp, "");
    // Copies the opened fields at each call, so both calls send the same EditStamp. The first one
    // matches and is saved; by the second the entry has moved on, which makes that one stale. The
    // name also goes into the picture's address and bytes, which tells later whose picture was
    // stored.
    const auto change = [&](const std::string& name) {
      std::vector<cgitest::FormField> fields = opened;
      cgitest::SetField(fields, "Name", name);
      cgitest::SetField(fields, "ImageURL", "/pictures/" + name);
      cgitest::SetField(fields, "Do", row.modify);
      return PostMultipart(fields, {{"ImageFile", "new.gif", "image/gif", "GIF89a-" + name}}, cookies);
    };
    ASSERT_EQ(change("First").status, 302);

    // The refusal is a page with status 200 and error 10110, not a redirect, because the form
    // comes back with what was sent.
    const Response refused = change("Second <b>");
    EXPECT_EQ(refused.status, 200) << refused.body;
    EXPECT_EQ(ErrorCode(refused), "10110");
    EXPECT_TRUE(Contains(refused.body, "id=\"edited-meanwhile\"")) << refused.body;
    EXPECT_TRUE(Contains(refused.body, "<dd>First</dd>")) << "the entry's name now";
    EXPECT_TRUE(Contains(refused.body, "id=\"files-again\"")) << refused.body;
    const std::vector<cgitest::FormField> kept = cgitest::FormFields(refused.body, "ID=" + id);
    EXPECT_EQ(cgitest::FieldValue(kept, "Name"), "Second <b>") << refused.body;
    EXPECT_EQ(cgitest::FieldValue(kept, "URL"), "/wiki");
    EXPECT_EQ(cgitest::FieldValue(kept, "ImageURL"), "/pictures/Second <b>");
    // The form that comes back carries the entry's present stamp, so sending it again would be
    // accepted: opened at 1, the entry stands at 2 after "First", and 2 is what the form must
    // hold.
    EXPECT_EQ(cgitest::FieldValue(kept, "EditStamp"), std::to_string(std::stoi(stamp) + 1));

    EXPECT_EQ(cgitest::FieldValue(cgitest::FormFields(Get("page=" + std::string(row.page), cookies).body,
                                                      "ID=" + id),
                                  "Name"),
              "First");
    // Each change sent its own bytes, "GIF89a-First" and then "GIF89a-Second <b>", so the body
    // served shows which upload was kept.
    EXPECT_EQ(Get("page=QVMenuPicture&ct=1&Menu=" + std::string(row.menu) + "&ID=" + id, cookies).body,
              "GIF89a-First")
        << "the refused picture was not stored";
  }
}

// Adds a picture entry to the office's start menu and one to Ann's, and checks who may fetch which
// picture, what hiding, resetting and deleting leave behind, and that emptying one menu touches no
// other.
TEST_F(PersonalPagesTest, StartMenusAndTheirPictures) {
  const Response office = PostMultipart(
      {{"page", "SystemStartMenu"}, {"rw", "1"}, {"Do", "Add"}, {"MenuType", "Link"},
       {"Name", "<Intranet>"}, {"URL", "https://intra/"}},
      {{"ImageFile", "pic.png", "image/png", kPng}}, admin_);
  ASSERT_EQ(office.status, 302) << office.raw;
  const Response mine = PostMultipart(
      {{"page", "QVPersonalMenus"}, {"Do", "AddStart"}, {"MenuType", "Link"}, {"Name", "Mine"},
       {"URL", "/mine"}},
      {{"ImageFile", "me.gif", "image/gif", "GIF89a-mine"}}, ann_);
  ASSERT_EQ(mine.status, 302) << mine.raw;
  // An upload that is no picture is refused with 14002, which keeps an HTML file from being served
  // from the office's own address.
  EXPECT_EQ(ErrorCode(PostMultipart({{"page", "QVPersonalMenus"}, {"Do", "AddStart"}, {"MenuType", "Link"},
                                 {"Name", "Page"}, {"URL", "/p"}},
                                {{"ImageFile", "x.html", "text/html", "<script>"}}, ann_)),
            "14002");

  const Response portal = Get("", ann_);
  const size_t at = portal.body.find("page=QVMenuPicture&amp;ct=1&amp;Menu=System&amp;ID=");
  ASSERT_NE(at, std::string::npos) << portal.body;
  // 51 is the length of the text searched for above, so the id starts there and runs to the quote
  // that ends the address. For the personal entry below it is 53, as "Personal" is two letters
  // longer than "System". Change the search text and the number together.
  const std::string office_id = portal.body.substr(at + 51, portal.body.find('"', at) - at - 51);
  EXPECT_TRUE(Contains(portal.body, "&lt;Intranet&gt;</a>"));
  const size_t mat = portal.body.find("page=QVMenuPicture&amp;ct=1&amp;Menu=Personal&amp;ID=");
  ASSERT_NE(mat, std::string::npos) << portal.body;
  const std::string my_id = portal.body.substr(mat + 53, portal.body.find('"', mat) - mat - 53);
  EXPECT_LT(at, mat);  // the office's entries first

  // Bob fetches it with a plain login: the office's pictures are for every user, not only for the
  // administrator who stored them.
  const Response picture = Get("page=QVMenuPicture&ct=1&Menu=System&ID=" + office_id, bob_);
  EXPECT_EQ(picture.Header("Content-Type"), "image/png") << picture.raw;
  EXPECT_EQ(picture.body, std::string(kPng));
  // The nosniff header tells the browser to keep to the declared type and not to guess another
  // from the bytes.
  EXPECT_EQ(picture.Header("X-Content-Type-Options"), "nosniff");
  // A personal entry records only that it has a picture: sent as PNG.
  const Response own = Get("page=QVMenuPicture&ct=1&Menu=Personal&ID=" + my_id, ann_);
  EXPECT_EQ(own.Header("Content-Type"), "image/png") << own.raw;
  EXPECT_EQ(own.body, "GIF89a-mine");
  EXPECT_EQ(own.Header("X-Content-Type-Options"), "nosniff");
  // Another user's entry, an id of no start menu entry: nothing.
  for (const std::string& query :
       {"Menu=Personal&ID=" + my_id, "Menu=System&ID=" + my_id, "Menu=System&ID=" + std::to_string(ann_id_)}) {
    // The queries ask for Ann's entry as Bob, for her personal entry as if it were the office's,
    // and for a user's id. Each must give the same empty text answer, so that it does not tell
    // whether the id exists.
    const Response none = Get("page=QVMenuPicture&ct=1&" + query, bob_);
    EXPECT_EQ(none.Header("Content-Type"), "text/plain") << query << none.raw;
    EXPECT_EQ(none.body, "") << query;
  }

  // Hiding the office's start menu leaves the user's own.
  ASSERT_EQ(Post("page=QVPersonalMenus&Do=StartView", ann_).status, 302);
  Response hidden = Get("", ann_);
  EXPECT_FALSE(Contains(hidden.body, "Intranet")) << hidden.body;
  EXPECT_TRUE(Contains(hidden.body, "Mine</a>"));
  // Hiding is Ann's own setting; Bob's portal keeps the office's entry.
  EXPECT_TRUE(Contains(Get("", bob_).body, "Intranet"));
  ASSERT_EQ(Post("page=QVPersonalMenus&Do=StartView&Show=1", ann_).status, 302);
  EXPECT_TRUE(Contains(Get("", ann_).body, "Intranet"));

  // The office's reset leaves the ten modules and deletes the picture.
  ASSERT_EQ(Post("page=SystemStartMenu&rw=1&Do=Reset", admin_).status, 302);
  const Response reset = Get("", ann_);
  EXPECT_FALSE(Contains(reset.body, "Intranet"));
  // Asked for with the id noted earlier, because the portal no longer links to the picture after
  // the reset.
  EXPECT_EQ(Get("page=QVMenuPicture&ct=1&Menu=System&ID=" + office_id, ann_).body, "");
  ASSERT_EQ(Post("page=QVPersonalMenus&Do=DeleteStart&ID=" + my_id, ann_).status, 302);
  EXPECT_FALSE(Contains(Get("", ann_).body, "Mine</a>"));

  // Emptying one's start menu deletes every entry the form listed, with
  // its picture; another user's entry named in the post stays.
  const Response bobs = Post("page=QVPersonalMenus&Do=AddStart&MenuType=Link&Name=Bobs&URL=/b", bob_);
  ASSERT_EQ(bobs.status, 302) << bobs.raw;
  // Two entries, so that the clearing has more than one to delete; each has a picture that must go
  // with it.
  for (const char* name : {"One", "Two"}) {
    ASSERT_EQ(PostMultipart({{"page", "QVPersonalMenus"}, {"Do", "AddStart"}, {"MenuType", "Link"},
                             {"Name", name}, {"URL", "/x"}},
                            {{"ImageFile", "me.gif", "image/gif", "GIF89a-two"}}, ann_)
                  .status,
              302);
  }
  const std::string menus = Get("page=QVPersonalMenus", ann_).body;
  const size_t form = menus.find("id=\"start-clear\"");
  ASSERT_NE(form, std::string::npos) << menus;
  std::string clear = "page=QVPersonalMenus&Do=ClearStart";
  // Collects the ids the form would send. The search starts at the form's id and stops at its
  // closing tag, so Entry fields of other forms stay out; 20 is the length of `name="Entry"
  // value="`.
  for (size_t at = menus.find("name=\"Entry\" value=\"", form);
       at != std::string::npos && at < menus.find("</form>", form);
       at = menus.find("name=\"Entry\" value=\"", at + 1)) {
    clear += "&Entry=" + menus.substr(at + 20, menus.find('"', at + 20) - at - 20);
  }
  const std::string portal_before = Get("", ann_).body;
  // Notes the id of one of the two pictures while the portal still shows it. "Mine" was deleted
  // above, so the first personal picture belongs to "One" or "Two"; 21 is the length of the text
  // searched for.
  const size_t pic = portal_before.find("Menu=Personal&amp;ID=");
  ASSERT_NE(pic, std::string::npos) << portal_before;
  const std::string picture_id = portal_before.substr(pic + 21, portal_before.find('"', pic) - pic - 21);
  const std::string bob_menus = Get("page=QVPersonalMenus", bob_).body;
  const size_t bob_at = bob_menus.find("name=\"Entry\" value=\"");
  ASSERT_NE(bob_at, std::string::npos) << bob_menus;
  // Adds Bob's entry to Ann's list, as a made-up post could. The request still succeeds with a
  // redirect; his entry is passed over and is checked at the end.
  clear += "&Entry=" + bob_menus.substr(bob_at + 20, bob_menus.find('"', bob_at + 20) - bob_at - 20);
  ASSERT_EQ(Post(clear, ann_).status, 302);
  const std::string emptied = Get("", ann_).body;
  EXPECT_FALSE(Contains(emptied, "One</a>"));
  EXPECT_FALSE(Contains(emptied, "Two</a>"));
  // With the entry gone its picture must not be served either, even to the user who owned it.
  EXPECT_EQ(Get("page=QVMenuPicture&ct=1&Menu=Personal&ID=" + picture_id, ann_).body, "");
  EXPECT_TRUE(Contains(Get("page=QVPersonalMenus", ann_).body, "Your start menu has no entries yet."));
  EXPECT_TRUE(Contains(Get("", bob_).body, "Bobs</a>"));
}

// Tries a mismatched pair, then a wrong current password, then a proper change, and signs in
// afresh with the old and the new password to see which one counts.
TEST_F(PersonalPagesTest, ThePasswordForm) {
  const Response form = Get("page=QVPersonalPassword", ann_);
  EXPECT_TRUE(Contains(form.body, "<label for=\"pw-current\">Current password</label>")) << form.body;
  EXPECT_TRUE(Contains(form.body, "name=\"CurrentPassword\" type=\"password\""));
  // The two new passwords differ and no current one is sent; the answer is 10203 and not the 10108
  // that a wrong current password gives.
  EXPECT_EQ(ErrorCode(Post("_System=Password&page=QVPersonalPassword&Password=a&Retype=b", ann_)), "10203");
  EXPECT_EQ(ErrorCode(Post("_System=Password&page=QVPersonalPassword&CurrentPassword=wrong"
                           "&Password=new+pw&Retype=new+pw",
                           ann_)),
            "10108");
  const Response changed =
      Post("_System=Password&page=QVPersonalPassword&Changed=1&CurrentPassword=pw-ann"
           "&Password=new+pw&Retype=new+pw",
           ann_);
  EXPECT_EQ(ErrorCode(changed), "") << changed.body;
  EXPECT_TRUE(Contains(changed.body, "Your password has been changed.")) << changed.body;
  // The answer must set a new Login cookie, so that the browser which made the change stays signed
  // in.
  EXPECT_FALSE(changed.Cookie("Login").empty()) << changed.raw;
  // Sent without cookies, so only the password decides: the old one must now fail, and the new
  // one, "new pw" once decoded, must pass.
  EXPECT_EQ(ErrorCode(Post("_System=Login&_Login=1&_Account=ann&Password=pw-ann", "")), "10101");
  const Response again = Post("_System=Login&_Login=1&_Account=ann&Password=new+pw", "");
  EXPECT_EQ(ErrorCode(again), "") << again.body;
}

// The zone list offers every tz name of the system's tzdata by region
// (those of zones the short list never had among them); one saved is
// chosen there alone, and a zone of the short list or a stored text of
// another form stays chosen as before.
TEST_F(PersonalPagesTest, TheZoneListOffersEveryTzNameByRegion) {
  const std::string page = Get("page=QVPersonal", ann_).body;
  // Picked from several regions, with a name of three parts among them, America/Argentina/Salta.
  // The match ends right after the value, so it also shows that none of them is selected yet.
  for (const char* zone : {"Asia/Kathmandu", "Australia/Lord_Howe", "Pacific/Chatham",
                           "America/Santiago", "America/Argentina/Salta", "Europe/London"}) {
    EXPECT_TRUE(Contains(page, std::string("<option value=\"") + zone + "\">")) << zone;
  }
  EXPECT_TRUE(Contains(page, "<optgroup label=\"Pacific\">")) << page;
  // The value keeps the tz name whole, while the caption drops the region, which the group's label
  // gives, and turns the underscore into a blank.
  EXPECT_TRUE(Contains(page, "<option value=\"Australia/Lord_Howe\">Lord Howe</option>"));
  EXPECT_FALSE(Contains(page, "<option value=\"Japan\">")) << "a bare name reads as a POSIX text";

  // What is sent and the option that must come back selected: a tz name from the region lists, a
  // zone of the short list, and a POSIX text that neither offers.
  struct Case {
    const char* sent;
    const char* chosen;
  } cases[] = {
      {"Asia/Kathmandu", "<option value=\"Asia/Kathmandu\" selected>Kathmandu</option>"},
      {"JST-9", "<option value=\"JST-9\" selected>"},
      {"XYZ-3", "<option value=\"XYZ-3\" selected>XYZ-3</option>"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Post(std::string("page=QVPersonal&rw=1&UserTimezone=") + c.sent + "&FirstGID=0", ann_)
                  .status,
              302)
        << c.sent;
    const std::string shown = Get("page=QVPersonal", ann_).body;
    EXPECT_TRUE(Contains(shown, c.chosen)) << c.sent;
    // Counts the selected options of the whole page, one for each of its four lists. A zone marked
    // both in the short list and under its region would make it five.
    EXPECT_EQ(cgitest::CountOf(shown, " selected>"), 4u) << c.sent << ": one option a list";
  }
}

}  // namespace

// A user without a zone of their own has the office's: the zone list names
// it (no raw entry of a zone outside the list), and the administration
// shows and changes it for everybody who chose none.
TEST_F(PersonalPagesTest, TheOfficesZoneIsNamedAndTheAdministrationChangesIt) {
  const std::string fresh = Get("page=QVPersonal", bob_).body;
  // The empty value means that the user has no zone of their own; the caption names the office's
  // present one, PST8PDT in a fresh instance.
  EXPECT_TRUE(Contains(fresh, "<option value=\"\" selected>The office's zone (PST8PDT)</option>"))
      << fresh;
  EXPECT_FALSE(Contains(fresh, ">PST8PDT</option>")) << "no raw entry outside the list";

  const std::string support = Get("page=SystemSupport", admin_).body;
  // Here the option carries the zone itself as its value, as this page sets the office's zone and
  // has nothing to refer to.
  EXPECT_TRUE(Contains(support, "<option value=\"PST8PDT\" selected>The office's zone (PST8PDT)</option>"))
      << support;
  // A GET changes nothing; the administrator's POST does.
  Get("page=SystemSupport&rw=1&Do=Zone&OfficeZone=JST-9", admin_);
  EXPECT_TRUE(Contains(Get("page=QVPersonal", bob_).body, "The office's zone (PST8PDT)"));
  // Ann's login without the administrator password gets a page, status 200, where a saved change
  // would answer 302.
  EXPECT_EQ(Post("page=SystemSupport&rw=1&Do=Zone&OfficeZone=JST-9", ann_).status, 200)
      << "administration needs its password";
  const Response refused = Post("page=SystemSupport&rw=1&Do=Zone&OfficeZone=9", admin_);
  EXPECT_EQ(ErrorCode(refused), "8193");
  EXPECT_TRUE(Contains(refused.body, "The system knows no rule for this time zone")) << refused.body;
  ASSERT_EQ(Post("page=SystemSupport&rw=1&Do=Zone&OfficeZone=JST-9", admin_).status, 302);
  const std::string page = Get("page=QVPersonal", bob_).body;
  // Bob has saved nothing in between: his value is still empty, and only the zone named in the
  // caption has changed.
  EXPECT_TRUE(Contains(page, "<option value=\"\" selected>The office's zone (JST-9)</option>")) << page;
  // The quote and bracket follow the value directly, so this matches the JST-9 option only while
  // it is not selected. Bob's zone is the office's, even though both are the same zone now.
  EXPECT_TRUE(Contains(page, "<option value=\"JST-9\">(UTC+09:00) Tokyo")) << "one option chosen";
  const size_t now = page.find("id=\"now\"");
  ASSERT_NE(now, std::string::npos);
  EXPECT_TRUE(Contains(page.substr(now, page.find("</p>", now) - now), "(JST-9)"));
}

// Zones keep their rules: a tz database name is taken on both pages, a name
// no rule is known for is refused where it is entered, and "The office's
// zone" is a reference that follows the office when it changes.
TEST_F(PersonalPagesTest, ZonesAreTakenWithTheirRulesAndTheOfficesZoneIsFollowed) {
  for (const char* query : {"page=SystemSupport&rw=1&Do=Zone&OfficeZone=Europe/Berln",
                            "page=QVPersonal&rw=1&UserTimezone=Europe/Berln&Tel=777&FirstGID=0"}) {
    // Character 5 is the first after "page=": 'S' for SystemSupport, which needs the
    // administrator's cookies, or 'Q' for QVPersonal, sent as Bob.
    const Response refused = Post(query, query[5] == 'S' ? admin_ : bob_);
    EXPECT_EQ(ErrorCode(refused), "8193") << query;
    EXPECT_TRUE(Contains(refused.body, "The system knows no rule for this time zone")) << refused.body;
  }
  // The telephone number was sent along with the refused zone; a form is stored as a whole or not
  // at all.
  EXPECT_FALSE(Contains(Get("page=QVPersonal", bob_).body, "value=\"777\"")) << "nothing stored";

  // Bob saves his profile with the office's zone, Ann with Tokyo's.
  ASSERT_EQ(Post("page=QVPersonal&rw=1&UserTimezone=&Tel=5&FirstGID=0", bob_).status, 302);
  // Ann's own zone is the counterpart to Bob's empty one: when the office moves to Sydney, his
  // page must follow and hers must not.
  ASSERT_EQ(Post("page=QVPersonal&rw=1&UserTimezone=JST-9&FirstGID=0", ann_).status, 302);
  ASSERT_EQ(Post("page=SystemSupport&rw=1&Do=Zone&OfficeZone=Australia/Sydney", admin_).status, 302);
  // 2027-01-10 00:00 UTC: 11:00 summer time in Sydney (the cut text read
  // with the United States' days gave 10:00), 09:00 in Tokyo.
  auto page_at = [this](const std::string& cookies) {
    Request request;
    request.query = "page=QVPersonal";
    request.cookies = cookies;
    // Sets the clock for this request alone; clock_ would hold for every later request sent
    // through Send as well.
    request.environment["QRV_CLOCK"] = "1799539200";
    return instance_.Run(request).body;
  };
  const std::string bob = page_at(bob_);
  EXPECT_TRUE(Contains(bob, "<option value=\"\" selected>The office's zone (Australia/Sydney)</option>"))
      << bob;
  const size_t now = bob.find("id=\"now\"");
  ASSERT_NE(now, std::string::npos);
  const std::string line = bob.substr(now, bob.find("</p>", now) - now);
  // Sydney is eleven hours ahead of UTC in January, ten of its own and one of summer time, so
  // midnight UTC reads 11:00 there.
  EXPECT_TRUE(Contains(line, "11:00")) << line;
  EXPECT_TRUE(Contains(line, "(Australia/Sydney)")) << line;
  const std::string ann = page_at(ann_);
  EXPECT_TRUE(Contains(ann, "<option value=\"JST-9\" selected>")) << "a zone of one's own stays";
  const size_t ann_now = ann.find("id=\"now\"");
  EXPECT_TRUE(Contains(ann.substr(ann_now, ann.find("</p>", ann_now) - ann_now), "09:00")) << ann;
}
