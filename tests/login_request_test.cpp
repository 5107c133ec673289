// Logins, passwords, administrator access and module switches as a browser
// meets them: qrv4.exe run as CGI against a temporary instance.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/credentials/cookie_scrambler.h"
#include "store/base/md5_hex.h"
#include "tests/cgi_harness.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;
using cgitest::ErrorCode;

// Drives sign-in, password changes, administrator access and module switches through whole CGI
// requests, and judges them by the page, the error code and the cookies that come back. The
// fixture prepares one user and two probe pages, and its Post and Get helpers build the requests.
// State passes between requests in two ways: the instance's files on disk, and cookies that a test
// takes from one response and hands to the next. Steps within a test therefore depend on their
// order, as when a password change ends the cookie used before it.
std::string Md5(const std::string& text) {
  std::string hex;
  GetMD5Hex(hex, text.data(), static_cast<int32_t>(text.size()));
  return hex;
}

// GoogleTest builds a new fixture object for each test, so a password, cookie or switch file
// changed in one test does not reach the next.
class LoginRequestTest : public ::testing::Test {
 protected:
  // The angle brackets in the name make the probe page show escaping as well as identity: a
  // signed-in page must hold [Ann &lt;Archer&gt;].
  void SetUp() override {
    ann_ = instance_.AddUser("ann", "Ann <Archer>", "pass word");
    // The square brackets make an empty name visible: a request with nobody signed in gives
    // exactly [].
    instance_.WritePage("Who", "<html><body>\n<p>[$Login.Name$]</p>\n</body></html>\n");
    // The word "inside" stands after the access statement, so it appears only when that statement
    // lets the page go on.
    instance_.WritePage("Admin", "<html><body>\n'$System.Access \"Admin\"\n<p>inside</p>\n</body></html>\n");
  }
  // The body goes out as given, so callers must form-encode it themselves, a space as + for
  // example. Several cookies are joined by the caller with "; ". A null instance means the
  // fixture's own.
  Response Post(const std::string& body, const std::string& cookies = "",
                const Instance* instance = nullptr) {
    Request request;
    request.method = "POST";
    request.body = body;
    request.cookies = cookies;
    return (instance ? *instance : instance_).Run(request);
  }
  Response Get(const std::string& query, const std::string& cookies = "",
               const Instance* instance = nullptr) {
    Request request;
    request.query = query;
    request.cookies = cookies;
    return (instance ? *instance : instance_).Run(request);
  }
  Instance instance_;
  int32_t ann_ = 0;
};

TEST_F(LoginRequestTest, FormLoginThenTheCookieCarriesTheUser) {
  Response login = Post("_System=Login&_Login=1&_Account=ann&Password=pass+word&page=Who");
  EXPECT_EQ(login.status, 200) << login.raw;
  // The User cookie carries the id AddUser returned, in decimal.
  EXPECT_EQ(login.Cookie("User"), std::to_string(ann_));
  bool five_days = false;
  for (const std::string& line : login.Headers("Set-Cookie")) {
    // This checks only that an expiry is present, not how long it is. The Login cookie must have
    // none, so it lasts for the browser session.
    if (line.rfind("User=", 0) == 0) five_days = Contains(line, "; expires=");
    if (line.rfind("Login=", 0) == 0) {
      EXPECT_FALSE(Contains(line, "expires")) << line;
    }
  }
  EXPECT_TRUE(five_days);
  const std::string cookie = login.Cookie("Login");
  ASSERT_FALSE(cookie.empty());
  std::string text;
  ASSERT_TRUE(UnscrambleCookieValue(text, cookie.c_str(), nullptr));
  // The unscrambled text must not contain the password's plain MD5 hex digest.
  EXPECT_FALSE(Contains(text, Md5("pass word")));
  EXPECT_TRUE(Contains(login.body, "[Ann &lt;Archer&gt;]")) << login.body;

  // The Login cookie alone identifies the user; the User cookie is not sent back here.
  Response page = Get("page=Who", "Login=" + cookie);
  EXPECT_TRUE(Contains(page.body, "[Ann &lt;Archer&gt;]")) << page.body;

  // The same cookie means nothing to another instance with the same user.
  Instance other;
  // Account, name and password all match the first instance, so the user's details cannot be the
  // reason the cookie is refused.
  other.AddUser("ann", "Ann <Archer>", "pass word");
  other.WritePage("Who", "<html><body>\n<p>[$Login.Name$]</p>\n</body></html>\n");
  EXPECT_TRUE(Contains(Get("page=Who", "Login=" + cookie, &other).body, "[]"));

  // Logging out empties the cookies.
  Response out = Post("_System=Login&_Logout=1&page=Who", "Login=" + cookie);
  EXPECT_TRUE(Contains(out.body, "[]")) << out.body;
  for (const char* name : {"Login", "Admin", "QVAdmin"}) {
    bool emptied = false;
    for (const std::string& line : out.Headers("Set-Cookie")) {
      // The match needs "=;" straight after the name, meaning an empty value followed by
      // attributes. The "or" keeps an earlier hit when later Set-Cookie lines belong to other
      // names.
      emptied = emptied || line.rfind(std::string(name) + "=;", 0) == 0;
    }
    EXPECT_TRUE(emptied) << name;
  }
}

TEST_F(LoginRequestTest, WrongPasswordsAndPasswordChanges) {
  Response wrong = Post("_System=Login&_Login=1&_Account=ann&Password=wrong");
  EXPECT_EQ(ErrorCode(wrong), "10101") << wrong.body;
  EXPECT_EQ(wrong.Cookie("Login"), "");

  const std::string cookie = "Login=" + instance_.LoginCookie(ann_, "pass word");
  // Read after the cookie is made and just before the post, so the byte comparison below covers
  // that one request.
  const std::string stored = instance_.ReadFile("qrv4v2/data/office.odb");
  // %2A is an asterisk, so the two fields differ, yet no 10203 comes back as it does for new and
  // other below. This pair of fillers means the password was left alone.
  Response kept = Post("_System=Password&Password=%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A%2A"
                       "&Retype=---------------&page=Who",
                       cookie);
  EXPECT_EQ(ErrorCode(kept), "") << kept.body;
  EXPECT_EQ(kept.Cookie("Login"), "") << "no new cookie";
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/office.odb"), stored) << "nothing written";

  // Both fields hold the same 65 characters, so the refusal is for length and not for a mismatch.
  const std::string long_password(65, 'p');
  EXPECT_EQ(ErrorCode(Post("_System=Password&Password=" + long_password + "&Retype=" + long_password,
                       cookie)),
            "10201");
  EXPECT_EQ(ErrorCode(Post("_System=Password&Password=new&Retype=other", cookie)), "10203");
  // The fields agree here, but no cookie is sent, so there is no user whose password could change.
  EXPECT_EQ(ErrorCode(Post("_System=Password&Password=new&Retype=new")), "10102");

  Response changed = Post(
      "_System=Password&CurrentPassword=pass+word&Password=new+one&Retype=new+one&page=Who", cookie);
  EXPECT_EQ(ErrorCode(changed), "") << changed.body;
  // The change must hand out a new Login cookie, because the one that made the request stops
  // working, as the next check shows.
  ASSERT_NE(changed.Cookie("Login"), "");
  EXPECT_TRUE(Contains(Get("page=Who", cookie).body, "[]")) << "the old cookie has ended";
  EXPECT_TRUE(Contains(Get("page=Who", "Login=" + changed.Cookie("Login")).body, "[Ann"));
  EXPECT_EQ(ErrorCode(Post("_System=Login&_Login=1&_Account=ann&Password=new+one")), "");
}

TEST_F(LoginRequestTest, AdministratorLoginAndItsCookie) {
  instance_.SetAdminPassword("admin pw");
  // Nobody signed in is asked to sign in as a user first, on the page of
  // the administrator login, which keeps the page asked for.
  Response page = Get("page=Admin");
  EXPECT_TRUE(Contains(page.body, "sign in with your own account first")) << page.body;
  EXPECT_TRUE(Contains(page.body, "name=\"_System\" value=\"Login\""));
  EXPECT_TRUE(Contains(page.body, "name=\"page\" value=\"Admin\""));
  EXPECT_FALSE(Contains(page.body, "name=\"_System\" value=\"Admin\""));
  // The administrator password is right here, and it still does not help without a signed-in user.
  Response anonymous = Post("_System=Admin&Password=admin+pw&page=Admin");
  EXPECT_TRUE(Contains(anonymous.body, "sign in with your own account first")) << anonymous.body;
  EXPECT_EQ(anonymous.Cookie("QVAdmin"), "");
  // An empty result from Cookie would also fit a cookie sent with no value; searching the raw
  // response shows that the name is not sent at all.
  EXPECT_FALSE(Contains(anonymous.raw, "QVAdmin=")) << "no cookie for nobody";

  const std::string ann =
      "Login=" + Post("_System=Login&_Login=1&_Account=ann&Password=pass+word&page=Who").Cookie("Login");
  // With a user signed in, the same page now offers the administrator form, and its protected part
  // stays hidden.
  page = Get("page=Admin", ann);
  EXPECT_TRUE(Contains(page.body, "name=\"_System\" value=\"Admin\"")) << page.body;
  EXPECT_TRUE(Contains(page.body, "method=\"post\""));
  EXPECT_FALSE(Contains(page.body, "inside"));

  EXPECT_EQ(ErrorCode(Post("_System=Admin&Password=wrong&page=Admin", ann)), "10202");
  Response login = Post("_System=Admin&Password=admin+pw&page=Admin", ann);
  EXPECT_TRUE(Contains(login.body, "inside")) << login.body;
  const std::string cookie = login.Cookie("QVAdmin");
  ASSERT_FALSE(cookie.empty());
  EXPECT_TRUE(Contains(Get("page=Admin", ann + "; QVAdmin=" + cookie).body, "inside"));

  std::string edited = cookie;
  // A K becomes Q and anything else becomes K, so the edited cookie is sure to differ from the
  // real one in one character.
  edited[1] = edited[1] == 'K' ? 'Q' : 'K';
  EXPECT_FALSE(Contains(Get("page=Admin", ann + "; QVAdmin=" + edited).body, "inside"));

  Instance other;
  other.SetAdminPassword("admin pw");
  other.WritePage("Admin", "<html><body>\n'$System.Access \"Admin\"\n<p>inside</p>\n</body></html>\n");
  EXPECT_FALSE(Contains(Get("page=Admin", "QVAdmin=" + cookie, &other).body, "inside"));
}

TEST_F(LoginRequestTest, ModuleSwitchFileMakesTheModuleAvailable) {
  instance_.WritePage("Mods", "<html><body>\n<p>[$Modules.Project.Available$]</p>\n</body></html>\n");
  // A new instance has every built module switched on.
  EXPECT_TRUE(Contains(Get("page=Mods").body, "[1]"));
  // The switch is the file's existence: removing it turns the module off, and writing it back with
  // no content turns it on again.
  std::filesystem::remove(instance_.directory() + "qrv4v2/module/Project");
  EXPECT_TRUE(Contains(Get("page=Mods").body, "[0]"));
  instance_.WriteFile("qrv4v2/module/Project", "");
  EXPECT_TRUE(Contains(Get("page=Mods").body, "[1]"));
}

// The module select of the form that adds to the header menu.
std::string AddSelect(const std::string& page) {
  const size_t at = page.find("<select id=\"hm-module\"");
  // An empty result makes a search for an option fail, so the check that expects the option also
  // proves the select was found.
  if (at == std::string::npos) return "";
  // If the closing tag is absent, the length becomes huge and substr stops at the end of the page.
  return page.substr(at, page.find("</select>", at) - at);
}

TEST_F(LoginRequestTest, SwitchedOffModuleAnswersWithTheErrorPageAndLeavesTheMenus) {
  const std::string cookie = "Login=" + instance_.LoginCookie(ann_, "pass word");
  // The page requested and the menu's option can differ: WorkFlow is asked for through
  // QVWorkFlowAll but listed as WorkFlowIndex. This shows the switch covers more than a module's
  // entry page.
  const struct {
    const char* module;
    const char* page;
    const char* option;
  } modules[] = {{"Project", "ProjectIndex", "ProjectIndex"},
                 {"WorkFlow", "QVWorkFlowAll", "WorkFlowIndex"},
                 {"Report", "QVReportSearch", "ReportIndex"}};
  for (const auto& m : modules) {
    SCOPED_TRACE(m.module);
    const std::string query = std::string("page=") + m.page;
    const std::string option = std::string("value=\"") + m.option + "\"";
    Response on = Get(query, cookie);
    EXPECT_FALSE(Contains(on.body, "switched off")) << on.body;
    EXPECT_TRUE(Contains(AddSelect(Get("page=QVPersonalMenus", cookie).body), option));

    const std::string switch_file = std::string("qrv4v2/module/") + m.module;
    std::filesystem::remove(instance_.directory() + switch_file);
    Response off = Get(query, cookie);
    EXPECT_TRUE(Contains(off.body, "error 10109")) << off.body;
    EXPECT_TRUE(Contains(off.body, "This module is switched off for the office.")) << off.body;
    // Also before a login: the module is not there for anybody.
    EXPECT_TRUE(Contains(Get(query).body, "error 10109"));
    // A new entry cannot name it; an entry that names it already keeps it.
    EXPECT_FALSE(Contains(AddSelect(Get("page=QVPersonalMenus", cookie).body), option));
    // Switching the module back on leaves the next round, and the portal checks after the loop,
    // with all three available.
    instance_.WriteFile(switch_file, "");
    EXPECT_FALSE(Contains(Get(query, cookie).body, "switched off"));
  }
  // The portal's link to the reports and the header menu's entries follow
  // the switches.
  EXPECT_TRUE(Contains(Get("page=QVIndex", cookie).body, "page=ReportIndex"));
  EXPECT_TRUE(Contains(Get("page=QVIndex", cookie).body, "page=ProjectIndex"));
  std::filesystem::remove(instance_.directory() + "qrv4v2/module/Report");
  std::filesystem::remove(instance_.directory() + "qrv4v2/module/Project");
  const std::string portal = Get("page=QVIndex", cookie).body;
  EXPECT_FALSE(Contains(portal, "page=ReportIndex")) << portal;
  EXPECT_FALSE(Contains(portal, "page=ProjectIndex"));
  // WorkFlow was left on, so its link must stay; the portal drops only the entries of modules that
  // are off.
  EXPECT_TRUE(Contains(portal, "page=WorkFlowIndex"));
}

TEST_F(LoginRequestTest, LoginPageEscapesTheRememberedAccountAndPosts) {
  // Written raw into a quoted attribute, the leading quote and bracket would end the attribute and
  // its tag, and the script would become markup.
  Response page = Get("page=Login", "JVAccount=\"><script>x</script>");
  EXPECT_TRUE(Contains(page.body, "method=\"post\"")) << page.body;
  EXPECT_TRUE(Contains(page.body, "<label for=\"password\">"));
  EXPECT_FALSE(Contains(page.body, "<script>x"));
  // The escaped form must be present too, so a page that simply dropped the remembered account
  // would not pass.
  EXPECT_TRUE(Contains(page.body, "&lt;script&gt;"));
}

}  // namespace
