#include "framework/cgi/cookies.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/cgi/request_test_support.h"
#include "platform/output_capture.h"

namespace {

using CookieTest = RequestTest;

TEST_F(CookieTest, ReadCookieFindsWholeNamesOnly) {
  setenv("HTTP_COOKIE", "lc=ja_JP.sjis; stz=JST-9; Login=a=b", 1);
  struct Case {
    const char* name;
    bool found;
    const char* value;
  } cases[] = {{"lc", true, "ja_JP.sjis"}, {"stz", true, "JST-9"}, {"Login", true, "a=b"},
               {"tz", false, ""},          {"LC", false, ""},       {"c", false, ""}};
  for (const Case& c : cases) {
    std::string value;
    EXPECT_EQ(ReadCookie(c.name, value), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
  unsetenv("HTTP_COOKIE");
  std::string value;
  EXPECT_FALSE(ReadCookie("lc", value));
}

TEST_F(CookieTest, SetCookieCarriesExpiryAndScriptPath) {
  platform::OutputCapture capture(true);
  const int32_t kJan6th2004 = 1072915200 + 432000;
  setenv("SCRIPT_NAME", "/cgi/qrv4.exe", 1);
  EXPECT_TRUE(WriteSetCookie("User", "5", kJan6th2004, nullptr));
  EXPECT_EQ(capture.Take(),
            "Set-Cookie: User=5; expires=Tuesday, 06-Jan-04 00:00:00 GMT; path=/cgi/; HttpOnly; SameSite=Lax\n");
  setenv("SCRIPT_NAME", "/qrv4.exe", 1);
  EXPECT_TRUE(WriteSetCookie("lc", "en_US.UTF-8", 0, nullptr));
  EXPECT_TRUE(WriteSetCookie("x", "", 0, "; path=/a/"));
  unsetenv("SCRIPT_NAME");
  EXPECT_TRUE(WriteSetCookie("y", "1", 0, nullptr));
  EXPECT_EQ(capture.Take(), "Set-Cookie: lc=en_US.UTF-8; path=/\nSet-Cookie: x=; path=/a/\nSet-Cookie: y=1\n");
}

// The login and account cookies are out of reach of page scripts and are
// left off requests that other sites start; the language and zone cookies
// stay readable by pages.
TEST_F(CookieTest, CredentialCookiesAreHttpOnlyAndSameSite) {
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
  for (const Case& c : cases) {
    if (c.https != nullptr) {
      setenv("HTTPS", c.https, 1);
    } else {
      unsetenv("HTTPS");
    }
    EXPECT_TRUE(WriteSetCookie(c.name, "v", 0, nullptr));
    EXPECT_EQ(capture.Take(), c.line) << c.name;
  }
  unsetenv("HTTPS");
  unsetenv("SCRIPT_NAME");
}

TEST_F(CookieTest, CookiesThatCouldBreakTheHeaderAreNotWritten) {
  platform::OutputCapture capture(true);
  const char* values[] = {"a;b", "a,b", "a\r\nLocation: x", "a\nb", "a\x7f"};
  for (const char* value : values) EXPECT_FALSE(WriteSetCookie("n", value, 0, nullptr)) << value;
  for (const char* name : {"", "a=b", "a b", "a;b", "a\nb"}) {
    EXPECT_FALSE(WriteSetCookie(name, "v", 0, nullptr)) << name;
  }
  EXPECT_FALSE(WriteSetCookie("n", "v", 0, "; path=/\r\nX: y"));
  EXPECT_EQ(capture.Take(), "");
}

}  // namespace
