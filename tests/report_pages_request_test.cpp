// The report pages as a browser meets them: qrv4.exe run as CGI against a
// temporary instance with the site's own pages. Ann writes a private
// report about Sakura with Ben as a member, a markup subject and a file;
// Mia manages the reports; Xan stands outside. What the pages guard: a
// report and its files reach only its readers, management only managers,
// stored text is written escaped, and a GET changes nothing of the
// report database.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::LastId;
using cgitest::NumberAfter;
using cgitest::NumberBefore;
using cgitest::Request;
using cgitest::Response;
using cgitest::UploadPart;

constexpr char kMarkup[] = "<script>alert(1)</script> & \"q\"";
// The expected written form replaces the angle brackets and the double quotes, while the ampersand
// followed by a space stays as it is. The tests compare this exact text, so a page that escaped
// the ampersand as well would fail them.
constexpr char kEscaped[] = "&lt;script&gt;alert(1)&lt;/script&gt; & &quot;q&quot;";
// It begins like the subject's markup, so a single search for "<script>alert" catches either of
// them, and the number 2 tells them apart in a page dump.
constexpr char kUploadedPage[] = "<script>alert(2)</script>";

// Each test gets the office built by SetUp: four signed-in users, a company, two form items and
// Ann's private report with one file. Tests add to this state through requests and read the
// outcome from later pages or from the database file.
class ReportPagesTest : public cgitest::OfficeTest {
 protected:
  // The steps depend on each other: the draft needs the company's id and the ids of the form
  // items, the check page needs the saved draft, and the file's id can be read only once the
  // report exists.
  void SetUp() override {
    mia_id_ = AddSignedInUser("mia", "Mia", "pw-mia", &mia_);
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    ben_id_ = AddSignedInUser("ben", "Ben", "pw-ben", &ben_);
    AddSignedInUser("xan", "Xan", "pw-xan", &xan_);

    // The company comes first because the draft is opened for its id. Its sign S01 is what the CSV
    // rows of the import tests use to name it.
    const Response company =
        Post("page=QVAddressCompanyEdit&CompanyYomi=Sakura+Trading&CompanySign=S01", ann_);
    ASSERT_EQ(company.status, 302) << company.body;
    cid_ = LastId(company.Header("Location"));
    // The encoded line break in "Menu" separates the two choices, Won and Lost. Mia can add form
    // items here although nobody has named her a manager yet, since management is open until then.
    ASSERT_EQ(Post("page=QVReportForm&Do=Add&Type=Select&Name=Result&Menu=Won%0ALost", mia_).status,
              302);
    ASSERT_EQ(Post("page=QVReportForm&Do=Add&Type=File&Name=Attachment", mia_).status, 302);
    const std::string form = Get("page=QVReportForm", mia_).body;
    // The form page lists the items in the order they were added, so the first number is the
    // Result item and the next one the Attachment item. Adding them in the other order would swap
    // the two ids.
    result_ = NumberAfter(form, "id=\"name-");
    // The prefix has 9 characters, so adding 10 moves past it and the first digit of the id. With
    // an id of 12 the rest begins at "2", and the next match is the following item, not the same
    // one again.
    file_item_ = NumberAfter(form.substr(form.find("id=\"name-" + result_) + 10), "id=\"name-");
    // Both ids serve as field names in the draft below, so an empty one would post the answer or
    // the file under no item at all. The assertion stops the test here with the page printed.
    ASSERT_FALSE(result_.empty() || file_item_.empty()) << form;

    ASSERT_EQ(Post("page=QVReportDraft&Do=New&CID=" + cid_, ann_).status, 302);
    // A file needs a multipart body, so this request is built by hand and not through Post.
    // "Member" is sent twice, once for each member, and the Result item's own id is the name of
    // its field.
    const Response saved = instance_.Run(
        cgitest::MultipartPost({{"page", "QVReportDraft"},
                                {"Do", "Check"},
                                {"Subject", kMarkup},
                                {"SetDate.Year", "2030"},
                                {"SetDate.Month", "5"},
                                {"SetDate.Day", "10"},
                                {"SetTime.Hour", "10"},
                                {"SetTime.Minute", "0"},
                                {"EndTime.Hour", "11"},
                                {"EndTime.Minute", "0"},
                                {"Partner", "Mr <b>Lee</b>"},
                                {"Company", cid_},
                                {"Member", std::to_string(ann_id_)},
                                {"Member", std::to_string(ben_id_)},
                                {result_, "Won"}},
                               {{file_item_, "page.html", "text/html", kUploadedPage}}, ann_));
    ASSERT_EQ(saved.status, 302) << saved.body;
    // Saving with "Check" leads to the check page; no report exists yet. The comparison looks at
    // the end of the address, so whatever stands before qrv4.exe does not matter.
    EXPECT_TRUE(saved.Header("Location").ends_with("qrv4.exe?page=QVReportCheck"));
    const Response check = Get("page=QVReportCheck", ann_);
    ASSERT_EQ(ErrorCode(check), "") << check.body;
    // "Private" goes with this last step and not with the draft. Without it the report would be
    // open to Xan, as the copy in TheActionsOfAReport is, and the tests of refused readers would
    // lose their ground.
    const Response entered = Post("page=QVReportCheck&Private=1", ann_);
    ASSERT_EQ(entered.status, 302) << entered.body;
    rid_ = LastId(entered.Header("Location"));
    // The file's id is not in any redirect, so it is read from the report page as the number that
    // directly precedes the end of the link named page.html.
    fid_ = NumberBefore(Get("page=QVReport&RID=" + rid_, ann_).body, "\"><bdi>page.html</bdi></a>");
    ASSERT_FALSE(fid_.empty());
  }

  // The report's and the file's id are separate parameters so that a test can pair ids that do not
  // belong together.
  std::string Download(const std::string& rid, const std::string& fid) const {
    return "page=QVReportDownload&ct=1&RID=" + rid + "&FID=" + fid;
  }
  // The request date two days ago as a date value's text ("da.Y.M.D").
  static std::string TwoDaysAgo() {
    // Two days is 172800 seconds, enough for the event's day to be over, so that it is due for a
    // report when the list of events is read.
    const std::time_t then = std::time(nullptr) - 2 * 24 * 3600;
    std::tm day{};
    localtime_r(&then, &day);
    // tm_year counts from 1900 and tm_mon from 0, and the numbers are not padded: 3 May 2030 is
    // held as 130, 4 and 3 and becomes "da.2030.5.3". The pages are searched for this very text,
    // so padding would break the match.
    return "da." + std::to_string(day.tm_year + 1900) + "." + std::to_string(day.tm_mon + 1) + "." +
           std::to_string(day.tm_mday);
  }
  // An event of Ann's from 10:00 to 11:00 on the day `on`; its id.
  std::string MakeEvent(const std::string& title, const std::string& on) {
    // This helper page enters the event from the request's fields and redirects to an address
    // ending in the new id, which is how the test learns it. It demands a login, so the request
    // below carries Ann's cookies.
    instance_.WritePage("MakeEvent",
                        "'$System.Access \"Login\"\n'$neweid = $Command.Calendar.Entry\n"
                        "'$System.Redirect \"qrv4.exe?page=MakeEvent&EID=$neweid\"\n");
    // The title is put into the body as it stands, so a title with spaces or special characters
    // must be passed already encoded.
    const Response made = Post("page=MakeEvent&SH=1&SetDate=" + on + "&EndDate=" + on +
                                   "&SetTime=tm.10.0.0&EndTime=tm.11.0.0&Event=" + title +
                                   "&UID=" + std::to_string(ann_id_),
                               ann_);
    // An ASSERT needs a function that returns void, so a failure here is recorded with EXPECT and
    // the test goes on with whatever id was found.
    EXPECT_EQ(made.status, 302) << made.body;
    return LastId(made.Header("Location"));
  }

  // User ids are numbers and are turned into text where a request needs them. Xan's id is not
  // kept, since no request names him.
  int32_t mia_id_ = 0, ann_id_ = 0, ben_id_ = 0;
  // The cookies of each signed-in user; passing one of them to Get or Post decides who makes the
  // request.
  std::string mia_, ann_, ben_, xan_;
  // These ids stay text as read from pages and redirects, because they are joined into queries and
  // searched for in page bodies.
  std::string cid_, result_, file_item_, rid_, fid_;
};

TEST_F(ReportPagesTest, EveryPageAsAuthorNotifiedUserAndOutsider) {
  const std::string r = "&RID=" + rid_;
  // The report heads Ben's "Received" list, unread until he opens it.
  const std::string received = Get("page=QVReportReceived", ben_).body;
  // The search text runs from the link straight into the status mark, so the mark must belong to
  // this report and not to another row of the list.
  EXPECT_TRUE(
      Contains(received, "RID=" + rid_ + "\"><bdi>" + kEscaped + "</bdi></a> <span class=\"status bad\">"))
      << received;
  // The answer is dropped on purpose: the request is made because opening the report as Ben marks
  // it as read for him.
  Get("page=QVReport" + r, ben_);
  EXPECT_FALSE(Contains(Get("page=QVReportReceived", ben_).body, "status bad"));
  struct Case {
    std::string query;
    bool outsider_reads;  // else 16702 for Xan
  };
  // The second entry starts the list at 31 May 2030. The list runs from that date to older
  // reports, so the report of 10 May falls into it and Xan's page has something to leave out.
  const std::vector<Case> cases = {
      {"page=ReportIndex", true},
      {"page=ReportIndex&Start.Year=2030&Start.Month=5&Start.Day=31", true},
      {"page=QVReportReceived", true},
      {"page=QVReportSearch", true},
      {"page=QVReportSearch&Own=1", true},
      {"page=QVReportEvents", true},
      {"page=QVReportView", true},
      {"page=QVReportDraft", true},
      {"page=QVReport" + r, false},
      {"page=QVReportDraft" + r, false},
      {"page=QVAddressCompany&CID=" + cid_, true},
  };
  for (const Case& c : cases) {
    for (const std::string* who : {&ann_, &ben_}) {
      const Response page = Get(c.query, *who);
      EXPECT_EQ(ErrorCode(page), "") << c.query << "\n" << page.body;
      // The closing tag shows that the page was written to its end, which an empty error code
      // alone would not prove.
      EXPECT_TRUE(Contains(page.body, "</html>")) << c.query;
    }
    const Response outside = Get(c.query, xan_);
    EXPECT_EQ(ErrorCode(outside), c.outsider_reads ? "" : "16702") << c.query;
    // This holds for the pages Xan may open as well: they load without an error but must not show
    // the private subject.
    EXPECT_FALSE(Contains(outside.body, kEscaped)) << c.query;
  }
  EXPECT_TRUE(Contains(Get("page=ReportIndex", ben_).body, "RID=" + rid_));
  for (const std::string query : {"page=ReportIndex", "page=QVReportReceived"}) {
    // Mia is neither a member nor notified, so the lists leave the report out for her although she
    // may use the management pages.
    EXPECT_FALSE(Contains(Get(query, mia_).body, "RID=" + rid_)) << query;
  }
  // Ann's view proves that the company page does list the report. Without it, the missing subject
  // in Xan's view could simply mean that the page shows no reports.
  EXPECT_TRUE(Contains(Get("page=QVAddressCompany&CID=" + cid_, ann_).body, kEscaped));
  EXPECT_FALSE(Contains(Get("page=QVAddressCompany&CID=" + cid_, xan_).body, kEscaped));
  EXPECT_EQ(ErrorCode(Get("page=QVReportCheck" + r, xan_)), "16702");
  // Files go to readers only.
  EXPECT_EQ(Get(Download(rid_, fid_), ben_).body, kUploadedPage);
  EXPECT_EQ(ErrorCode(Get(Download(rid_, fid_), xan_)), "16702");
}

TEST_F(ReportPagesTest, ManagementIsForManagersOnce) {
  struct Case {
    std::string page, change;
  };
  // Each page is opened on its own, and then posted with its change appended. The first change
  // would delete every report, so a refusal that came too late would show in the database.
  const std::vector<Case> cases = {
      {"page=QVReportManage", "&Do=DeleteAll&Sure=1"},
      {"page=QVReportForm", "&Do=Add&Type=String&Name=Extra"},
      {"page=QVReportQueries", "&Do=Add&Name=Extra&CC=0"},
      {"page=QVReportImport", "&ItemName=1"},
  };
  // Until the managers are named, everybody manages.
  for (const Case& c : cases) EXPECT_EQ(ErrorCode(Get(c.page, xan_)), "") << c.page;
  // This request closes management to everybody but Mia. From here on the same pages that Xan has
  // just opened answer 16701 to Ann.
  ASSERT_EQ(
      Post("page=QVReportManage&Do=Managers&Authorize=1&Managers=" + std::to_string(mia_id_), mia_)
          .status,
      302);
  // The copy is taken after the managers are named, since naming them is a change of its own and
  // would otherwise count as a difference.
  const std::string report_db = instance_.ReadFile("qrv4v2/data/report.odb");
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorCode(Get(c.page, mia_)), "") << c.page;
    EXPECT_EQ(ErrorCode(Get(c.page, ann_)), "16701") << c.page;
    EXPECT_EQ(ErrorCode(Post(c.page + c.change, ann_)), "16701") << c.page;
  }
  // An error page does not prove that nothing was written, so the whole file is compared with the
  // copy taken before the refused posts.
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/report.odb"), report_db);
  EXPECT_FALSE(Contains(Get("page=ReportIndex", ann_).body, "page=QVReportManage"));
  EXPECT_TRUE(Contains(Get("page=ReportIndex", mia_).body, "page=QVReportManage"));
  // Mia may delete all, but not read Ann's private report.
  EXPECT_EQ(ErrorCode(Get("page=QVReport&RID=" + rid_, mia_)), "16702");
}

TEST_F(ReportPagesTest, StoredTextIsWrittenEscaped) {
  ASSERT_EQ(
      Post("page=QVReport&Do=Comment&RID=" + rid_ + "&Comment=%3Ci%3Eyes%3C%2Fi%3E%0Aline+2", ben_)
          .status,
      302);
  const std::string r = "&RID=" + rid_;
  // The plain literals are wrapped in std::string because a braced list in a range-for needs
  // elements of one type, and the other entries are already strings.
  for (const std::string& query :
       {"page=QVReport" + r, "page=QVReportDraft" + r, std::string("page=ReportIndex"),
        std::string("page=QVReportReceived"), "page=QVAddressCompany&CID=" + cid_}) {
    const std::string body = Get(query, ann_).body;
    // The unfinished tag matches the subject's script and the uploaded page's script alike, so
    // neither may turn up in a page.
    EXPECT_FALSE(Contains(body, "<script>alert")) << query;
    EXPECT_FALSE(Contains(body, "<b>Lee")) << query;
    EXPECT_FALSE(Contains(body, "<i>yes")) << query;
  }
  const std::string report = Get("page=QVReport" + r, ann_).body;
  EXPECT_TRUE(Contains(report, std::string("<h2 id=\"report-subject\"><bdi>") + kEscaped + "</bdi></h2>"));
  EXPECT_TRUE(Contains(report, "Mr &lt;b&gt;Lee&lt;/b&gt;"));
  // The comment was sent with a bare line feed, and the page writes it as a carriage return and a
  // line feed. The expected text therefore contains both.
  EXPECT_TRUE(Contains(report, "<p class=\"rep-text\">&lt;i&gt;yes&lt;/i&gt;\r\nline 2</p>"))
      << report;
  EXPECT_TRUE(Contains(
      report, "<a href=\"qrv4.exe?page=QVAddressCompany&amp;CID=" + cid_ + "\">Sakura Trading"))
      << report;
  // Edit copies the report into Ann's draft. It has to come first, or the draft would not hold the
  // subject that is looked for next.
  ASSERT_EQ(Post("page=QVReport&Do=Edit" + r, ann_).status, 302);
  // Here the subject stands inside an attribute, where an unescaped double quote would end the
  // value. For this subject the quotes matter as much as the angle brackets.
  EXPECT_TRUE(Contains(Get("page=QVReportDraft" + r, ann_).body,
                       std::string("name=\"Subject\" type=\"text\" value=\"") + kEscaped + "\""));
}

TEST_F(ReportPagesTest, FilesAreTheReportsOwnAndNeverRunAsAPage) {
  const Response page = Get(Download(rid_, fid_), ann_);
  // The file was uploaded as text/html, but it is sent as plain bytes. A browser then saves it and
  // does not show it as a page of the site.
  EXPECT_EQ(page.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(page.body, kUploadedPage);
  // Ids that name no file of this report: the report itself, an item, a
  // report that does not exist, a path.
  for (const std::string& query : {Download(rid_, rid_), Download(rid_, result_),
                                   Download("99999", fid_), Download(rid_, "..%2Fdata")}) {
    EXPECT_EQ(ErrorCode(Get(query, ann_)), "16702") << query;
  }
}

TEST_F(ReportPagesTest, AGetChangesNothingOfTheReports) {
  // One comparison at the end covers the whole list of requests: a single one that wrote to the
  // database would make the file differ.
  const std::string report_db = instance_.ReadFile("qrv4v2/data/report.odb");
  const std::string r = "&RID=" + rid_;
  // No managers are named in this test, so Ann has the right to make the management changes too.
  // What holds them back is the GET alone. The deletion stays first, because it is posted again
  // below by its index.
  const std::vector<std::string> changes = {
      "page=QVReport&Do=Delete" + r,
      "page=QVReport&Do=Public" + r,
      "page=QVReport&Do=Comment&Comment=hi" + r,
      "page=QVReport&Do=Unsubscribe" + r,
      "page=QVReport&Do=Notify&Notify=1" + r,
      "page=QVReportCheck&Private=1",
      "page=QVReportManage&Do=DeleteAll&Sure=1",
      "page=QVReportManage&Do=Managers&Authorize=1&Managers=1",
      "page=QVReportForm&Do=Delete&ID=" + result_,
      "page=QVReportQueries&Do=Add&Name=x&CC=0",
      "page=QVReportReceived&Do=Clean",
      "page=QVReportEvents&1=da.2030.5.1",
  };
  for (const std::string& query : changes) {
    // A change that is carried out answers with a redirect, status 302. Status 200 means that the
    // page was merely shown.
    EXPECT_EQ(Get(query, ann_).status, 200) << query;
  }
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/report.odb"), report_db);
  // The same change as a POST is carried out.
  EXPECT_EQ(Post(changes[0], ann_).status, 302);
  // A deleted report gives its own author the same code that a reader without access gets.
  EXPECT_EQ(ErrorCode(Get("page=QVReport" + r, ann_)), "16702");
}

TEST_F(ReportPagesTest, ACheckRefusesAnEndBeforeTheStartAndKeepsTheDraft) {
  ASSERT_EQ(Post("page=QVReportDraft&Do=New&CID=" + cid_, ann_).status, 302);
  // The draft accepts the times as they are, a start at 11:00 and an end at 10:00, and redirects
  // as usual. The refusal belongs to the check page.
  const Response saved = Post(
      "page=QVReportDraft&Do=Check&Subject=Late&SetDate.Year=2030&SetDate.Month=5&SetDate.Day=11"
      "&SetTime.Hour=11&SetTime.Minute=0&EndTime.Hour=10&EndTime.Minute=0&Company=" +
          cid_ + "&Member=" + std::to_string(ann_id_),
      ann_);
  ASSERT_EQ(saved.status, 302);
  EXPECT_EQ(ErrorCode(Get("page=QVReportCheck", ann_)), "10404");
  // The post is tried as well, because a browser can send it without having seen the error; the
  // check must be made again when the report is entered.
  EXPECT_EQ(ErrorCode(Post("page=QVReportCheck", ann_)), "10404");
  // The start hour 11 is still in the form after both refusals, so the writer can correct the
  // times without typing everything again.
  EXPECT_TRUE(Contains(Get("page=QVReportDraft", ann_).body,
                       "name=\"SetTime.Hour\" type=\"number\" min=\"0\" max=\"24\" value=\"11\""));
}

// Afternoon times survive the draft form: shown as 24-hour values, saved
// again unchanged, checked and shown on the check page; a user ticked under
// "Notify" is notified without "exactly the users ticked".
TEST_F(ReportPagesTest, TheDraftFormKeepsAfternoonTimesAndTickedUsers) {
  ASSERT_EQ(Post("page=QVReportDraft&Do=New&CID=" + cid_, ann_).status, 302);
  // "Save" keeps the draft without going on to the check page. Mia is ticked under "Notify" and no
  // further field is sent with it.
  ASSERT_EQ(Post("page=QVReportDraft&Do=Save&Subject=Visit&SetDate.Year=2030&SetDate.Month=5"
                 "&SetDate.Day=12&SetTime.Hour=14&SetTime.Minute=0&EndTime.Hour=15"
                 "&EndTime.Minute=30&Company=" + cid_ + "&Member=" + std::to_string(ann_id_) +
                     "&Notify=" + std::to_string(mia_id_),
                 ann_)
                .status,
            302);
  const std::vector<cgitest::FormField> form =
      cgitest::FormFields(Get("page=QVReportDraft", ann_).body, "SetTime.Hour");
  // The form must show 14 and not 2. An hour written in 12-hour form would be sent back as 2 and
  // move the visit to the night.
  EXPECT_EQ(cgitest::FieldValue(form, "SetTime.Hour"), "14");
  EXPECT_EQ(cgitest::FieldValue(form, "EndTime.Hour"), "15");
  EXPECT_EQ(cgitest::FieldValue(form, "EndTime.Minute"), "30");
  EXPECT_EQ(cgitest::FieldValue(form, "Notify"), std::to_string(mia_id_));
  // The fields go back as the page wrote them, the way a browser would send them. A value shown
  // wrongly would therefore be saved and appear on the check page.
  ASSERT_EQ(Post(cgitest::FormBody(form) + "&Do=Check", ann_).status, 302);
  const Response check = Get("page=QVReportCheck", ann_);
  ASSERT_EQ(ErrorCode(check), "") << check.body;
  // The check page uses the 12-hour clock: 14:00 is shown as 02:00 PM, and 15:30 as 03:30 PM
  // below.
  EXPECT_TRUE(Contains(check.body, "02:00 PM")) << check.body;
  EXPECT_TRUE(Contains(check.body, "03:30 PM"));
  // Mia has to be named after the "Notify" heading, so her name earlier in the page does not
  // count. If the heading is missing, find gives npos, substr throws and the test fails.
  EXPECT_TRUE(Contains(check.body.substr(check.body.find(">Notify<")), "Mia"));
}

// An imported report keeps its afternoon times and its written stamp.
TEST_F(ReportPagesTest, AnImportedReportShowsItsAfternoonTimes) {
  // No "ItemName" is sent, so the first row is already data. Its columns are subject, writer,
  // group (empty), written, company sign, partner, members, date, start and end.
  const Response imported = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVReportImport"}},
      {{"File", "r.csv", "text/csv", "Late,Ann,,2030/4/1 18:20,S01,Lee,Ann,2030/4/1,13:00,17:00\n"}},
      mia_));
  ASSERT_EQ(imported.status, 302) << imported.body;
  // The list starts at the report's own day. Mia is not among its members but can read it, since
  // an imported row is not private.
  const std::string listed =
      Get("page=ReportIndex&Start.Year=2030&Start.Month=4&Start.Day=1", mia_).body;
  const std::string rid = NumberAfter(listed, "page=QVReport&amp;RID=");
  ASSERT_FALSE(rid.empty()) << listed;
  const std::string shown = Get("page=QVReport&RID=" + rid, mia_).body;
  // 13:00 must read 01:00 PM, 17:00 must read 05:00 PM, and the written stamp 18:20 must read
  // 06:20 PM. A lost afternoon would show as AM.
  EXPECT_TRUE(Contains(shown, "01:00 PM")) << shown;
  EXPECT_TRUE(Contains(shown, "05:00 PM"));
  EXPECT_TRUE(Contains(shown, "06:20 PM")) << shown;
}

TEST_F(ReportPagesTest, SearchesFindOnlyWhatTheReaderMayRead) {
  // This stores a personal query for Ben. "CC" counts the conditions, and the fields of the single
  // one end in 0; it compares the Result item with "Won", which the report holds.
  ASSERT_EQ(
      Post("page=QVReportSearch&Do=Personal&CC=1&IID0=" + result_ + "&Expr0=3&Text0=Won", ben_)
          .status,
      302);
  EXPECT_TRUE(Contains(Get("page=QVReportSearch&Own=1", ben_).body, "RID=" + rid_));
  // Storing again replaces the first query. The report has Won, so the same request as before must
  // now leave it out, which shows that the condition is really applied.
  ASSERT_EQ(
      Post("page=QVReportSearch&Do=Personal&CC=1&IID0=" + result_ + "&Expr0=3&Text0=Lost", ben_)
          .status,
      302);
  EXPECT_FALSE(Contains(Get("page=QVReportSearch&Own=1", ben_).body, "RID=" + rid_));
  // The company is called "Sakura Trading", so the lower-case word also shows that the search does
  // not depend on case.
  EXPECT_TRUE(Contains(Post("page=QVReportSearch&Words=sakura", ben_).body, "RID=" + rid_));
  EXPECT_FALSE(Contains(Post("page=QVReportSearch&Words=sakura", xan_).body, "RID=" + rid_));
  // A search examines at most 2000 reports over its pages ("SearchNum"):
  // the count so far ("Pos") comes with the next page's request.
  EXPECT_FALSE(Contains(Post("page=QVReportSearch&Words=sakura", ben_).body, "search-stopped"));
  // With "Pos" at 2000 the limit is used up before the first report is looked at. The page finds
  // nothing and says that it stopped, although the same words found the report above.
  const std::string spent = Post("page=QVReportSearch&Words=sakura&Pos=2000", ben_).body;
  EXPECT_FALSE(Contains(spent, "RID=" + rid_)) << spent;
  EXPECT_TRUE(Contains(spent, "id=\"search-stopped\""));
  // A query limited to Ben is offered to and runs for him alone.
  const Response added = Post(
      "page=QVReportQueries&Do=Add&Name=Sakura+visits&CC=1&IID0=Company"
      "&Expr0=1&Text0=Sakura&Limited=1&Member=" +
          std::to_string(ben_id_),
      mia_);
  ASSERT_EQ(added.status, 302) << added.body;
  const std::string qid = LastId(added.Header("Location"));
  EXPECT_TRUE(Contains(Get("page=QVReportSearch", ben_).body, "QID=" + qid));
  EXPECT_TRUE(Contains(Get("page=QVReportSearch&QID=" + qid, ben_).body, "RID=" + rid_));
  EXPECT_FALSE(Contains(Get("page=QVReportSearch", ann_).body, "QID=" + qid));
  // Hiding the query from Ann's choices is not enough, since she can type its id into the address.
  // The request itself must be refused too.
  EXPECT_EQ(ErrorCode(Get("page=QVReportSearch&QID=" + qid, ann_)), "501");
}

TEST_F(ReportPagesTest, AFailedImportListsItsRowsAndKeepsNothing) {
  // Kept for the comparison at the end: the file holds one valid row, and that row must not be
  // entered either when others fail.
  const std::string report_db = instance_.ReadFile("qrv4v2/data/report.odb");
  // "ItemName" says that the first row holds column names. That row is counted too, so the valid
  // row is 2, the unknown sign S99 is in row 3, and the end before the start is in row 4.
  const Response refused = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVReportImport"}, {"ItemName", "1"}},
      {{"File", "r.csv", "text/csv",
        "Subject,Writer,Group,Written,Companies,Partner,Members,Date,Start,End\n"
        "Call,Ann,,,S01,Lee,Ann,2030/5/3,,\n"
        "Call,Ann,,,S99,Lee,Ann,2030/5/3,,\n"
        "Call,Ann,,,S01,Lee,Ann,2030/5/3,11:00,10:00\n"}},
      mia_));
  EXPECT_EQ(ErrorCode(refused), "16710") << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<td class=\"num\">3</td><td class=\"num\">16712</td>"))
      << refused.body;
  // An end before the start has the same code here as on the check page of a draft.
  EXPECT_TRUE(Contains(refused.body, "<td class=\"num\">4</td><td class=\"num\">10404</td>"));
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/report.odb"), report_db);
}

// Ann's events of two days ago: one gets a report through the draft, the
// other is marked as needing none; both then leave the list.
TEST_F(ReportPagesTest, EventsWithoutAReportGetOneOrAreMarked) {
  const std::string on = TwoDaysAgo();
  const std::string visit = MakeEvent("Visit", on), lunch = MakeEvent("Lunch", on);
  const std::string listed = Get("page=QVReportEvents", ann_).body;
  // The list writes one field for each occurrence, with the event's id as its name and the day as
  // its value. The same pair is sent further down to mark the lunch.
  ASSERT_TRUE(Contains(listed, "name=\"" + visit + "\" value=\"" + on + "\"")) << listed;
  EXPECT_TRUE(Contains(listed, "Lunch"));
  // The event was made with Ann's id alone, so Ben's list has nothing to show for it.
  EXPECT_FALSE(Contains(Get("page=QVReportEvents", ben_).body, "Visit"));

  const std::string date = "&Date=" + on;
  // In "da.2030.5.3" the year takes the 4 characters from position 3, and the month starts at
  // position 8.
  const std::string y = on.substr(3, 4);
  // The last dot ends the month. In "da.2030.5.3" it is at 9, which leaves one character, "5"; in
  // "da.2030.12.31" it is at 10, which leaves "12".
  const std::string m = on.substr(8, on.rfind('.') - 8);
  const std::string d = on.substr(on.rfind('.') + 1);
  const Response started = Post("page=QVReportDraft&Do=New&EID=" + visit + date, ann_);
  ASSERT_EQ(started.status, 302);
  // An event's id and a day together name one occurrence. Each page of the draft has to pass on
  // both, or the finished report would not be tied to the event.
  const std::string carry = "&EID=" + visit + date;
  EXPECT_TRUE(started.Header("Location").ends_with("page=QVReportDraft" + carry))
      << started.Header("Location");
  const std::string draft = Get("page=QVReportDraft" + carry, ann_).body;
  // Nothing has been typed yet, so the day and the start hour 10 must come from the event itself.
  EXPECT_TRUE(Contains(
      draft, "name=\"SetDate.Day\" type=\"number\" min=\"1\" max=\"31\" value=\"" + d + "\""));
  EXPECT_TRUE(
      Contains(draft, "name=\"SetTime.Hour\" type=\"number\" min=\"0\" max=\"24\" value=\"10\""));
  ASSERT_EQ(Post("page=QVReportDraft&Do=Check&Subject=Visit+report&SetDate.Year=" + y +
                     "&SetDate.Month=" + m + "&SetDate.Day=" + d + "&Company=" + cid_ +
                     "&Member=" + std::to_string(ann_id_) + carry,
                 ann_)
                .status,
            302);
  const Response entered = Post("page=QVReportCheck" + carry, ann_);
  ASSERT_EQ(entered.status, 302) << entered.body;
  // The visit leaves the list because its report is entered. The lunch is still due and is handled
  // next.
  EXPECT_FALSE(Contains(Get("page=QVReportEvents", ann_).body, "Visit"));

  // The same pair as a GET shows the page and marks nothing. The POST two steps on, with an
  // identical query, is what counts.
  EXPECT_EQ(Get("page=QVReportEvents&" + lunch + "=" + on, ann_).status, 200);
  EXPECT_TRUE(Contains(Get("page=QVReportEvents", ann_).body, "Lunch"));
  EXPECT_EQ(Post("page=QVReportEvents&" + lunch + "=" + on, ann_).status, 302);
  const std::string after = Get("page=QVReportEvents", ann_).body;
  EXPECT_FALSE(Contains(after, "Lunch"));
  // The visit has its report and the lunch is waived, so Ann's list is now empty and says so.
  EXPECT_TRUE(Contains(after, "id=\"no-events\""));
}

// One report a page: the newest first, links to older ones and to the
// last page, and a date to start from.
TEST_F(ReportPagesTest, ThePagesOfTheListByDate) {
  // The three rows have different days, which makes their order in the list certain. They are not
  // private, so Xan can page through them.
  const Response imported =
      instance_.Run(cgitest::MultipartPost({{"page", "QVReportImport"}},
                                           {{"File", "r.csv", "text/csv",
                                             "First,Ann,,,S01,Lee,Ann,2030/4/1,,\n"
                                             "Second,Ann,,,S01,Lee,Ann,2030/4/2,,\n"
                                             "Third,Ann,,,S01,Lee,Ann,2030/4/3,,\n"}},
                                           mia_));
  ASSERT_EQ(imported.status, 302) << imported.body;
  // The setting is stored for Xan and holds for his later requests, so each page of his list shows
  // one report.
  ASSERT_EQ(Post("page=QVReportView&Do=Args&PerPage=1", xan_).status, 302);
  // Collects the subjects in the order of the report links. For a link that ends in
  // RID=7"><bdi>Third</bdi></a> it takes the text after the tag's end up to the next tag, "Third".
  const auto subjects = [](const std::string& body) {
    std::vector<std::string> found;
    for (size_t at = body.find("page=QVReport&amp;RID="); at != std::string::npos;
         at = body.find("page=QVReport&amp;RID=", at + 1)) {
      size_t start = body.find('>', at) + 1;
      // Without this step the next "<" would be the start of the bdi tag itself, and the subject
      // found would be empty.
      if (body.compare(start, 5, "<bdi>") == 0) start += 5;
      found.push_back(body.substr(start, body.find('<', start) - start));
    }
    return found;
  };
  const std::string first = Get("page=ReportIndex", xan_).body;
  EXPECT_EQ(subjects(first), std::vector<std::string>{"Third"}) << first;
  // Returns the query of the link with the given rel, or an empty string if the page has none. It
  // finds the end of the address first and searches back for its start, since other links come
  // before it in the page.
  const auto link = [&](const std::string& body, const std::string& rel) {
    const size_t at = body.find("\" rel=\"" + rel + "\"");
    if (at == std::string::npos) return std::string();
    // The 6 is the length of href=" and puts the start on the first character of the address. The
    // query then runs from after the "?" to the closing quote at "at".
    const size_t start = body.rfind("href=\"", at) + 6;
    std::string query = body.substr(body.find('?', start) + 1, at - body.find('?', start) - 1);
    // The address is written for HTML, so "&amp;" has to become "&" before it is requested. Each
    // round removes one of them, and the loop ends when none is left.
    for (size_t amp; (amp = query.find("&amp;")) != std::string::npos;) query.replace(amp, 5, "&");
    return query;
  };
  const std::string older = Get(link(first, "next"), xan_).body;
  EXPECT_EQ(subjects(older), std::vector<std::string>{"Second"});
  // Going forward and back again has to end at the newest report, which ties "prev" and "next"
  // together.
  EXPECT_EQ(subjects(Get(link(older, "prev"), xan_).body), std::vector<std::string>{"Third"});
  EXPECT_EQ(subjects(Get(link(first, "last"), xan_).body), std::vector<std::string>{"First"});
  // Starting from 2 April shows the report of that day and passes over Third, which is newer.
  EXPECT_EQ(subjects(Get("page=ReportIndex&Start.Year=2030&Start.Month=4&Start.Day=2", xan_).body),
            std::vector<std::string>{"Second"});
  // Ann's private report of May stays out of Xan's pages.
  EXPECT_FALSE(Contains(
      Get("page=ReportIndex&Start.Year=2030&Start.Month=6&Start.Day=1", xan_).body, "RID=" + rid_));
}

// What the report page offers: follow, notify, comments, public, a change
// through the draft, a copy and the deletion.
// A subject that turns itself around shows its control by name wherever
// it is written: the page's title, its heading, the crumbs and the lists.
TEST_F(ReportPagesTest, ASubjectsBidiControlsShowEverywhere) {
  const std::string r = "&RID=" + rid_;
  ASSERT_EQ(Post("page=QVReport&Do=Edit" + r, ann_).status, 302);
  // The encoded bytes are U+202E, which makes the text after it run from right to left. A viewer
  // would otherwise see a name that seems to end in "exe.pdf" reversed from what is stored.
  ASSERT_EQ(Post("page=QVReportDraft&Do=Check&Subject=invoice%E2%80%AEfdp.exe&SetDate.Year=2030"
                 "&SetDate.Month=5&SetDate.Day=12&Company=" +
                     cid_ + "&Member=" + std::to_string(ann_id_) + "&" + result_ + "=Lost" + r,
                 ann_)
                .status,
            302);
  ASSERT_EQ(Post("page=QVReportCheck" + r, ann_).status, 302);
  // In the body of the page the control is replaced by a marked-up label with its name, so the
  // letters around it keep their stored order.
  const std::string mark = "invoice<span class=\"bidi-mark\" title=\"U+202E\">RLO</span>fdp.exe";
  const std::string report = Get("page=QVReport" + r, ann_).body;
  // A title cannot hold markup, so the name of the control stands there in square brackets.
  EXPECT_TRUE(Contains(report, "<title>Office groupware: invoice[RLO]fdp.exe</title>")) << report;
  EXPECT_TRUE(Contains(report, "<h2 id=\"report-subject\"><bdi>" + mark + "</bdi></h2>")) << report;
  EXPECT_TRUE(Contains(report, "&gt; <bdi>" + mark + "</bdi></nav>")) << report;
  EXPECT_TRUE(Contains(Get("page=ReportIndex&Start.Year=2030&Start.Month=5&Start.Day=12", ann_).body,
                       "<bdi>" + mark + "</bdi></a>"));
  EXPECT_FALSE(Contains(report, "invoice\u202Efdp")) << "the control itself is never written";
}

TEST_F(ReportPagesTest, TheActionsOfAReport) {
  const std::string r = "&RID=" + rid_;
  // Naming Mia takes the management rights from Ben. Without this step everybody would be a
  // manager, and the refusals below would not happen.
  ASSERT_EQ(
      Post("page=QVReportManage&Do=Managers&Authorize=1&Managers=" + std::to_string(mia_id_), mia_)
          .status,
      302);
  ASSERT_EQ(Post("page=QVReport&Do=Unsubscribe" + r, ben_).status, 302);
  // The button offers the opposite of the present state: after unsubscribing Ben is offered
  // "Subscribe", and after subscribing "Unsubscribe".
  EXPECT_TRUE(Contains(Get("page=QVReport" + r, ben_).body, "value=\"Subscribe\""));
  ASSERT_EQ(Post("page=QVReport&Do=Subscribe" + r, ben_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVReport" + r, ben_).body, "value=\"Unsubscribe\""));
  // A member who manages nothing may not change, publish or delete Ann's
  // report.
  EXPECT_FALSE(Contains(Get("page=QVReport" + r, ben_).body, "value=\"Delete\""));
  // Edit is not refused, since it opens a draft and leaves the report alone. Ben is stopped when
  // he tries to save that draft over the report, in the post after the loop.
  for (const std::string action : {"Public", "Delete", "Edit"}) {
    EXPECT_EQ(ErrorCode(Post("page=QVReport&Do=" + action + r, ben_)),
              action == "Edit" ? "" : "16701")
        << action;
  }
  EXPECT_EQ(ErrorCode(Post("page=QVReportCheck" + r, ben_)), "16701");

  ASSERT_EQ(Post("page=QVReport&Do=Notify&Notify=" + std::to_string(mia_id_) + r, ann_).status,
            302);
  // Being a manager does not let Mia read a private report, as ManagementIsForManagersOnce shows.
  // It is the notification that makes her a reader.
  EXPECT_EQ(ErrorCode(Get("page=QVReport" + r, mia_)), "");
  EXPECT_TRUE(Contains(Get("page=QVReportReceived", mia_).body, "RID=" + rid_));

  // A comment goes by its writer, the report's writer or a manager.
  ASSERT_EQ(Post("page=QVReport&Do=Comment&Comment=From+Ann" + r, ann_).status, 302);
  ASSERT_EQ(Post("page=QVReport&Do=Comment&Comment=From+Ben" + r, ben_).status, 302);
  const std::string seen_by_ann = Get("page=QVReport" + r, ann_).body;
  const std::string key = "name=\"CommentID\" value=\"";
  // The newest comment stands first, so the first id belongs to Ben, who wrote last.
  const std::string bens = NumberAfter(seen_by_ann, key);
  // The search goes on one character after the first match, which makes the second field the next
  // one found.
  const std::string anns = NumberAfter(seen_by_ann.substr(seen_by_ann.find(key) + 1), key);
  ASSERT_FALSE(bens.empty() || anns.empty()) << seen_by_ann;
  const std::string seen_by_ben = Get("page=QVReport" + r, ben_).body;
  // The field with a comment's id is written for those who may delete it. Ann saw both as the
  // report's writer, while Ben sees his own.
  EXPECT_TRUE(Contains(seen_by_ben, key + bens));
  EXPECT_FALSE(Contains(seen_by_ben, key + anns));
  // The three roles are tried in turn: Ben is refused on Ann's comment, removes his own, and Mia
  // removes Ann's as a manager.
  EXPECT_EQ(ErrorCode(Post("page=QVReport&Do=DeleteComment&CommentID=" + anns + r, ben_)), "16701");
  ASSERT_EQ(Post("page=QVReport&Do=DeleteComment&CommentID=" + bens + r, ben_).status, 302);
  ASSERT_EQ(Post("page=QVReport&Do=DeleteComment&CommentID=" + anns + r, mia_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVReport" + r, ben_).body, "No comments yet."));

  // Ann changes the subject through the draft; the file stays.
  ASSERT_EQ(Post("page=QVReport&Do=Edit" + r, ann_).status, 302);
  // The request has no file field at all. The attachment must stay with the report all the same,
  // which is looked up further down.
  ASSERT_EQ(Post("page=QVReportDraft&Do=Check&Subject=Renamed&SetDate.Year=2030&SetDate.Month=5"
                 "&SetDate.Day=12&Company=" +
                     cid_ + "&Member=" + std::to_string(ann_id_) + "&" + result_ + "=Lost" + r,
                 ann_)
                .status,
            302);
  const Response changed = Post("page=QVReportCheck" + r, ann_);
  ASSERT_EQ(changed.status, 302) << changed.body;
  EXPECT_TRUE(changed.Header("Location").ends_with("page=QVReport" + r));
  const std::string report = Get("page=QVReport" + r, ann_).body;
  EXPECT_TRUE(Contains(report, "<h2 id=\"report-subject\"><bdi>Renamed</bdi></h2>"));
  EXPECT_TRUE(Contains(report, "2030/5/12"));
  EXPECT_TRUE(Contains(report, "<dd>Lost</dd>"));
  EXPECT_TRUE(Contains(report, "><bdi>page.html</bdi></a>")) << report;

  // A copy is a new report of its own.
  ASSERT_EQ(Post("page=QVReport&Do=Copy" + r, ann_).status, 302);
  // The report's id is left out here and at the check page, so the draft becomes a new report and
  // does not overwrite the one it was copied from.
  ASSERT_EQ(Post("page=QVReportDraft&Do=Check&Subject=Copied&SetDate.Year=2030&SetDate.Month=5"
                 "&SetDate.Day=13&Company=" +
                     cid_ + "&Member=" + std::to_string(ann_id_),
                 ann_)
                .status,
            302);
  const Response copied = Post("page=QVReportCheck", ann_);
  ASSERT_EQ(copied.status, 302) << copied.body;
  const std::string copy = LastId(copied.Header("Location"));
  EXPECT_NE(copy, rid_);
  // Neither the copy's draft nor its entry sent "Private", so Xan can read it while the report it
  // came from is still closed to him.
  EXPECT_EQ(ErrorCode(Get("page=QVReport&RID=" + copy, xan_)), "");

  ASSERT_EQ(Post("page=QVReport&Do=Public" + r, ann_).status, 302);
  EXPECT_EQ(ErrorCode(Get("page=QVReport" + r, xan_)), "");
  ASSERT_EQ(Post("page=QVReport&Do=Delete" + r, ann_).status, 302);
  EXPECT_EQ(ErrorCode(Get("page=QVReport" + r, ann_)), "16702");
  // The company's page lists its reports too, and a deleted one must not stay behind there as a
  // dead link.
  EXPECT_FALSE(Contains(Get("page=QVAddressCompany&CID=" + cid_, ann_).body, "RID=" + rid_));
}

// The schedule's event page offers its participants the report of an
// occurrence: write one, or mark it as needing none; then it links to the
// report, or says that none is needed.
TEST_F(ReportPagesTest, TheEventPageWritesOrWaivesTheReportOfAnOccurrence) {
  const std::string on = TwoDaysAgo();
  const std::string visit = MakeEvent("Visit", on), lunch = MakeEvent("Lunch", on);
  // Builds the address of one occurrence in Ann's schedule. The day is needed beside the event's
  // id, because the report belongs to the occurrence.
  const auto view = [&](const std::string& eid) {
    return "page=CalendarView&id=" + std::to_string(ann_id_) + "&date=" + on + "&eid=" + eid;
  };
  const std::string offered = Get(view(visit), ann_).body;
  EXPECT_TRUE(Contains(offered, "id=\"event-report-actions\"")) << offered;
  EXPECT_TRUE(
      Contains(offered, "<input type=\"hidden\" name=\"" + visit + "\" value=\"" + on + "\">"));
  // Ben is not a participant of the event, so he gets no offer to write its report.
  EXPECT_FALSE(Contains(Get(view(visit), ben_).body, "event-report-actions"));

  // The request to waive the report is first sent as a GET, which must leave the offer in place.
  EXPECT_EQ(Get(view(lunch) + "&Do=NoReport&EID=" + lunch + "&" + lunch + "=" + on, ann_).status,
            200);
  EXPECT_TRUE(Contains(Get(view(lunch), ann_).body, "event-report-actions"));
  const Response waived = Post("page=CalendarView&Do=NoReport&id=" + std::to_string(ann_id_) +
                                   "&Date=" + on + "&EID=" + lunch + "&" + lunch + "=" + on,
                               ann_);
  ASSERT_EQ(waived.status, 302) << waived.body;
  EXPECT_TRUE(Contains(Get(view(lunch), ann_).body, "id=\"event-no-report\""));
  // The mark made on the event page counts for the list of events as well, so both pages agree on
  // what is still due.
  EXPECT_FALSE(Contains(Get("page=QVReportEvents", ann_).body, "Lunch"));

  const std::string carry = "&EID=" + visit + "&Date=" + on;
  ASSERT_EQ(Post("page=QVReportDraft&Do=New" + carry, ann_).status, 302);
  // The report is dated 20 May 2030, not the day of the event. The event page finds it all the
  // same, as the link is made by the event's id and day that travel along.
  ASSERT_EQ(Post("page=QVReportDraft&Do=Check&Subject=Visit+report&SetDate.Year=2030&SetDate."
                 "Month=5&SetDate.Day=20&Company=" +
                     cid_ + "&Member=" + std::to_string(ann_id_) + carry,
                 ann_)
                .status,
            302);
  const Response entered = Post("page=QVReportCheck" + carry, ann_);
  ASSERT_EQ(entered.status, 302) << entered.body;
  const std::string rid = LastId(entered.Header("Location"));
  EXPECT_TRUE(Contains(Get(view(visit), ann_).body, "<a href=\"qrv4.exe?page=QVReport&amp;RID=" +
                                                        rid + "\" id=\"event-report\">"));

  // Another report starts from the event's report ("SID") and stays apart
  // from the event, which keeps its first report.
  const std::string reported = Get(view(visit), ann_).body;
  EXPECT_TRUE(Contains(reported, "<input type=\"hidden\" name=\"SID\" value=\"" + rid + "\">"))
      << reported;
  const std::string apart = carry + "&SID=" + rid;
  const Response again = Post("page=QVReportDraft&Do=New" + apart, ann_);
  ASSERT_EQ(again.status, 302) << again.body;
  EXPECT_TRUE(again.Header("Location").ends_with("page=QVReportDraft" + apart))
      << again.Header("Location");
  // No field has been posted to this draft, so the subject can only come from the report named by
  // "SID".
  const std::string copied = Get("page=QVReportDraft" + apart, ann_).body;
  EXPECT_TRUE(Contains(copied, "value=\"Visit report\"")) << copied;
  EXPECT_TRUE(Contains(copied, "id=\"draft-apart\""));
  // The check page has to write "SID" into its own form. If it were lost there, the post would
  // look like an ordinary report of the event.
  EXPECT_TRUE(Contains(Get("page=QVReportCheck" + apart, ann_).body,
                       "<input type=\"hidden\" name=\"SID\" value=\"" + rid + "\">"));
  const Response second = Post("page=QVReportCheck" + apart, ann_);
  ASSERT_EQ(second.status, 302) << second.body;
  const std::string second_rid = LastId(second.Header("Location"));
  EXPECT_NE(second_rid, rid);
  EXPECT_TRUE(Contains(Get("page=QVReport&RID=" + second_rid, ann_).body, "Visit report"));
  // The second report names the same event and day, yet the event page must go on linking to the
  // first one.
  EXPECT_TRUE(Contains(Get(view(visit), ann_).body, "RID=" + rid + "\" id=\"event-report\">"));
  // A report the writer may not read is no start: Xan is refused.
  EXPECT_EQ(ErrorCode(Post("page=QVReportDraft&Do=New&SID=" + rid_, xan_)), "16702");
}

// The draft chooses its group by id ("CGID"), keeps the id and gives the
// report the group's name; a group the writer is not in is no choice.
TEST_F(ReportPagesTest, TheDraftsGroupIsChosenByItsId) {
  // Adds a group with the tool and returns its id from the output, which follows the first 6
  // characters and ends at a space. For an id of 12 the space is at 8, so 8 - 6 = 2 characters are
  // taken.
  const auto group = [&](const std::string& name, const std::string& members) {
    const auto [out, code] = cgitest::RunProgram(
        ODBTOOL_PROGRAM, {"addgroup", instance_.directory(), name, members}, {}, "",
        instance_.directory());
    EXPECT_EQ(code, 0) << out;
    return out.substr(6, out.find(' ', 6) - 6);
  };
  // Ann is in Sales and not in Board, which gives her one group she may choose and one she may
  // not.
  const std::string sales = group("Sales", "ann"), board = group("Board", "mia");
  ASSERT_EQ(Post("page=QVReportDraft&Do=New&CID=" + cid_, ann_).status, 302);
  const std::string offered = Get("page=QVReportDraft", ann_).body;
  EXPECT_TRUE(Contains(offered, "name=\"CGID\"")) << offered;
  EXPECT_TRUE(Contains(offered, "<option value=\"" + sales + "\">Sales</option>")) << offered;
  EXPECT_FALSE(Contains(offered, ">Board</option>"));
  const std::string fields = "&Subject=Grouped&SetDate.Year=2030&SetDate.Month=6&SetDate.Day=1"
                             "&Company=" + cid_ + "&Member=" + std::to_string(ann_id_);
  // Board is not offered to Ann, but its id can still be posted. The save goes through without an
  // error, and the next page shows that the choice was not taken over.
  ASSERT_EQ(Post("page=QVReportDraft&Do=Save&CGID=" + board + fields, ann_).status, 302);
  EXPECT_FALSE(Contains(Get("page=QVReportDraft", ann_).body, "\" selected>Board</option>"));
  ASSERT_EQ(Post("page=QVReportDraft&Do=Check&CGID=" + sales + fields, ann_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVReportDraft", ann_).body,
                       "<option value=\"" + sales + "\" selected>Sales</option>"));
  const Response entered = Post("page=QVReportCheck", ann_);
  ASSERT_EQ(entered.status, 302) << entered.body;
  const std::string rid = LastId(entered.Header("Location"));
  // The draft works with the group's id, while the report shows the name that belongs to it.
  EXPECT_TRUE(Contains(Get("page=QVReport&RID=" + rid, ann_).body,
                       "<dt>Group</dt><dd>Sales</dd>"));
  // Changing the report starts from its group's name.
  ASSERT_EQ(Post("page=QVReport&Do=Edit&RID=" + rid, ann_).status, 302);
  // The opened draft has to find its way back from the group's name to the id, or the list would
  // come up with nothing selected and the group would be lost on saving.
  EXPECT_TRUE(Contains(Get("page=QVReportDraft&RID=" + rid, ann_).body,
                       "<option value=\"" + sales + "\" selected>Sales</option>"));
}

// Two writers change one report: each draft carries the version it was
// copied from along its pages, so the second save, made over the first, is
// refused with who changed the report and leaves it and the second
// writer's draft as they were. Opened again after the refusal, the check
// page saves knowingly.
TEST_F(ReportPagesTest, TheSecondOfTwoOverlappingChangesIsRefused) {
  const std::string r = "&RID=" + rid_;
  // The draft's pages pass the version on through their redirects.
  const auto edit = [&](const std::string& cookies, const std::string& subject) {
    const Response opened = Post("page=QVReport&Do=Edit" + r, cookies);
    EXPECT_EQ(opened.status, 302);
    // The version is first seen in the redirect after Edit. Later steps compare with this value,
    // so each page has to hand on exactly what it was given.
    const std::string stamp = NumberAfter(opened.Header("Location"), "EditStamp=");
    EXPECT_FALSE(stamp.empty()) << opened.Header("Location");
    const std::string location = opened.Header("Location");
    // The redirect is followed by hand: everything after the "?" of its address is the query for
    // the next request.
    const std::string draft = Get(location.substr(location.find('?') + 1), cookies).body;
    EXPECT_TRUE(Contains(draft, "name=\"EditStamp\" value=\"" + stamp + "\"")) << draft;
    const Response checked = Post(
        "page=QVReportDraft&Do=Check&Subject=" + subject + "&SetDate.Year=2030&SetDate.Month=5"
        "&SetDate.Day=12&Company=" + cid_ + "&Member=" + std::to_string(ann_id_) + r +
            "&EditStamp=" + stamp,
        cookies);
    EXPECT_TRUE(checked.Header("Location").ends_with("page=QVReportCheck" + r + "&EditStamp=" + stamp))
        << checked.Header("Location");
    const std::string check = Get("page=QVReportCheck" + r + "&EditStamp=" + stamp, cookies).body;
    EXPECT_TRUE(Contains(check, "name=\"EditStamp\" value=\"" + stamp + "\"")) << check;
    return stamp;
  };
  const std::string anns = edit(ann_, "By+Ann");
  // Both drafts are opened before either is saved, so both start from the same state of the
  // report. No managers are named in this test, which is why Ben may change Ann's report at all.
  const std::string bens = edit(ben_, "By+Ben");
  ASSERT_EQ(Post("page=QVReportCheck" + r + "&EditStamp=" + anns, ann_).status, 302);

  // The copy is taken after Ann's save, so it holds her change, and any trace of Ben's refused
  // save would show against it.
  const std::string report_db = instance_.ReadFile("qrv4v2/data/report.odb");
  const Response refused = Post("page=QVReportCheck" + r + "&EditStamp=" + bens, ben_);
  EXPECT_EQ(ErrorCode(refused), "10110") << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<dd>Ann</dd>")) << refused.body;
  EXPECT_TRUE(Contains(refused.body, "id=\"back-to-form\" href=\"qrv4.exe?page=QVReportCheck&amp;RID=" + rid_))
      << refused.body;
  EXPECT_EQ(instance_.ReadFile("qrv4v2/data/report.odb"), report_db);
  EXPECT_TRUE(Contains(Get("page=QVReport" + r, ben_).body, "<h2 id=\"report-subject\"><bdi>By Ann</bdi></h2>"));
  // Ben's draft is separate from Ann's, so her save and his refusal leave his subject in it, ready
  // to be saved again.
  EXPECT_TRUE(Contains(Get("page=QVReportDraft" + r, ben_).body, "value=\"By Ben\""))
      << "the refused writer's draft is kept";

  // A save without the version, as the check page opened again sends it.
  ASSERT_EQ(Post("page=QVReportCheck" + r, ben_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVReport" + r, ben_).body, "<h2 id=\"report-subject\"><bdi>By Ben</bdi></h2>"));
}

}  // namespace
