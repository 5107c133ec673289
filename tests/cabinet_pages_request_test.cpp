// The file cabinet's pages as a browser meets them: qrv4.exe run as CGI
// against a temporary instance with the site's own pages, as two users.
// What the pages guard: a folder, its files and their contents only for
// readers of the folder, changes only by POST, stored text written
// escaped, downloads that never run as pages of the office, and the error
// page's words for the cabinet's codes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/office_test.h"

namespace {

using cgitest::Contains;
using cgitest::ErrorCode;
using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

// Ann keeps the folder "Plans" with one file; Ben is another user of the
// office. Locks and kept generations are on.
class CabinetPagesTest : public cgitest::OfficeTest {
 protected:
  void SetUp() override {
    instance_.SetAdminPassword("admin pw");
    ann_id_ = AddSignedInUser("ann", "Ann", "pw-ann", &ann_);
    ben_id_ = AddSignedInUser("ben", "Ben", "pw-ben", &ben_);
    admin_ = SignInAdministrator(ann_);
    ASSERT_EQ(Post("page=QVCabinetSettings&UseLock=1&UseBack=1&Dusts=7", admin_).status, 302);

    const Response folder =
        Post("page=FileIndex&Do=AddFolder&Name=Plans+%3Cb%3E%26%3C%2Fb%3E&Memo=Q3", ann_);
    ASSERT_EQ(folder.status, 302) << folder.body;
    folder_ = LocationId(folder);
    file_ = AddFile("first content", "<i>Report</i>", "report.html", "text/html");
  }

  // The id at the end of a redirect's Location ("...&ID=12").
  static std::string LocationId(const Response& response) {
    const std::string location = response.Header("Location");
    const size_t at = location.rfind('=');
    return at == std::string::npos ? "" : location.substr(at + 1);
  }
  // Adds a file to Ann's folder through the add page; its id.
  std::string AddFile(const std::string& data, const std::string& subject,
                      const std::string& file_name, const std::string& type) {
    const Response added = instance_.Run(cgitest::MultipartPost(
        {{"page", "QVCabinetAdd"}, {"FID", folder_}, {"Subject", subject}, {"Backs", "1"}},
        {{"File", file_name, type, data}}, ann_));
    EXPECT_EQ(added.status, 302) << added.body;
    return LocationId(added);
  }
  Response Upload(const std::string& file_id, const std::string& data, const std::string& cookies) {
    return instance_.Run(cgitest::MultipartPost(
        {{"page", "QVCabinetUpload"}, {"ID", file_id}, {"Log", "second"}},
        {{"File", "report.html", "text/html", data}}, cookies));
  }
  // The download link of a page, as a browser follows it.
  static std::string Link(const std::string& body, const std::string& after) {
    const size_t from = body.find(after);
    const size_t link = body.find("page=QVCabinetDownload", from == std::string::npos ? 0 : from);
    if (link == std::string::npos) return "";
    std::string query = body.substr(link, body.find('"', link) - link);
    for (size_t at; (at = query.find("&amp;")) != std::string::npos;) query.replace(at, 5, "&");
    return query;
  }

  // The value of the option chosen in the select named `name`.
  static std::string Chosen(const std::string& body, const std::string& name) {
    const size_t select = body.find("name=\"" + name + "\">");
    if (select == std::string::npos) return "?";
    const size_t chosen = body.find("\" selected>", select);
    if (chosen == std::string::npos || chosen > body.find("</select>", select)) return "?";
    const size_t value = body.rfind("value=\"", chosen) + 7;
    return body.substr(value, chosen - value);
  }

  int32_t ann_id_ = 0;
  int32_t ben_id_ = 0;
  std::string ann_, ben_, admin_, folder_, file_;
};

TEST_F(CabinetPagesTest, EveryPageRendersWholeForBothUsers) {
  ASSERT_EQ(Post("page=QVCabinetFolder&Do=Subscribe&FID=" + folder_, ben_).status, 302);
  for (const std::string& cookies : {ann_, ben_}) {
    for (const std::string& query : std::vector<std::string>{
             "page=FileIndex", "page=FileIndex&Shut=." + folder_ + ".",
          "page=QVCabinetFolder", "page=QVCabinetFolder&FID=" + folder_,
          "page=QVCabinetFolder&FID=" + folder_ + "&Sort=size&Rev=1",
          "page=QVCabinetFolderEdit&FID=" + folder_, "page=QVCabinetAccess&FID=" + folder_,
          "page=QVCabinetAdd&FID=" + folder_, "page=QVCabinetFile&ID=" + file_,
          "page=QVCabinetUpload&ID=" + file_, "page=QVCabinetNews", "page=QVCabinetTrash"}) {
      const Response page = Get(query, cookies);
      EXPECT_EQ(ErrorCode(page), "") << query;
      EXPECT_TRUE(Contains(page.body, "</html>")) << query << "\n" << page.body;
    }
  }
  const Response settings = Get("page=QVCabinetSettings", admin_);
  EXPECT_TRUE(Contains(settings.body,
                       "name=\"UseLock\" type=\"checkbox\" value=\"1\" checked"));
  EXPECT_TRUE(Contains(settings.body, "value=\"7\" required"));
  EXPECT_TRUE(Contains(Get("page=SystemAdmin", admin_).body, "page=QVCabinetSettings"));
  // Ben's news lists Ann's file once he follows the folder.
  EXPECT_FALSE(Contains(Get("page=QVCabinetNews", ben_).body, "ID=" + file_));
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_).status, 302);
  ASSERT_EQ(Upload(file_, "second content", ann_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVCabinetNews", ben_).body, "ID=" + file_));
}

TEST_F(CabinetPagesTest, SettingsAreForTheAdministratorOnly) {
  const Response plain = Get("page=QVCabinetSettings", ann_);
  EXPECT_TRUE(Contains(plain.body, "name=\"_System\" value=\"Admin\"")) << plain.body;
  Post("page=QVCabinetSettings&Dusts=30", ann_);
  EXPECT_TRUE(Contains(Get("page=QVCabinetSettings", admin_).body, "value=\"7\" required"));
}

TEST_F(CabinetPagesTest, StoredTextIsWrittenEscaped) {
  const std::string name = "Plans &lt;b&gt;&&lt;/b&gt;";
  EXPECT_TRUE(Contains(Get("page=FileIndex", ben_).body, ">" + name + "</a>"));
  const std::string folder = Get("page=QVCabinetFolder&FID=" + folder_, ben_).body;
  EXPECT_TRUE(Contains(folder, "&gt; Plans &lt;b&gt;&amp;&lt;/b&gt;</nav>")) << folder;
  EXPECT_TRUE(Contains(folder, "<bdi>&lt;i&gt;Report&lt;/i&gt;</bdi></a>"));
  const std::string file = Get("page=QVCabinetFile&ID=" + file_, ben_).body;
  EXPECT_TRUE(Contains(file, "value=\"&lt;i&gt;Report&lt;/i&gt;\""));
  EXPECT_FALSE(Contains(folder + file, "<i>Report"));
  EXPECT_FALSE(Contains(folder + file, "<b>&"));
  // A search answers with the page, its hit marked and its text kept.
  AddFile("x", "Budget", "budget.txt", "text/plain");
  const Response found =
      Post("page=QVCabinetFolder&Do=Search&Search=REPORT+%3Ci%3E&FID=" + folder_, ben_);
  EXPECT_EQ(found.status, 200);
  EXPECT_TRUE(Contains(found.body, "value=\"REPORT &lt;i&gt;\""));
  EXPECT_TRUE(Contains(found.body, "<tr class=\"hit\"><td data-label=\"Subject\"><a href=\""
                                   "qrv4.exe?page=QVCabinetFile&amp;ID=" + file_ + "\""));
  EXPECT_TRUE(Contains(found.body, "Files that match: 1</p>")) << found.body;
}

TEST_F(CabinetPagesTest, AFolderShowsItsFilesTwentyAPage) {
  // 25 files: the one of the fixture ("<i>Report</i>") and "File 01" to
  // "File 24"; the odd ones' file names hold the word "odd".
  for (int i = 1; i <= 24; ++i) {
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    AddFile("x", "File " + number, (i % 2 != 0 ? "odd-" : "even-") + number + ".txt",
            "text/plain");
  }
  auto rows = [](const std::string& body) {
    int count = 0;
    for (size_t at = 0; (at = body.find("page=QVCabinetFile&amp;ID=", at)) != std::string::npos; ++at) {
      ++count;
    }
    return count;
  };
  const std::string base = "qrv4.exe?page=QVCabinetFolder&amp;FID=" + folder_ + "&amp;Sort=Subject";
  const std::string first = Get("page=QVCabinetFolder&FID=" + folder_, ben_).body;
  EXPECT_EQ(rows(first), 20);
  EXPECT_TRUE(Contains(first, "<bdi>File 01</bdi></a>"));
  EXPECT_TRUE(Contains(first, "<bdi>File 20</bdi></a>"));
  EXPECT_FALSE(Contains(first, "<bdi>File 21</bdi></a>"));
  EXPECT_TRUE(Contains(first, "<a href=\"" + base + "&amp;Rev=0&amp;Start=20\" rel=\"next\">"))
      << first;
  EXPECT_FALSE(Contains(first, "rel=\"prev\""));
  const std::string last = Get("page=QVCabinetFolder&FID=" + folder_ + "&Start=20", ben_).body;
  EXPECT_EQ(rows(last), 5);
  EXPECT_TRUE(Contains(last, "<bdi>File 21</bdi></a>"));
  EXPECT_TRUE(Contains(last, "&gt;Report&lt;/i&gt;</bdi></a>"));
  EXPECT_TRUE(Contains(last, "<a href=\"" + base + "&amp;Rev=0&amp;Start=0\" rel=\"prev\">"));
  EXPECT_FALSE(Contains(last, "rel=\"next\""));
  // The other way round, the page keeps its order across pages.
  const std::string reversed =
      Get("page=QVCabinetFolder&FID=" + folder_ + "&Sort=Subject&Rev=1&Start=20", ben_).body;
  EXPECT_EQ(rows(reversed), 5);
  EXPECT_TRUE(Contains(reversed, "<bdi>File 01</bdi></a>"));
  EXPECT_FALSE(Contains(reversed, "<bdi>File 06</bdi></a>"));
  EXPECT_TRUE(Contains(Get("page=QVCabinetFolder&FID=" + folder_ + "&Start=40", ben_).body,
                       "No files on this page."));
  // A search lists only the files that match, counts them all, and pages
  // by posting the search again.
  const std::string search = "page=QVCabinetFolder&Do=Search&Search=odd&FID=" + folder_;
  const Response found = Post(search, ben_);
  EXPECT_EQ(rows(found.body), 12);
  EXPECT_TRUE(Contains(found.body, "Files that match: 12</p>")) << found.body;
  EXPECT_FALSE(Contains(found.body, "<bdi>File 02</bdi></a>"));
  EXPECT_FALSE(Contains(found.body, "Start="));
  const Response none = Post("page=QVCabinetFolder&Do=Search&Search=nowhere&FID=" + folder_, ben_);
  EXPECT_TRUE(Contains(none.body, "id=\"no-hits\""));
  EXPECT_TRUE(Contains(none.body, "Files that match: 0</p>"));
  for (int i = 25; i <= 40; ++i) AddFile("x", "File " + std::to_string(i), "odd.txt", "text/plain");
  const Response many = Post(search, ben_);
  EXPECT_EQ(rows(many.body), 20);
  EXPECT_TRUE(Contains(many.body, "Files that match: 28</p>"));
  EXPECT_TRUE(Contains(many.body, "<input type=\"hidden\" name=\"Search\" value=\"odd\">"));
  EXPECT_TRUE(Contains(many.body, "<input type=\"hidden\" name=\"Start\" value=\"20\">"));
  const Response rest = Post(search + "&Start=20", ben_);
  EXPECT_EQ(rows(rest.body), 8);
  EXPECT_TRUE(Contains(rest.body, "<bdi>File 40</bdi></a>"));
  EXPECT_TRUE(Contains(rest.body, "<input type=\"hidden\" name=\"Start\" value=\"0\">"));
}

TEST_F(CabinetPagesTest, AGetActsOnNothing) {
  for (const std::string& query : std::vector<std::string>{
           "page=QVCabinetFile&Do=Lock&ID=" + file_, "page=QVCabinetFile&Do=Delete&ID=" + file_,
        "page=QVCabinetFolder&Do=AddFolder&Name=Sneaky&FID=" + folder_,
        "page=FileIndex&Do=AddFolder&Name=Sneaky", "page=QVCabinetSettings&UseLock=0&Dusts=1"}) {
    const std::string& cookies = query.find("Settings") != std::string::npos ? admin_ : ben_;
    EXPECT_EQ(Get(query, cookies).status, 200) << query;
  }
  const std::string file = Get("page=QVCabinetFile&ID=" + file_, ann_).body;
  EXPECT_FALSE(Contains(file, "id=\"lock-holder\""));
  EXPECT_TRUE(Contains(file, "name=\"Do\" value=\"Lock\""));
  EXPECT_FALSE(Contains(Get("page=FileIndex", ann_).body, "Sneaky"));
  EXPECT_TRUE(Contains(Get("page=QVCabinetSettings", admin_).body, "value=\"7\" required"));
}

TEST_F(CabinetPagesTest, AnUnreadableFolderIsLeftOutEverywhere) {
  // Ben follows the folder and hears of a new content.
  ASSERT_EQ(Post("page=QVCabinetFolder&Do=Subscribe&FID=" + folder_, ben_).status, 302);
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_).status, 302);
  ASSERT_EQ(Upload(file_, "second content", ann_).status, 302);
  ASSERT_TRUE(Contains(Get("page=QVCabinetNews", ben_).body, "ID=" + file_));
  const std::string download = Link(Get("page=QVCabinetFile&ID=" + file_, ben_).body, "file-link");
  ASSERT_NE(download, "");
  // Then Ann keeps the folder to herself: his notice stays stored, but
  // no page shows the file to him any more.
  ASSERT_EQ(Post("page=QVCabinetAccess&FID=" + folder_ + "&All=&" + std::to_string(ann_id_) +
                     "=100&" + std::to_string(ben_id_) + "=",
                 ann_)
                .status,
            302);
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Modify&ID=" + file_ + "&Subject=Hidden&PID=" + folder_,
                 ann_)
                .status,
            302);
  EXPECT_FALSE(Contains(Get("page=FileIndex", ben_).body, "FID=" + folder_ + "\""));
  for (const std::string& query :
       {"page=QVCabinetFolder&FID=" + folder_, "page=QVCabinetFile&ID=" + file_,
        "page=QVCabinetAdd&FID=" + folder_, "page=QVCabinetUpload&ID=" + file_,
        "page=QVCabinetAccess&FID=" + folder_, download}) {
    const Response refused = Get(query, ben_);
    EXPECT_EQ(ErrorCode(refused), "10103") << query;
    EXPECT_TRUE(Contains(refused.body, "This folder is not open to you")) << query;
    EXPECT_FALSE(Contains(refused.body, "second content")) << query;
  }
  const std::string news = Get("page=QVCabinetNews", ben_).body;
  EXPECT_FALSE(Contains(news, "Hidden"));
  EXPECT_FALSE(Contains(news, "ID=" + file_));
  // A search posted by Ben is refused like the page.
  EXPECT_EQ(ErrorCode(Post("page=QVCabinetFolder&Do=Search&Search=x&FID=" + folder_, ben_)),
            "10103");
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Delete&ID=" + file_, ann_).status, 302);
  EXPECT_TRUE(Contains(Get("page=QVCabinetTrash", ann_).body, "Hidden"));
  EXPECT_FALSE(Contains(Get("page=QVCabinetTrash", ben_).body, "Hidden"));
}

// Saving the access editor unchanged must neither open a folder wider
// nor shut anybody out: without a list of its own it starts from the list
// that rules the folder, else from the tree's rule.
TEST_F(CabinetPagesTest, TheAccessEditorStartsFromTheRuleInForce) {
  const std::string ann = std::to_string(ann_id_);
  const std::string ben = std::to_string(ben_id_);
  const std::string open = Get("page=QVCabinetAccess&FID=" + folder_, ann_).body;
  EXPECT_EQ(Chosen(open, "All"), "100");
  EXPECT_EQ(Chosen(open, ben), "");
  ASSERT_EQ(Post("page=QVCabinetAccess&FID=" + folder_ + "&All=10&" + ann + "=100", ann_).status,
            302);
  const Response sub = Post("page=QVCabinetFolder&Do=AddFolder&Name=Sub&FID=" + folder_, ann_);
  ASSERT_EQ(sub.status, 302);
  const std::string below = Get("page=QVCabinetAccess&FID=" + LocationId(sub), ann_).body;
  EXPECT_TRUE(Contains(below, "follows the list of a folder above it"));
  EXPECT_EQ(Chosen(below, "All"), "10");
  EXPECT_EQ(Chosen(below, ann), "100");
  EXPECT_EQ(Chosen(below, ben), "");
  // Ben reads the folder but may not change its list.
  EXPECT_EQ(ErrorCode(Get("page=QVCabinetAccess&FID=" + folder_, ben_)), "10103");
  EXPECT_EQ(ErrorCode(Post("page=QVCabinetAccess&All=100&FID=" + folder_, ben_)), "10103");
}

TEST_F(CabinetPagesTest, DownloadsSendOnlyListedFilesAndKeptGenerations) {
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_).status, 302);
  ASSERT_EQ(Upload(file_, "<script>alert(1)</script>", ann_).status, 302);
  const std::string page = Get("page=QVCabinetFile&ID=" + file_, ben_).body;
  const std::string current = Link(page, "file-link");
  const std::string kept = Link(page, "id=\"kept\"");
  ASSERT_NE(current, "");
  ASSERT_NE(kept, "");
  ASSERT_NE(kept, current);
  {
    // Each kept generation tells its date and time and its note, so that
    // two of one day can be told apart.
    const size_t list = page.find("id=\"kept\"");
    const std::string items = page.substr(list, page.find("</ul>", list) - list);
    const size_t when = items.find("<time>");
    ASSERT_NE(when, std::string::npos) << items;
    const std::string moment = items.substr(when + 6, items.find("</time>", when) - when - 6);
    EXPECT_NE(moment.find(':'), std::string::npos) << moment;
    EXPECT_NE(moment.find("20"), std::string::npos) << "the date, with its year: " << moment;
  }
  const Response now = Get(current, ben_);
  EXPECT_EQ(now.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(now.body, "<script>alert(1)</script>");
  const Response before = Get(kept, ben_);
  EXPECT_EQ(before.Header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(before.body, "first content");
  // A generation goes only with its own file; the file's id alone with
  // another file's generation, or an entry without a kept content, sends nothing.
  const std::string other = AddFile("other", "Other", "other.txt", "text/plain");
  std::string foreign = kept;
  foreign.replace(foreign.find("&aid=") + 5, file_.size(), other);
  EXPECT_EQ(ErrorCode(Get(foreign, ben_)), "501");
  // A picture is shown as one.
  const std::string png = AddFile("\x89PNG", "Picture", "p.png", "image/png");
  const std::string shown = Get("page=QVCabinetFile&ID=" + png, ben_).body;
  const Response picture = Get(Link(shown, "file-link"), ben_);
  EXPECT_EQ(picture.Header("Content-Type"), "image/png");
  // A file in the trash is sent to nobody.
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Delete&ID=" + other, ann_).status, 302);
  for (const std::string& query : {"page=QVCabinetDownload&ct=1&id=" + other,
                                   "page=QVCabinetFile&ID=" + other}) {
    const Response gone = Get(query, ann_);
    EXPECT_EQ(ErrorCode(gone), "501") << query;
    EXPECT_TRUE(Contains(gone.body, "it is in the trash")) << query;
    EXPECT_TRUE(Contains(gone.Header("Content-Type"), "text/html")) << query;
  }
  // A kept generation with a note shows it.
  Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_);
  const Response third = Upload(file_, "third", ann_);
  ASSERT_EQ(third.status, 302) << third.body;
  const std::string again = Get("page=QVCabinetFile&ID=" + file_, ben_).body;
  const size_t list = again.find("id=\"kept\"");
  ASSERT_NE(list, std::string::npos) << again;
  EXPECT_TRUE(Contains(again.substr(list, again.find("</ul>", list) - list),
                       "<span class=\"kept-note\">second</span>"))
      << again;
}

TEST_F(CabinetPagesTest, TheErrorPageSaysWhatALockMeans) {
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_).status, 302);
  struct Case {
    Response response;
    const char* code;
    const char* words;
  };
  const Case cases[] = {
      {Upload(file_, "ben's", ben_), "14902", "The file is locked."},
      {Post("page=QVCabinetFile&Do=Delete&ID=" + file_, ben_), "14902", "The file is locked."},
      {Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_), "14902", "The file is locked."},
      {Post("page=FileIndex&Do=AddFolder&Name=+", ann_), "10204", "A folder needs a name"},
      {instance_.Run(cgitest::MultipartPost(
           {{"page", "QVCabinetAdd"}, {"FID", folder_}, {"Subject", "<i>Report</i>"}},
           {{"File", "r.txt", "text/plain", "x"}}, ann_)),
       "14901", "already has that name"},
      {Get("page=QVCabinetFile&ID=999", ann_), "501", "does not exist"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorCode(c.response), c.code) << c.response.body;
    EXPECT_TRUE(Contains(c.response.body, c.words)) << c.code << c.response.body;
  }
  // The upload page offers its form only to the holder of the lock, so
  // nobody sends a whole file only to have it refused.
  const std::string held = Get("page=QVCabinetUpload&ID=" + file_, ben_).body;
  EXPECT_FALSE(Contains(held, "type=\"file\"")) << held;
  EXPECT_TRUE(Contains(held, "Only the holder of the lock uploads"));
  EXPECT_TRUE(Contains(held.substr(held.find("id=\"upload-lock\"")), "Ann"));
  EXPECT_TRUE(Contains(Get("page=QVCabinetUpload&ID=" + file_, ann_).body, "type=\"file\""));
  ASSERT_EQ(Post("page=QVCabinetFile&Do=Unlock&ID=" + file_, ann_).status, 302);
  EXPECT_EQ(ErrorCode(Upload(file_, "no lock", ann_)), "14903");
  const std::string unlocked = Get("page=QVCabinetUpload&ID=" + file_, ann_).body;
  EXPECT_FALSE(Contains(unlocked, "type=\"file\""));
  EXPECT_TRUE(Contains(unlocked, "Lock the file first"));
}

// The upload cap counts the file, not the form around it: a file of the
// cap's size goes up; one byte more is refused with the cap named, who can
// raise it, and the form again with what was typed. Every upload form and
// the settings show the cap.
TEST_F(CabinetPagesTest, TheUploadCapCountsTheFileAndARefusalKeepsTheForm) {
  instance_.WriteFile("qrv4.ini", "MaxBodyLength = 2048\n");
  auto add = [&](size_t bytes, const std::string& subject) {
    return instance_.Run(cgitest::MultipartPost({{"page", "QVCabinetAdd"},
                                                 {"FID", folder_},
                                                 {"Subject", subject},
                                                 {"Data", "for the board"},
                                                 {"Backs", "2"}},
                                                {{"File", "b.bin", "application/octet-stream",
                                                  std::string(bytes, 'b')}},
                                                ann_));
  };
  const Response fits = add(2048, "Budget 2026");
  ASSERT_EQ(fits.status, 302) << fits.body;
  const std::string added = LocationId(fits);
  EXPECT_EQ(Get("page=QVCabinetDownload&id=" + added, ann_).Header("Content-Length"), "2048");

  const Response refused = add(2049, "Budget <2027>");
  EXPECT_EQ(refused.status, 200);
  EXPECT_TRUE(Contains(refused.body, "larger than the upload limit: 2 KiB.")) << refused.body;
  EXPECT_TRUE(Contains(refused.body, "MaxBodyLength")) << refused.body;
  EXPECT_TRUE(Contains(refused.body, "<dd>10304</dd>"));
  EXPECT_TRUE(Contains(refused.body, "value=\"Budget &lt;2027&gt;\"")) << refused.body;
  EXPECT_TRUE(Contains(refused.body, ">for the board</textarea>"));
  EXPECT_TRUE(Contains(refused.body, "name=\"Backs\" type=\"number\" min=\"0\" max=\"99\" value=\"2\""));
  EXPECT_FALSE(Contains(Get("page=QVCabinetFolder&FID=" + folder_, ann_).body, "2027"));

  ASSERT_EQ(Post("page=QVCabinetFile&Do=Lock&ID=" + file_, ann_).status, 302);
  const Response upload = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVCabinetUpload"}, {"ID", file_}, {"Log", "the new plan"}},
      {{"File", "report.html", "text/html", std::string(3000, 'n')}}, ann_));
  EXPECT_TRUE(Contains(upload.body, "id=\"upload-too-large\"")) << upload.body;
  EXPECT_TRUE(Contains(upload.body, "value=\"the new plan\"")) << upload.body;

  // A form that cannot show itself again gets the error page, which names
  // the cap too.
  const Response other = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMailCompose"}, {"Subject", "s"}},
      {{"File", "big.bin", "application/octet-stream", std::string(4096, 'm')}}, ann_));
  EXPECT_TRUE(Contains(other.body, "<dt>Error code</dt><dd>10304</dd>")) << other.body;
  EXPECT_TRUE(Contains(other.body, "larger than the upload limit: 2 KiB."));

  for (const std::string& query :
       {"page=QVCabinetAdd&FID=" + folder_, "page=QVCabinetUpload&ID=" + file_}) {
    EXPECT_TRUE(Contains(Get(query, ann_).body, "Largest upload: 2 KiB")) << query;
  }
  for (const char* page : {"page=QVCabinetSettings", "page=SystemSupport"}) {
    EXPECT_TRUE(Contains(Get(page, admin_).body, "id=\"upload-limit\">2 KiB")) << page;
  }
}

// A folder's board ("FID") is reached from the folder's page, takes posts,
// names itself after the folder everywhere, and shuts with its folder.
TEST_F(CabinetPagesTest, AFoldersBoardIsOpenAsLongAsItsFolder) {
  EXPECT_TRUE(Contains(Get("page=QVCabinetFolder&FID=" + folder_, ben_).body,
                       "href=\"qrv4.exe?page=QVMessageBoard&amp;FID=" + folder_ +
                           "\" id=\"folder-board\""));
  const Response posted = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", "0"}, {"FID", folder_},
       {"Subject", "Plan review"}, {"Data", "Tuesday at ten"}},
      {}, ben_));
  ASSERT_EQ(posted.status, 302) << posted.body;
  const std::string mid = LocationId(posted);
  const std::string board_name = "Board of the folder Plans &lt;b&gt;&&lt;/b&gt;";
  const std::string board = Get("page=QVMessageBoard&FID=" + folder_, ann_).body;
  EXPECT_TRUE(Contains(board, "MID=" + mid + "\"><bdi>Plan review</bdi></a>")) << board;
  EXPECT_TRUE(Contains(board, board_name)) << board;
  EXPECT_TRUE(Contains(board, "<input type=\"hidden\" name=\"FID\" value=\"" + folder_ + "\">"));
  EXPECT_FALSE(Contains(Get("page=QVMessageBoard&GID=0", ann_).body, "Plan review"))
      << "the office board keeps its own messages";
  const std::string message = Get("page=QVMessage&MID=" + mid, ann_).body;
  EXPECT_TRUE(Contains(message, "page=QVMessageBoard&amp;FID=" + folder_ + "\">" + board_name))
      << message;
  const std::string index = Get("page=MessageIndex", ann_).body;
  EXPECT_TRUE(Contains(index, "MID=" + mid)) << index;
  EXPECT_TRUE(Contains(index, board_name)) << index;
  EXPECT_EQ(ErrorCode(Get("page=QVMessageBoard&FID=999999", ann_)), "501");

  // Ann keeps the folder to herself: its board goes with it.
  ASSERT_EQ(Post("page=QVCabinetAccess&FID=" + folder_ + "&All=&" + std::to_string(ann_id_) +
                     "=100&" + std::to_string(ben_id_) + "=",
                 ann_)
                .status,
            302);
  for (const std::string& query :
       {"page=QVMessageBoard&FID=" + folder_, "page=QVMessage&MID=" + mid}) {
    const Response refused = Get(query, ben_);
    EXPECT_EQ(ErrorCode(refused), "10103") << query;
    EXPECT_FALSE(Contains(refused.body, "Tuesday at ten")) << query;
  }
  EXPECT_FALSE(Contains(Get("page=MessageIndex", ben_).body, "MID=" + mid));
  EXPECT_TRUE(Contains(Get("page=QVMessage&MID=" + mid, ann_).body, "Tuesday at ten"));

  // The board's administration deletes its older messages ("F" and the
  // folder's id), and those of no other board.
  const Response office = instance_.Run(cgitest::MultipartPost(
      {{"page", "QVMessageBoard"}, {"Do", "Post"}, {"BC", "1"}, {"GID", "0"},
       {"Subject", "Office news"}, {"Data", "x"}},
      {}, ann_));
  ASSERT_EQ(office.status, 302) << office.body;
  const std::string scope = "F" + folder_;
  EXPECT_TRUE(Contains(Get("page=QVMessageAccess&FID=" + folder_, admin_).body,
                       "<option value=\"" + scope + "\" selected>"));
  ASSERT_EQ(Post("page=QVMessageAccess&FID=" + folder_ + "&Do=DeleteOld&BC=1&GID=" + scope +
                     "&DeleteDate.Year=2037&DeleteDate.Month=1&DeleteDate.Day=1",
                 admin_)
                .status,
            302);
  EXPECT_FALSE(Contains(Get("page=QVMessageBoard&FID=" + folder_, ann_).body, "Plan review"));
  EXPECT_TRUE(Contains(Get("page=QVMessageBoard&GID=0", ann_).body, "Office news"));
}

}  // namespace
