// qrv4.exe answering whole CGI requests against a temporary instance: the
// entry point, the portal page, page names, request methods, the redirect
// after a POST, template errors, the maintenance window, zones, downloads
// and the order of header lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "framework/cgi/content_headers.h"
#include "framework/cgi/cookies.h"
#include "tests/cgi_harness.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;

// The lines that begin every page's header block.
const std::string kSecurityLines = "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: " +
                                   std::string(kPagePolicy) + "\r\nX-Frame-Options: SAMEORIGIN\r\n";

class Qrv4RequestTest : public ::testing::Test {
 protected:
  Response Get(const std::string& query, const std::string& cookies = "") {
    Request request;
    request.query = query;
    request.cookies = cookies;
    Response response = instance_.Run(request);
    EXPECT_TRUE(response.raw.empty() || response.well_formed) << response.raw;
    return response;
  }

  Instance instance_;
};

TEST_F(Qrv4RequestTest, VersionOptionPrintsTheBuildNumberOnly) {
  Request request;
  request.arguments = {"-v"};
  Response version = instance_.Run(request);
  EXPECT_EQ(version.raw, "2201");
  EXPECT_EQ(version.exit_code, 0);

  // Any other spelling or place runs a request.
  for (const auto& arguments : {std::vector<std::string>{"-V"}, {"x", "-v"}}) {
    request.arguments = arguments;
    Response page = instance_.Run(request);
    EXPECT_TRUE(Contains(page.body, "<title>Office groupware: sign in</title>")) << page.raw;
  }
}

// The portal needs a signed-in user: a visitor gets the sign-in form.
TEST_F(Qrv4RequestTest, GetWithoutPageAsksAVisitorToSignIn) {
  Response response = Get("");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_EQ(response.Cookie("stz"), "UTC0");
  EXPECT_EQ(response.Cookie("lc"), "en_US.UTF-8");
  EXPECT_TRUE(Contains(response.Header("Set-Cookie"), "path=/scripts/"));
  EXPECT_TRUE(Contains(response.body, "name=\"_Login\"")) << response.body;
  EXPECT_TRUE(Contains(response.body, "href=\"/qrv4v2/qrv4.css\""));
  // The footer comes before the closing body tag.
  EXPECT_TRUE(Contains(response.body, "its authors</small></footer></body>")) << response.body;
  // Every line of the response ends in CR LF, as the text output makes it.
  EXPECT_TRUE(Contains(response.raw, "charset=UTF-8\r\n"));
}

TEST_F(Qrv4RequestTest, PortalShowsTheUserOfTheLoginCookieEscaped) {
  const int32_t id = instance_.AddUser("ann", "Ann <Smith> & Co", "pass word");
  Response response = Get("", "Login=" + instance_.LoginCookie(id, "pass word"));
  EXPECT_TRUE(Contains(response.body, "Signed in as <strong>Ann &lt;Smith&gt; & Co</strong>"))
      << response.body;
  // The first request of a user makes the personal database with its menus.
  EXPECT_TRUE(Contains(response.body, "?page=CalendarWeek\">Schedule</a>")) << response.body;

  // A wrong password in the cookie logs nobody in.
  Response wrong = Get("", "Login=" + instance_.LoginCookie(id, "other"));
  EXPECT_FALSE(Contains(wrong.body, "Signed in as"));
  EXPECT_TRUE(Contains(wrong.body, "name=\"_Login\""));
}

TEST_F(Qrv4RequestTest, PageNamesWithDotsOrSlashesAreNotFound) {
  for (const std::string name : {"a.b", "../x", "a\\b", "<i>.x", "Missing"}) {
    Response response = Get("page=" + name);
    SCOPED_TRACE(name);
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.Header("Content-Type"), "text/html; charset=UTF-8");
    EXPECT_TRUE(Contains(response.body, "Template File not found."));
    EXPECT_FALSE(Contains(response.body, "<i>"));
  }
  EXPECT_TRUE(Contains(Get("page=<i>.x").body, "page=&lt;i&gt;.x"));
}

TEST_F(Qrv4RequestTest, PageNamesIgnoreLetterCase) {
  EXPECT_TRUE(Contains(Get("page=qvindex").body, "<title>Office groupware: sign in</title>"));
}

TEST_F(Qrv4RequestTest, TemplatesOfTheLocaleComeFirst) {
  const std::string page = "qrv4v2/page/Where.html";
  instance_.WriteFile("locale/ja_JP.sjis/" + page, "<p>own</p>\n");
  instance_.WriteFile("locale/ja.sjis/" + page, "<p>parent</p>\n");
  instance_.WriteFile(page, "<p>base</p>\n");
  Response own = Get("page=Where&lc=ja_JP.sjis");
  EXPECT_EQ(own.Header("Content-Type"), "text/html; charset=Shift_JIS");
  EXPECT_EQ(own.Cookie("lc"), "ja_JP.sjis");
  EXPECT_TRUE(Contains(own.body, "own")) << own.raw;
  std::remove((instance_.directory() + "locale/ja_JP.sjis/" + page).c_str());
  EXPECT_TRUE(Contains(Get("page=Where", "lc=ja_JP.sjis").body, "parent"));
  std::remove((instance_.directory() + "locale/ja.sjis/" + page).c_str());
  EXPECT_TRUE(Contains(Get("page=Where&lc=ja_JP.sjis").body, "base"));
  // The built-in locale looks in the base directory only.
  instance_.WriteFile("locale/C_C.ASCII/" + page, "<p>never</p>\n");
  EXPECT_TRUE(Contains(Get("page=Where&lc=C_C.ASCII").body, "base"));
}

TEST_F(Qrv4RequestTest, AccessTimeIsKeptForFiveMinutes) {
  const int32_t id = instance_.AddUser("tim", "Tim", "pw");
  instance_.WritePage("Seen", "<html><body>\n<p>[$Personal.Config.LastAccessTime$]</p>\n</body></html>\n");
  const std::string cookie = "Login=" + instance_.LoginCookie(id, "pw");
  const std::string first = Get("page=Seen", cookie).body;
  EXPECT_TRUE(Contains(first, "<p>[]</p>")) << first;
  const std::string second = Get("page=Seen", cookie).body;
  EXPECT_FALSE(Contains(second, "<p>[]</p>")) << second;
  EXPECT_EQ(Get("page=Seen", cookie).body, second);
  // Nobody logged in: nothing is written.
  EXPECT_TRUE(Contains(Get("page=Seen").body, "<p>[]</p>"));
}

// HEAD answers the header lines its GET would, and no body: a page, a
// download with its own type and file name, and a page that is missing.
TEST_F(Qrv4RequestTest, HeadAnswersTheHeadersOfItsGet) {
  instance_.WritePage("Plain", "<p>text</p>\n");
  instance_.WritePage("Dl", "'$System.ContentType \"text/csv\" \"list.csv\"\n'$System.CSV = 1\na,b\n");
  for (const char* query : {"", "page=Plain", "page=Dl", "page=Missing"}) {
    Request get;
    get.query = query;
    Request head = get;
    head.method = "HEAD";
    Response got = instance_.Run(get);
    Response headed = instance_.Run(head);
    EXPECT_TRUE(headed.well_formed) << query;
    EXPECT_EQ(headed.header_lines, got.header_lines) << query;
    EXPECT_FALSE(got.body.empty()) << query;
    EXPECT_EQ(headed.body, "") << query;
  }
  Request head;
  head.method = "HEAD";
  head.query = "page=Dl";
  Response download = instance_.Run(head);
  EXPECT_EQ(download.Header("Content-Type").substr(0, 8), "text/csv");
  EXPECT_NE(download.Header("Content-Disposition").find("list.csv"), std::string::npos);
}

// An answer held to its end says its length, so a client tells a cut
// answer from a whole one: a page, a CSV export and an answer past what
// is held in memory (spooled); its HEAD says the same length. A redirect
// has nothing after its header block to count.
TEST_F(Qrv4RequestTest, AHeldAnswerSaysItsLength) {
  instance_.WritePage("Plain", "<p>text \xc3\xa9</p>\n");
  instance_.WritePage("Dl", "'$System.ContentType \"text/csv\" \"list.csv\"\n'$System.CSV = 1\na,b\n\"c\",d\n");
  std::string line(1000, 'x');
  instance_.WritePage("Big", "'for $i = 1 to 9000\n" + line + "\n'next\n");
  for (const char* query : {"page=Plain", "page=Dl", "page=Big"}) {
    SCOPED_TRACE(query);
    Request get;
    get.query = query;
    const Response got = instance_.Run(get);
    ASSERT_TRUE(got.well_formed);
    EXPECT_EQ(got.Header("Content-Length"), std::to_string(got.body.size()));
    EXPECT_EQ(got.Headers("Content-Length").size(), 1u) << "one length";
    Request head = get;
    head.method = "HEAD";
    EXPECT_EQ(instance_.Run(head).Header("Content-Length"), got.Header("Content-Length"));
  }
  EXPECT_GT(std::stoul(Get("page=Big").Header("Content-Length")), 9000000u);
  Request post;
  post.method = "POST";
  post.body = "page=Plain";
  const Response redirect = instance_.Run(post);
  EXPECT_FALSE(redirect.Header("Location").empty()) << redirect.raw;
  EXPECT_FALSE(redirect.HasHeader("Content-Length")) << "nothing to cut short";
}

TEST_F(Qrv4RequestTest, PostEndsWithTheRedirect) {
  struct Case {
    const char* port;
    const char* referer;
    const char* location;
  };
  // A page of this server may choose the base; a post from another host or
  // port is refused before it gets that far (CrossSiteRequestTest).
  const Case cases[] = {
      {"8080", "", "http://srv:8080/cgi/qrv4.exe?"},
      {"443", "", "https://srv/cgi/qrv4.exe?"},
      {"80", "", "http://srv/cgi/qrv4.exe?"},
      {"8080", "http://SRV:8080/other/qrv4.exe?page=x", "http://SRV:8080/other/qrv4.exe?"},
  };
  // A page open to visitors (the portal would show the sign-in form).
  instance_.WritePage("Plain", "<p>text</p>\n");
  for (const Case& c : cases) {
    Request request;
    request.method = "POST";
    request.body = "page=Plain&name=value";
    request.script_name = "/cgi/qrv4.exe";
    request.server_port = c.port;
    request.environment["HTTP_REFERER"] = c.referer;
    Response response = instance_.Run(request);
    SCOPED_TRACE(std::string(c.port) + " " + c.referer);
    // The page's text is not sent in front of the header block.
    EXPECT_EQ(response.raw, kSecurityLines + "Location: " + c.location + "\r\n\r\n");
    EXPECT_EQ(response.status, 302);
  }
}

TEST_F(Qrv4RequestTest, SystemCommandMakesAPostWriteItsPage) {
  Request request;
  request.method = "POST";
  request.body = "_System=pAsSwOrD&Password=a&Retype=a";
  Response response = instance_.Run(request);
  EXPECT_FALSE(response.HasHeader("Location")) << response.raw;
  EXPECT_EQ(response.Header("Content-Type"), "text/html; charset=UTF-8");
  // Nobody is logged in, so the password cannot change.
  EXPECT_TRUE(Contains(response.body, "<dt>Error code</dt><dd>10102</dd>")) << response.body;
}

TEST_F(Qrv4RequestTest, RedirectTargetOfThePage) {
  instance_.WritePage("Go", "<p>text</p>\n'$Cookie.Seen = 1\n'$System.Redirect $to\n");
  Request request;
  request.method = "POST";
  request.body = "page=Go&to=http://example.org/x";
  EXPECT_EQ(instance_.Run(request).Header("Location"), "http://example.org/x");
  request.body = "page=Go&to=qrv4.exe?page=Done";
  Response relative = instance_.Run(request);
  EXPECT_EQ(relative.raw, "Set-Cookie: Seen=1; path=/scripts/\r\n" + kSecurityLines +
                              "Location: http://srv:8080/scripts/qrv4.exe?page=Done\r\n\r\n");
  // A target that would add a header line is refused by the header writer.
  request.body = "page=Go&to=x%0D%0ASet-Cookie:%20a=b";
  Response split = instance_.Run(request);
  EXPECT_TRUE(split.well_formed) << split.raw;
  EXPECT_FALSE(split.HasHeader("Location"));
  EXPECT_FALSE(Contains(split.raw, "a=b"));
}

TEST_F(Qrv4RequestTest, TemplateSyntaxErrorShowsTheErrorPageWithTheLine) {
  instance_.WritePage("Broken", "<!DOCTYPE html>\n<html><body>\n<p>one</p>\n'endif\n</body></html>\n");
  Response response = Get("page=Broken");
  EXPECT_TRUE(Contains(response.body, "<dt>Error code</dt><dd>301</dd>")) << response.body;
  EXPECT_TRUE(Contains(response.body, "<dt>Template line</dt><dd>4</dd>"));
}

TEST_F(Qrv4RequestTest, AFailureDropsTheHalfPageForOneWholeErrorPage) {
  // A page that fails after its body began: what it wrote never leaves.
  instance_.WritePage("Half", "<html><body>\n<p>begun</p>\n'$x = $System.GetObject 1 Nowhere 0 1\n"
                              "'$System.Redirect\n'$System.CreateObject Object Calendar\n</body></html>\n");
  // Damaged, and without the mirror the layout gave it (which would put it
  // back).
  instance_.WriteFile("qrv4v2/data/calendar.odb", "not a database");
  std::remove((instance_.directory() + "qrv4v2/data/calendar.odb.mrr").c_str());
  Response response = Get("page=Half");
  EXPECT_FALSE(Contains(response.body, "begun")) << response.body;
  EXPECT_EQ(response.Header("Status"), "500 Internal Server Error");
  EXPECT_EQ(cgitest::CountOf(response.body, "<html"), 1u);
  EXPECT_EQ(cgitest::CountOf(response.body, "</html>"), 1u);
  EXPECT_TRUE(Contains(response.body, "<dd>401</dd>"));
  // The error page's own reads do not unname the database that failed.
  EXPECT_TRUE(Contains(response.body, "<dt>Database</dt><dd>Calendar</dd>"));
  // Only a failed system call gives a system error number.
  EXPECT_FALSE(Contains(response.body, "System error"));
}

// The zone text whose local time is `hour`:`minute` now, so that a window
// can be tested against the real clock.
std::string ZoneWhereItIs(int hour, int minute) {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  int west = (utc.tm_hour * 60 + utc.tm_min) - (hour * 60 + minute);
  west = ((west % 1440) + 1440) % 1440;
  if (west > 720) west -= 1440;
  const int magnitude = west < 0 ? -west : west;
  char text[32];
  std::snprintf(text, sizeof text, "TST%s%d:%02d", west < 0 ? "-" : "", magnitude / 60,
                magnitude % 60);
  return text;
}

TEST_F(Qrv4RequestTest, MaintenanceWindowRefusesPagesButTheAdministration) {
  const std::string zone = ZoneWhereItIs(23, 30);
  instance_.WriteFile("qrv4v2/data/maint",
                      "Maintenance : File\nsh=22sm=00eh=02em=00\nBack soon <b>\n" + zone + "\n");
  instance_.WritePage("SystemAdmin", "<html><body><p>administration</p></body></html>\n");
  Response refused = Get("page=Anything");
  EXPECT_TRUE(Contains(refused.body, "<dt>Error code</dt><dd>10105</dd>")) << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<dt>Maintenance time</dt><dd>10:00 PM &ndash; 02:00 AM (" + zone + ")</dd>"))
      << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<p>Back soon &lt;b&gt;</p>"));
  EXPECT_TRUE(Contains(Get("page=SystemAdmin").body, "administration"));

  // Outside the window every page runs.
  instance_.WriteFile("qrv4v2/data/maint", "Maintenance : File\nsh=22sm=00eh=02em=00\n\n" +
                                               ZoneWhereItIs(12, 0) + "\n");
  EXPECT_TRUE(Contains(Get("").body, "name=\"_Login\""));
}

TEST_F(Qrv4RequestTest, ZoneOfTheQueryOverridesTheUsers) {
  const int32_t id = instance_.AddUser("zed", "Zed", "pw");
  instance_.SetProperty("office.odb", id, "Timezone", "EST5EDT");
  instance_.WritePage("Zone", "<html><body>\n<p>[$SessionTimezone$]</p>\n</body></html>\n");
  const std::string cookie = "Login=" + instance_.LoginCookie(id, "pw");

  Response user = Get("page=Zone", cookie);
  EXPECT_EQ(user.Cookie("stz"), "EST5EDT");
  EXPECT_TRUE(Contains(user.body, "[EST5EDT]"));

  Response query = Get("page=Zone&stz=JST-9", cookie);
  EXPECT_EQ(query.Cookie("stz"), "JST-9");
  EXPECT_TRUE(Contains(query.body, "[JST-9]"));

  // The "stz" cookie counts when the user has no zone of their own ("_ID"
  // names a user without logging in).
  const int32_t other = instance_.AddUser("amy", "Amy", "pw");
  instance_.SetProperty("office.odb", other, "Timezone", "\"\"");
  Response kept = Get("page=Zone&_ID=" + std::to_string(other), "stz=CET-1");
  EXPECT_TRUE(Contains(kept.body, "[CET-1]")) << kept.body;

  // A zone text the conversions refuse is not taken.
  Response bad = Get("page=Zone", "stz=xx");
  EXPECT_TRUE(Contains(bad.body, "[UTC0]")) << bad.raw;
}

// A zone keeps its rule in the "stz" cookie too, whose value may hold no
// comma; older cookies without a rule read as they always did.
TEST_F(Qrv4RequestTest, TheZoneCookieKeepsTheRule) {
  const int32_t id = instance_.AddUser("nel", "Nel", "pw");
  instance_.SetProperty("office.odb", id, "Timezone", "NZST-12NZDT,M9.5.0,M4.1.0/3");
  instance_.WritePage("Zone", "<html><body>\n<p>[$SessionTimezone$]</p>\n</body></html>\n");
  Response user = Get("page=Zone", "Login=" + instance_.LoginCookie(id, "pw"));
  EXPECT_EQ(user.Cookie("stz"), "NZST-12NZDT%2CM9.5.0%2CM4.1.0/3");
  EXPECT_TRUE(Contains(user.body, "[NZST-12NZDT,M9.5.0,M4.1.0/3]")) << user.body;
  for (const char* cookie : {"NZST-12NZDT%2CM9.5.0%2CM4.1.0/3", "Pacific/Auckland", "AES-10AED",
                             "EST5EDT"}) {
    Response page = Get("page=Zone", std::string("stz=") + cookie);
    EXPECT_EQ(page.Cookie("stz"), cookie);
    EXPECT_TRUE(Contains(page.body, "[" + ZoneFromCookieValue(cookie) + "]")) << page.body;
  }
  // A name without a rule is not taken.
  EXPECT_TRUE(Contains(Get("page=Zone", "stz=Europe/Berln").body, "[UTC0]"));
}

TEST_F(Qrv4RequestTest, FileDownloadSendsTheStoredFileUnchanged) {
  const std::string bytes = std::string("line one\nline two\r\n\0\x01\xff end", 26);
  instance_.WriteFile("qrv4v2/file/Cabinet/12/report.bin", bytes);
  instance_.WriteFile("qrv4v2/data/secret.txt", "secret");
  instance_.WritePage("FileDownload",
                      "'$System.FileDownload $type $subtype $dir $id $filename\n");

  // With "ct" or without, a stored file is its own answer, never a page.
  for (const char* ct : {"&ct=1", ""}) {
    Response sent = Get(std::string("page=FileDownload") + ct +
                        "&type=application&subtype=x-data&dir=cabinet&id=12&filename=REPORT.bin");
    EXPECT_EQ(sent.Header("Content-Type"), "application/x-data");
    EXPECT_EQ(sent.body, bytes);
    const std::string head = sent.raw.substr(0, sent.raw.size() - bytes.size());
    EXPECT_EQ(head.substr(0, head.find("Content-Length")),
              "X-Content-Type-Options: nosniff\n"
              "Content-Security-Policy: " +
                  std::string(kStoredContentPolicy) + "\n"
              "X-Frame-Options: SAMEORIGIN\n"
              "Content-Disposition: attachment\n");
    EXPECT_EQ(sent.Header("Content-Length"), "26");
    EXPECT_EQ(sent.Header("Accept-Ranges"), "bytes");
    EXPECT_FALSE(sent.HasHeader("Status"));
    EXPECT_TRUE(head.ends_with("Content-Type: application/x-data\n\n")) << head;
  }
  // A type the query claims is not trusted: markup goes out as bytes to save.
  Response markup =
      Get("page=FileDownload&type=text&subtype=html&dir=cabinet&id=12&filename=REPORT.bin");
  EXPECT_EQ(markup.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(markup.Header("Content-Disposition"), "attachment");

  for (const char* query :
       {"dir=Cabinet&id=12&filename=../../data/secret.txt", "dir=../data&id=x&filename=secret.txt",
        "dir=Cabinet&id=..&filename=x", "dir=Cabinet&id=12/..&filename=x",
        "dir=Cabinet&id=1&filename=a\\b"}) {
    Response refused = Get(std::string("page=FileDownload&ct=1&type=text&subtype=plain&") + query);
    SCOPED_TRACE(query);
    EXPECT_EQ(refused.body, "");
    EXPECT_FALSE(Contains(refused.raw, "secret"));
  }
  // Too few arguments send nothing either.
  instance_.WritePage("Short", "'$System.FileDownload text plain Cabinet\n");
  EXPECT_EQ(Get("page=Short&ct=1").body, "");
  // A missing file gets the header alone.
  Response missing =
      Get("page=FileDownload&ct=1&type=text&subtype=plain&dir=Cabinet&id=12&filename=none");
  EXPECT_EQ(missing.raw,
            "X-Content-Type-Options: nosniff\n"
            "Content-Security-Policy: " + std::string(kStoredContentPolicy) + "\n"
            "X-Frame-Options: SAMEORIGIN\n"
            "Content-Type: text/plain\n\n");
  // The page names the file; a page that began a text of its own gets no
  // file appended to it.
  instance_.WritePage("Named",
                      "'$System.FileDownload text plain Cabinet 12 REPORT.bin \"r\xc3\xa9sum\xc3\xa9 1.txt\"\n");
  EXPECT_EQ(Get("page=Named").Header("Content-Disposition"),
            "inline; filename=\"r__sum__ 1.txt\"; filename*=UTF-8''r%C3%A9sum%C3%A9%201.txt");
  instance_.WritePage("Late", "<p>page</p>\n'$System.FileDownload text html Cabinet 12 REPORT.bin\n");
  Response late = Get("page=Late");
  EXPECT_TRUE(Contains(late.Header("Content-Type"), "text/html"));
  EXPECT_FALSE(Contains(late.body, "line one")) << late.raw;
}


// A cut download resumes: one range of the stored file comes as 206 with
// its Content-Range, and only while the file is the one the client began
// (If-Range); what is not one range is answered whole.
TEST_F(Qrv4RequestTest, FileDownloadAnswersOneRange) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>('a' + i % 26);
  instance_.WriteFile("qrv4v2/file/Cabinet/12/big.bin", bytes);
  instance_.WritePage("FileDownload", "'$System.FileDownload application x-data Cabinet 12 big.bin\n");
  auto get = [&](std::map<std::string, std::string> environment) {
    Request request;
    request.query = "page=FileDownload";
    request.environment = std::move(environment);
    return instance_.Run(request);
  };
  const Response whole = get({});
  EXPECT_EQ(whole.body, bytes);
  const std::string tag = whole.Header("ETag");
  const std::string modified = whole.Header("Last-Modified");
  EXPECT_FALSE(tag.empty());
  EXPECT_TRUE(modified.ends_with(" GMT")) << modified;

  struct Case {
    std::string range, if_range, status, content_range;
    size_t first, length;
  } cases[] = {
      {"bytes=4000-", "", "206 Partial Content", "bytes 4000-4999/5000", 4000, 1000},
      {"bytes=10-19", tag, "206 Partial Content", "bytes 10-19/5000", 10, 10},
      {"bytes=-7", modified, "206 Partial Content", "bytes 4993-4999/5000", 4993, 7},
      {"bytes=10-19", "\"other\"", "", "", 0, 5000},
      {"bytes=0-1,9-20", "", "", "", 0, 5000},
      {"bytes=5000-", "", "416 Range Not Satisfiable", "bytes */5000", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " / " + c.if_range);
    std::map<std::string, std::string> environment = {{"HTTP_RANGE", c.range}};
    if (!c.if_range.empty()) environment["HTTP_IF_RANGE"] = c.if_range;
    const Response answer = get(environment);
    EXPECT_EQ(answer.Header("Status"), c.status);
    EXPECT_EQ(answer.Header("Content-Range"), c.content_range);
    EXPECT_EQ(answer.Header("Content-Length"), std::to_string(c.length));
    EXPECT_EQ(answer.body, bytes.substr(c.first, c.length));
  }
}
TEST_F(Qrv4RequestTest, ThePageDeclaresItsTypeWhateverTheQuerySays) {
  instance_.WritePage("Csv", "'$System.ContentType \"text/csv\" \"list.csv\"\n'$System.CSV = 1\n$text\n");
  instance_.WritePage("Held", "'$System.CSV = 1\n$text\n");
  instance_.WritePage("Late", "<p>\n'$System.ContentType \"text/csv\"\n'$System.CSV = 1\n$text\n");
  instance_.WritePage("Quiet", "'$x = 1\n");
  for (const char* ct : {"&ct=1", ""}) {
    SCOPED_TRACE(ct);
    const Response csv = Get(std::string("page=Csv&text=%3Cb%3E") + ct);
    EXPECT_EQ(csv.Header("Content-Type"), "text/csv");
    EXPECT_EQ(csv.Header("Content-Disposition"), "attachment; filename=\"list.csv\"");
    EXPECT_FALSE(Contains(csv.body, "Office groupware framework")) << "no page footer";
    // CSV output before any declaration is a CSV answer too.
    const Response held = Get(std::string("page=Held&text=%3Cb%3E") + ct);
    EXPECT_EQ(held.Header("Content-Type"), "text/csv");
    EXPECT_TRUE(Contains(held.body, "<b>")) << held.raw;
    // Once a page has begun, its values stay escaped.
    const Response late = Get(std::string("page=Late&text=%3Cb%3E") + ct);
    EXPECT_TRUE(Contains(late.Header("Content-Type"), "text/html"));
    EXPECT_TRUE(Contains(late.body, "&lt;b&gt;")) << late.raw;
    EXPECT_FALSE(Contains(late.body, "<b>")) << late.raw;
    // A page that writes nothing is an empty page, never a headerless answer.
    const Response quiet = Get(std::string("page=Quiet") + ct);
    EXPECT_TRUE(quiet.well_formed) << quiet.raw;
    EXPECT_TRUE(Contains(quiet.Header("Content-Type"), "text/html"));
  }
}

TEST_F(Qrv4RequestTest, CookiesOfThePageComeBeforeItsOwnHeader) {
  instance_.WritePage("Own", "'$Cookie.Flavour = oat\n'$System.ContentType text/plain\n"
                             "'$Cookie.Late = no\nbody text\n");
  Response response = Get("page=Own&ct=1");
  EXPECT_EQ(response.Header("Content-Type"), "text/plain");
  EXPECT_EQ(response.Cookie("Flavour"), "oat");
  EXPECT_FALSE(response.HasHeader("Late"));
  EXPECT_EQ(response.body, "body text\r\n");
}

TEST_F(Qrv4RequestTest, UploadWithoutDataIsRefused) {
  Request request;
  request.method = "POST";
  request.content_type = "multipart/form-data; boundary=XX";
  request.body =
      "--XX\r\nContent-Disposition: form-data; name=\"file\"; filename=\"empty.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\n\r\n--XX--\r\n";
  Response response = instance_.Run(request);
  EXPECT_TRUE(Contains(response.body, "<dt>Error code</dt><dd>10302</dd>")) << response.raw;
  EXPECT_FALSE(response.HasHeader("Location"));
}

TEST_F(Qrv4RequestTest, BodyCapIsASettingOfTheInstance) {
  instance_.WritePage("Echo", "<html><body>\n<p>[$name$]</p>\n</body></html>\n");
  Request request;
  request.method = "POST";
  request.body = "page=Echo&name=0123456789";
  EXPECT_TRUE(instance_.Run(request).HasHeader("Location"));

  instance_.WriteFile("qrv4.ini", "# request limits\nMaxBodyLength = 10\n");
  Response refused = instance_.Run(request);
  EXPECT_TRUE(Contains(refused.body, "<dd>10302</dd>")) << refused.raw;
}

}  // namespace
