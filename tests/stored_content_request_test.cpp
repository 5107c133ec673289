// Every page that sends stored content, as a browser meets it: qrv4.exe run
// as CGI against a temporary instance with the site's own pages. Each page
// is asked with and without "ct=1" (the type the page declares must win
// whatever the link says), by the owner of the content and by another user
// who may see it. The answer is never an office page holding the stored
// markup: stored files, CSV and sync answers carry their own types and
// headers, files are named, and the office's own pages forbid script.
// Mail parts, which need a mail server, are covered the same way by
// mail_pages_request_test.
#include <gtest/gtest.h>
#include <sodium.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/cgi/content_headers.h"
#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

constexpr char kMarkup[] = "<script>alert(1)</script>";
constexpr char kMarkupForm[] = "%3Cscript%3Ealert%281%29%3C%2Fscript%3E";

// The query of the first link to `page` in a body, as a browser follows it.
std::string LinkTo(const std::string& body, const std::string& page) {
  const size_t link = body.find("page=" + page);
  if (link == std::string::npos) return "";
  std::string query = body.substr(link, body.find('"', link) - link);
  for (size_t at; (at = query.find("&amp;")) != std::string::npos;) query.replace(at, 5, "&");
  return query;
}

std::string LocationId(const Response& response) {
  const std::string location = response.Header("Location");
  return location.substr(location.rfind('=') + 1);
}

// Ann owns every piece of content; Ben shares the group Sales with her, is
// invited to her event and is the office administrator.
class StoredContentTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    ben_id_ = AddSignedInUser("ben", "Ben", "pw-ben", &ben_);
    ben_admin_ = ben_ + "; QVAdmin=" +
                 instance_.Post("_System=Admin&Password=admin+pw&page=SystemAdmin", ben_)
                     .Cookie("QVAdmin");
    const auto [group, code] = cgitest::RunProgram(
        ODBTOOL_PROGRAM, {"addgroup", instance_.directory(), "Sales", "ann", "ben"}, {}, "",
        instance_.directory());
    ASSERT_EQ(code, 0) << group;
    const std::string sales = group.substr(6, group.find(' ', 6) - 6);

    const time_t now = time(nullptr);
    struct tm today {};
    gmtime_r(&now, &today);
    year_ = std::to_string(today.tm_year + 1900);
    month_ = std::to_string(today.tm_mon + 1);
    day_ = std::to_string(today.tm_mday);

    // A cabinet file that is a page.
    const Response folder = instance_.Post("page=FileIndex&Do=AddFolder&Name=Plans", ann_);
    ASSERT_EQ(folder.status, 302) << folder.body;
    const Response file = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVCabinetAdd"}, {"FID", LocationId(folder)}, {"Subject", "Report"}},
        {{"File", "report.html", "text/html", kMarkup}}, ann_));
    ASSERT_EQ(file.status, 302) << file.body;
    cabinet_ = "page=QVCabinetDownload&id=" + LocationId(file);

    // A board message and a private message, each with a page attached.
    const Response board = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", sales},
         {"Subject", "Figures"}, {"Data", "See"}},
        {{"File", "board.html", "text/html", kMarkup}}, ann_));
    ASSERT_EQ(board.status, 302) << board.body;
    board_ = LinkTo(instance_.Get("page=QVMessage&BC=1&MID=" + LocationId(board), ann_).body,
                    "QVMessageDownload");
    const Response sent = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVMessageCompose"}, {"UID", std::to_string(ben_id_)}, {"Subject", "Call"},
         {"Data", "me"}},
        {{"File", "note \xe8\xa6\x8b.html", "text/html", kMarkup}}, ann_));
    ASSERT_EQ(sent.status, 302) << sent.body;
    private_ = LinkTo(instance_.Get("page=QVMessagePrivate&MID=" + LocationId(sent), ann_).body,
                      "QVMessageDownload");

    // An event today with markup for a title and a page attached, Ben invited.
    const Response event = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVCalendarEntry"}, {"Do", "Entry"}, {"Kind", "single"}, {"Event", kMarkup},
         {"SetDate.Year", year_}, {"SetDate.Month", month_}, {"SetDate.Day", day_},
         {"EndDate.Year", year_}, {"EndDate.Month", month_}, {"EndDate.Day", day_},
         {"SetTime.Hour", "10"}, {"SetTime.Minute", "0"}, {"EndTime.Hour", "11"},
         {"EndTime.Minute", "0"}, {"SH", "1"}, {"UID", std::to_string(ann_id_)},
         {"UID", std::to_string(ben_id_)}},
        {{"Upload", "plan.html", "text/html", kMarkup}}, ann_));
    ASSERT_EQ(event.status, 302) << event.body;
    const std::string location = event.Header("Location");
    const std::string eid = location.substr(location.find("&eid=") + 5);
    const std::string view =
        instance_.Get("page=CalendarView&id=" + std::to_string(ann_id_) + "&gid=0&date=da." + year_ +
                          "." + month_ + "." + day_ + "&eid=" + eid.substr(0, eid.find('&')),
                      ann_)
            .body;
    calendar_ = LinkTo(view, "QVCalendarDownload");

    // A shared address card named in markup with a page as its file item,
    // and a time card memo of markup.
    ASSERT_EQ(instance_.Post("page=QVAddressItems&rw=Office&Kind=person&Do=Add&Name=Paper&Type=File", ann_)
                  .status,
              302);
    const std::string item =
        cgitest::NumberAfter(instance_.Get("page=QVAddressItems", ann_).body, "name=\"ID\" value=\"");
    const Response card = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVAddressPersonEdit"}, {"LastYomi", kMarkup}, {"FirstYomi", "Sam"},
         {"NoCompany", "1"}, {"Memo", kMarkup}},
        {{item, "card.html", "text/html", kMarkup}}, ann_));
    ASSERT_EQ(card.status, 302) << card.body;
    const std::string card_id = cgitest::LastId(card.Header("Location"));
    const std::string shown = instance_.Get("page=QVAddressPerson&ID=" + card_id, ann_).body;
    address_file_ = "page=QVAddressDownload&kind=person&id=" + card_id + "&fid=" +
                    cgitest::NumberAfter(shown, "&amp;id=" + card_id + "&amp;fid=");
    // A workflow form named in markup (while nobody is its manager, every
    // user manages the forms).
    const Response form = instance_.Post(
        std::string("page=QVWorkFlowForms&Do=FormAdd&Folder=0&Name=") + kMarkupForm, ann_);
    ASSERT_EQ(form.status, 302) << form.body;
    workflow_form_ = "page=QVWorkFlowExport&ID=" + LocationId(form);
    const Response memo = instance_.Post(
        "page=TimeCardIndex&Do=Modify&WorkDate.Year=" + year_ + "&WorkDate.Month=" + month_ +
            "&WorkDate.Day=" + day_ + "&PIn.Hour=4&PIn.Minute=0&Memo=" + kMarkupForm,
        ann_);
    ASSERT_EQ(memo.status, 302) << memo.body;
  }

  int32_t ann_id_ = 0;
  int32_t ben_id_ = 0;
  std::string ann_, ben_, ben_admin_, year_, month_, day_;
  std::string cabinet_, board_, private_, calendar_, address_file_, workflow_form_;
};

TEST_F(StoredContentTest, NoPageSendsStoredContentAsAPageOfTheOffice) {
  ASSERT_FALSE(board_.empty());
  ASSERT_FALSE(private_.empty());
  ASSERT_FALSE(calendar_.empty());
  ASSERT_FALSE(address_file_.ends_with("fid="));
  struct Case {
    std::string what;
    std::string query;
    std::string owner, other;     // the cookies of the owner and of another reader
    std::string type;             // the media type the answer must have
    std::string disposition;      // how it must begin ("" for none)
    bool whole = true;            // the answer holds the stored markup as it stands
  };
  const std::string card_month = "page=TimeCardIndex&Download=1&vDate.Year=" + year_ +
                                 "&vDate.Month=" + month_ + "&vDate.Day=1";
  std::vector<Case> cases = {
      {"cabinet file", cabinet_, ann_, ben_, "application/octet-stream",
       "attachment; filename=\"report.html\""},
      {"board file", board_, ann_, ben_, "application/octet-stream",
       "attachment; filename=\"board.html\""},
      {"private message file", private_, ann_, ben_, "application/octet-stream",
       "attachment; filename=\"note____.html\"; filename*=UTF-8''note_%E8%A6%8B.html"},
      {"event file", calendar_, ann_, ben_, "application/octet-stream",
       "attachment; filename=\"plan.html\""},
      {"address export", "page=QVAddressExport", ann_, ben_, "text/csv", "attachment"},
      {"time card month", card_month, ann_,
       ben_admin_, "text/csv", "attachment"},
      {"address card file", address_file_, ann_, ben_, "application/octet-stream",
       "attachment; filename=\"card.html\""},
      {"workflow form export", workflow_form_, ann_, ben_, "text/csv", "attachment"},
      {"sync calendar", "page=SyncCalendar", ann_, ben_, "text/plain", ""},
  };
  // The other sync answers, whose records hold no markup of this test.
  for (const char* sync : {"SyncAddress", "SyncAddressItem", "SyncMail", "SyncMemo", "SyncToDo",
                           "SyncToDoCategory", "SyncUserList", "SyncSetting", "SyncRelation",
                           "SyncQVVersion"}) {
    cases.push_back({sync, std::string("page=") + sync, ann_, ben_, "text/plain", "", false});
  }
  for (const Case& c : cases) {
    for (const std::string& cookies : {c.owner, c.other}) {
      for (const char* ct : {"&ct=1", ""}) {
        // The pages' own links carry "ct=1": asked without it too.
        std::string query = c.query;
        for (size_t at; (at = query.find("&ct=1")) != std::string::npos;) query.erase(at, 5);
        // The administrator opens another user's card.
        if (c.what == "time card month" && cookies == c.other) {
          query += "&Manage=1&User=" + std::to_string(ann_id_);
        }
        const Response answer = instance_.Get(query + ct, cookies);
        SCOPED_TRACE(c.what + " " + query + ct + (cookies == c.owner ? " owner" : " other"));
        ASSERT_EQ(answer.status, 200) << answer.raw;
        EXPECT_TRUE(answer.well_formed) << answer.raw;
        EXPECT_EQ(ContentTypeEssence(answer.Header("Content-Type")), c.type) << answer.raw;
        EXPECT_EQ(answer.Header("Content-Disposition").substr(0, c.disposition.size()),
                  c.disposition);
        EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff");
        EXPECT_TRUE(Contains(answer.Header("Content-Security-Policy"), "sandbox")) << answer.raw;
        EXPECT_FALSE(Contains(answer.body, "Office groupware framework")) << "no page footer";
        if (c.whole) {
          EXPECT_TRUE(Contains(answer.body, kMarkup)) << "the content is sent whole: " << answer.body;
        }
      }
    }
  }
}

// The pages run no script but the office's upload progress, allowed by the
// hash of that file alone (no 'self', no inline script), which their head
// names as its integrity.
TEST_F(StoredContentTest, TheOfficesPagesForbidScript) {
  std::ifstream file(std::string(SITE_DIRECTORY) + "/wwwroot/qrv4v2/upload.js", std::ios::binary);
  const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(script.empty());
  ASSERT_EQ(sodium_init() >= 0, true);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  const std::string integrity = std::string("sha256-") + base64;
  EXPECT_EQ(std::string(kUploadScriptIntegrity), integrity) << "the script changed: give its new hash";
  for (const char* query : {"page=QVIndex", "page=FileIndex", "page=QVMessagePrivate",
                            "page=TimeCardIndex", "page=QVCabinetDownload&id=99999"}) {
    const Response page = instance_.Get(query, ann_);
    SCOPED_TRACE(query);
    EXPECT_TRUE(Contains(page.Header("Content-Type"), "text/html")) << page.raw;
    EXPECT_EQ(page.Header("Content-Security-Policy"), kPagePolicy);
    EXPECT_TRUE(Contains(page.Header("Content-Security-Policy"), "script-src '" + integrity + "';"));
  }
  const Response portal = instance_.Get("page=QVIndex", ann_);
  EXPECT_TRUE(Contains(portal.body, "<script src=\"/qrv4v2/upload.js\" integrity=\"" + integrity + "\" defer>"))
      << portal.body;
}

}  // namespace
