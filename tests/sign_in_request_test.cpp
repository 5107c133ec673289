// Sign-in, sign-out and the administrator cookie against theft and
// guessing, as a browser (or somebody with a copied cookie) meets them:
// qrv4.exe run as CGI against a temporary instance. Also the origin check
// by scheme, error pages without paths, and uploads read with bounded
// memory.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/credentials/cookie_scrambler.h"
#include "store/base/md5_hex.h"
#include "tests/cgi_harness.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

constexpr const char* kWho = "<html><body>\n<p>[$Login.Name$]</p>\n</body></html>\n";
constexpr const char* kInside =
    "<html><body>\n'$System.Access \"Admin\"\n<p>inside as [$Login.Name$]</p>\n</body></html>\n";
std::string Md5(const std::string& text) {
  std::string hex;
  GetMD5Hex(hex, text.data(), static_cast<int32_t>(text.size()));
  return hex;
}

// The sign-in throttle's clock at the start of a test (seconds since 1970).
constexpr int64_t kStart = 1800000000;

class SignInRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann_ = instance_.AddUser("ann", "Ann", "pw-ann");
    bob_ = instance_.AddUser("bob", "Bob", "pw-bob");
    instance_.WritePage("Who", kWho);
    instance_.WritePage("Inside", kInside);
    instance_.SetAdminPassword("admin pw");
  }

  Response Post(const std::string& body, const std::string& cookies = "", int64_t clock = kStart,
                std::map<std::string, std::string> environment = {}) {
    Request request;
    request.method = "POST";
    request.body = body;
    request.cookies = cookies;
    request.environment = std::move(environment);
    request.environment["QRV_THROTTLE_CLOCK"] = std::to_string(clock);
    return instance_.Run(request);
  }
  Response Get(const std::string& query, const std::string& cookies = "") {
    return instance_.Get(query, cookies);
  }
  // Who the cookies sign in, as the page "Who" shows it.
  std::string Who(const std::string& cookies) {
    const Response page = Get("page=Who", cookies);
    const size_t open = page.body.find("<p>[");
    return open == std::string::npos ? "?"
                                     : page.body.substr(open + 4, page.body.find("]</p>") - open - 4);
  }
  // The "Login" cookie of a form sign-in, "" when it failed.
  std::string SignIn(const std::string& account, const std::string& password,
                     int64_t clock = kStart) {
    const Response response =
        Post("_System=Login&_Login=1&_Account=" + account + "&Password=" + password + "&page=Who",
             "", clock);
    const std::string cookie = response.Cookie("Login");
    return cookie.empty() ? "" : "Login=" + cookie;
  }
  Response SignOut(const std::string& cookies) {
    return Post("_System=Login&_Logout=1&page=Who", cookies);
  }
  // The "QVAdmin" cookie of an administrator login with these cookies.
  std::string AdminLogin(const std::string& cookies) {
    const Response response = Post("_System=Admin&Password=admin+pw&page=Inside", cookies);
    return response.Cookie("QVAdmin");
  }
  bool IsInside(const std::string& cookies) {
    return Contains(Get("page=Inside", cookies).body, "inside as");
  }

  Instance instance_;
  int32_t ann_ = 0;
  int32_t bob_ = 0;
};

TEST_F(SignInRequestTest, SignOutEndsTheSessionOnTheServer) {
  // A cookie of the form before this change (a browser of a running
  // instance) still signs in, until the first sign-out.
  const std::string older = "Login=" + instance_.LoginCookie(ann_, "pw-ann");
  const std::string office = SignIn("ann", "pw-ann");
  const std::string laptop = SignIn("ann", "pw-ann");
  ASSERT_FALSE(office.empty());
  EXPECT_EQ(Who(older), "Ann");
  EXPECT_EQ(Who(office), "Ann");
  EXPECT_EQ(Who(laptop), "Ann");

  const Response out = SignOut(office);
  EXPECT_EQ(out.status, 200) << out.raw;
  EXPECT_EQ(out.Cookie("Login"), "");
  // The cookie captured before the sign-out is worth nothing now, nor is
  // any other of the user's cookies.
  EXPECT_EQ(Who(office), "");
  EXPECT_EQ(Who(laptop), "");
  EXPECT_EQ(Who(older), "") << "the older form ends with the first sign-out";
  EXPECT_EQ(Who("Login=" + instance_.LoginCookie(ann_, "pw-ann")), "");

  // Signing in again gives a cookie of the new session; the old ones stay out.
  const std::string again = SignIn("ann", "pw-ann");
  EXPECT_EQ(Who(again), "Ann");
  EXPECT_EQ(Who(office), "");
  // A sign-out with a cookie already ended ends nothing more.
  SignOut(office);
  EXPECT_EQ(Who(again), "Ann");
  // Other users are not touched.
  EXPECT_EQ(Who("Login=" + instance_.LoginCookie(bob_, "pw-bob")), "Bob");
}

TEST_F(SignInRequestTest, APasswordChangeAsksForTheCurrentOneAndEndsTheOtherSessions) {
  const std::string here = SignIn("ann", "pw-ann");
  const std::string there = SignIn("ann", "pw-ann");
  const std::string change = "_System=Password&Password=new+pw&Retype=new+pw&page=Who";
  // Without the current password a session alone (a copied cookie, a
  // script on a page) changes nothing.
  for (const std::string& current : {std::string(), std::string("&CurrentPassword=wrong")}) {
    const Response refused = Post(change + current, here);
    EXPECT_EQ(ErrorCode(refused), "10108") << current;
    EXPECT_TRUE(Contains(refused.body, "Your current password is not correct.")) << refused.body;
    EXPECT_EQ(refused.Cookie("Login"), "");
  }
  EXPECT_EQ(SignIn("ann", "new+pw"), "") << "unchanged";
  EXPECT_EQ(Who(there), "Ann");

  const Response changed = Post(change + "&CurrentPassword=pw-ann", here);
  EXPECT_EQ(ErrorCode(changed), "") << changed.body;
  const std::string renewed = "Login=" + changed.Cookie("Login");
  EXPECT_EQ(Who(renewed), "Ann") << "this browser stays signed in";
  EXPECT_EQ(Who(here), "");
  EXPECT_EQ(Who(there), "") << "every other session has ended";
  EXPECT_FALSE(SignIn("ann", "new+pw").empty());

  // An administrator changing somebody else's password on the
  // administration pages is not asked for it, and ends that user's sessions.
  const std::string admin = "QVAdmin=" + AdminLogin(renewed);
  const std::string bob = SignIn("bob", "pw-bob");
  const Response reset = Post("page=SystemUser&rw=1&ID=" + std::to_string(bob_) +
                                  "&Name=Bob&Account=bob&Password=bob+new&Retype=bob+new",
                              renewed + "; " + admin);
  EXPECT_EQ(reset.status, 302) << reset.raw;
  EXPECT_EQ(Who(bob), "");
  EXPECT_FALSE(SignIn("bob", "bob+new").empty());
}

TEST_F(SignInRequestTest, TheAdministratorCookieOpensOnlyForItsUserAndSession) {
  const std::string ann = SignIn("ann", "pw-ann");
  const std::string bob = SignIn("bob", "pw-bob");
  const std::string cookie = AdminLogin(ann);
  ASSERT_FALSE(cookie.empty());
  const std::string admin = "QVAdmin=" + cookie;
  EXPECT_TRUE(IsInside(ann + "; " + admin));
  // Another user's login beside it, or none, opens nothing.
  EXPECT_FALSE(IsInside(bob + "; " + admin));
  EXPECT_FALSE(IsInside(admin));
  EXPECT_FALSE(IsInside(bob + "; " + admin)) << "administration pages included";
  const Response users = Get("page=SystemUsers", bob + "; " + admin);
  EXPECT_TRUE(Contains(users.body, "name=\"_System\" value=\"Admin\"")) << users.body;

  // It ends with its user's sign-out, also beside the user's next session.
  SignOut(ann);
  const std::string next = SignIn("ann", "pw-ann");
  EXPECT_FALSE(IsInside(next + "; " + admin));
  EXPECT_FALSE(IsInside(ann + "; " + admin));
  // A password change keeps the administrator of that browser inside.
  const std::string cookie2 = AdminLogin(next);
  const Response changed =
      Post("_System=Password&CurrentPassword=pw-ann&Password=pw2&Retype=pw2&page=Who",
           next + "; QVAdmin=" + cookie2);
  ASSERT_EQ(ErrorCode(changed), "") << changed.body;
  EXPECT_TRUE(IsInside("Login=" + changed.Cookie("Login") + "; QVAdmin=" + changed.Cookie("QVAdmin")));
  EXPECT_FALSE(IsInside("Login=" + changed.Cookie("Login") + "; QVAdmin=" + cookie2));

}

TEST_F(SignInRequestTest, TheAdministratorCookieNeverActsWithoutItsUsersSession) {
  const std::string ann = SignIn("ann", "pw-ann");
  const std::string bob = SignIn("bob", "pw-bob");
  const std::string admin = "QVAdmin=" + AdminLogin(ann);
  ASSERT_NE(admin, "QVAdmin=");
  const std::string remove_bob = "page=SystemUsers&rw=1&Do=Delete&ID=" + std::to_string(bob_);
  // The administrator password given by nobody asks for a user's sign-in
  // first, on the administrator login's page, and gives no cookie.
  const Response anonymous = Post("_System=Admin&Password=admin+pw&page=Inside");
  EXPECT_TRUE(Contains(anonymous.body, "sign in with your own account first")) << anonymous.body;
  EXPECT_FALSE(Contains(anonymous.raw, "QVAdmin=")) << anonymous.raw;
  const struct {
    const char* what;
    std::string cookies;
  } cases[] = {
      {"alone", admin},
      {"beside another user's session", bob + "; " + admin},
      {"after its user's sign-out", ann + "; " + admin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "after its user's sign-out") SignOut(ann);
    EXPECT_FALSE(IsInside(c.cookies));
    const Response users = Get("page=SystemUsers", c.cookies);
    EXPECT_FALSE(Contains(users.body, "Personal data")) << "the user list";
    EXPECT_TRUE(Contains(users.body, "name=\"_System\"")) << users.body;
    Post(remove_bob, c.cookies);
    EXPECT_EQ(Who("Login=" + instance_.LoginCookie(bob_, "pw-bob")), "Bob") << "bob still exists";
  }
  // Beside its user's live session it acts.
  const std::string again = SignIn("ann", "pw-ann");
  const std::string renewed = again + "; QVAdmin=" + AdminLogin(again);
  EXPECT_TRUE(Contains(Get("page=SystemUsers", renewed).body, "Personal data"));
  EXPECT_EQ(Post(remove_bob, renewed).status, 302);
  EXPECT_EQ(Who("Login=" + instance_.LoginCookie(bob_, "pw-bob")), "");
}

// A sign-in or sign-out posted for a page that then asks for a sign-in of
// its own (administration asks for its password, or for a user first)
// holds: the answer to that page carries the command's cookies, and the
// office keeps what the command changed.
TEST_F(SignInRequestTest, ACommandHoldsWhenItsPageAsksForASignIn) {
  // Signed in from the administrator login's page: the page asks for the
  // administrator password next, and the browser is Ann's.
  const Response in = Post("_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=Inside");
  EXPECT_TRUE(Contains(in.body, "name=\"_System\" value=\"Admin\"")) << in.body;
  EXPECT_TRUE(Contains(in.body, "Signed in as <strong>Ann</strong>")) << in.body;
  ASSERT_NE(in.Cookie("Login"), "") << in.raw;
  const std::string ann = "Login=" + in.Cookie("Login");
  EXPECT_EQ(Who(ann), "Ann");
  const std::string admin = ann + "; QVAdmin=" + AdminLogin(ann);
  EXPECT_TRUE(IsInside(admin));

  // Signed out for that page: the browser's login is emptied and the
  // session ends on the server, its administrator cookie with it.
  const Response out = Post("_System=Login&_Logout=1&page=Inside", admin);
  EXPECT_TRUE(Contains(out.body, "sign in with your own account first")) << out.body;
  EXPECT_TRUE(Contains(out.raw, "Set-Cookie: Login=;")) << out.raw;
  EXPECT_EQ(Who(ann), "");
  EXPECT_FALSE(IsInside(admin));
  // A wrong password for that page keeps nothing of a login.
  const Response wrong = Post("_System=Login&_Login=1&_Account=ann&Password=nope&page=Inside");
  EXPECT_EQ(ErrorCode(wrong), "10101") << wrong.body;
  EXPECT_EQ(wrong.Cookie("Login"), "");
  EXPECT_FALSE(Contains(wrong.raw, "Set-Cookie: User=")) << wrong.raw;
}

TEST_F(SignInRequestTest, GuessingAPasswordIsPausedAfterFiveFailures) {
  const auto sign_in = [&](const std::string& password, int64_t clock) {
    return Post("_System=Login&_Login=1&_Account=ann&Password=" + password + "&page=Who", "",
                clock);
  };
  // Four failures, then the right password: it resets the count.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ErrorCode(sign_in("wrong", kStart + i)), "10101");
  EXPECT_EQ(ErrorCode(sign_in("pw-ann", kStart + 10)), "");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ErrorCode(sign_in("wrong", kStart + 20 + i)), "10101");
  // Failures more than 15 minutes apart do not add up.
  EXPECT_EQ(ErrorCode(sign_in("wrong", kStart + 20 + 15 * 60)), "10101");
  EXPECT_EQ(ErrorCode(sign_in("pw-ann", kStart + 21 + 15 * 60)), "");

  // Five failures within 15 minutes, from wherever: further tries are
  // refused for 15 minutes, the right password too.
  const int64_t t = kStart + 3600;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ErrorCode(sign_in("wrong", t + i * 60)), "10101");
  const int64_t fifth = t + 4 * 60;
  const Response paused = sign_in("pw-ann", fifth + 1);
  EXPECT_EQ(ErrorCode(paused), "10107");
  EXPECT_TRUE(Contains(paused.body, "this sign-in is paused for 15 minutes")) << paused.body;
  EXPECT_EQ(paused.Cookie("Login"), "");
  EXPECT_EQ(ErrorCode(sign_in("wrong", fifth + 15 * 60 - 1)), "10107") << "refused tries do not count";
  EXPECT_EQ(ErrorCode(sign_in("pw-ann", fifth + 15 * 60 - 1)), "10107");
  // Other accounts are not paused.
  EXPECT_FALSE(SignIn("bob", "pw-bob", fifth + 2).empty());
  // Once the pause is over the right password is taken, and counts afresh.
  EXPECT_EQ(ErrorCode(sign_in("pw-ann", fifth + 15 * 60)), "");
  EXPECT_EQ(ErrorCode(sign_in("wrong", fifth + 15 * 60 + 1)), "10101");

  // The counts live beside the data, readable by this account only.
  struct stat status {};
  ASSERT_EQ(stat((instance_.directory() + "qrv4v2/data/signin.throttle").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SignInRequestTest, EveryWayOfGuessingIsPausedAsGuessingOneAccountIs) {
  instance_.SetProperty("office.odb", ann_, "Mail", "ann@example.com");
  const std::string ann_id = std::to_string(ann_);
  const auto guess = [](int i) { return "guess" + std::to_string(i); };
  const char* const casings[] = {"Ann", "aNn", "anN", "ANn", "AnN", "aNN", "ANN"};
  const char* const properties[] = {"_md5", "_session", "Name", "Tel", "_ID", "Yomi", "URL"};
  enum Then { kAnnPaused, kAddressPaused, kAnnFree };
  const struct {
    const char* what;
    std::function<std::string(int)> form;  // the i-th try's fields
    int looked_at;                          // tries answered 10101 before the pause
    Then then;                              // ann's right password afterwards
  } cases[] = {
      {"ann by account", [&](int i) { return "_Account=ann&Password=" + guess(i); }, 5, kAnnPaused},
      {"ann by id", [&](int i) { return "_ID=" + ann_id + "&Password=" + guess(i); }, 5,
       kAnnPaused},
      {"ann by mail address",
       [&](int i) { return "_Account=ann%40example.com&_PropName=mail&Password=" + guess(i); }, 5,
       kAnnPaused},
      {"ann by account, id and mail in turn",
       [&](int i) {
         const std::string ways[] = {"_Account=ann", "_ID=" + ann_id,
                                     "_Account=ann%40example.com&_PropName=Mail"};
         return ways[i % 3] + "&Password=" + guess(i);
       },
       5, kAnnPaused},
      {"an unknown account", [&](int i) { return "_Account=nobody&Password=" + guess(i); }, 5,
       kAnnFree},
      {"an unknown id", [&](int i) { return "_ID=9999&Password=" + guess(i); }, 5, kAnnFree},
      {"no account at all", [&](int i) { return "_Account=&Password=" + guess(i); }, 5, kAnnFree},
      // The digest of each guess tried against every user at once: the
      // first one is ann's.
      {"the password digest as the account",
       [&](int i) {
         const std::string password = i == 0 ? "pw-ann" : guess(i);
         return "_PropName=_md5&_Account=" + Md5(password) + "&Password=" + password;
       },
       20, kAddressPaused},
      {"other properties of a user",
       [&](int i) {
         return std::string("_PropName=") + properties[i % 7] + "&_Account=x" +
                std::to_string(i) + "&Password=pw-ann";
       },
       20, kAddressPaused},
      {"ann's account in other letter cases, with her password",
       [&](int i) { return std::string("_Account=") + casings[i % 7] + "&Password=pw-ann"; }, 20,
       kAddressPaused},
      {"one guess at each of many accounts",
       [&](int i) { return "_Account=user" + std::to_string(i) + "&Password=pw-ann"; }, 20,
       kAddressPaused},
  };
  int64_t clock = kStart;
  int address = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // An hour on, every pause of the case before is over; each case comes
    // from an address of its own.
    clock += 3600;
    const std::map<std::string, std::string> from = {
        {"REMOTE_ADDR", "192.0.2." + std::to_string(++address)}};
    const std::map<std::string, std::string> elsewhere = {{"REMOTE_ADDR", "198.51.100.7"}};
    for (int i = 0; i < 25; ++i) {
      const Response response =
          Post("_System=Login&_Login=1&" + c.form(i) + "&page=Who", "", clock + i, from);
      ASSERT_EQ(ErrorCode(response), i < c.looked_at ? "10101" : "10107") << "try " << i;
      EXPECT_EQ(response.Cookie("Login"), "") << "try " << i;
    }
    const std::string right = "_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=Who";
    const std::string here = ErrorCode(Post(right, "", clock + 30, from));
    const std::string there = ErrorCode(Post(right, "", clock + 31, elsewhere));
    EXPECT_EQ(here, c.then == kAnnFree ? "" : "10107");
    EXPECT_EQ(there, c.then == kAnnPaused ? "10107" : "");
  }
}

TEST_F(SignInRequestTest, AnUnknownAccountIsAnsweredAsAKnownOne) {
  // The same page and headers for a wrong password of ann and for names
  // nobody has, remembered or not, by account or by id: not even ann's own
  // zone tells her account from the others before her password is right.
  instance_.SetProperty("office.odb", ann_, "Timezone", "JST-9");
  const auto answer = [&](const std::string& fields) {
    Response response =
        Post("_System=Login&_Login=1&" + fields + "&Password=wrong&page=Who", "", kStart);
    return std::make_pair(response.header_lines, response.body);
  };
  const auto known = answer("_Account=ann&SaveAccount=1");
  EXPECT_EQ(ErrorCode(Post("_System=Login&_Login=1&_Account=ann&Password=wrong&page=Who")),
            "10101");
  const std::string others[] = {"_Account=nobody&SaveAccount=1", "_Account=ANN&SaveAccount=1",
                                "_Account=pw&_PropName=_md5&SaveAccount=1",
                                "_ID=" + std::to_string(ann_), "_ID=9999"};
  for (const std::string& fields : others) {
    EXPECT_EQ(answer(fields), known) << fields;
  }
  // Signed in, the answer is in her zone, and so is the next request.
  const Response signed_in =
      Post("_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=Who", "", kStart);
  EXPECT_EQ(signed_in.Cookie("stz"), "JST-9");
  EXPECT_EQ(Get("page=Who", "Login=" + signed_in.Cookie("Login")).Cookie("stz"), "JST-9");
  // A "Login" cookie that names her without signing her in names nobody's
  // zone either.
  std::string forged;
  int32_t start = 5;
  ASSERT_TRUE(ScrambleCookieValue(forged, (std::to_string(ann_) + ":").c_str(), start));
  const Response named = Get("page=Who", "Login=" + forged);
  EXPECT_TRUE(Contains(named.body, "<p>[]</p>")) << named.body;
  EXPECT_NE(named.Cookie("stz"), "JST-9");
}

TEST_F(SignInRequestTest, ThreeHundredGuessesAreAllPausedLikeThoseAtOneAccount) {
  const struct {
    const char* what;
    std::function<std::string(int)> account;
    std::function<std::string(int)> address;
    int looked_at;
  } cases[] = {
      {"at one account", [](int) { return "ann"; }, [](int) { return "192.0.2.1"; },
       5},
      {"over accounts from one address", [](int i) { return "user" + std::to_string(i); },
       [](int) { return "192.0.2.2"; }, 20},
      {"over accounts from as many addresses", [](int i) { return "user" + std::to_string(i); },
       [](int i) { return "10.7." + std::to_string(i / 200) + "." + std::to_string(i % 200); },
       100},
  };
  int64_t clock = kStart;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clock += 3600;
    int answered = 0;
    int refused = 0;
    int refused_before_last_answer = 0;
    for (int i = 0; i < 300; ++i) {
      // 300 guesses in 150 seconds.
      const std::string code =
          ErrorCode(Post("_System=Login&_Login=1&_Account=" + c.account(i) +
                             "&Password=guess" + std::to_string(i) + "&page=Who",
                         "", clock + i / 2, {{"REMOTE_ADDR", c.address(i)}}));
      if (code == "10101") {
        ++answered;
        refused_before_last_answer = refused;
      } else if (code == "10107") {
        ++refused;
      } else {
        ADD_FAILURE() << "guess " << i << ": " << code;
      }
    }
    EXPECT_EQ(answered, c.looked_at);
    EXPECT_EQ(refused, 300 - c.looked_at);
    EXPECT_EQ(refused_before_last_answer, 0) << "once paused, nothing more is looked at";
  }
  // The office's pause holds ann out too, from anywhere, until it ends or
  // an administrator lifts it; so do the pauses of an account and of an
  // address.
  const std::string right = "_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=Who";
  const auto sign_in = [&](const std::string& password, const std::string& address) {
    return ErrorCode(Post("_System=Login&_Login=1&_Account=ann&Password=" + password + "&page=Who",
                          "", clock + 200, {{"REMOTE_ADDR", address}}));
  };
  const auto unpause = [&](std::vector<std::string> what) {
    what.insert(what.begin(), {"unpause", instance_.directory()});
    return cgitest::RunProgram(ODBTOOL_PROGRAM, what,
                               {"QRV_THROTTLE_CLOCK=" + std::to_string(clock + 200)}, "",
                               instance_.directory());
  };
  EXPECT_EQ(sign_in("pw-ann", "203.0.113.9"), "10107");
  auto [output, status] = unpause({"office"});
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "lifted 1\n");
  EXPECT_EQ(sign_in("pw-ann", "203.0.113.9"), "");

  for (int i = 0; i < 5; ++i) EXPECT_EQ(sign_in("wrong", "203.0.113.10"), "10101");
  EXPECT_EQ(sign_in("pw-ann", "203.0.113.11"), "10107");
  std::tie(output, status) = unpause({"account", "ann"});
  EXPECT_EQ(output, "lifted 1\n");
  EXPECT_EQ(sign_in("pw-ann", "203.0.113.11"), "");

  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ErrorCode(Post("_System=Login&_Login=1&_Account=nobody" + std::to_string(i) +
                                 "&Password=x&page=Who",
                             "", clock + 200, {{"REMOTE_ADDR", "203.0.113.12"}})),
              "10101");
  }
  EXPECT_EQ(sign_in("pw-ann", "203.0.113.12"), "10107");
  std::tie(output, status) = unpause({"address", "203.0.113.12"});
  EXPECT_EQ(output, "lifted 1\n");
  EXPECT_EQ(sign_in("pw-ann", "203.0.113.12"), "");
  std::tie(output, status) = unpause({"account"});
  EXPECT_NE(status, 0) << "an account is named";
}

TEST_F(SignInRequestTest, GuessesSentAtOnceAreCountedTogether) {
  // Processes that run at the same time share the counts: of twelve
  // guesses sent together only five are looked at, the rest are refused.
  std::vector<std::string> codes(12);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < codes.size(); ++i) {
    threads.emplace_back([&, i] {
      codes[i] = ErrorCode(Post("_System=Login&_Login=1&_Account=ann&Password=guess" +
                                std::to_string(i) + "&page=Who"));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "10101"), 5);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), "10107"), 7);
  EXPECT_EQ(SignIn("ann", "pw-ann"), "");
}

TEST_F(SignInRequestTest, RightPasswordsSentAtOnceAllGetIn) {
  // More sign-ins of one account at once than tries may fail: those past
  // the count wait for the ones being checked instead of being refused.
  std::vector<std::string> cookies(12);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < cookies.size(); ++i) {
    threads.emplace_back([&, i] { cookies[i] = SignIn("ann", "pw-ann"); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(std::count(cookies.begin(), cookies.end(), ""), 0);
  // They left no count behind: four wrong passwords still leave a fifth try.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(ErrorCode(Post("_System=Login&_Login=1&_Account=ann&Password=wrong&page=Who")),
              "10101");
  }
  EXPECT_NE(SignIn("ann", "pw-ann"), "");
}

TEST_F(SignInRequestTest, CurrentPasswordTriesCountAsSignInTries) {
  const std::string ann = SignIn("ann", "pw-ann");
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ErrorCode(Post("_System=Password&CurrentPassword=guess" + std::to_string(i) +
                                 "&Password=x&Retype=x",
                             ann, kStart + i)),
              "10108");
  }
  EXPECT_EQ(ErrorCode(Post("_System=Password&CurrentPassword=pw-ann&Password=x&Retype=x", ann,
                           kStart + 10)),
            "10107");
  EXPECT_EQ(SignIn("ann", "pw-ann", kStart + 11), "");
  EXPECT_EQ(Who(ann), "Ann") << "the session itself goes on";
}

TEST_F(SignInRequestTest, GuessingTheAdministratorPasswordIsPausedForEverybody) {
  const std::string ann = SignIn("ann", "pw-ann");
  const std::string bob = SignIn("bob", "pw-bob");
  const auto admin = [&](const std::string& password, const std::string& cookies, int64_t clock) {
    return Post("_System=Admin&Password=" + password + "&page=Inside", cookies, clock);
  };
  // Two users' guesses count together; nobody's are not looked at.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(ErrorCode(admin("guess", "", kStart + i)), "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ErrorCode(admin("guess", ann, kStart + i)), "10202");
  for (int i = 3; i < 5; ++i) EXPECT_EQ(ErrorCode(admin("guess", bob, kStart + i)), "10202");
  const Response paused = admin("admin+pw", ann, kStart + 10);
  EXPECT_EQ(ErrorCode(paused), "10107") << paused.body;
  EXPECT_EQ(paused.Cookie("QVAdmin"), "");
  EXPECT_EQ(ErrorCode(admin("admin+pw", ann, kStart + 4 + 15 * 60 - 1)), "10107");
  const Response entered = admin("admin+pw", ann, kStart + 4 + 15 * 60);
  EXPECT_TRUE(Contains(entered.body, "inside as [Ann]")) << entered.body;
  // A user's own sign-in is not paused by the administrator password.
  EXPECT_FALSE(SignIn("bob", "pw-bob", kStart + 11).empty());
}

TEST_F(SignInRequestTest, AnotherSchemeIsAnotherOrigin) {
  const std::string sign_in = "_System=Login&_Login=1&_Account=ann&Password=pw-ann&page=Who";
  struct Case {
    std::map<std::string, std::string> environment;
    bool refused;
  } cases[] = {
      {{{"HTTP_HOST", "srv:8080"}, {"HTTP_ORIGIN", "http://srv:8080"}}, false},
      {{{"HTTP_HOST", "srv:8080"}, {"HTTP_ORIGIN", "https://srv:8080"}}, true},
      {{{"HTTP_HOST", "srv:8080"}, {"HTTP_REFERER", "https://srv:8080/scripts/qrv4.exe"}}, true},
      {{{"HTTP_HOST", "srv:8080"}, {"HTTP_ORIGIN", "https://srv:8080"}, {"HTTPS", "on"}}, false},
      {{{"HTTP_HOST", "srv:8080"}, {"HTTP_ORIGIN", "http://srv:8080"}, {"HTTPS", "on"}}, true},
  };
  for (const Case& c : cases) {
    const Response response = Post(sign_in, "", kStart, c.environment);
    const std::string origin = c.environment.count("HTTP_ORIGIN") ? c.environment.at("HTTP_ORIGIN")
                                                                  : c.environment.at("HTTP_REFERER");
    EXPECT_EQ(ErrorCode(response) == "10106", c.refused) << origin << response.body;
    EXPECT_EQ(response.Cookie("Login").empty(), c.refused) << origin;
  }
}

TEST_F(SignInRequestTest, ErrorPagesNameNoPathOfTheServer) {
  const Response missing = Get("page=NoSuchPage");
  EXPECT_TRUE(Contains(missing.body, "Template File not found.")) << missing.body;
  EXPECT_TRUE(Contains(missing.body, "page=NoSuchPage"));
  std::string directory = instance_.directory();
  directory.pop_back();
  EXPECT_FALSE(Contains(missing.body, directory)) << missing.body;
  EXPECT_FALSE(Contains(missing.body, "qrv4v2/page")) << missing.body;
  // The path goes to the instance's own log, which only this account reads.
  const std::string log = instance_.ReadFile("qrv4v2/data/error.log");
  EXPECT_TRUE(Contains(log, "page=NoSuchPage in " + directory + "/qrv4v2/page/")) << log;
  struct stat status {};
  ASSERT_EQ(stat((instance_.directory() + "qrv4v2/data/error.log").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // A name with markup and line breaks lands in the log as one line.
  Get("page=%3Cb%3E%0Ax");
  const std::string more = instance_.ReadFile("qrv4v2/data/error.log");
  EXPECT_EQ(std::count(more.begin(), more.end(), '\n'), 2) << more;
}

// Data that comes close to its boundary line now and then (never quite),
// so the parser holds back and lets go of bytes all along the upload.
char PatternByte(uint64_t at) {
  static const char kBits[] = "\r\n--qrv4-bi\r\n--qrv4-bIg\n--qrv4\rABCDEFGHIJKLMNOPQRSTUVWXYZ\n\r";
  return at % 997 < sizeof kBits - 1 ? kBits[at % 997] : static_cast<char>((at * 2654435761u) >> 24);
}

TEST_F(SignInRequestTest, AnUploadIsStreamedWithBoundedMemory) {
  constexpr uint64_t kSize = uint64_t{150} << 20;
  instance_.WritePage("Big",
                      "'if $System.IsPost\n'$Command.System.Upload \"File\" \"Big\" \"big.bin\"\n"
                      "'endif\n<p>done</p>\n");
  const std::string body_path = instance_.directory() + "upload.body";
  const std::string boundary = "qrv4-big";
  {
    std::ofstream body(body_path, std::ios::binary);
    body << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"page\"\r\n\r\nBig\r\n"
         << "--" << boundary
         << "\r\nContent-Disposition: form-data; name=\"File\"; filename=\"big.bin\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n";
    std::vector<char> block(1 << 20);
    for (uint64_t at = 0; at < kSize; at += block.size()) {
      for (size_t i = 0; i < block.size(); ++i) block[i] = PatternByte(at + i);
      body.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    body << "\r\n--" << boundary << "--\r\n";
  }
  Request request;
  request.method = "POST";
  request.body_file = body_path;
  request.content_type = "multipart/form-data; boundary=" + boundary;
  request.measure_memory = true;
  const Response response = instance_.Run(request);
  std::remove(body_path.c_str());
  EXPECT_EQ(response.status, 302) << response.raw.substr(0, 4000);
  std::printf("peak resident memory of qrv4.exe for a 150 MiB upload: %ld KiB\n",
              response.peak_rss_kib);
  EXPECT_GT(response.peak_rss_kib, 0);
  // The sanitizers' shadow memory and quarantine add tens of MiB to any
  // run (some 80 MiB here, where the plain build peaks under 8 MiB); held
  // whole, the upload would still be half as much again as that bound.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kBoundKib = static_cast<long>(kSize / 1024 * 2 / 3);
#else
  constexpr long kBoundKib = 32 * 1024;
#endif
  EXPECT_LT(response.peak_rss_kib, kBoundKib) << "the upload was held in memory";

  // Every byte arrived.
  std::ifstream stored(instance_.directory() + "qrv4v2/file/Big/big.bin", std::ios::binary);
  ASSERT_TRUE(stored.good());
  std::vector<char> block(1 << 20);
  uint64_t at = 0;
  uint64_t mismatches = 0;
  while (stored.read(block.data(), static_cast<std::streamsize>(block.size())) ||
         stored.gcount() > 0) {
    for (std::streamsize i = 0; i < stored.gcount(); ++i) {
      if (block[static_cast<size_t>(i)] != PatternByte(at + static_cast<uint64_t>(i))) ++mismatches;
    }
    at += static_cast<uint64_t>(stored.gcount());
  }
  EXPECT_EQ(at, kSize);
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
