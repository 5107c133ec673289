// The personal folders', message boards', private messages' and to-do
// list's pages as a browser meets them: qrv4.exe run as CGI against a
// temporary instance with the site's own pages. What the pages guard: a
// private message and its files only for its sender and receivers, a board
// message only while its board is readable, files only of their own
// message and never sent as pages of the office, changes only by POST,
// stored text written escaped, and the error page's words for these codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <unistd.h>

#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/form_fields.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

const char kSubject[] = "<b>Hi</b> & \"q\"";
// A lone "&" before a blank is no character reference and stays as it is.
const char kSubjectEscaped[] = "&lt;b&gt;Hi&lt;/b&gt; & &quot;q&quot;";

// Ann and Ben form the group Sales, Cay is another user. Ann has posted on
// the Sales board with an HTML file and sent Ben a private message with a
// PNG.
class FolderPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann Sender", "pw-ann", &ann_);
    ben_id_ = AddSignedInUser("ben", "Ben", "pw-ben", &ben_);
    AddSignedInUser("cay", "Cay", "pw-cay", &cay_);
    const auto [group, code] = cgitest::RunProgram(
        ODBTOOL_PROGRAM, {"addgroup", instance_.directory(), "Sales", "ann", "ben"}, {}, "",
        instance_.directory());
    ASSERT_EQ(code, 0) << group;
    sales_ = group.substr(6, group.find(' ', 6) - 6);

    const Response post = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", sales_},
         {"Subject", kSubject}, {"Data", "Figures"}},
        {{"File", "page.html", "text/html", "<script>x()</script>"}}, ann_));
    ASSERT_EQ(post.status, 302) << post.body;
    board_mid_ = LocationValue(post);
    const Response sent = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVMessageCompose"}, {"UID", std::to_string(ben_id_)}, {"Subject", kSubject},
         {"Data", "Call me"}},
        {{"File", "pic.png", "image/png", kPng}}, ann_));
    ASSERT_EQ(sent.status, 302) << sent.body;
    private_mid_ = LocationValue(sent);
  }

  // The value at the end of a redirect's Location ("...&MID=12").
  static std::string LocationValue(const Response& response) {
    const std::string location = response.Header("Location");
    const size_t at = location.rfind('=');
    return at == std::string::npos ? "" : location.substr(at + 1);
  }
  // The first attachment link of a message page.
  static std::string FileLink(const std::string& body) {
    const size_t link = body.find("page=QVMessageDownload");
    if (link == std::string::npos) return "";
    std::string query = body.substr(link, body.find('"', link) - link);
    for (size_t at; (at = query.find("&amp;")) != std::string::npos;) query.replace(at, 5, "&");
    return query;
  }

  static constexpr char kPng[] = "\x89PNG\r\n\x1a\n-not-really";
  int32_t ann_id_ = 0;
  int32_t ben_id_ = 0;
  std::string ann_, ben_, cay_, sales_, board_mid_, private_mid_;
};

TEST_F(FolderPagesTest, EveryPageRendersWholeForItsUsers) {
  const Response folder = Post("page=MyFolderIndex&Do=Add&Name=Plans&Memo=Q3&PID=0", ben_);
  ASSERT_EQ(folder.status, 302);
  const std::string fid = LocationValue(folder);
  const Response memo = Post("page=QVMyFolderMemo&Do=Add&FID=" + fid + "&Subject=Idea&Data=x", ben_);
  ASSERT_EQ(memo.status, 302);
  ASSERT_EQ(Post("page=QVMyFolderFilter&Do=Add&Name=Mine&Message=1&From=Ann&FID=" + fid, ben_).status,
            302);
  ASSERT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Call&Priority=1", ben_).status, 302);
  const std::string filter_page = Get("page=QVMyFolderFilter", ben_).body;
  const size_t filter_at = filter_page.find("page=QVMyFolderFilter&amp;ID=");
  ASSERT_NE(filter_at, std::string::npos);
  const std::string filter_id =
      filter_page.substr(filter_at + 29, filter_page.find('"', filter_at) - filter_at - 29);
  const std::string todo_page = Get("page=ToDoIndex", ben_).body;
  const size_t todo_at = todo_page.find("page=QVToDoItem&amp;ID=");
  ASSERT_NE(todo_at, std::string::npos);
  const std::string todo_id = todo_page.substr(todo_at + 23, todo_page.find('"', todo_at) - todo_at - 23);
  for (const std::string& query : std::vector<std::string>{
           "page=QVIndex", "page=MyFolderIndex", "page=MyFolderIndex&Shut=." + fid + ".",
           "page=QVMyFolder", "page=QVMyFolder&FID=Sent", "page=QVMyFolder&FID=Trash",
           "page=QVMyFolder&FID=" + fid, "page=QVMyFolder&FID=Inbox&Sort=SortBySubject&Rev=1",
           "page=QVMyFolder&FID=Inbox&Sort=SortBySize", "page=QVMyFolder&FID=Inbox&Sort=Elements",
           "page=QVMyFolderEdit&FID=" + fid, "page=QVMyFolderMemo&FID=Inbox",
           "page=QVMyFolderMemo&EID=" + LocationValue(memo), "page=QVMyFolderFilter",
           "page=QVMyFolderFilter&ID=" + filter_id, "page=QVMyFolderSearch", "page=MessageIndex",
           "page=QVMessageBoard&GID=0", "page=QVMessageBoard&GID=" + sales_,
           "page=QVMessageBoard&GID=" + sales_ + "&Sort=SortByFrom",
           "page=QVMessage&MID=" + board_mid_, "page=QVMessageCompose",
           "page=QVMessagePrivate&MID=" + private_mid_, "page=ToDoIndex", "page=ToDoIndex&Sort=limit",
           "page=QVToDoItem", "page=QVToDoItem&ID=" + todo_id, "page=QVToDoHistory",
           "page=QVToDoCategories"}) {
    const Response page = Get(query, ben_);
    EXPECT_EQ(ErrorCode(page), "") << query << "\n" << page.body;
    EXPECT_TRUE(Contains(page.body, "</html>")) << query << "\n" << page.body;
  }
}

TEST_F(FolderPagesTest, StoredTextIsWrittenEscaped) {
  ASSERT_EQ(Post("page=QVMyFolderSearch&Text=Hi&SB=1&MS=1&SubFolder=1", ben_).status, 200);
  for (const std::string& query : std::vector<std::string>{
           "page=QVIndex", "page=QVMyFolder&FID=Inbox", "page=MessageIndex",
           "page=QVMessageBoard&GID=" + sales_, "page=QVMessage&MID=" + board_mid_,
           "page=QVMessagePrivate&MID=" + private_mid_}) {
    const std::string body = Get(query, ben_).body;
    EXPECT_TRUE(Contains(body, kSubjectEscaped)) << query << "\n" << body;
    EXPECT_FALSE(Contains(body, "<b>Hi")) << query;
  }
  const Response found = Post("page=QVMyFolderSearch&Text=Hi&SB=1&MS=1&SubFolder=1", ben_);
  EXPECT_TRUE(Contains(found.body, "<bdi>" + std::string(kSubjectEscaped) + "</bdi></a>")) << found.body;
}

// A name with a control that reorders it ("invoice<RLO>fdp.exe" reads
// "invoiceexe.pdf") is shown isolated with the control made visible, in the
// lists and on the pages of files, posts and messages, and its download's
// file name leaves the control out. The mail's own row is in the mail
// pages' test, whose fixture receives mail.
TEST_F(FolderPagesTest, BidirectionalControlsInNamesAreShownAndNeverSent) {
  const std::string rlo = "\xE2\x80\xAE";
  const std::string file_name = "invoice" + rlo + "fdp.exe";
  const std::string subject = "Pay " + rlo + "now";
  const std::string mark = "<span class=\"bidi-mark\" title=\"U+202E\">RLO</span>";
  const std::string shown_subject = "<bdi>Pay " + mark + "now</bdi>";
  const std::string shown_name = "<bdi>invoice" + mark + "fdp.exe</bdi>";

  const Response folder = Post("page=FileIndex&Do=AddFolder&Name=Bills", ann_);
  ASSERT_EQ(folder.status, 302) << folder.body;
  const std::string folder_id = LocationValue(folder);
  const Response file = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVCabinetAdd"}, {"FID", folder_id}, {"Subject", subject}},
      {{"File", file_name, "application/octet-stream", "MZ"}}, ann_));
  ASSERT_EQ(file.status, 302) << file.body;
  const Response post = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", sales_},
       {"Subject", subject}, {"Data", "x"}},
      {{"File", file_name, "application/octet-stream", "MZ"}}, ann_));
  ASSERT_EQ(post.status, 302) << post.body;
  const Response sent = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMessageCompose"}, {"UID", std::to_string(ben_id_)}, {"Subject", subject},
       {"Data", "x"}},
      {{"File", file_name, "application/octet-stream", "MZ"}}, ann_));
  ASSERT_EQ(sent.status, 302) << sent.body;

  struct Row {
    const char* what;
    std::string list, page, cookies, download;
  } rows[] = {
      {"cabinet file", "page=QVCabinetFolder&FID=" + folder_id,
       "page=QVCabinetFile&ID=" + LocationValue(file), ann_, "page=QVCabinetDownload"},
      {"board post", "page=QVMessageBoard&GID=" + sales_,
       "page=QVMessage&MID=" + LocationValue(post), ann_, "page=QVMessageDownload"},
      {"private message", "page=QVMyFolder&FID=Inbox",
       "page=QVMessagePrivate&MID=" + LocationValue(sent), ben_, "page=QVMessageDownload"},
  };
  for (const Row& row : rows) {
    const std::string list = Get(row.list, row.cookies).body;
    EXPECT_TRUE(Contains(list, shown_subject)) << row.what << " list\n" << list;
    const std::string page = Get(row.page, row.cookies).body;
    EXPECT_TRUE(Contains(page, shown_subject)) << row.what << " page\n" << page;
    EXPECT_TRUE(Contains(page, shown_name)) << row.what << " page\n" << page;
    const size_t link = page.find(row.download);
    ASSERT_NE(link, std::string::npos) << row.what << page;
    std::string query = page.substr(link, page.find('"', link) - link);
    for (size_t at; (at = query.find("&amp;")) != std::string::npos;) query.replace(at, 5, "&");
    const Response download = Get(query, row.cookies);
    EXPECT_EQ(download.body, "MZ") << row.what << download.raw;
    const std::string disposition = download.Header("Content-Disposition");
    EXPECT_TRUE(Contains(disposition, "filename=\"invoicefdp.exe\"")) << row.what << disposition;
    EXPECT_FALSE(Contains(disposition, "%E2%80%AE")) << row.what << disposition;
    EXPECT_FALSE(Contains(disposition, rlo)) << row.what;
  }
}

TEST_F(FolderPagesTest, APrivateMessageIsOnlyForItsSenderAndReceivers) {
  for (const std::string& cookies : {ann_, ben_}) {
    const std::string body = Get("page=QVMessagePrivate&MID=" + private_mid_, cookies).body;
    EXPECT_TRUE(Contains(body, "Call me")) << body;
    EXPECT_TRUE(Contains(body, "<dd id=\"receivers\">Ben</dd>")) << body;
  }
  const std::string link = FileLink(Get("page=QVMessagePrivate&MID=" + private_mid_, ben_).body);
  ASSERT_NE(link, "");
  for (const std::string& query : {"page=QVMessagePrivate&MID=" + private_mid_, link}) {
    const Response refused = Get(query, cay_);
    EXPECT_EQ(ErrorCode(refused), "10103") << query;
    EXPECT_TRUE(Contains(refused.body, "only to its sender and receivers")) << query;
    EXPECT_FALSE(Contains(refused.body, "Call me"));
    EXPECT_FALSE(Contains(refused.body, "PNG"));
  }
  // Nor can Cay follow it up, add himself or delete it.
  EXPECT_EQ(ErrorCode(Post("page=QVMessagePrivate&Do=Follow&MID=" + private_mid_ + "&Data=x", cay_)),
            "10103");
  Post("page=QVMessagePrivate&Do=Delete&MID=" + private_mid_, ben_);
  EXPECT_TRUE(Contains(Get("page=QVMessagePrivate&MID=" + private_mid_, ann_).body, "Call me"));
  // Ann, its sender, deletes it for everybody.
  ASSERT_EQ(Post("page=QVMessagePrivate&Do=Delete&MID=" + private_mid_, ann_).status, 302);
  EXPECT_EQ(ErrorCode(Get("page=QVMessagePrivate&MID=" + private_mid_, ben_)), "501");
}

TEST_F(FolderPagesTest, AFileIsSentOnlyForItsOwnMessageAndTypedSafely) {
  const Response png = Get(FileLink(Get("page=QVMessagePrivate&MID=" + private_mid_, ben_).body), ben_);
  EXPECT_EQ(png.Header("Content-Type"), "image/png");
  EXPECT_EQ(png.body, kPng);
  const std::string board_link = FileLink(Get("page=QVMessage&MID=" + board_mid_, ben_).body);
  const Response html = Get(board_link, ben_);
  EXPECT_EQ(html.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(html.body, "<script>x()</script>");
  // The board file's id named with the private message, and a follow-up
  // that has no file, lead nowhere.
  const std::string id = board_link.substr(board_link.rfind('=') + 1);
  EXPECT_EQ(ErrorCode(Get("page=QVMessageDownload&MID=" + private_mid_ + "&id=" + id, ben_)), "501");
  EXPECT_EQ(ErrorCode(Get("page=QVMessageDownload&BC=1&MID=" + board_mid_ + "&FRID=" + id, ben_)),
            "501");
}

// "Latest activity" and the message's neighbours list a group board's
// messages only for the group's members and those who follow its board.
TEST_F(FolderPagesTest, AGroupBoardsMessagesAreListedForItsMembersAndFollowers) {
  const auto latest = [&](const std::string& cookies) {
    const std::string body = Get("page=MessageIndex", cookies).body;
    const size_t at = body.find("id=\"latest-title\"");
    return at == std::string::npos ? std::string() : body.substr(at);
  };
  EXPECT_TRUE(Contains(latest(ben_), "MID=" + board_mid_)) << latest(ben_);
  EXPECT_FALSE(Contains(latest(cay_), "MID=" + board_mid_)) << latest(cay_);
  EXPECT_FALSE(Contains(latest(cay_), kSubjectEscaped));
  // An office-board message next to it: Cay's neighbour links skip it.
  const Response office = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", "0"}, {"Subject", "All hands"},
       {"Data", "Friday"}},
      {}, ben_));
  ASSERT_EQ(office.status, 302) << office.body;
  const std::string office_mid = LocationValue(office);
  EXPECT_TRUE(Contains(latest(cay_), "MID=" + office_mid));
  EXPECT_FALSE(Contains(Get("page=QVMessage&MID=" + office_mid, cay_).body, "MID=" + board_mid_));
  EXPECT_TRUE(Contains(Get("page=QVMessage&MID=" + office_mid, ben_).body, "MID=" + board_mid_));

  ASSERT_EQ(Post("page=MessageIndex&Do=Follow&Group=" + sales_, cay_).status, 302);
  EXPECT_TRUE(Contains(latest(cay_), "MID=" + board_mid_)) << "a follower reads the board";
}

// The board's search through its page: the word index beside the forum
// database is made at the first search and lists what the walk listed, in
// the board's order, for readers of the board only.
TEST_F(FolderPagesTest, TheBoardSearchListsItsHitsInTheBoardsOrder) {
  const char* const posts[][2] = {{"Weekly plans", "Friday lunch"},
                                  {"予定表", "金曜日のランチ"},
                                  {"Archive", "nothing to see"},
                                  {"FRIDAY review", "notes"}};
  std::vector<std::string> ids;
  for (const auto& post : posts) {
    const Response posted = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", sales_},
         {"Subject", post[0]}, {"Data", post[1]}},
        {}, ann_));
    ASSERT_EQ(posted.status, 302) << posted.body;
    ids.push_back(LocationValue(posted));
  }
  const std::string index = instance_.directory() + "/qrv4v2/data/forum.odb.words";
  EXPECT_NE(access(index.c_str(), F_OK), 0) << "made at the first search, not before";
  auto search = [&](const std::string& text, const std::string& sort,
                    const std::string& cookies) {
    return Post("page=QVMessageBoard&GID=" + sales_ + "&Sort=" + sort + "&Text=" + text,
                cookies);
  };
  // The hits' links in the order the page lists them.
  auto listed = [&](const std::string& body) {
    std::vector<std::string> found;
    for (const std::string& id : ids) {
      const size_t at = body.find("MID=" + id + "\"");
      if (at != std::string::npos) found.push_back(std::to_string(at) + ":" + id);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
      return std::stoul(a) < std::stoul(b);
    });
    for (std::string& entry : found) entry = entry.substr(entry.find(':') + 1);
    return found;
  };
  const Response by_subject = search("friday", "SortBySubject", ben_);
  ASSERT_EQ(by_subject.status, 200) << by_subject.body;
  EXPECT_EQ(listed(by_subject.body), (std::vector<std::string>{ids[3], ids[0]}));
  EXPECT_EQ(access(index.c_str(), F_OK), 0);
  const Response by_activity = search("friday", "WhatsNew", ben_);
  EXPECT_EQ(listed(by_activity.body), (std::vector<std::string>{ids[3], ids[0]}));
  EXPECT_EQ(listed(search("%E3%83%A9%E3%83%B3%E3%83%81", "WhatsNew", ben_).body),
            std::vector<std::string>{ids[1]});  // "ランチ"
  const Response none = search("qzxj", "SortBySize", ben_);
  EXPECT_TRUE(Contains(none.body, "id=\"no-hits\"")) << none.body;
  // A follow-up moves its post up the activity order; its text is not
  // searched.
  ASSERT_EQ(Post("page=QVMessage&Do=Follow&BC=1&MID=" + ids[0] + "&Data=zebra", ben_).status,
            302);
  EXPECT_EQ(listed(search("friday", "WhatsNew", ben_).body),
            (std::vector<std::string>{ids[0], ids[3]}));
  EXPECT_TRUE(Contains(search("zebra", "WhatsNew", ben_).body, "id=\"no-hits\""));
  // Cay is no member of Sales, whose board has no access list: he reads
  // it and finds the same; a shut board refuses the search.
  EXPECT_EQ(listed(search("friday", "SortBySubject", cay_).body),
            (std::vector<std::string>{ids[3], ids[0]}));
  const std::string admin_cookies = SignInAdministrator(ann_);
  ASSERT_EQ(Post("page=QVMessageAccess&Do=Access&GID=" + sales_ + "&All=&" +
                     std::to_string(ann_id_) + "=100",
                 admin_cookies)
                .status,
            302);
  const Response refused = search("friday", "SortBySubject", cay_);
  EXPECT_EQ(ErrorCode(refused), "10103");
  EXPECT_FALSE(Contains(refused.body, "Weekly plans"));
}

TEST_F(FolderPagesTest, ABoardShutByItsAccessListShowsNothingToOthers) {
  const std::string admin_cookies = SignInAdministrator(ann_);
  const std::string link = FileLink(Get("page=QVMessage&MID=" + board_mid_, ben_).body);
  // Everybody else nothing, Ann full, Ben may only read.
  ASSERT_EQ(Post("page=QVMessageAccess&Do=Access&GID=" + sales_ + "&All=&" +
                     std::to_string(ann_id_) + "=100&" + std::to_string(ben_id_) + "=10",
                 admin_cookies)
                .status,
            302);
  for (const std::string& query : {"page=QVMessageBoard&GID=" + sales_,
                                   "page=QVMessage&MID=" + board_mid_, link}) {
    const Response refused = Get(query, cay_);
    EXPECT_EQ(ErrorCode(refused), "10103") << query;
    EXPECT_FALSE(Contains(refused.body, "Figures")) << query;
  }
  EXPECT_FALSE(Contains(Get("page=MessageIndex", cay_).body, "Figures"));
  EXPECT_FALSE(Contains(Get("page=MessageIndex", cay_).body, kSubjectEscaped));
  EXPECT_TRUE(Contains(Get("page=QVMessage&MID=" + board_mid_, ben_).body, "Figures"));
  EXPECT_EQ(ErrorCode(Post("page=QVMessage&Do=Follow&BC=1&MID=" + board_mid_ + "&Data=x", ben_)),
            "10103");
  // Ann's full rights open the administration page without the
  // administrator's sign-in; Ben meets that sign-in.
  const std::string access = Get("page=QVMessageAccess&GID=" + sales_, ann_).body;
  EXPECT_TRUE(Contains(access, "name=\"All\""));
  // The list sent from a form opened before another save of it is refused.
  const std::vector<cgitest::FormField> opened = cgitest::FormFields(access, "All");
  ASSERT_NE(cgitest::FieldValue(opened, "EditStamp"), "");
  EXPECT_EQ(Post(cgitest::FormBody(opened), ann_).status, 302);
  EXPECT_EQ(ErrorCode(Post(cgitest::FormBody(opened), ann_)), "10110");
  // The deletion of older messages names this board's scope and id.
  EXPECT_TRUE(Contains(access, "<option value=\"G" + sales_ + "\" selected>")) << access;
  EXPECT_TRUE(Contains(Get("page=QVMessageAccess&GID=" + sales_, ben_).body,
                       "name=\"_System\" value=\"Admin\""));
}

TEST_F(FolderPagesTest, APortalListsWhatIsNewUntilItIsRead) {
  const std::string before = Get("page=QVIndex", ben_).body;
  EXPECT_TRUE(Contains(before, "page=QVMessagePrivate&amp;MID=" + private_mid_)) << before;
  EXPECT_TRUE(Contains(before, "page=QVMessage&amp;MID=" + board_mid_)) << before;
  Get("page=QVMessagePrivate&MID=" + private_mid_, ben_);
  Get("page=QVMessage&MID=" + board_mid_, ben_);
  const std::string after = Get("page=QVIndex", ben_).body;
  EXPECT_FALSE(Contains(after, "MID=" + private_mid_)) << after;
  EXPECT_FALSE(Contains(after, "MID=" + board_mid_)) << after;
  // Ann's own message comes back to her portal with Ben's follow-up.
  Get("page=QVIndex", ann_);
  EXPECT_FALSE(Contains(Get("page=QVIndex", ann_).body, "MID=" + private_mid_));
  sleep(1);
  ASSERT_EQ(Post("page=QVMessagePrivate&Do=Follow&MID=" + private_mid_ + "&Data=Soon", ben_).status,
            302);
  EXPECT_TRUE(Contains(Get("page=QVIndex", ann_).body, "MID=" + private_mid_));
}

TEST_F(FolderPagesTest, FiltersFileIntoTheirFolderAndElementsMoveAndGo) {
  // Both messages are fetched by the folders' page after the filter was
  // made, into a new folder named after it.
  ASSERT_EQ(Post("page=QVMyFolderFilter&Do=Add&Name=From+Ann&Message=1&From=Ann&FID=0", ben_).status,
            302);
  const Response sent = Post("page=QVMessageCompose&UID=" + std::to_string(ben_id_) +
                                 "&Subject=Second&Data=x", ann_);
  ASSERT_EQ(sent.status, 302);
  const auto count_after = [](const std::string& page, const std::string& name) {
    const size_t at = page.find(">" + name + "</a>");
    return at == std::string::npos ? std::string("?") : page.substr(at, page.find("</li>", at) - at);
  };
  const std::string index = Get("page=MyFolderIndex", ben_).body;
  EXPECT_TRUE(Contains(count_after(index, "From Ann"), "<span class=\"count\">2 ")) << index;
  const size_t at = index.find(">From Ann</a>");
  ASSERT_NE(at, std::string::npos);
  const size_t fid_at = index.rfind("FID=", at);
  const std::string fid = index.substr(fid_at + 4, index.find('"', fid_at) - fid_at - 4);
  const std::string folder = Get("page=QVMyFolder&FID=" + fid, ben_).body;
  ASSERT_TRUE(Contains(folder, "MID=" + LocationValue(sent))) << folder;
  // The element of each message, by the message its row links to.
  const auto element_of = [&folder](const std::string& mid) {
    const size_t link = folder.find("MID=" + mid + "\"");
    const size_t at = folder.rfind("name=\"EID\" value=\"", link);
    if (link == std::string::npos || at == std::string::npos) return std::string("?");
    return folder.substr(at + 18, folder.find('"', at + 18) - at - 18);
  };
  const std::string second = element_of(LocationValue(sent));
  const std::string first = element_of(private_mid_);
  // Reading one lowers the count.
  Get("page=QVMessagePrivate&MID=" + LocationValue(sent), ben_);
  EXPECT_TRUE(Contains(count_after(Get("page=MyFolderIndex", ben_).body, "From Ann"),
                       "<span class=\"count\">1 "));
  // Into the trash, and out of it for good.
  ASSERT_EQ(Post("page=QVMyFolder&Do=Delete&FID=" + fid + "&EID=" + second, ben_).status, 302);
  EXPECT_FALSE(Contains(Get("page=QVMyFolder&FID=" + fid, ben_).body, "value=\"" + second + "\""));
  EXPECT_TRUE(Contains(Get("page=QVMyFolder&FID=Trash", ben_).body, "value=\"" + second + "\""));
  ASSERT_EQ(Post("page=QVMyFolder&Do=Empty&FID=Trash", ben_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVMyFolder&FID=Trash", ben_).body, "id=\"no-elements\""));
  // The unread first message moves to the inbox, and its count with it.
  ASSERT_EQ(Post("page=QVMyFolder&Do=Move&FID=" + fid + "&PID=Inbox&EID=" + first, ben_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVMyFolder&FID=Inbox", ben_).body, "value=\"" + first + "\""));
  const std::string moved = Get("page=MyFolderIndex", ben_).body;
  EXPECT_TRUE(Contains(count_after(moved, "Inbox"), "<span class=\"count\">1 ")) << moved;
  EXPECT_FALSE(Contains(count_after(moved, "From Ann"), "count")) << moved;
}

// 25 memos page 20 at a time in a time order and in a text order: the
// links of one page lead to the rest and back.
TEST_F(FolderPagesTest, AFolderPagesByItsKeysBothWays) {
  for (int i = 1; i <= 25; ++i) {
    ASSERT_EQ(Post("page=QVMyFolderMemo&Do=Add&FID=Trash&Subject=Memo+" + std::to_string(i), ben_)
                  .status,
              302);
  }
  const auto count = [](const std::string& body) {
    size_t n = 0;
    for (size_t at = 0; (at = body.find("name=\"EID\"", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const auto link = [](const std::string& body, const std::string& rel) {
    const size_t end = body.find("\" rel=\"" + rel + "\"");
    const size_t start = body.rfind("page=QVMyFolder&amp;", end);
    if (end == std::string::npos || start == std::string::npos) return std::string();
    std::string query = body.substr(start, end - start);
    for (size_t at; (at = query.find("&amp;")) != std::string::npos;) query.replace(at, 5, "&");
    return query;
  };
  for (const char* sort : {"WhatsNew", "Elements", "SortBySubject"}) {
    const std::string first = Get(std::string("page=QVMyFolder&FID=Trash&Sort=") + sort, ben_).body;
    EXPECT_EQ(count(first), 20u) << sort;
    const std::string next = link(first, "next");
    ASSERT_NE(next, "") << sort;
    const std::string second = Get(next, ben_).body;
    EXPECT_EQ(count(second), 5u) << sort << "\n" << next;
    EXPECT_EQ(link(second, "next"), "") << sort;
    const std::string back = Get(link(second, "prev"), ben_).body;
    EXPECT_EQ(count(back), 20u) << sort;
  }
}

TEST_F(FolderPagesTest, AGetChangesNothingButReadingMarks) {
  const Response item = Post("page=QVToDoItem&Do=Entry&Name=Keep+me", ben_);
  ASSERT_EQ(item.status, 302);
  for (const std::string& query : std::vector<std::string>{
           "page=QVMessagePrivate&Do=Delete&MID=" + private_mid_,
           "page=QVMessage&Do=Delete&BC=1&MID=" + board_mid_, "page=MyFolderIndex&Do=Add&Name=Sneaky",
           "page=QVMyFolder&Do=Empty&FID=Trash", "page=ToDoIndex&Do=Finish&ID=1",
           "page=QVMessageCompose&UID=" + std::to_string(ben_id_) + "&Subject=Sneaky"}) {
    EXPECT_EQ(Get(query, ann_).status, 200) << query;
  }
  EXPECT_TRUE(Contains(Get("page=QVMessagePrivate&MID=" + private_mid_, ben_).body, "Call me"));
  EXPECT_TRUE(Contains(Get("page=QVMessage&MID=" + board_mid_, ben_).body, "Figures"));
  EXPECT_FALSE(Contains(Get("page=MyFolderIndex", ann_).body, "Sneaky"));
  EXPECT_FALSE(Contains(Get("page=QVIndex", ben_).body, "Sneaky"));
}

TEST_F(FolderPagesTest, ToDoItemsOpenFinishAndReopen) {
  ASSERT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Call+Ann&Category=Phone&LimitDate.Year=2030&"
                 "LimitDate.Month=4&LimitDate.Day=5&Priority=3",
                 ben_)
                .status,
            302);
  ASSERT_EQ(Post("page=QVToDoItem&Do=Entry&Name=No+date", ben_).status, 302);
  std::string open = Get("page=ToDoIndex&Sort=limit", ben_).body;
  EXPECT_TRUE(Contains(open, "2030/4/5")) << open;
  EXPECT_LT(open.find("Call Ann"), open.find("No date"));
  const size_t id_at = open.find("name=\"ID\" value=\"");
  const std::string id = open.substr(id_at + 17, open.find('"', id_at + 17) - id_at - 17);
  ASSERT_EQ(Post("page=ToDoIndex&Do=Finish&ID=" + id, ben_).status, 302);
  EXPECT_FALSE(Contains(Get("page=ToDoIndex", ben_).body, "Call Ann"));
  const std::string history = Get("page=QVToDoHistory", ben_).body;
  EXPECT_TRUE(Contains(history, "<s>Call Ann</s>")) << history;
  ASSERT_EQ(Post("page=QVToDoHistory&Do=Reopen&ID=" + id, ben_).status, 302);
  EXPECT_TRUE(Contains(Get("page=ToDoIndex", ben_).body, "Call Ann"));
  // A search is answered by the list itself.
  const Response found = Post("page=ToDoIndex&Do=Search&Text=phone", ben_);
  EXPECT_TRUE(Contains(found.body, "Call Ann"));
  EXPECT_FALSE(Contains(found.body, "No date"));
}

// The to-do list shows 20 items a page in its order; a search's pages post
// the search again.
TEST_F(FolderPagesTest, ToDoItemsArePagedInTheirOrder) {
  for (int i = 1; i <= 23; ++i) {
    const std::string n = std::to_string(i);
    ASSERT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Task+" + n + "&Priority=" + n, ben_).status, 302);
  }
  ASSERT_EQ(Post("page=QVToDoItem&Do=Entry&Name=Other&Priority=0", ben_).status, 302);
  // The names a page lists, in order.
  const auto names = [](const std::string& page) {
    std::vector<std::string> listed;
    for (size_t at = page.find("page=QVToDoItem&amp;ID="); at != std::string::npos;
         at = page.find("page=QVToDoItem&amp;ID=", at + 1)) {
      const size_t from = page.find('>', at) + 1;
      listed.push_back(page.substr(from, page.find('<', from) - from));
    }
    return listed;
  };
  const std::string first = Get("page=ToDoIndex&Sort=priority", ben_).body;
  const std::string second = Get("page=ToDoIndex&Sort=priority&Start=20", ben_).body;
  std::vector<std::string> both = names(first);
  ASSERT_EQ(both.size(), 20u) << first;
  EXPECT_EQ(both.front(), "Task 23");
  EXPECT_TRUE(Contains(first, "page=ToDoIndex&amp;Sort=priority&amp;Start=20\" rel=\"next\""));
  EXPECT_FALSE(Contains(first, "rel=\"prev\""));
  const std::vector<std::string> rest = names(second);
  EXPECT_EQ(rest, (std::vector<std::string>{"Task 3", "Task 2", "Task 1", "Other"}));
  EXPECT_TRUE(Contains(second, "page=ToDoIndex&amp;Sort=priority&amp;Start=0\" rel=\"prev\""));
  EXPECT_FALSE(Contains(second, "rel=\"next\""));
  EXPECT_TRUE(Contains(Get("page=ToDoIndex&Start=40", ben_).body, "No items on this page."));

  const std::string found = Post("page=ToDoIndex&Do=Search&Sort=priority&Text=task", ben_).body;
  EXPECT_EQ(names(found).size(), 20u);
  EXPECT_TRUE(Contains(found, "name=\"Text\" value=\"task\""));
  EXPECT_TRUE(Contains(found, "name=\"Start\" value=\"20\""));
  const std::string more = Post("page=ToDoIndex&Do=Search&Sort=priority&Text=task&Start=20", ben_).body;
  EXPECT_EQ(names(more), (std::vector<std::string>{"Task 3", "Task 2", "Task 1"}));

  // The finished ones, the latest finish first, 20 a page as well.
  std::string finish = "page=ToDoIndex&Do=Finish";
  const std::string both_pages = first + second;
  for (size_t at = both_pages.find("name=\"ID\" value=\""); at != std::string::npos;
       at = both_pages.find("name=\"ID\" value=\"", at + 1)) {
    finish += "&ID=" + cgitest::NumberAfter(both_pages.substr(at), "value=\"");
  }
  ASSERT_EQ(Post(finish, ben_).status, 302);
  const std::string done = Get("page=QVToDoHistory", ben_).body;
  const std::string earlier = Get("page=QVToDoHistory&Start=20", ben_).body;
  EXPECT_EQ(names(done).size() + names(earlier).size(), 24u) << done;
  EXPECT_EQ(names(done).size(), 20u);
  EXPECT_TRUE(Contains(done, "page=QVToDoHistory&amp;Start=20\" rel=\"next\""));
  EXPECT_TRUE(Contains(earlier, "page=QVToDoHistory&amp;Start=0\" rel=\"prev\""));
}

TEST_F(FolderPagesTest, TheErrorPageSaysWhatWentWrong) {
  struct Case {
    std::string body;
    std::string code;
    std::string words;
  } cases[] = {
      {"page=QVMessageCompose&Subject=x&Data=y", "14801", "Choose at least one receiver"},
      {"page=QVMessagePrivate&Do=Follow&MID=" + private_mid_ + "&Data=+", "14804",
       "A follow-up needs a text"},
      {"page=QVMessageBoard&Do=Post&BC=1&GID=&Subject=x", "14805", "Choose the board"},
      {"page=QVMessageBoard&Do=Post&BC=1&GID=0&Subject=x&URL=javascript:alert(1)", "10201",
       "A link must be a web"},
      {"page=MyFolderIndex&Do=Add&Name=+", "10204", "a folder and a filter need a name"},
      // The to-do form comes back filled in, the refusal above it.
      {"page=QVToDoItem&Do=Entry&Name=", "10204", "Name: an item needs a name."},
      {"page=QVToDoItem&Do=Entry&Name=x&LimitDate.Year=2030&LimitDate.Month=13&LimitDate.Day=1",
       "10401", "Limit date: that is not a valid date"},
      {"page=QVMyFolderMemo&Do=Modify&EID=999999&Subject=x", "501", "does not exist"},
  };
  for (const Case& c : cases) {
    const Response answer = Post(c.body, ann_);
    EXPECT_EQ(ErrorCode(answer), c.code) << c.body << "\n" << answer.body;
    EXPECT_TRUE(Contains(answer.body, c.words)) << c.body << "\n" << answer.body;
  }
  // A refused follow-up comes back as the message, its form holding what
  // was sent, its file to be chosen again.
  const Response follow = Post("page=QVMessage&Do=Follow&BC=1&MID=" + board_mid_ +
                                   "&Data=Agreed%2C+%3Cb%3Eyes%3C%2Fb%3E&URL=javascript%3Ax()",
                               ann_);
  EXPECT_EQ(follow.status, 200);
  EXPECT_EQ(ErrorCode(follow), "10201") << follow.body;
  EXPECT_TRUE(Contains(follow.body, "id=\"files-again\""));
  EXPECT_TRUE(Contains(follow.body, ">Agreed, &lt;b&gt;yes&lt;/b&gt;</textarea>")) << follow.body;
  EXPECT_TRUE(Contains(follow.body, "value=\"javascript:x()\"")) << follow.body;
  EXPECT_EQ(ErrorCode(Get("page=QVMyFolder&FID=999999", ben_)), "501");
  EXPECT_EQ(ErrorCode(Get("page=QVMessageBoard&GID=999999", ben_)), "501");
}

TEST_F(FolderPagesTest, MessagesReadAmongManyOfTheirSecondLeaveThePortal) {
  // Twelve messages sent within one second (started on a fresh second):
  // reading each marks its own element seen, however many elements share
  // its time, so the portal lists none of them as new any more.
  const auto second = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  std::this_thread::sleep_until(second + std::chrono::seconds(1));
  std::vector<std::string> sent;
  for (int i = 1; i <= 12; ++i) {
    sent.push_back(LocationValue(Post("page=QVMessageCompose&UID=" + std::to_string(ben_id_) +
                                          "&Subject=Batch+" + std::to_string(i) + "&Data=x",
                                      ann_)));
  }
  ASSERT_TRUE(Contains(Get("page=QVIndex", ben_).body, ">Batch "));
  for (const std::string& mid : sent) {
    ASSERT_TRUE(Contains(Get("page=QVMessagePrivate&MID=" + mid, ben_).body, "Batch ")) << mid;
  }
  const std::string portal = Get("page=QVIndex", ben_).body;
  EXPECT_FALSE(Contains(portal, ">Batch ")) << portal;
}

}  // namespace
