#include "syncclient/sync_server_error.h"

#include <gtest/gtest.h>

#include <string>

namespace syncclient {
namespace {

TEST(SyncServerErrorTest, RepliesBecomeOneLineOfPlainText) {
  const std::string error_page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<title>Office groupware: error 401</title>\n</head>\n"
      "<body>\n<header class=\"bar\"><h1>Office groupware</h1></header>\n<main>\n<h2>An error occurred</h2>\n"
      "<div class=\"notice error\" role=\"alert\">\n<p id=\"database-missing\">A database is missing, and its "
      "copy is not whole. Ask the administrator &amp; restore it.</p>\n</div>\n<dl class=\"facts\">\n"
      "<dt>Error code</dt><dd>401</dd>\n<dt>Database</dt><dd>Address</dd>\n</dl>\n</main></body></html>\n";
  struct Case {
    int32_t status;
    std::string body;
    int32_t code;
    std::string text;
  } cases[] = {
      // The error line of a sync answer: the code's words, or a plain refusal.
      {200, "ErrorCode,10101", 10101, "Please sign in first: device sync works only for a signed-in user."},
      {200, "ErrorCode,99999,7", 99999, "The server refused the request."},
      // A failure's status with the error line of a sync client's error page.
      {503, "ErrorCode,102\r\n", 102, "A database stayed in use by another request. Please try again."},
      // This system's error page: its code and its alert, not the heading.
      {500, error_page, 401,
       "A database is missing, and its copy is not whole. Ask the administrator & restore it."},
      // The page that stands in for a failing error page.
      {500, "<html><body>\n<h1>Error</h1><dl><dt>Error code</dt><dd>401</dd></dl>\n</body></html>\n", 401,
       "A database cannot be opened."},
      // Another server's page: its heading, else its title, else its text.
      {500, "<body><h1>HTTP/1.0 500 Object Internal Server Error</h1></body>\r\n", 500,
       "HTTP/1.0 500 Object Internal Server Error"},
      {502, "<html><head><title>502 Bad Gateway</title><style>p{}</style></head></html>", 502, "502 Bad Gateway"},
      {404, "<html><body>\n<font size=+1><b>Template File not found.</b></font>\npage=X<!-- a <b> -->\n</body>",
       404, "Template File not found. page=X"},
      {500, "plain\r\n\ttext", 500, "plain text"},
      {500, "", 500, ""},
      // Nothing reaches a terminal that could drive it, or breaks its text.
      {500, "<h1>a&#27;[2Jb&#x1b;c\x07" "d</h1>", 500, "a [2Jb c d"},
      {500, "<h1>caf\xE9 &#x263A; &bogus; &#0; &#xD800;</h1>", 500, "caf? \xE2\x98\xBA &bogus; &#0; &#xD800;"},
  };
  for (const Case& c : cases) {
    const SyncServerError error = DescribeServerReply(c.status, c.body);
    EXPECT_EQ(error.status, c.status) << c.body;
    EXPECT_EQ(error.code, c.code) << c.body;
    EXPECT_EQ(error.text, c.text) << c.body;
  }
}

TEST(SyncServerErrorTest, LongTextsAreCutAtACharacter) {
  std::string page = "<h1>";
  for (int i = 0; i < 200; ++i) page += "\xE3\x81\x82";  // three bytes each
  page += "</h1>";
  const std::string text = DescribeServerReply(500, page).text;
  ASSERT_LE(text.size(), kSyncServerErrorTextLimit);
  EXPECT_EQ(text.substr(text.size() - 3), "...");
  EXPECT_EQ((text.size() - 3) % 3, 0u);
}

TEST(SyncServerErrorTest, TheLastRefusalStaysUntilCleared) {
  SyncClearServerError();
  EXPECT_EQ(SyncGetServerError().status, 0);
  SyncSetServerError(DescribeServerReply(200, "ErrorCode,401"));
  EXPECT_EQ(SyncGetServerError().code, 401);
  SyncClearServerError();
  EXPECT_EQ(SyncGetServerError().status, 0);
  EXPECT_EQ(SyncGetServerError().text, "");
}

}  // namespace
}  // namespace syncclient
