/*
 * Exercises signing in, signing out, changing a password and page access on the root object of a
 * test office. A form login runs with its output captured; the cookies are cut out of the headers,
 * unscrambled and inspected, or sent back through CookieLogin, which opens a new request as a
 * browser's next visit would. Two file-level counters, zeroed in SetUp, record the time card and
 * mail check hooks. A change to a user that a later request must see is committed and the
 * databases closed before that request starts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/cgi/cookies.h"
#include "framework/credentials/cookie_scrambler.h"
#include "framework/credentials/cookie_token.h"
#include "framework/credentials/login_session.h"
#include "framework/credentials/password_digest.h"
#include "framework/files/file_paths.h"
#include "framework/groupware/office_test_support.h"
#include "framework/module_api/module_services.h"
#include "framework/module_api/new_mail_check.h"
#include "store/base/md5_hex.h"
#include "store/values/value_list.h"

namespace {

// Gives the tests their expected value for the "_md5" property and for GetLoginDigest().
std::string Md5(const std::string& text) {
  std::string hex;
  GetMD5Hex(hex, text.data(), static_cast<int32_t>(text.size()));
  return hex;
}

// "name=value" of the first Set-Cookie of that name with what follows up
// to the line end; "-" when there is none.
std::string CookieLine(const std::string& output, const std::string& name) {
  const std::string key = "Set-Cookie: " + name + "=";
  const size_t at = output.find(key);
  if (at == std::string::npos) return "-";
  // "Set-Cookie: " is 12 characters long, so the result begins at the cookie's name. With no line
  // end after it, the length passed to substr is still larger than the rest, and substr stops at
  // the end of the output.
  const size_t start = at + 12;
  return output.substr(start, output.find_first_of("\r\n", start) - start);
}
// Keeps two outcomes apart: "-" means no such header was written, an empty string means the cookie
// was sent with an empty value. Tests of emptied cookies depend on that difference.
std::string CookieValue(const std::string& output, const std::string& name) {
  const std::string line = CookieLine(output, name);
  if (line == "-") return line;
  const size_t eq = line.find('=');
  // For "Login=abc; expires=..." the equals sign is at 5 and the semicolon at 9, so 9 - 5 - 1 = 3
  // characters are taken. Without attributes the value runs to the end of the line.
  return line.substr(eq + 1, line.find(';') == std::string::npos ? std::string::npos
                                                                  : line.find(';') - eq - 1);
}

// Kept at file level because the hooks below are plain functions and can reach no fixture member.
// The counts run on through all requests of one test.
int stamps = 0;
int mail_checks = 0;
void CountStamp() { ++stamps; }
int32_t CountMailCheck(int32_t, int32_t) {
  ++mail_checks;
  return 0;
}

// Adds counting hooks and two ways to sign in to the office fixture: FormLogin works in the
// current request, CookieLogin starts its own. After CookieLogin, root_ therefore belongs to a
// different request than before.
class LoginTest : public OfficeTest {
 protected:
  void SetUp() override {
    OfficeTest::SetUp();
    stamps = mail_checks = 0;
    SetStampTimeCardOnAccess(CountStamp);
    SetNewMailCheck(CountMailCheck);
  }
  // Undoes SetUp in reverse order, so the counting hooks are gone before the base fixture takes
  // the office down.
  void TearDown() override {
    SetStampTimeCardOnAccess(nullptr);
    SetNewMailCheck(nullptr);
    OfficeTest::TearDown();
  }
  // The form login of the parameters (after "_Login"): the error and the
  // headers written.
  int FormLogin(std::initializer_list<std::pair<const char*, const char*>> parameters,
                std::string* output) {
    // The capture must be open before the form is handled, since the cookies are read from the
    // headers written meanwhile.
    platform::OutputCapture capture(true);
    Param("_Login", "");
    for (const auto& [name, value] : parameters) Param(name, value);
    const int error = ErrorOf([&] { root_->HandleLoginForm(); });
    *output = capture.Take();
    // 0 stands for a login that raised no error; the tests compare other values with the error
    // number they expect.
    return error;
  }
  // A new request that logs in from the "Login" cookie as the request run
  // does; the user logged in.
  int32_t CookieLogin(const std::string& cookie, const std::string& instance = "") {
    NewRequest(instance);
    std::string text;
    // Text that cannot be unscrambled or parsed answers 0 before LoginByCookie is reached. An
    // expected 0 thus covers an unreadable cookie as well as one that was read and refused.
    if (!UnscrambleCookieValue(text, cookie.c_str(), nullptr)) return 0;
    LoginCookieFields fields;
    if (!ParseLoginCookieText(text, &fields)) return 0;
    root_->LoginByCookie(fields);
    return root_->GetCurrentUserId();
  }
};

TEST_F(LoginTest, FormLoginSetsTheCookiesAndTheCookieLogsInAgain) {
  std::string output;
  // The clock is read on both sides of the login because the second may change while it runs.
  const int32_t before = static_cast<int32_t>(std::time(nullptr));
  ASSERT_EQ(FormLogin({{"_ID", std::to_string(bob_).c_str()}, {"Password", "secret"}}, &output), 0);
  const int32_t after = static_cast<int32_t>(std::time(nullptr));
  EXPECT_EQ(root_->GetCurrentUserId(), bob_);
  // "User" stays for five days.
  const std::string user_line = CookieLine(output, "User");
  bool five_days = false;
  for (int32_t now = before; now <= after; ++now) {
    // 432000 is 5 * 86400, five days in seconds. Each second between the two readings is tried,
    // and one matching expiry is enough.
    five_days = five_days || user_line.find(FormatCookieExpiry(now + 432000)) != std::string::npos;
  }
  EXPECT_TRUE(five_days) << user_line;
  EXPECT_EQ(root_->GetLoginDigest(), Md5("secret"));
  EXPECT_NE(CookieLine(output, "User").find("User=" + std::to_string(bob_) + "; expires="),
            std::string::npos);
  const std::string login = CookieValue(output, "Login");
  ASSERT_NE(login, "-");
  // A cookie without an expiry lasts for the browser session, unlike "User" above.
  EXPECT_EQ(CookieLine(output, "Login").find("expires"), std::string::npos);
  std::string text;
  ASSERT_TRUE(UnscrambleCookieValue(text, login.c_str(), nullptr));
  EXPECT_EQ(text.find(Md5("secret")), std::string::npos) << "the digest never leaves";
  // rfind with position 0 is a prefix test: the unscrambled text must begin with the user's id and
  // a colon.
  EXPECT_EQ(text.rfind(std::to_string(bob_) + ":", 0), 0u);
  EXPECT_EQ(stamps, 1);
  EXPECT_EQ(mail_checks, 1);

  EXPECT_EQ(CookieLogin(login), bob_);
  const std::string other = MakeInstance("other");
  EXPECT_EQ(CookieLogin(login, other), 0) << "another instance's key";
  // A changed password ends the cookie.
  NewRequest();
  // CookieLogin opens a new request, so the new digest has to be stored first: the database is
  // made writable, the change committed and the databases closed. The token in the old cookie
  // belongs to the old digest and no longer fits.
  root_->GetDatabaseEntry("Office")->open_mode = CDatabaseEntry::kWritable;
  SetPasswordDigest(User(bob_), "changed", "changed");
  root_->Commit();
  root_->CloseAll();
  EXPECT_EQ(CookieLogin(login), 0);
}

// All cases expect the same 10101, so the error does not tell an unknown account from a wrong
// password.
TEST_F(LoginTest, FailedFormLogins) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> parameters;
  } cases[] = {
      {"wrong password", {{"_Account", "bob"}, {"Password", "wrong"}}},
      {"no password for a user with one", {{"_Account", "bob"}, {"Password", ""}}},
      {"password for a user without one", {{"_Account", "alice"}, {"Password", "x"}}},
      {"no Password parameter", {{"_Account", "bob"}}},
      {"unknown id", {{"_ID", "9999"}, {"Password", ""}}},
      {"unknown account", {{"_Account", "nobody"}, {"Password", ""}}},
      {"nobody named", {{"Password", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewRequest();
    platform::OutputCapture capture(true);
    Param("_Login", "");
    for (const auto& [name, value] : c.parameters) Param(name, value);
    EXPECT_EQ(ErrorOf([&] { root_->HandleLoginForm(); }), 10101);
    const std::string output = capture.Take();
    // "-" asks for no header at all; a cookie sent with an empty value would fail here.
    EXPECT_EQ(CookieLine(output, "Login"), "-");
    EXPECT_EQ(CookieLine(output, "User"), "-");
    EXPECT_EQ(root_->GetCurrentUser(), nullptr);
  }
  // Checked once after the loop, as the counter adds up over all cases.
  EXPECT_EQ(stamps, 0);
}

TEST_F(LoginTest, AccountsPropertyNamesGroupsAndSavedAccounts) {
  std::string output;
  NewRequest();
  // The login below looks the user up by this property, named in "_PropName", instead of by
  // account. Both happen in the same request, so nothing needs committing in between.
  User(carol_)->SetPropertyText("Mail", "carol@example.com");
  ASSERT_EQ(FormLogin({{"_Account", "carol@example.com"}, {"_PropName", "Mail"},
                       {"Password", "carol-pw"}, {"SaveAccount", "1"}},
                      &output),
            0);
  EXPECT_EQ(root_->GetCurrentUserId(), carol_);
  EXPECT_NE(CookieLine(output, "JVAccount").find("JVAccount=carol@example.com; expires="),
            std::string::npos);

  NewRequest();
  ASSERT_EQ(FormLogin({{"_Account", "bob"}, {"_GID", std::to_string(board_).c_str()},
                       {"Password", "secret"}, {"notimecard", "1"}},
                      &output),
            0);
  // This login carries no "SaveAccount", so the account saved by the previous one is overwritten
  // with an empty value.
  EXPECT_EQ(CookieValue(output, "JVAccount"), "") << "emptied";
  EXPECT_EQ(CookieLine(output, "JVAccount").find("expires"), std::string::npos);
  // The 1 comes from the first login of the test; the second one added nothing.
  EXPECT_EQ(stamps, 1) << "not again: notimecard";

  NewRequest();
  // "_GID" narrows the login to members of that group. A user outside it gets the ordinary 10101
  // even with the right password, while a group id that does not exist gives 501 below.
  EXPECT_EQ(FormLogin({{"_Account", "alice"}, {"_GID", std::to_string(board_).c_str()},
                       {"Password", ""}},
                      &output),
            10101)
      << "alice is not in Board";
  NewRequest();
  EXPECT_EQ(FormLogin({{"_Account", "alice"}, {"_GID", "9999"}, {"Password", ""}}, &output),
            501);
}

// An address two users share (stored before addresses were kept apart)
// signs neither in: either one's password is asked for the account, a
// wrong one is refused as always, and the account signs in as before.
TEST_F(LoginTest, AMailAddressOfTwoUsersSignsNobodyIn) {
  std::string output;
  const struct {
    const char* password;
    int error;
  } cases[] = {{"carol-pw", 10112}, {"secret", 10112}, {"a guess", 10101}};
  for (const auto& c : cases) {
    NewRequest();
    // The two addresses differ in case only. Were case to count, the typed address would match
    // carol alone and her password would sign her in instead of giving 10112.
    User(carol_)->SetPropertyText("Mail", "shared@example.com");
    User(bob_)->SetPropertyText("Mail", "Shared@Example.com");
    EXPECT_EQ(FormLogin({{"_Account", "shared@example.com"}, {"_PropName", "Mail"},
                         {"Password", c.password}},
                        &output),
              c.error)
        << c.password;
    EXPECT_EQ(root_->GetCurrentUser(), nullptr);
  }
  NewRequest();
  ASSERT_EQ(FormLogin({{"_Account", "carol"}, {"Password", "carol-pw"}}, &output), 0);
  EXPECT_EQ(root_->GetCurrentUserId(), carol_);
}

TEST_F(LoginTest, UserWithoutPasswordAndResentCookies) {
  std::string output;
  ASSERT_EQ(FormLogin({{"_ID", std::to_string(alice_).c_str()}, {"Password", ""}}, &output), 0);
  std::string text;
  ASSERT_TRUE(UnscrambleCookieValue(text, CookieValue(output, "Login").c_str(), nullptr));
  LoginCookieFields fields;
  ASSERT_TRUE(ParseLoginCookieText(text, &fields)) << text;
  EXPECT_EQ(fields.user_id, alice_);
  // The user has never signed out, so the cookie names generation 0; has_generation tells that
  // from an older cookie which names none.
  EXPECT_TRUE(fields.has_generation);
  EXPECT_EQ(fields.generation, 0);
  EXPECT_EQ(fields.token.size(), 64u) << "a user without a password has a token too";
  EXPECT_EQ(CookieLogin(CookieValue(output, "Login")), alice_);

  NewRequest();
  platform::OutputCapture capture(true);
  // LoginById is called directly, past the form, and with "_ReSend" present it must write a usable
  // "Login" cookie again.
  Param("_ReSend", "");
  root_->LoginById(alice_, "");
  output = capture.Take();
  ASSERT_TRUE(UnscrambleCookieValue(text, CookieValue(output, "Login").c_str(), nullptr));
  EXPECT_EQ(text.rfind(std::to_string(alice_) + ":", 0), 0u) << text;
  EXPECT_EQ(CookieLogin(CookieValue(output, "Login")), alice_);

  // The older cookies without a token ("ID:" and "ID::") sign a user
  // without a password in, but not one who has a password.
  std::string older;
  int32_t start = 0;
  for (const char* tail : {":", "::"}) {
    ScrambleCookieValue(older, (std::to_string(alice_) + tail).c_str(), start);
    EXPECT_EQ(CookieLogin(older), alice_) << tail;
  }
  std::string forged;
  ScrambleCookieValue(forged, (std::to_string(bob_) + ":").c_str(), start);
  EXPECT_EQ(CookieLogin(forged), 0);
  // Has the older "ID:token:" shape, with the password digest standing where the token belongs.
  ScrambleCookieValue(forged, (std::to_string(bob_) + ":" + Md5("secret") + ":").c_str(), start);
  EXPECT_EQ(CookieLogin(forged), 0) << "the digest itself is no token";
}

// Two cookie texts are compared: the older "ID:token:" and the present "ID:token:generation:".
// Both must work until the first sign-out and neither afterwards.
TEST_F(LoginTest, SessionsEndWithTheSignOutAndCookiesNameTheirGeneration) {
  std::string output;
  ASSERT_EQ(FormLogin({{"_ID", std::to_string(bob_).c_str()}, {"Password", "secret"}}, &output), 0);
  const std::string login = CookieValue(output, "Login");
  std::string older_token;
  // The token is derived from the instance's files and the password digest, which lets the test
  // build a valid cookie of the older form by itself.
  ASSERT_TRUE(MakeCookieToken(CFilePaths(instance_), Md5("secret"), &older_token));
  std::string older;
  int32_t start = 0;
  ScrambleCookieValue(older, (std::to_string(bob_) + ":" + older_token + ":").c_str(), start);
  EXPECT_EQ(CookieLogin(older), bob_) << "a cookie of the older form, before any sign-out";
  EXPECT_EQ(CookieLogin(login), bob_);

  // Another user's id, or another generation, in a cookie of this form.
  std::string text;
  ASSERT_TRUE(UnscrambleCookieValue(text, login.c_str(), nullptr));
  LoginCookieFields fields;
  ASSERT_TRUE(ParseLoginCookieText(text, &fields));
  // Each text changes one part of a valid cookie: carol's id with bob's token, generation 1 while
  // bob's is still 0, and a generation that is no number.
  for (const std::string& edited :
       {std::to_string(carol_) + ":" + fields.token + ":0:", std::to_string(bob_) + ":" + fields.token + ":1:",
        std::to_string(bob_) + ":" + fields.token + ":x:"}) {
    std::string cookie;
    ScrambleCookieValue(cookie, edited.c_str(), start);
    EXPECT_EQ(CookieLogin(cookie), 0) << edited;
  }

  // The sign-out, committed as the request run does it.
  NewRequest();
  // The sign-out raises a number stored with the user, so the database must be writable and the
  // commit below must follow; otherwise the next request would still find generation 0.
  root_->GetDatabaseEntry("Office")->open_mode = CDatabaseEntry::kWritable;
  LogInAs(bob_);
  Param("_Logout", "");
  {
    platform::OutputCapture capture(true);
    root_->HandleLoginForm();
  }
  root_->Commit();
  root_->CloseAll();
  // The cookie names generation 0 and the user now has 1, so it no longer matches although the
  // password is unchanged.
  EXPECT_EQ(CookieLogin(login), 0) << "signed out";
  EXPECT_EQ(CookieLogin(older), 0) << "the older form ends with the first sign-out";
  EXPECT_EQ(GetSessionGeneration(User(bob_)), 1);

  NewRequest();
  ASSERT_EQ(FormLogin({{"_ID", std::to_string(bob_).c_str()}, {"Password", "secret"}}, &output), 0);
  const std::string again = CookieValue(output, "Login");
  ASSERT_TRUE(UnscrambleCookieValue(text, again.c_str(), nullptr));
  // The last three characters hold the generation between its colons, which works while it has a
  // single digit.
  EXPECT_EQ(text.substr(text.size() - 3), ":1:") << text;
  EXPECT_EQ(CookieLogin(again), bob_);
  // Signing in again leaves the generation at 1, so the cookie from before the sign-out stays
  // ended.
  EXPECT_EQ(CookieLogin(login), 0);
}

TEST_F(LoginTest, PasswordChange) {
  // Uses the request left open by SetUp, in which no user is logged in yet.
  Param("Password", "new-pw");
  Param("Retype", "new-pw");
  EXPECT_EQ(ErrorOf([&] { root_->ChangePassword(); }), 10102) << "nobody logged in";

  // Each row gives the form's two fields, the expected error, the digest stored afterwards and
  // whether a new "Login" cookie is written. Asterisks with matching dashes keep the password. 64
  // bytes are accepted and 65 give 10201 even though both fields agree. Two empty fields remove
  // the password, which counts as a change.
  const struct {
    const char* what;
    std::string password, retype;
    int error;
    std::string digest;  // afterwards
    bool cookie;
  } cases[] = {
      {"kept", "***************", "---------------", 0, Md5("secret"), false},
      {"asterisks, other retype", "***************", "x", 10203, Md5("secret"), false},
      {"retype differs", "a", "b", 10203, Md5("secret"), false},
      {"65 bytes", std::string(65, 'p'), std::string(65, 'p'), 10201, Md5("secret"), false},
      {"64 bytes", std::string(64, 'p'), std::string(64, 'p'), 0, Md5(std::string(64, 'p')), true},
      {"removed", "", "", 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NewRequest();
    LogInAs(bob_);
    // Puts the same starting password back for every row, since the last two rows replace or
    // remove it.
    User(bob_)->SetPropertyText("_md5", Md5("secret").c_str());
    // Read anew for each row, so the check below does not depend on what earlier rows did to the
    // number.
    const int32_t generation = GetSessionGeneration(User(bob_));
    Param("CurrentPassword", "secret");
    Param("Password", c.password.c_str());
    Param("Retype", c.retype.c_str());
    platform::OutputCapture capture(true);
    EXPECT_EQ(ErrorOf([&] { root_->ChangePassword(); }), c.error);
    EXPECT_STREQ(User(bob_)->GetProperty("_md5").AsText(), c.digest.c_str());
    // A change raises the generation, which would end the user's own session too; the new cookie
    // carries that session on. Rows that change nothing must write none.
    EXPECT_EQ(CookieLine(capture.Take(), "Login") != "-", c.cookie);
    EXPECT_EQ(GetSessionGeneration(User(bob_)), generation + (c.cookie ? 1 : 0))
        << "a change ends the other sessions";
  }
  // The current password must be given for a change, not for keeping it.
  for (const char* current : {"wrong", "", static_cast<const char*>(nullptr)}) {
    NewRequest();
    LogInAs(bob_);
    User(bob_)->SetPropertyText("_md5", Md5("secret").c_str());
    // A null entry leaves the parameter out altogether, which must be refused just like an empty
    // or a wrong one.
    if (current) Param("CurrentPassword", current);
    Param("Password", "new-pw");
    Param("Retype", "new-pw");
    platform::OutputCapture capture(true);
    EXPECT_EQ(ErrorOf([&] { root_->ChangePassword(); }), 10108) << (current ? current : "none");
    EXPECT_STREQ(User(bob_)->GetProperty("_md5").AsText(), Md5("secret").c_str());
    EXPECT_EQ(CookieLine(capture.Take(), "Login"), "-");
  }
  NewRequest();
  LogInAs(bob_);
  // The two fields differ, which gives 10203 in the table above; with "Cancel" present the answer
  // is 0, so they are not compared.
  Param("Cancel", "");
  Param("Password", "a");
  Param("Retype", "b");
  EXPECT_EQ(ErrorOf([&] { root_->ChangePassword(); }), 0);
}

TEST_F(LoginTest, LogoutEmptiesTheCookies) {
  LogInAs(bob_);
  platform::OutputCapture capture(true);
  Param("_Logout", "");
  root_->HandleLoginForm();
  const std::string output = capture.Take();
  EXPECT_EQ(root_->GetCurrentUser(), nullptr);
  for (const char* name : {"Admin", "Login", "QVAdmin"}) {
    // An empty value, not "-", is required: the header has to be sent for the browser to replace
    // the cookie it holds.
    EXPECT_EQ(CookieValue(output, name), "") << name;
  }
}

TEST_F(LoginTest, AfterLoginMailSettingsAndTimeCard) {
  LogInAs(bob_);
  // "_Update" takes the path for a user already logged in: the mail check runs, and "sync" keeps
  // the time card from being stamped.
  Param("_Update", "");
  Param("sync", "1");
  root_->HandleLoginForm();
  EXPECT_EQ(mail_checks, 1);
  EXPECT_EQ(stamps, 0) << "sync";

  NewRequest();
  GetMailConfig()->SetPropertyInt("DenyMailCheckAtLogin", 1);
  LogInAs(bob_);
  Param("_Login", "");
  root_->AfterLogin();
  // Still the 1 from the first half of the test, while the stamp count goes from 0 to 1.
  EXPECT_EQ(mail_checks, 1) << "denied at login";
  EXPECT_EQ(stamps, 1);
  EXPECT_EQ(GetPersonalMailObject()->GetProperty("Login").AsInt(), 1);
}

TEST_F(LoginTest, PageAccessNeedsALogin) {
  // Calls the root's "Access" command as a script would and answers the name of the page it
  // throws, or an empty string when it lets the visitor through.
  const auto page = [&](std::initializer_list<const char*> arguments) {
    CValueList list;
    for (const char* argument : arguments) {
      CValue value;
      // Set as text rather than parsed, so an argument reaches the command exactly as written.
      value.SetText(argument);
      list.Add(value);
    }
    return PageThrownBy([&] { root_->Invoke("Access", &list); });
  };
  CScriptObject* config = root_->GetObject("Config");
  config->SetPropertyInt("vw", 1);
  EXPECT_EQ(page({}), "");
  EXPECT_EQ(page({"Login"}), "Login");
  // Posting leads to a login page of its own, while the refused "Login" and "Write" calls lead to
  // the general one.
  EXPECT_EQ(page({"Post", "Message"}), "MessageLogin");
  EXPECT_EQ(page({"Write", "Config"}), "Login");
  EXPECT_EQ(page({"Read", "Config"}), "");
  EXPECT_EQ(page({"Read"}), "");
  // A kind of access the command does not know is let through, not refused.
  EXPECT_EQ(page({"Other", "Config"}), "");
  EXPECT_EQ(page({"Admin"}), "") << "no administrator password: open";
  LogInAs(bob_);
  // The same calls that threw "Login" above now pass, in the same request, because a user is
  // logged in.
  EXPECT_EQ(page({"Login"}), "");
  EXPECT_EQ(page({"Write", "Config"}), "");
}

}  // namespace
