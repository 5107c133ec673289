/*
 * Runs the helpers against variables set with `setenv`, calling `Request()` anew after each change
 * instead of keeping one request. The tables pair a set of variables with the exact answer
 * expected. The disk test can only check a range, because the figure depends on the machine.
 */
#include "framework/cgi/cgi_environment.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "framework/cgi/request_test_support.h"

namespace {

using EnvironmentTest = RequestTest;

// The first check needs SCRIPT_NAME unset, so it comes before any `setenv`. A name without "/" has
// no directory and fails, while "/qrv4.exe" succeeds with an empty one.
TEST_F(EnvironmentTest, ScriptDirectory) {
  std::string out;
  EXPECT_FALSE(GetScriptDirectory(Request(), out));
  setenv("SCRIPT_NAME", "qrv4.exe", 1);
  EXPECT_FALSE(GetScriptDirectory(Request(), out));
  setenv("SCRIPT_NAME", "/cgi/bin/qrv4.exe", 1);
  ASSERT_TRUE(GetScriptDirectory(Request(), out));
  EXPECT_EQ(out, "/cgi/bin");
  setenv("SCRIPT_NAME", "/qrv4.exe", 1);
  ASSERT_TRUE(GetScriptDirectory(Request(), out));
  EXPECT_EQ(out, "");
}

// In the fourth case PATH_INFO has 10 characters and PATH_TRANSLATED only 2, so the root comes
// from DOCUMENT_ROOT, less its trailing "/".
TEST_F(EnvironmentTest, DocumentRoot) {
  struct Case {
    const char* path_info;
    const char* path_translated;
    const char* document_root;
    const char* root;  // null: none
  } cases[] = {
      {"/x", "C:\\web\\x", nullptr, "C:\\web"},
      {"/x", "/srv/www/x", "/other", "/srv/www"},
      {"", "/srv/www/", nullptr, "/srv/www"},
      {"/long/info", "/x", "/docs/", "/docs"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable, so that no case inherits one from the case before.
    auto set = [](const char* name, const char* value) {
      if (value != nullptr) setenv(name, value, 1);
      else unsetenv(name);
    };
    set("PATH_INFO", c.path_info);
    set("PATH_TRANSLATED", c.path_translated);
    set("DOCUMENT_ROOT", c.document_root);
    std::string out;
    EXPECT_EQ(GetDocumentRoot(Request(), out), c.root != nullptr)
        << (c.path_translated ? c.path_translated : "-");
    if (c.root != nullptr) {
      EXPECT_EQ(out, c.root);
    }
  }
}

// Without HTTP_USER_AGENT the searched text is empty and no browser test can pass.
TEST_F(EnvironmentTest, BrowserTests) {
  EXPECT_FALSE(IsMSIEBrowser(Request()));
  EXPECT_FALSE(IsNetscapeBrowser(Request()));
  struct Case {
    const char* agent;
    const char* passes;  // initials of the tests that pass
  } cases[] = {
      {"Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "I"},
      {"Mozilla/4.78 [en] (Macintosh; U; PPC)", "4NM"},
      {"Mozilla/5.0 (Windows; U) Gecko/20020823 Netscape/7.0", "7N"},
      {"Mozilla/5.0 (Windows; U) Gecko/20010131 Netscape6/6.01", "6N"},
      {"Mozilla/5.0 (Macintosh; U) AppleWebKit/125 (KHTML, like Gecko) Safari/125", "MSZ"},
      {"Opera/7.54 (Windows NT 5.1; U)", "O"},
  };
  for (const Case& c : cases) {
    setenv("HTTP_USER_AGENT", c.agent, 1);
    // Letters are appended in a fixed order, which the table must follow: "4NM", not "M4N".
    // Comparing the whole string also catches a test that passes when it should not.
    std::string passes;
    if (IsMSIEBrowser(Request())) passes += 'I';
    if (IsNetscape4Browser(Request())) passes += '4';
    if (IsNetscape6Browser(Request())) passes += '6';
    if (IsNetscape7Browser(Request())) passes += '7';
    if (IsNetscapeBrowser(Request())) passes += 'N';
    if (IsMacBrowser(Request())) passes += 'M';
    if (IsSafariBrowser(Request())) passes += 'S';
    if (IsMozillaBrowser(Request())) passes += 'Z';
    if (IsOperaBrowser(Request())) passes += 'O';
    EXPECT_EQ(passes, c.passes) << c.agent;
  }
}

TEST(DiskFreeSpace, AnswersBytesOrMinusOneForLargeDisks) {
  // Starts at a value below the accepted range, so success without a written result fails the
  // check.
  int32_t bytes = -2;
  ASSERT_TRUE(GetDiskFreeSpaceBytes(bytes));
  EXPECT_GE(bytes, -1);
}

}  // namespace
