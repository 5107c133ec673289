/*
 * Exercises cookie reading through the request and cookie writing through captured output. The
 * tests set the CGI variables in the process environment and call Request() after each change, so
 * the results follow the current variables. They unset the variables they have set, since the
 * environment is shared by the whole process.
 */
#include "framework/cgi/cookies.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/cgi/request_test_support.h"
#include "platform/files/output_capture.h"

namespace {

using CookieTest = RequestTest;

// The cases pin the pair rules: a pair splits at its first "=", so "Login=a=b" gives "a=b". Names
// compare by exact case, and "tz" does not match inside "stz". A piece without "=" is no cookie,
// whereas "Login=" is found with an empty value.
TEST_F(CookieTest, ReadCookieSplitsTheHeaderAsBrowsersAndOtherClientsSendIt) {
  struct Case {
    const char* header;
    const char* name;
    bool found;
    const char* value;
  } cases[] = {
      {"lc=ja_JP.sjis; stz=JST-9; Login=a=b", "lc", true, "ja_JP.sjis"},
      {"lc=ja_JP.sjis; stz=JST-9; Login=a=b", "stz", true, "JST-9"},
      {"lc=ja_JP.sjis; stz=JST-9; Login=a=b", "Login", true, "a=b"},
      {"lc=ja_JP.sjis; stz=JST-9; Login=a=b", "tz", false, ""},
      {"lc=ja_JP.sjis; stz=JST-9; Login=a=b", "LC", false, ""},
      {"lc=ja_JP.sjis; stz=JST-9; Login=a=b", "c", false, ""},
      // No blank after ";", several, or a tab; blanks around the pair.
      {"lc=x;Login=1-abc;User=5", "Login", true, "1-abc"},
      {"lc=x;Login=1-abc;User=5", "User", true, "5"},
      {"lc=x;   Login=2\t;\tUser=6 ", "Login", true, "2"},
      {"lc=x;   Login=2\t;\tUser=6 ", "User", true, "6"},
      {" Login = 3 ", "Login", true, "3"},
      // A name is whole: no match inside another name or value.
      {"XLogin=1;a=Login=2", "Login", false, ""},
      {"flag; Login=4", "flag", false, ""},
      {"flag; Login=4", "Login", true, "4"},
      {"Login=; lc=y", "Login", true, ""},
      // The first pair of a name wins.
      {"Login=first; Login=second", "Login", true, "first"},
      {";;", "Login", false, ""},
  };
  for (const Case& c : cases) {
    setenv("HTTP_COOKIE", c.header, 1);
    std::string value;
    EXPECT_EQ(Request().Cookie(c.name, value), c.found) << c.header << " / " << c.name;
    // The value is compared only on a hit, so the test does not fix what a miss leaves in it.
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.header << " / " << c.name;
    }
  }
  // With the variable gone altogether, the lookup must report a miss just as it does for an
  // unknown name.
  unsetenv("HTTP_COOKIE");
  std::string value;
  EXPECT_FALSE(Request().Cookie("lc", value));
}

TEST_F(CookieTest, SetCookieCarriesExpiryAndScriptPath) {
  platform::OutputCapture capture(true);
  // The first number is midnight GMT on 1 January 2004, and 432000 seconds are five days, which
  // gives the 6th.
  const int32_t kJan6th2004 = 1072915200 + 432000;
  setenv("SCRIPT_NAME", "/cgi/qrv4.exe", 1);
  EXPECT_TRUE(WriteSetCookie(Request(), "User", "5", kJan6th2004, nullptr));
  EXPECT_EQ(capture.Take(),
            "Set-Cookie: User=5; expires=Tuesday, 06-Jan-04 00:00:00 GMT; path=/cgi/; HttpOnly; SameSite=Lax\n");
  // A script in the root has an empty directory, so the path comes out as "/". The later calls
  // cover a caller's own attributes, and a missing script name, which yields no path.
  setenv("SCRIPT_NAME", "/qrv4.exe", 1);
  EXPECT_TRUE(WriteSetCookie(Request(), "lc", "en_US.UTF-8", 0, nullptr));
  EXPECT_TRUE(WriteSetCookie(Request(), "x", "", 0, "; path=/a/"));
  unsetenv("SCRIPT_NAME");
  EXPECT_TRUE(WriteSetCookie(Request(), "y", "1", 0, nullptr));
  EXPECT_EQ(capture.Take(), "Set-Cookie: lc=en_US.UTF-8; path=/\nSet-Cookie: x=; path=/a/\nSet-Cookie: y=1\n");
}

// The login and account cookies are out of reach of page scripts and are
// left off requests that other sites start; the language and zone cookies
// stay readable by pages.
TEST_F(CookieTest, CredentialCookiesAreHttpOnlyAndSameSite) {
  // Take also empties the capture, so each case below sees only its own line.
  platform::OutputCapture capture(true);
  setenv("SCRIPT_NAME", "/s/qrv4.exe", 1);
  struct Case {
    const char* name;
    const char* https;
    const char* line;
  } cases[] = {
      {"Login", nullptr, "Set-Cookie: Login=v; path=/s/; HttpOnly; SameSite=Lax\n"},
      {"QVAdmin", "off", "Set-Cookie: QVAdmin=v; path=/s/; HttpOnly; SameSite=Lax\n"},
      {"JVAccount", "on", "Set-Cookie: JVAccount=v; path=/s/; HttpOnly; SameSite=Lax; Secure\n"},
      {"User", "ON", "Set-Cookie: User=v; path=/s/; HttpOnly; SameSite=Lax; Secure\n"},
      {"login", "on", "Set-Cookie: login=v; path=/s/\n"},
      {"lc", "on", "Set-Cookie: lc=v; path=/s/\n"},
      {"stz", nullptr, "Set-Cookie: stz=v; path=/s/\n"},
  };
  // The lower case "login" gets no flags even over HTTPS, which pins the exact-case match of the
  // credential names. "off" counts as not secure, and "ON" as secure.
  for (const Case& c : cases) {
    if (c.https != nullptr) {
      setenv("HTTPS", c.https, 1);
    } else {
      unsetenv("HTTPS");
    }
    EXPECT_TRUE(WriteSetCookie(Request(), c.name, "v", 0, nullptr));
    EXPECT_EQ(capture.Take(), c.line) << c.name;
  }
  unsetenv("HTTPS");
  unsetenv("SCRIPT_NAME");
}

// Values and names are refused by the checks that run before the line is built.
TEST_F(CookieTest, CookiesThatCouldBreakTheHeaderAreNotWritten) {
  platform::OutputCapture capture(true);
  const char* values[] = {"a;b", "a,b", "a\r\nLocation: x", "a\nb", "a\x7f"};
  for (const char* value : values)
    EXPECT_FALSE(WriteSetCookie(Request(), "n", value, 0, nullptr)) << value;
  for (const char* name : {"", "a=b", "a b", "a;b", "a\nb"}) {
    EXPECT_FALSE(WriteSetCookie(Request(), name, "v", 0, nullptr)) << name;
  }
  // Name and value are fine here, so only the check of the finished line in WriteHeaderLine can
  // stop the line break in the attributes.
  EXPECT_FALSE(WriteSetCookie(Request(), "n", "v", 0, "; path=/\r\nX: y"));
  // One look at the end is enough to show that no refused call wrote even part of a line.
  EXPECT_EQ(capture.Take(), "");
}

}  // namespace
