// The to-do, category, address, memo, mail, user-list and version pages of
// the sync clients: qrv4.exe run as CGI against a temporary instance with
// the site's own pages, after a form login. Each upload comes back in its
// download with its relation; the mail upload reports the failing mail;
// the user list and the version answer without a login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cgi_harness.h"

namespace {

using cgitest::Instance;
using cgitest::Request;
using cgitest::Response;

constexpr char kUploadSuffix[] = "&csv=1&notimecard=1&rw=1";
constexpr char kDownloadSuffix[] = "&csv=1&notimecard=1";

std::vector<std::string> Lines(const std::string& body) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : body) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The line joined back with ";" per field, quotes taken off as the client
// does (doubled quotes become one).
std::string Fields(const std::string& line) {
  std::string out;
  size_t i = 0;
  while (i <= line.size()) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      for (++i; i < line.size(); ++i) {
        if (line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else if (line[i] == '"') {
          ++i;
          break;
        } else {
          field.push_back(line[i]);
        }
      }
      while (i < line.size() && line[i] != ',') ++i;
    } else {
      while (i < line.size() && line[i] != ',') field.push_back(line[i++]);
    }
    out += field + ";";
    ++i;
  }
  return out;
}

// The line after the empty line and "relation" that holds the pair.
std::string RelationPair(const std::vector<std::string>& lines, const std::string& pair) {
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (!lines[i].empty() || lines[i + 1] != "relation") continue;
    for (size_t j = i + 2; j < lines.size(); ++j) {
      if (lines[j] == pair) return pair;
    }
    return "no pair " + pair;
  }
  return "no relation part";
}

class SyncRecordPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ann_id_ = instance_.AddUser("ann", "Ann", "pw-ann");
    instance_.WritePage("SyncConfigTest", "'$Command.Sync.Config\n");
    instance_.WritePage(
        "FolderTest", "'$System.ContentType \"text/plain\"\n'set $mf = $Command.MyFolder\n'$newfolder = $mf.Add\n$newfolder\n");
    Request login;
    login.method = "POST";
    login.body = "_System=Login&_Login=1&_Account=ann&Password=pw-ann";
    const Response signed_in = instance_.Run(login);
    ASSERT_NE(signed_in.Cookie("Login"), "") << signed_in.raw;
    cookie_ = "Login=" + signed_in.Cookie("Login");
  }

  std::vector<std::string> Upload(const std::string& body, bool logged_in = true) {
    Request request;
    request.method = "POST";
    request.body = body + kUploadSuffix;
    if (logged_in) request.cookies = cookie_;
    const Response response = instance_.Run(request);
    EXPECT_TRUE(response.well_formed) << response.raw;
    return Lines(response.body);
  }

  std::vector<std::string> Download(const std::string& query, bool logged_in = true) {
    Request request;
    request.query = query + kDownloadSuffix;
    if (logged_in) request.cookies = cookie_;
    const Response response = instance_.Run(request);
    EXPECT_TRUE(response.well_formed) << response.raw;
    return Lines(response.body);
  }

  // The new record's server id from an upload reply of one pair.
  static std::string NewId(const std::vector<std::string>& reply, const std::string& device_id) {
    if (reply.size() != 2 || reply[1].rfind(device_id + ",", 0) != 0) return "none";
    return reply[1].substr(device_id.size() + 1);
  }

  // The download line whose first field is the id, split; "" when none.
  static std::string LineOf(const std::vector<std::string>& lines, const std::string& id) {
    for (const std::string& line : lines) {
      if (line.rfind(id + ",", 0) == 0) return Fields(line);
    }
    return "";
  }

  Instance instance_;
  int32_t ann_id_ = 0;
  std::string cookie_;
};

TEST_F(SyncRecordPagesTest, ToDoItemsAndCategoriesRoundTrip) {
  const std::vector<std::string> reply =
      Upload("page=SyncToDo&label=T&i=0&l=da.2030.4.1&p=2&n=Buy&c=Home&m=milk%2C+2&s=3&i=0&f=1"
             "&n=Done&s=4&i=0&rt=ts.-1");
  ASSERT_EQ(reply.size(), 3u) << "the relation time and two pairs";
  const std::string open = reply[1].substr(2);
  const std::string done = reply[2].substr(2);
  const std::vector<std::string> lines = Download("page=SyncToDo&label=T");
  const std::string open_line = LineOf(lines, open);
  ASSERT_NE(open_line, "");
  EXPECT_EQ(open_line.substr(open_line.find(";", open.size() + 1)),
            ";2030/4/1;2;;;Home;Buy;milk, 2;");
  const std::string done_line = LineOf(lines, done);
  EXPECT_NE(done_line.find(";3;1;20"), std::string::npos) << done_line;
  EXPECT_EQ(RelationPair(lines, open + ",3"), open + ",3");
  EXPECT_EQ(RelationPair(lines, done + ",4"), done + ",4");

  EXPECT_EQ(Upload("page=SyncToDoCategory&c=Home&c=Work%2C+late"), std::vector<std::string>{});
  EXPECT_EQ(Download("page=SyncToDoCategory"),
            (std::vector<std::string>{"c,Home", "c,Work, late"}));
}

TEST_F(SyncRecordPagesTest, AnAddressCardRoundTripsUnderItsColumns) {
  const std::vector<std::string> items = Download("page=SyncAddressItem");
  ASSERT_GE(items.size(), 11u);
  EXPECT_EQ(Fields(items[0]), "FirstName;Text;;;FirstName;");
  EXPECT_EQ(Fields(items[9]), "Mail;Text;;;Mail;");

  const std::string id = NewId(
      Upload("page=SyncAddress&label=T&i=0&t=1&g=Friends&c=3&-1=Taro&-2=Yamada&-10=t%40x.test"
             "&s=4&i=0&rt=ts.-1"),
      "4");
  const std::vector<std::string> lines = Download("page=SyncAddress&label=T");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Fields(lines[0]),
            "0;;;;FirstName;LastName;Post;City;State;Country;Address;Zip;Tel;Mail;Memo;");
  const std::string card = LineOf(lines, id);
  ASSERT_NE(card, "");
  EXPECT_EQ(card.substr(card.find(";1;")), ";1;Friends;Taro;Yamada;;;;;;;;t@x.test;;");
  EXPECT_EQ(RelationPair(lines, id + ",4"), id + ",4");

  // Another user's download holds none of Ann's private cards.
  Instance& instance = instance_;
  instance.AddUser("bob", "Bob", "pw-bob");
  Request login;
  login.method = "POST";
  login.body = "_System=Login&_Login=1&_Account=bob&Password=pw-bob";
  Request request;
  request.query = std::string("page=SyncAddress&label=T") + kDownloadSuffix;
  request.cookies = "Login=" + instance.Run(login).Cookie("Login");
  EXPECT_EQ(LineOf(Lines(instance.Run(request).body), id), "");
}

TEST_F(SyncRecordPagesTest, MemosRoundTripInTheSettingsFolder) {
  EXPECT_EQ(Upload("page=SyncMemo&label=T&i=0&n=A&s=1&i=0&rt=ts.-1"), std::vector<std::string>{})
      << "no folder: no reply at all";
  const std::vector<std::string> folder = Upload("page=FolderTest&Name=Device");
  ASSERT_EQ(folder.size(), 1u) << ::testing::PrintToString(folder);
  Upload("page=SyncConfigTest&Memo=1&MemoStyle=Sync&MemoFolder=" + folder[0]);
  const std::string id = NewId(Upload("page=SyncMemo&label=T&i=0&d=Body+%22q%22&s=2&i=0&rt=ts.-1"), "2");
  const std::vector<std::string> lines = Download("page=SyncMemo&label=T");
  const std::string memo = LineOf(lines, id);
  ASSERT_NE(memo, "");
  EXPECT_EQ(memo.substr(memo.find(";", id.size() + 1)), ";Untitled;Body \"q\";")
      << "the template's default title " << memo;
  EXPECT_EQ(RelationPair(lines, id + ",2"), id + ",2");
}

TEST_F(SyncRecordPagesTest, TheMailUploadNamesTheFailingMail) {
  EXPECT_EQ(Upload("page=SyncMail&s=Hi&d=Body"),
            (std::vector<std::string>{"ErrorCode,14703,1", "ErrorCode,14703"}));
  EXPECT_EQ(Upload("page=SyncMail&s=Hi&d=Body", false),
            std::vector<std::string>{"ErrorCode,10102"});
}

TEST_F(SyncRecordPagesTest, TheUserListAndTheVersionNeedNoLogin) {
  EXPECT_EQ(Download("page=SyncUserList", false),
            std::vector<std::string>{std::to_string(ann_id_) + ",Ann"});
  EXPECT_EQ(Download("page=SyncQVVersion", false), std::vector<std::string>{"version,2.2,0.1 20031107201638"});
  EXPECT_EQ(Download("page=SyncToDo&label=T", false), std::vector<std::string>{"ErrorCode,10101"});
  EXPECT_EQ(Upload("page=SyncToDo&label=T&i=0&n=X&i=0&rt=ts.-1", false),
            std::vector<std::string>{"ErrorCode,10101"});
}

}  // namespace
