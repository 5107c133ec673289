// The workflow's pages as a browser meets them: qrv4.exe run as CGI against
// a temporary instance with the site's own pages. What the pages guard: the
// manager check before every definition page, changes only by POST, values
// written escaped, and the error page's words for the workflow's codes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;
using cgitest::Contains;
using cgitest::ErrorCode;

// Tests here start with two signed-in users and no manager named. Mia can change definitions in
// that state; Ben is refused once a test has posted Do=Managers for Mia.
class WorkflowPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    // The returned id goes into fields such as UID and DefUser; the cookies filled in through the
    // last argument decide who sends a request.
    mia_id_ = AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
    ben_id_ = AddSignedInUser("ben", "Ben", "pw-ben", &ben_);
  }
  // The id at the end of a redirect's Location ("...&ID=12").
  static std::string LocationId(const Response& response) {
    const std::string location = response.Header("Location");
    // The last '=' is taken, so the id must be the final parameter: "page=X&ID=12" gives "12".
    // Without any '=' the result is empty.
    const size_t at = location.rfind('=');
    return at == std::string::npos ? "" : location.substr(at + 1);
  }
  // A multipart POST: fields, then files as (name, file name, type, data).
  Response PostMultipart(const std::vector<std::pair<std::string, std::string>>& fields,
                         const std::vector<cgitest::UploadPart>& files, const std::string& cookies) {
    return instance_.Run(cgitest::MultipartPost(fields, files, cookies));
  }
  // The code the error page shows, or "" for any other page.
  std::string StepNames() {
    const Response page = Get("page=QVWorkFlowSettings", mia_);
    // Matched to the letter, rows included. If the tag is written differently the result is "?",
    // which no test confuses with an empty list.
    const std::string open = "name=\"StepNames\" rows=\"6\">";
    const size_t at = page.body.find(open);
    if (at == std::string::npos) return "?";
    const size_t start = at + open.size();
    // As a browser reads it: line ends without CR, and no first line feed.
    std::string names;
    for (char c : page.body.substr(start, page.body.find("</textarea>", start) - start)) {
      if (c != '\r') names += c;
    }
    // Only one line feed goes, as an HTML parser drops just the one right after the tag.
    // "\r\nCheck\r\nApproval\r\n" thus ends up as "Check\nApproval\n".
    if (!names.empty() && names[0] == '\n') names.erase(0, 1);
    return names;
  }

  // The input name of the item labelled `label` on a new-work page.
  static std::string InputOf(const std::string& body, const std::string& label) {
    // The label is compared with the page's source, so one holding markup characters would have to
    // be passed in its escaped form.
    const size_t at = body.find("\">" + label + "</label>");
    if (at == std::string::npos) return "";
    // Searching backwards from the label finds the nearest for attribute, and 6 is the length of
    // for="i. From for="i37">Amount</label> the result is "37", without the leading i.
    const size_t start = body.rfind("for=\"i", at) + 6;
    return body.substr(start, at - start);
  }

  int32_t mia_id_ = 0;
  int32_t ben_id_ = 0;
  std::string mia_;
  std::string ben_;
};

TEST_F(WorkflowPagesTest, EveryPageRendersWhole) {
  // Several of the pages below need an existing form's ID, so one is made first.
  const Response form = Post("page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0", mia_);
  ASSERT_EQ(form.status, 302) << form.body;
  const std::string location = form.Header("Location");
  const std::string id = location.substr(location.rfind('=') + 1);
  // The element type is spelled out because the list mixes plain literals with concatenated
  // strings, from which no common type could be deduced.
  for (const std::string& query : std::initializer_list<std::string>{
           "page=WorkFlowIndex", "page=QVWorkFlowForms", "page=QVWorkFlowForm&ID=" + id,
           "page=QVWorkFlowItem&ID=" + id + "&Type=Calculation",
           "page=QVWorkFlowItem&ID=" + id + "&Type=Date", "page=QVWorkFlowStep&ID=" + id,
           "page=QVWorkFlowSettings", "page=QVWorkFlowAll", "page=QVWorkFlowImport",
           "page=QVWorkFlowList&List=Handle", "page=QVWorkFlowList&List=Verify",
           "page=QVWorkFlowList&List=Sent&Subject=a+b", "page=QVWorkFlowNew&ID=" + id}) {
    const Response page = Get(query, mia_);
    EXPECT_EQ(ErrorCode(page), "") << query;
    // The closing tag shows that the page was written to its end; a page that broke off midway
    // could still carry no error code.
    EXPECT_TRUE(Contains(page.body, "</html>")) << query << "\n" << page.body;
  }
}

TEST_F(WorkflowPagesTest, DefinitionPagesAndTheirChangesAreForManagersOnly) {
  ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Check%0AApproval", mia_).status,
            302);
  // The box gives each name back with a line feed after it, so the text ends in one although %0A
  // was sent only between the names.
  EXPECT_EQ(StepNames(), "Check\nApproval\n");
  // Mia appoints herself, and from here on the refusals for Ben can be expected.
  ASSERT_EQ(
      Post("page=QVWorkFlowSettings&Do=Managers&Authorize=1&UID=" + std::to_string(mia_id_), mia_)
          .status,
      302);
  // This test creates no form, so ID=1 in the export query names none of its own; the refusal is
  // expected all the same.
  for (const char* query : {"page=QVWorkFlowForms", "page=QVWorkFlowSettings", "page=QVWorkFlowAll",
                            "page=QVWorkFlowImport", "page=QVWorkFlowExport&ID=1&ct=1"}) {
    const Response page = Get(query, ben_);
    EXPECT_EQ(ErrorCode(page), "16308") << query;
    EXPECT_TRUE(Contains(page.body, "You are not allowed to do this")) << query;
  }
  EXPECT_EQ(ErrorCode(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Ben", ben_)), "16308");
  EXPECT_EQ(ErrorCode(Post("page=QVWorkFlowSettings&Do=ChangeRoute&AllowChangeRoute=1", ben_)),
            "16308");
  // A GET runs no change, whatever it names.
  EXPECT_EQ(Get("page=QVWorkFlowSettings&Do=StepNames&StepNames=Link", mia_).status, 200);
  // The unchanged list covers two attempts at once: Ben's refused POST and Mia's GET just above.
  EXPECT_EQ(StepNames(), "Check\nApproval\n");
  // Ben may open the index itself, but it must not offer him the link to the forms page.
  EXPECT_FALSE(Contains(Get("page=WorkFlowIndex", ben_).body, "page=QVWorkFlowForms"));
}

// An amount typed with the user's own digit grouping is a number to the
// checks: the draft saves, checks and sends, and the work shows the amount.
TEST_F(WorkflowPagesTest, AnAmountTypedWithGroupingIsANumber) {
  ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Approval", mia_).status, 302);
  const std::string form =
      LocationId(Post("page=QVWorkFlowForms&Do=FormAdd&Name=Fare&Folder=0", mia_));
  ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + form + "&Type=Number&Name=Amount", mia_)
                .status,
            302);
  ASSERT_EQ(Post("page=QVWorkFlowStep&Do=Save&ID=" + form + "&TitleIDSel=0&Kind=Decision&DefUser=" +
                     std::to_string(mia_id_),
                 mia_)
                .status,
            302);
  const std::string amount = InputOf(Get("page=QVWorkFlowNew&ID=" + form, ben_).body, "Amount");
  ASSERT_NE(amount, "");
  // %2C is a comma, so the field arrives as "14,720".
  const Response created =
      Post("page=QVWorkFlowNew&ID=" + form + "&Subject=Taxi&" + amount + "=14%2C720", ben_);
  ASSERT_EQ(created.status, 302) << created.body;
  const std::string work = LocationId(created);
  const std::string draft = Get("page=QVWorkFlowDraft&WID=" + work, ben_).body;
  // The input's name is read again from the draft page instead of reusing the one from the
  // new-work page.
  const std::string item = InputOf(draft, "Amount");
  ASSERT_NE(item, "") << draft;
  // The grouped text is sent a second time so that changing a draft is tested as well as creating
  // one.
  const Response saved = Post(
      "page=QVWorkFlowDraft&Do=Modify&WID=" + work + "&Subject=Taxi&" + item + "=14%2C720", ben_);
  EXPECT_EQ(ErrorCode(saved), "") << saved.body;
  // The quotes on both sides pin the whole value: "14,720", "14" or "14720.00" would all fail.
  EXPECT_TRUE(Contains(Get("page=QVWorkFlowDraft&WID=" + work, ben_).body, "value=\"14720\""));
  EXPECT_EQ(ErrorCode(Post("page=QVWorkFlowDraft&Do=Check&WID=" + work, ben_)), "");
  const Response sent = Post("page=QVWorkFlowDraft&Do=Send&WID=" + work, ben_);
  EXPECT_EQ(sent.status, 302) << sent.body;
  EXPECT_TRUE(Contains(Get("page=QVWorkFlowWork&WID=" + work, ben_).body, "14720"));
}

TEST_F(WorkflowPagesTest, StoredTextIsWrittenEscaped) {
  // The two adjacent literals join, so the lone % and the 3C after it form %3C. Name decodes to
  // <b>"x" and Explain to a'b.
  const Response form = Post(
      "page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=%"
      "3Cb%3E%22x%22&Explain=a%27b",
      mia_);
  ASSERT_EQ(form.status, 302);
  const std::string location = form.Header("Location");
  const Response page =
      Get("page=QVWorkFlowForm&ID=" + location.substr(location.rfind('=') + 1), mia_);
  EXPECT_TRUE(Contains(page.body, "Form: &lt;b&gt;&quot;x&quot;</h2>")) << page.body;
  EXPECT_TRUE(Contains(page.body, "value=\"&lt;b&gt;&quot;x&quot;\""));
  // The apostrophe is expected as it stands, since it cannot end a value enclosed in double
  // quotes.
  EXPECT_TRUE(Contains(page.body, "value=\"a'b\""));
  EXPECT_FALSE(Contains(page.body, "<b>\"x\""));
}

TEST_F(WorkflowPagesTest, DownloadsAreRefusedWithoutAReadableWorkHoldingTheFile) {
  // No work has been filed in this test, so neither query can point at one, with or without aid.
  for (const char* query :
       {"page=QVWorkFlowDownload&ct=1&id=1&aid=1", "page=QVWorkFlowDownload&ct=1&id=1"}) {
    const Response page = Get(query, ben_);
    EXPECT_EQ(ErrorCode(page), "16308") << query;
    EXPECT_TRUE(Contains(page.Header("Content-Type"), "text/html")) << query;
  }
}

// A claim filed by Ann through the pages: route Ben, then the decision by
// Mia; Mia is the only manager, Cleo reads nothing of it.
class FiledWorkTest : public WorkflowPagesTest {
 protected:
  void SetUp() override {
    // The base part must run first: the steps below need Mia's and Ben's ids and cookies.
    WorkflowPagesTest::SetUp();
    AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    AddSignedInUser("cleo", "Cleo", "pw-cleo", &cleo_);
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a half-built
    // work.
    ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=StepNames&StepNames=Check%0AApproval", mia_).status,
              302);
    form_ = LocationId(Post("page=QVWorkFlowForms&Do=FormAdd&Name=Claim&Folder=0", mia_));
    for (const char* item : {"Type=String&Name=Purpose", "Type=File&Name=Receipt"}) {
      ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + form_ + "&" + std::string(item), mia_).status,
                302);
    }
    const std::string mia = std::to_string(mia_id_);
    ASSERT_EQ(Post("page=QVWorkFlowStep&Do=Save&ID=" + form_ +
                       "&TitleIDSel=0&Kind=Serial&DefUser=" + std::to_string(ben_id_),
                   mia_)
                  .status,
              302);
    ASSERT_EQ(Post("page=QVWorkFlowStep&Do=Save&ID=" + form_ +
                       "&TitleIDSel=1&Kind=Decision&DefUser=" + mia,
                   mia_)
                  .status,
              302);
    ASSERT_EQ(Post("page=QVWorkFlowSettings&Do=Managers&Authorize=1&UID=" + mia, mia_).status, 302);
    const std::string page = Get("page=QVWorkFlowNew&ID=" + form_, ann_).body;
    const std::string purpose = InputOf(page, "Purpose");
    const std::string receipt = InputOf(page, "Receipt");
    ASSERT_NE(purpose, "");
    ASSERT_NE(receipt, "");
    // The markup in the subject and the script in the file are there for the tests below, which
    // check how each comes back.
    const Response created = PostMultipart(
        {{"page", "QVWorkFlowNew"}, {"ID", form_}, {"Subject", "<b>Taxi</b>"}, {purpose, "Taxi"}},
        {{receipt, "receipt.html", "text/html", "<script>alert(1)</script>"}}, ann_);
    ASSERT_EQ(created.status, 302) << created.body;
    work_ = LocationId(created);
    ASSERT_EQ(Post("page=QVWorkFlowDraft&Do=Send&WID=" + work_, ann_).status, 302);
    // Read as Ben and only after Send, when the work has reached him as the first step's handler.
    const std::string work = Get("page=QVWorkFlowWork&WID=" + work_, ben_).body;
    const size_t link = work.find("page=QVWorkFlowDownload");
    ASSERT_NE(link, std::string::npos) << work.substr(work.find("<main>"));
    download_ = work.substr(link, work.find('"', link) - link);
    // The link is cut from HTML, where & is written &amp;, but Get needs the plain query. Each
    // pass shortens the text by four characters, so the loop ends.
    for (size_t at; (at = download_.find("&amp;")) != std::string::npos;) {
      download_.replace(at, 5, "&");
    }
  }
  std::string ann_, cleo_, form_, work_, download_;
};

TEST_F(FiledWorkTest, OnlyReadersSeeTheWorkAndItsFiles) {
  // Ben's successful read comes first, so that Cleo's refusals below are known to depend on the
  // reader and not on a broken work.
  const Response seen = Get("page=QVWorkFlowWork&WID=" + work_, ben_);
  EXPECT_EQ(ErrorCode(seen), "");
  EXPECT_TRUE(Contains(seen.body, "&lt;b&gt;Taxi&lt;/b&gt;</bdi></h2>"));
  EXPECT_FALSE(Contains(seen.body, "<b>Taxi</b>"));
  for (const std::string& query :
       {"page=QVWorkFlowWork&WID=" + work_, "page=QVWorkFlowDraft&WID=" + work_,
        "page=QVWorkFlowNew&ID=" + form_ + "&WID=" + work_, download_}) {
    const Response refused = Get(query, cleo_);
    EXPECT_EQ(ErrorCode(refused), "16308") << query;
    // Both the subject and the Purpose value contain "Taxi", so a leak of either one is caught.
    EXPECT_FALSE(Contains(refused.body, "Taxi")) << query;
  }
  // A reader gets only files that the work itself holds.
  std::string other = download_;
  // A replace of length 0 inserts: "&id=5" becomes "&id=95". Ben may read this work, so the
  // changed file id alone must cause the refusal.
  other.replace(other.find("&id=") + 4, 0, "9");
  EXPECT_EQ(ErrorCode(Get(other, ben_)), "16308");
}

TEST_F(FiledWorkTest, AnUploadedPageIsOfferedForSavingOnly) {
  const Response file = Get(download_, ben_);
  // The file was uploaded as text/html. Sent back under that type, its script could run in the
  // browser; the body itself must return unchanged.
  EXPECT_EQ(file.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(file.body, "<script>alert(1)</script>");
}

TEST_F(FiledWorkTest, AGetActsOnNothing) {
  // The same string serves first as a GET query and then as a POST body, so the method is the only
  // difference between the two.
  const std::string handle = "page=QVWorkFlowWork&Do=Handle&Approve=1&Comment=x&WID=" + work_;
  EXPECT_EQ(Get(handle, ben_).status, 200);
  EXPECT_TRUE(Contains(Get("page=QVWorkFlowList&List=Handle", ben_).body, "WID=" + work_));
  Request post;
  post.method = "POST";
  post.body = handle;
  post.cookies = ben_;
  EXPECT_EQ(instance_.Run(post).status, 302);
  // Approval moves the work on: it leaves Ben's list and appears in Mia's, who has the next step.
  EXPECT_FALSE(Contains(Get("page=QVWorkFlowList&List=Handle", ben_).body, "WID=" + work_));
  EXPECT_TRUE(Contains(Get("page=QVWorkFlowList&List=Handle", mia_).body, "WID=" + work_));
}

// A calculation's constant reads as the number it is on the form's page,
// and a work that is finished names nobody under "To act now".
TEST_F(FiledWorkTest, ConstantsAreNumbersAndAFinishedWorkWaitsForNobody) {
  ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + form_ + "&Type=Number&Name=Amount", mia_).status, 302);
  const std::string before = Get("page=QVWorkFlowForm&ID=" + form_, mia_).body;
  const size_t link = before.find("\">Amount</a>");
  ASSERT_NE(link, std::string::npos) << before;
  // The nearest IID= before the link text belongs to this item, and 4 skips its own characters:
  // IID=7">Amount gives "7".
  const size_t id_at = before.rfind("IID=", link) + 4;
  const std::string amount = before.substr(id_at, link - id_at);
  // Operand2 stays empty and Number2 carries 0.1, so the second operand is a constant, not another
  // item.
  ASSERT_EQ(Post("page=QVWorkFlowItem&ID=" + form_ + "&Type=Calculation&Name=Tax&CalcType=Operation"
                 "&Operand1=" + amount + "&Operator=Multi&Operand2=&Number2=0.1",
                 mia_)
                .status,
            302);
  const std::string shown = Get("page=QVWorkFlowForm&ID=" + form_, mia_).body;
  EXPECT_TRUE(Contains(shown, "Amount &times; 0.1")) << shown;
  // Needed beside the check above, because "0.100000", as std::to_string writes 0.1, also contains
  // "0.1".
  EXPECT_FALSE(Contains(shown, "0.100000"));

  // Gives the "To act now" cell of this work in Ann's Sent list. A missing row gives "(not
  // listed)", so it cannot pass for the empty cell of a finished work.
  const auto actor = [&]() {
    const std::string list = Get("page=QVWorkFlowList&List=Sent", ann_).body;
    // The closing quote keeps work 1 from matching the row of work 12.
    const size_t row = list.find("WID=" + work_ + "\"");
    if (row == std::string::npos) return std::string("(not listed)");
    const std::string cell = "data-label=\"To act now\">";
    const size_t at = list.find(cell, row) + cell.size();
    return list.substr(at, list.find("</td>", at) - at);
  };
  EXPECT_EQ(actor(), "Ben");
  // Ben and Mia send the same request in turn; the cell is read after each, going from "Ben" to
  // "Mia" to empty.
  const std::string approve = "page=QVWorkFlowWork&Do=Handle&Approve=1&Comment=ok&WID=" + work_;
  ASSERT_EQ(Post(approve, ben_).status, 302);
  EXPECT_EQ(actor(), "Mia");
  ASSERT_EQ(Post(approve, mia_).status, 302);
  EXPECT_EQ(actor(), "");
}

}  // namespace
