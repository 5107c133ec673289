// The workflow's pages as a browser meets them: qrv4.exe run as CGI against
// a temporary instance with the site's own pages. What the pages guard: the
// manager check before every definition page, changes only by POST, values
// written escaped, and the error page's words for the workflow's codes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "tests/cgi_harness.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class WorkflowPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mia_id_ = instance_.AddUser("mia", "Mia", "pw-mia");
    mia_ = Cookie(mia_id_, "pw-mia");
    ben_ = Cookie(instance_.AddUser("ben", "Ben", "pw-ben"), "pw-ben");
  }
  std::string Cookie(int32_t id, const std::string& password) {
    return "Login=" + instance_.LoginCookie(id, password);
  }
  Response Get(const std::string& query, const std::string& cookies) {
    Request request;
    request.query = query;
    request.cookies = cookies;
    return instance_.Run(request);
  }
  Response Post(const std::string& body, const std::string& cookies) {
    Request request;
    request.method = "POST";
    request.body = body;
    request.cookies = cookies;
    return instance_.Run(request);
  }
  // The code the error page shows, or "" for any other page.
  static std::string Error(const Response& response) {
    const std::string key = "<dt>Error code</dt><dd>";
    const size_t at = response.body.find(key);
    if (at == std::string::npos) return "";
    const size_t start = at + key.size();
    return response.body.substr(start, response.body.find('<', start) - start);
  }
  std::string StepNames() {
    const Response page = Get("page=QVWorkFlowSettings", mia_);
    const std::string open = "name=\"StepNames\" rows=\"6\">";
    const size_t at = page.body.find(open);
    if (at == std::string::npos) return "?";
    const size_t start = at + open.size();
    // As a browser reads it: line ends without CR, and no first line feed.
    std::string names;
    for (char c : page.body.substr(start, page.body.find("</textarea>", start) - start)) {
      if (c != '\r') names += c;
    }
    if (!names.empty() && names[0] == '\n') names.erase(0, 1);
    return names;
  }

  Instance instance_;
  int32_t mia_id_ = 0;
  std::string mia_;
  std::string ben_;
};

TEST_F(WorkflowPagesTest, EveryPageRendersWhole) {
  const Response form = Post("page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0", mia_);
  ASSERT_EQ(form.status, 302) << form.body;
  const std::string location = form.Header("Location");
  const std::string id = location.substr(location.rfind('=') + 1);
  for (const std::string& query : std::initializer_list<std::string>{
           "page=WorkFlowIndex", "page=QVWorkFlowForms", "page=QVWorkFlowForm&ID=" + id,
        "page=QVWorkFlowItem&ID=" + id + "&Type=Calculation",
        "page=QVWorkFlowItem&ID=" + id + "&Type=Date", "page=QVWorkFlowStep&ID=" + id,
        "page=QVWorkFlowSettings", "page=QVWorkFlowAll", "page=QVWorkFlowImport",
        "page=QVWorkFlowList&List=Handle", "page=QVWorkFlowList&List=Verify",
        "page=QVWorkFlowList&List=Sent&Subject=a+b", "page=QVWorkFlowNew&ID=" + id}) {
    const Response page = Get(query, mia_);
    EXPECT_EQ(Error(page), "") << query;
    EXPECT_TRUE(Contains(page.body, "</html>")) << query << "\n" << page.body;
  }
}

TEST_F(WorkflowPagesTest, DefinitionPagesAndTheirChangesAreForManagersOnly) {
  ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Check%0AApproval", mia_).status,
            302);
  EXPECT_EQ(StepNames(), "Check\nApproval\n");
  ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=Managers&Authorize=1&UID=" + std::to_string(mia_id_),
                 mia_).status,
            302);
  for (const char* query : {"page=QVWorkFlowForms", "page=QVWorkFlowSettings",
                            "page=QVWorkFlowAll", "page=QVWorkFlowImport"}) {
    const Response page = Get(query, ben_);
    EXPECT_EQ(Error(page), "16308") << query;
    EXPECT_TRUE(Contains(page.body, "You are not allowed to do this")) << query;
  }
  EXPECT_EQ(Error(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Ben", ben_)), "16308");
  EXPECT_EQ(Error(Post("page=QVWorkFlowSettings&Do=ChangeRoute&AllowChangeRoute=1", ben_)),
            "16308");
  // A GET runs no change, whatever it names.
  EXPECT_EQ(Get("page=QVWorkFlowSettings&Do=StepNames&StepNames=Link", mia_).status, 200);
  EXPECT_EQ(StepNames(), "Check\nApproval\n");
  EXPECT_FALSE(Contains(Get("page=WorkFlowIndex", ben_).body, "page=QVWorkFlowForms"));
}

TEST_F(WorkflowPagesTest, StoredTextIsWrittenEscaped) {
  const Response form =
      Post("page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=%3Cb%3E%22x%22&Explain=a%27b", mia_);
  ASSERT_EQ(form.status, 302);
  const std::string location = form.Header("Location");
  const Response page = Get("page=QVWorkFlowForm&ID=" + location.substr(location.rfind('=') + 1),
                            mia_);
  EXPECT_TRUE(Contains(page.body, "Form: &lt;b&gt;&quot;x&quot;</h2>")) << page.body;
  EXPECT_TRUE(Contains(page.body, "value=\"&lt;b&gt;&quot;x&quot;\""));
  EXPECT_TRUE(Contains(page.body, "value=\"a'b\""));
  EXPECT_FALSE(Contains(page.body, "<b>\"x\""));
}

TEST_F(WorkflowPagesTest, DownloadsAreRefusedWithoutAReadableWorkHoldingTheFile) {
  for (const char* query : {"page=QVWorkFlowDownload&ct=1&id=1&aid=1",
                            "page=QVWorkFlowDownload&ct=1&id=1"}) {
    const Response page = Get(query, ben_);
    EXPECT_EQ(Error(page), "16308") << query;
    EXPECT_TRUE(Contains(page.Header("Content-Type"), "text/html")) << query;
  }
}

}  // namespace
