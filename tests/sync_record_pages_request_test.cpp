// The to-do, category, address, memo, mail, user-list and version pages of
// the sync clients: qrv4.exe run as CGI against a temporary instance with
// the site's own pages, after a form login. Each upload comes back in its
// download with its relation; the mail upload reports the failing mail;
// the user list and the version answer without a login.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cgi_harness.h"
#include "tests/sync_client_test_support.h"

namespace {


using synctest::Lines;

// The line's fields, each followed by ";", as the client reads them.
std::string Fields(const std::string& line) {
  std::string out;
  for (const std::string& field : synctest::Fields(line)) out += field + ";";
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

class SyncRecordPagesTest : public synctest::SyncClientTest {
 protected:
  void SetUp() override {
    SyncClientTest::SetUp();
    instance_.WritePage(
        "FolderTest", "'$System.ContentType \"text/plain\"\n'set $mf = $Command.MyFolder\n'$newfolder = $mf.Add\n$newfolder\n");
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
  instance_.AddUser("bob", "Bob", "pw-bob");
  cookie_ = synctest::SignIn(instance_, "bob", "pw-bob");
  EXPECT_EQ(LineOf(Download("page=SyncAddress&label=T"), id), "");
}

// A device's contact without a name is refused with the address book's
// code: nothing of the upload is stored, no card appears in the shared
// address book, however often the device sends it, and the card the
// device already has is left as it was.
TEST_F(SyncRecordPagesTest, AnAddressRecordWithoutANameIsRefusedAndMakesNothing) {
  instance_.WritePage("CardCount",
                      "'$System.ContentType \"text/plain\"\n$Address.Person.Cards.Count\n");
  const std::string id = NewId(
      Upload("page=SyncAddress&label=T&i=0&-1=Taro&-9=03-1&s=4&i=0&rt=ts.-1"), "4");
  ASSERT_NE(id, "none");
  const std::vector<std::string> before = Download("page=SyncAddress&label=T");
  const std::vector<std::string> count = Download("page=CardCount");
  struct Case {
    const char* what;
    std::string upload;
  } cases[] = {
      {"no field at all", "i=0&s=5&i=0"},
      {"a telephone alone", "i=0&-9=03-2&s=5&i=0"},
      {"a named record before it", "i=0&-2=Sato&s=6&i=0&-9=03-2&s=5&i=0"},
      {"a change to no name", "i=" + id + "&-9=09-9&i=0"},
  };
  for (const Case& c : cases) {
    for (int time = 0; time < 2; ++time) {
      EXPECT_EQ(Upload("page=SyncAddress&label=T&" + c.upload + "&rt=ts.-1"),
                std::vector<std::string>{"ErrorCode,15215"})
          << c.what;
    }
    EXPECT_EQ(Download("page=CardCount"), count) << c.what << ": no card was made";
    EXPECT_EQ(Download("page=SyncAddress&label=T"), before)
        << c.what << ": the card and its relation are as they were";
  }
  instance_.AddUser("bob", "Bob", "pw-bob");
  cookie_ = synctest::SignIn(instance_, "bob", "pw-bob");
  EXPECT_EQ(Download("page=CardCount"), count) << "Bob sees no new card either";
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
