#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/folders/messages/board_word_index.h"
#include "modules/folders/messages/message_search.h"
#include "modules/folders/messages/message_store.h"
#include "modules/folders/messages/message_test_support.h"
#include "platform/files/file_system.h"
#include "store/maps/object_map.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

constexpr const char* kOrders[] = {"WhatsNew", "SortBySubject", "SortByFrom", "SortBySize"};

struct Board {
  int32_t group;
  int32_t folder;
};
constexpr Board kBoards[] = {{0, 0}, {5, 0}, {0, 9}};

class BoardSearchTest : public MessageTest {
 protected:
  void TearDown() override {
    board_words::SetEnabled(true);
    CBoardSearchRows::SetPlacedAtMost(256);
    MessageTest::TearDown();
  }

  int32_t PostOn(const Board& board, const std::string& subject, const std::string& data) {
    Params({{"Subject", subject}, {"Data", data}});
    const int32_t id =
        PostPublicMessage(GetRequestParameters(), GetRequestUploads(), board.group, board.folder);
    GetRequestParameters().RemoveAll();
    return id;
  }

  // Posts in Japanese and Latin text on three boards by three writers,
  // with follow-ups (which reorder "WhatsNew" and are not searched), posts
  // deleted, a post changed in place, and subjects that are not text.
  void Fill() {
    const char* const subjects[] = {
        "Quarterly report",  "QUARTERLY Results", "報告書の提出",     "ほうこくしょ",
        "ホウコクショ",      "ﾎｳｺｸｼｮ",            "ＲＥＰＯＲＴ full", "Σοφία ΣΟΦΊΑΣ",
        "İstanbul office",   "Straße und STRASSE", "12",              "3.25",
        "会議室の予約",      "lunch menu",         "Lunch Menu",       "東京本社 report"};
    const char* const data[] = {"see the attached figures", "今月の売上報告",
                                "kana カナ かな ｶﾅ",        "no words here",
                                "Meeting at 10",           "σοφίας final sigma"};
    int seconds = 1;
    for (int i = 0; i < 48; ++i) {
      const int32_t writer = i % 3 == 0 ? ann_ : i % 3 == 1 ? ben_ : cid_;
      At(seconds++, writer);
      const std::string subject = std::string(subjects[i % 16]) + (i >= 16 ? " " + std::to_string(i) : "");
      posts_.push_back(PostOn(kBoards[i % 3], subject, data[i % 6]));
    }
    // Follow-ups move their posts up the activity order; their text is not
    // what the board searches.
    for (int i = 0; i < 48; i += 5) {
      At(seconds++, ben_);
      FollowUp(posts_[i], "follow-up only: zebra crossing");
    }
    // Deleted posts: one of each board.
    for (int i : {3, 7, 20}) {
      At(seconds++, ann_);
      ASSERT_TRUE(DeleteMessage(posts_[i], kPublicMessage));
    }
    // Two posts of one request: one activity time, so only the walk knows
    // their order.
    At(seconds++, ann_);
    twins_ = {PostOn(kBoards[0], "twin notice A", "twins"), PostOn(kBoards[0], "twin notice B", "twins")};
    // A post changed in place (a script or a tool may), then committed.
    At(seconds++, ann_);
    CScriptObject* changed = GetMessage(posts_[10], kPublicMessage);
    changed->SetProperty("Data", Value("rewritten: giraffe notes"));
    changed->SetProperty("Subject", Value("Renamed subject"));
    At(seconds++, cid_);
  }

  // The board's order as the page sets it up.
  CObjectMap* Order(const Board& board, const char* order) {
    auto* place = dynamic_cast<CStoreObject*>(FindBoard(board.group, board.folder));
    auto* map = dynamic_cast<CObjectMap*>(place ? place->GetRelationOfKind(order, 4) : nullptr);
    if (!map) return nullptr;
    const std::string name = order;
    map->SetReverse(name == "WhatsNew" || name == "SortBySize");
    map->SetCanIterate(true);
    return map;
  }

  void Prepare(CMessageSearch& search, const std::string& text) {
    search.SetProperty("SearchText", Value(text));
    for (const char* item : {"Subject", "Data", "Creator"}) {
      GetValueCollection(search.GetObject("SearchItems"))->Add(Value(item));
    }
  }

  // What the page lists: the walk over the whole order, each post tested.
  std::vector<int32_t> Walked(CObjectMap* map, CMessageSearch& search) {
    std::vector<int32_t> ids;
    CMapIterator* walk = map->StartIteration();
    while (walk->Next()) {
      CScriptObject* post = walk->Current();
      if (post && search.Matches(post)) ids.push_back(post->GetId());
    }
    return ids;
  }

  // What the page lists through "Rows".
  std::vector<int32_t> Listed(CObjectMap* map, CMessageSearch& search, bool* served,
                              bool* placed = nullptr) {
    CScriptObject* rows = search.RowsOf(map);
    *served = rows != map;
    if (placed) *placed = *served && static_cast<CBoardSearchRows*>(rows)->WasPlaced();
    if (rows == map) return Walked(map, search);
    std::vector<int32_t> ids;
    CObjectEnumerator* walk = GetObjectCollection(rows)->GetEnumerator();
    while (walk->HasNext()) {
      CScriptObject* post = walk->Next();
      if (post && search.Matches(post)) ids.push_back(post->GetId());
    }
    return ids;
  }

  std::vector<int32_t> posts_;
  std::vector<int32_t> twins_;
};

// Every board, order and text: the indexed search lists what the walk
// over every post lists, in the same order.
TEST_F(BoardSearchTest, ListsWhatTheWalkOverEveryPostLists) {
  Fill();
  struct Case {
    const char* text;
    bool served;  // the word index narrows it
  } cases[] = {
      {"report", true},          {"REPORT", true},         {"Report quarterly", true},
      {"\"quarterly report\"", true}, {"報告", true},       {"ほうこく", true},
      {"ホウコク", true},         {"ﾎｳｺｸ", true},           {"ｒｅｐｏｒｔ", true},
      {"ΣΟΦΙΑ", true},           {"σοφίας", true},         {"ΣΟΦΊΑΣ", true},
      {"istanbul", true},        {"İSTANBUL", true},       {"strasse", true},
      {"STRASSE straße", true},  {"12", true},             {"3.25", true},
      {"Ann", true},             {"cid report", true},     {"lunch MENU", true},
      {"zebra", true},           {"giraffe", true},        {"Renamed", true},
      {"figures", true},         {"nothing like this", true}, {"qzxj", true},
      {"a", false},              {"報", false},            {"  ", true},
      {"x \"open phrase", false}, {"twin notice", true},
  };
  // The hits placed by their keys, and found by a walk over the order's
  // entries.
  int placed_searches = 0;
  for (size_t placed_at_most : {size_t{256}, size_t{0}}) {
    CBoardSearchRows::SetPlacedAtMost(placed_at_most);
    for (const Case& c : cases) {
      for (const Board& board : kBoards) {
        for (const char* order : kOrders) {
          SCOPED_TRACE(std::string(c.text) + " on " + std::to_string(board.group) + "/" +
                       std::to_string(board.folder) + " by " + order + ", placing at most " +
                       std::to_string(placed_at_most));
          CObjectMap* map = Order(board, order);
          ASSERT_NE(map, nullptr);
          CMessageSearch by_walk;
          Prepare(by_walk, c.text);
          CMessageSearch by_index;
          Prepare(by_index, c.text);
          bool served = false;
          bool placed = false;
          const std::vector<int32_t> listed = Listed(map, by_index, &served, &placed);
          EXPECT_EQ(listed, Walked(map, by_walk));
          EXPECT_EQ(served, c.served);
          if (placed_at_most == 0) {
            EXPECT_FALSE(placed);
          }
          if (placed) ++placed_searches;
        }
      }
    }
  }
  // Every order's posts are placed by their keys unless two share one
  // (the twins in the activity order of the office board).
  EXPECT_GT(placed_searches, 3 * 4 * 20);
  // The texts that find posts found some, and the follow-ups' text none.
  CObjectMap* office = Order(kBoards[0], "WhatsNew");
  CMessageSearch report;
  Prepare(report, "report");
  EXPECT_EQ(Walked(office, report).size(), 2u);
  CMessageSearch zebra;
  Prepare(zebra, "zebra");
  EXPECT_TRUE(Walked(office, zebra).empty());
}

// A search that finds nothing loads no post; one that finds a few loads
// only the posts the index names.
TEST_F(BoardSearchTest, LoadsOnlyTheNamedPosts) {
  Fill();
  CObjectMap* map = Order(kBoards[0], "SortBySubject");
  CMessageSearch none;
  Prepare(none, "qzxj");
  auto* rows = dynamic_cast<CBoardSearchRows*>(none.RowsOf(map));
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(rows->ids().empty());
  CMessageSearch some;
  Prepare(some, "giraffe");
  rows = dynamic_cast<CBoardSearchRows*>(some.RowsOf(Order(kBoards[1], "SortBySubject")));
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->ids(), std::vector<int32_t>{posts_[10]});
  EXPECT_TRUE(rows->WasPlaced());
  // Two posts under one activity time: the walk over the order's entries
  // tells their order; by subject they are placed.
  CMessageSearch twins;
  Prepare(twins, "twin notice");
  rows = dynamic_cast<CBoardSearchRows*>(twins.RowsOf(Order(kBoards[0], "WhatsNew")));
  ASSERT_NE(rows, nullptr);
  EXPECT_FALSE(rows->WasPlaced());
  EXPECT_EQ(rows->ids().size(), 2u);
  rows = dynamic_cast<CBoardSearchRows*>(twins.RowsOf(Order(kBoards[0], "SortBySubject")));
  ASSERT_NE(rows, nullptr);
  EXPECT_TRUE(rows->WasPlaced());
  EXPECT_EQ(rows->ids(), twins_);
}

// A database without an index (an older program's) has it made at the
// first search; a change by a writer that does not keep it (a tool) makes
// it again; searches that the index cannot serve walk.
TEST_F(BoardSearchTest, AMissingOrStaleIndexIsMadeAgain) {
  Fill();
  CObjectMap* map = Order(kBoards[1], "WhatsNew");
  const std::string index_path = word_index::IndexPath(map->GetDatabase()->GetPath());
  // Nothing searched yet: no index, and commits make none.
  EXPECT_FALSE(platform::GetFileStatus(index_path).exists);
  const int64_t rebuilds = board_words::GetCounts().rebuilds;
  CMessageSearch first;
  Prepare(first, "report");
  bool served = false;
  CMessageSearch walk;
  Prepare(walk, "report");
  EXPECT_EQ(Listed(map, first, &served), Walked(map, walk));
  EXPECT_TRUE(served);
  EXPECT_EQ(board_words::GetCounts().rebuilds, rebuilds + 1);
  EXPECT_TRUE(platform::GetFileStatus(index_path).exists);

  // Commits that keep it: a post and a follow-up are found without making
  // it again.
  At(900, ben_);
  const int32_t kept = PostOn(kBoards[1], "kept up to date", "okapi");
  At(901, cid_);
  FollowUp(kept, "a follow-up");
  At(902, ann_);
  map = Order(kBoards[1], "WhatsNew");
  CMessageSearch okapi;
  Prepare(okapi, "okapi");
  EXPECT_EQ(Listed(map, okapi, &served), std::vector<int32_t>{kept});
  EXPECT_TRUE(served);
  EXPECT_EQ(board_words::GetCounts().rebuilds, rebuilds + 1);

  // Another writer's commit leaves the stamp behind.
  CCommitObserver* keeper = board_words::IndexObserver();
  CObjectDatabase::ReplaceCommitObserver(keeper, nullptr);
  At(1000, ann_);
  const int32_t added = PostOn(kBoards[1], "late report", "added by a tool");
  At(1001, ann_);
  CObjectDatabase::ReplaceCommitObserver(nullptr, keeper);
  map = Order(kBoards[1], "WhatsNew");
  CMessageSearch late;
  Prepare(late, "late report");
  const std::vector<int32_t> listed = Listed(map, late, &served);
  EXPECT_TRUE(served);
  EXPECT_EQ(listed, std::vector<int32_t>{added});
  EXPECT_EQ(board_words::GetCounts().rebuilds, rebuilds + 2);

  // Uncommitted changes and the index switched off: the walk.
  CMessageSearch pending;
  Prepare(pending, "report");
  PostOn(kBoards[1], "pending report", "not committed");
  EXPECT_EQ(pending.RowsOf(map), map);
  board_words::SetEnabled(false);
  EXPECT_EQ(pending.RowsOf(map), map);
}

}  // namespace
