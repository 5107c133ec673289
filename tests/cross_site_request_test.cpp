// Requests that another site makes a signed-in browser send, as qrv4.exe
// meets them: a form posted from elsewhere changes nothing, signs nobody in
// and says why; the office's own forms, links from elsewhere and clients
// that are no browser go on working. The credential cookies and the
// headers every response carries.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/cgi/content_headers.h"
#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;
using cgitest::ErrorCode;


// Every test starts with one signed-in user on a fresh instance and judges a request by its
// response; where a form is added, it also reads the list page afterwards, since a refusal must
// leave the stored data unchanged as well.
class CrossSiteRequestTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
  }
  // Unlike the harness's own Post, this takes CGI variables such as HTTP_ORIGIN, so a case can
  // state where the form came from. It checks nothing itself, because callers expect refusals as
  // well as successes. Empty cookies stand for a browser that is not signed in.
  Response Post(const std::string& body, const std::map<std::string, std::string>& headers,
                const std::string& cookies) {
    Request request;
    request.method = "POST";
    request.body = body;
    request.cookies = cookies;
    request.environment = headers;
    return instance_.Run(request);
  }
  // The workflow's folders-and-forms page lists a form of that name.
  bool FormListed(const std::string& name) {
    Request request;
    request.query = "page=QVWorkFlowForms";
    request.cookies = mia_;
    const Response page = instance_.Run(request);
    // Without this check, an error page would also lack the name and pass for "not listed".
    EXPECT_TRUE(Contains(page.body, "<h2")) << page.raw;
    // The surrounding ">" and "<" make the match a whole element text: "Own1" is not found in
    // ">Own10<".
    return Contains(page.body, ">" + name + "<");
  }

  // The signed-in user's cookies, filled by SetUp and sent as the request's Cookie text.
  std::string mia_;
};

TEST_F(CrossSiteRequestTest, AFormPostedFromAnotherSiteChangesNothing) {
  // The harness's server is srv:8080; a browser names what it addressed in Host.
  const std::map<std::string, std::string> refused[] = {
      {{"HTTP_ORIGIN", "http://evil.example"}},
      {{"HTTP_ORIGIN", "http://srv:9090"}},
      {{"HTTP_ORIGIN", "null"}},
      {{"HTTP_REFERER", "http://evil.example/x.html"}},
      {{"HTTP_ORIGIN", "http://srv:8080"}, {"HTTP_HOST", "office.example:8080"}},
  };
  for (const auto& headers : refused) {
    const Response response =
        Post("page=QVWorkFlowForms&Name=Forged&Explain=x&Folder=0&Do=FormAdd", headers, mia_);
    // The label is the first value in key order. For the last case HTTP_HOST sorts before
    // HTTP_ORIGIN, so the trace shows "office.example:8080".
    SCOPED_TRACE(headers.begin()->second);
    EXPECT_EQ(ErrorCode(response), "10106") << response.raw;
    EXPECT_TRUE(Contains(response.body, "The request came from another site and was refused."));
    // A form that is added answers with a redirect, as the accepted cases below show.
    EXPECT_FALSE(response.HasHeader("Location"));
    EXPECT_TRUE(response.well_formed);
  }
  // One look after the loop covers all the refused posts, as they share the name.
  EXPECT_FALSE(FormListed("Forged"));

  const std::map<std::string, std::string> accepted[] = {
      {{"HTTP_ORIGIN", "http://srv:8080"}},
      {{"HTTP_ORIGIN", "http://OFFICE.example:8080"}, {"HTTP_HOST", "office.example:8080"}},
      {{"HTTP_REFERER", "http://srv:8080/scripts/qrv4.exe?page=QVWorkFlowForms"}},
      {},
  };
  int n = 0;
  for (const auto& headers : accepted) {
    // A new name each round (Own1, Own2, ...) ties the listing to this post and not to an earlier
    // one. The last case has no headers at all, so the name also serves as the failure label.
    const std::string name = "Own" + std::to_string(++n);
    const Response response =
        Post("page=QVWorkFlowForms&Name=" + name + "&Explain=x&Folder=0&Do=FormAdd", headers, mia_);
    EXPECT_EQ(response.status, 302) << name << response.raw;
    EXPECT_TRUE(FormListed(name)) << name;
  }
}

TEST_F(CrossSiteRequestTest, ALinkFromAnotherSiteIsFollowed) {
  Request request;
  request.query = "page=QVWorkFlowForms";
  request.cookies = mia_;
  // The same Referer is refused on a POST in the test above; here only the method differs.
  request.environment["HTTP_REFERER"] = "http://evil.example/x.html";
  const Response response = instance_.Run(request);
  EXPECT_EQ(ErrorCode(response), "");
  EXPECT_TRUE(Contains(response.body, "<h2")) << response.raw;
}

TEST_F(CrossSiteRequestTest, AnotherSiteCannotSignABrowserIn) {
  const std::string sign_in = "_System=Login&_Login=1&_Account=mia&Password=pw-mia&SaveAccount=1";
  const Response forged = Post(sign_in, {{"HTTP_ORIGIN", "http://evil.example"}}, "");
  EXPECT_EQ(ErrorCode(forged), "10106");
  EXPECT_FALSE(forged.HasHeader("Set-Cookie") && Contains(forged.raw, "Login="))
      << forged.raw;
  EXPECT_EQ(forged.Cookie("User"), "");
  EXPECT_EQ(forged.Cookie("JVAccount"), "");

  // A link (or an image) carrying the form's fields is no sign-in either.
  Request get;
  // The same fields as the posted form, now in the query of a GET and without an Origin.
  get.query = sign_in;
  const Response linked = instance_.Run(get);
  EXPECT_FALSE(Contains(linked.raw, "Set-Cookie: Login=")) << linked.raw;
  EXPECT_FALSE(Contains(linked.raw, "Set-Cookie: User=")) << linked.raw;

  // The counterpart to the refusals: the same body from the office's own origin signs in, so the
  // account and password were not what failed above.
  const Response own = Post(sign_in, {{"HTTP_ORIGIN", "http://srv:8080"}}, "");
  EXPECT_NE(own.Cookie("Login"), "") << own.raw;
}

TEST_F(CrossSiteRequestTest, CredentialCookiesAreHttpOnlyAndSameSite) {
  instance_.SetAdminPassword("admin pw");
  for (const char* https : {"", "on"}) {
    // The attributes are compared as one run of text, so with HTTPS "on" the line must hold ";
    // HttpOnly; SameSite=Lax; Secure" in that order.
    const std::string secure = *https != '\0' ? "; Secure" : "";
    const Response login = Post("_System=Login&_Login=1&_Account=mia&Password=pw-mia&SaveAccount=1",
                                {{"HTTPS", https}}, "");
    int credentials = 0;
    for (const std::string& line : login.Headers("Set-Cookie")) {
      const std::string name = line.substr(0, line.find('='));
      if (name == "Login" || name == "User" || name == "JVAccount") {
        ++credentials;
        EXPECT_TRUE(Contains(line, "; HttpOnly; SameSite=Lax" + secure)) << line;
        // With an empty suffix the check above would also accept a line that goes on with ";
        // Secure".
        if (secure.empty()) {
          EXPECT_FALSE(Contains(line, "Secure")) << line;
        }
      } else {
        EXPECT_FALSE(Contains(line, "HttpOnly")) << line;
      }
    }
    // The loop would pass with no credential cookie at all; the count demands all three.
    EXPECT_EQ(credentials, 3) << login.raw;

    // The "+" is the form encoding of the space in "admin pw".
    const Response admin = Post("_System=Admin&Password=admin+pw", {{"HTTPS", https}}, mia_);
    bool admin_cookie = false;
    for (const std::string& line : admin.Headers("Set-Cookie")) {
      // A match at position 0 only, so the name must begin the header value.
      if (line.rfind("QVAdmin=", 0) != 0) continue;
      admin_cookie = true;
      EXPECT_TRUE(Contains(line, "; HttpOnly; SameSite=Lax" + secure)) << line;
    }
    EXPECT_TRUE(admin_cookie) << admin.raw;
  }
}

TEST_F(CrossSiteRequestTest, EveryResponseCarriesTheSecurityHeaders) {
  instance_.WritePage("Plain", "<p>text</p>\n");
  Request page;
  page.query = "page=Plain";
  Request redirect;
  redirect.method = "POST";
  redirect.body = "page=Plain";
  Request error;
  error.query = "page=Broken";
  instance_.WritePage("Broken", "'endif\n");
  // Copied once the redirect's method and body are set, so the two requests differ in the Origin
  // alone.
  Request refused = redirect;
  refused.environment["HTTP_ORIGIN"] = "null";
  for (const Request& request : {page, redirect, error, refused}) {
    const Response response = instance_.Run(request);
    SCOPED_TRACE(request.method + " " + request.query + request.body);
    EXPECT_TRUE(response.well_formed) << response.raw;
    EXPECT_EQ(response.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.Header("Content-Security-Policy"), kPagePolicy);
    EXPECT_EQ(response.Header("X-Frame-Options"), "SAMEORIGIN");
    // Header returns the first match only; the count catches a second header of that name.
    EXPECT_EQ(response.Headers("X-Frame-Options").size(), 1u);
  }
}

}  // namespace
