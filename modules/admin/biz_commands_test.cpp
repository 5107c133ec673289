// The news and calendar feed inside a request: when a distribution is due,
// the lock, the import of both feeds with their categories and entries,
// the purge by span, and the administrator's and users' settings.
#include "modules/admin/biz_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "framework/groupware/module_test_support.h"
#include "framework/module_api/module_services.h"
#include "framework/office/admin_access.h"
#include "modules/admin/biz_feed.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/u_string.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

constexpr int32_t kJan10th2024 = 1704844800;  // 2024-01-10 00:00 UTC
constexpr int32_t kHour = 3600;
constexpr int32_t kDay = 86400;

// Runs the commands inside simulated requests. Start begins a new request, which lets a test check
// what the last one left stored; objects fetched before it are looked up again afterwards.
class BizCommandsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    ann_ = AddOfficeUser("ann", "Ann");
    Start(kJan10th2024);
  }
  // A POST by somebody who gave the administrator password.
  void Start(int32_t time, bool post = true) {
    // The time given here is what the commands take as now, so a test moves the clock by starting
    // another request.
    NewRequest(time);
    program_.SetPost(post ? 1 : 0);
    Param("rw", "1");
    root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
    Admin().AssumePasswordGiven();
  }
  CAdminAccess& Admin() { return *static_cast<CAdminAccess*>(root_->GetObject("QVAdmin")); }
  CValue Run(const char* command) { return RunModuleCommand("Biz", command, {}); }
  int Error(const char* command) { return ErrorOf([&] { Run(command); }); }
  CScriptObject* Biz() { return root_->GetObject("Biz"); }
  // The distribution of a feed given as name=value words, in order.
  void Distribute(std::initializer_list<std::pair<const char*, std::string>> feed) {
    // The words keep their order, since the reader gives each field to the last Category or
    // Message before it.
    Params(feed);
    Run("Distribute");
  }
  // A wide text, as the feed's maps are keyed; biz_feed.cpp builds its keys the same way.
  static CValue Key(const char* text) {
    CValue key;
    key.SetUString(CUString::FromLocal(text));
    return key;
  }
  CScriptObject* Feed(const char* name) { return Biz()->GetObject(name); }
  // Null for an entry that is not there. The feed itself must exist, so a distribution has to come
  // before this call.
  CScriptObject* Entry(const char* feed, const char* id) {
    auto* map = static_cast<CMapIndex*>(
        Feed(feed)->GetObject("Messages")->GetInterface(kInterfaceMapIndex));
    return map->OpenRowSet(Key(id));
  }
  CScriptObject* Category(const char* feed, const char* id) {
    auto* map = static_cast<CMapIndex*>(
        Feed(feed)->GetObject("Categories")->GetInterface(kInterfaceMapIndex));
    return map->OpenRowSet(Key(id));
  }
  static CPersistentObject* Relation(CScriptObject* owner, const char* name) {
    return static_cast<CStoreObject*>(owner->GetInterface(kInterfaceNamedLists))->GetRelation(name);
  }
  // Whether the relation of `owner` holds `member` under `key`.
  static bool Holds(CScriptObject* owner, const char* relation, const CValue& key,
                    CScriptObject* member) {
    // Key and member must both match: an entry filed under another time or date fails the check,
    // as does a missing relation.
    CPersistentObject* held = Relation(owner, relation);
    auto* map = held ? static_cast<CMapIndex*>(held->GetInterface(kInterfaceMapIndex)) : nullptr;
    return map != nullptr && map->Contains(key, member->GetId());
  }

  int32_t ann_ = 0;
};

TEST_F(BizCommandsTest, DistributionIsDueByTheStoredTime) {
  EXPECT_EQ(Run("IsDistributeTime").AsInt(), 1) << "no time stored";
  // Offsets from now. Exactly one hour old is not yet due while 61 minutes is, and a stamp in the
  // future holds the feed back up to a day ahead, so 23 hours waits and 25 hours counts as due.
  const struct {
    int32_t stored_offset;
    bool due;
  } cases[] = {
      {-30 * 60, false},          {-61 * 60, true},  {-kHour, false},
      {25 * kHour, true},         {23 * kHour, false}, {0, false},
  };
  for (const auto& c : cases) {
    Biz()->SetPropertyTimeStamp("TimeStamp", kJan10th2024 + c.stored_offset);
    EXPECT_EQ(!Run("IsDistributeTime").IsEmpty(), c.due) << c.stored_offset;
  }
}

TEST_F(BizCommandsTest, TheLockHoldsFiveMinutesAndIsKeptByAGet) {
  // Started as a GET, so that the lock has to reopen the database for writing in order to be kept.
  Start(kJan10th2024, false);
  EXPECT_EQ(Run("Lock").AsInt(), 1);
  EXPECT_TRUE(Run("Lock").IsEmpty()) << "taken a moment ago";
  // The GET's lock was written: the next request still finds it taken.
  Start(kJan10th2024 + 299, false);
  EXPECT_TRUE(Run("Lock").IsEmpty());
  // At 299 seconds the lock still held; at 300 its age is no longer below the limit and it is
  // free.
  Start(kJan10th2024 + 300);
  EXPECT_EQ(Run("Lock").AsInt(), 1);
  // The age is now 300 - 1000 = -700 seconds, and the lock refuses only ages from 0 to 299.
  Biz()->SetPropertyTimeStamp("LTime", kJan10th2024 + 1000);
  EXPECT_EQ(Run("Lock").AsInt(), 1) << "a lock time in the future counts as free";
}

TEST_F(BizCommandsTest, SuspendMovesTheNextDistribution) {
  // The stored time is now plus two hours less than the hour given: 3 gives one hour, and 48 is
  // treated as 24 and gives 22. Both 1 and 2 give now, and 0 changes nothing.
  const struct {
    const char* hour;
    int32_t expected_offset;  // -1: unchanged
  } cases[] = {{"3", kHour}, {"0", -1}, {"48", 22 * kHour}, {"1", 0}, {"2", 0}};
  for (const auto& c : cases) {
    Start(kJan10th2024);
    // A value far from now, so that finding it unchanged shows that the command returned without
    // writing.
    Biz()->SetPropertyTimeStamp("TimeStamp", 1);
    Param("Hour", c.hour);
    Run("Suspend");
    const int32_t stored = Biz()->GetProperty("TimeStamp").AsTimeStamp();
    EXPECT_EQ(stored, c.expected_offset < 0 ? 1 : kJan10th2024 + c.expected_offset) << c.hour;
  }
}

TEST_F(BizCommandsTest, ANewerFeedImportsAndPurgesByTheCategorysSpan) {
  // m1 is dated five days before the feed's time and m2 twelve hours before, so with a span of two
  // days only m1 has to go. Both are imported first and the purge follows the last parameter.
  Distribute({{"ld", "2024/01/10 00:00"}, {"Source", "News"}, {"Category", "c1"}, {"Name", "Tech"},
              {"Span", "2"}, {"Message", "m1"}, {"Subject", "Old"},
              {"TimeStamp", "ts.1704412800"}, {"CategoryID", "c1"}, {"Message", "m2"},
              {"Subject", "New"}, {"TimeStamp", "ts.1704801600"}, {"CategoryID", "c1"}});
  EXPECT_EQ(Entry("News", "m1"), nullptr) << "older than two days";
  CScriptObject* m2 = Entry("News", "m2");
  ASSERT_NE(m2, nullptr);
  EXPECT_STREQ(m2->GetProperty("Subject").AsText(), "New");
  CScriptObject* c1 = Category("News", "c1");
  ASSERT_NE(c1, nullptr);
  EXPECT_TRUE(Holds(c1, "Messages", m2->GetProperty("TimeStamp"), m2));
  EXPECT_TRUE(Holds(Feed("News"), "RootCategories", Key("c1"), c1));
  // "MTime" holds the feed's own time from "ld" and "TimeStamp" the time of the request; they
  // agree here because both are midnight of 10 January.
  EXPECT_EQ(Biz()->GetProperty("MTime").AsTimeStamp(), kJan10th2024);
  EXPECT_EQ(Biz()->GetProperty("TimeStamp").AsTimeStamp(), kJan10th2024);

  // The same feed time again brings nothing new: only "MTime" is written.
  Start(kJan10th2024 + kHour);
  Distribute({{"ld", "2024/01/10 00:00"}, {"Source", "News"}, {"Message", "m3"},
              {"Subject", "x"}});
  EXPECT_EQ(Entry("News", "m3"), nullptr);
  EXPECT_EQ(Biz()->GetProperty("TimeStamp").AsTimeStamp(), kJan10th2024);

  // A span that is no integer keeps seven days.
  Start(kJan10th2024 + kHour);
  Distribute({{"ld", "2024/01/15 00:00"}, {"Source", "News"}, {"Category", "c1"},
              {"Span", "abc"}});
  // m2 dates from 9 January 12:00, so seven days keep it until 16 January 12:00; the earlier span
  // of two days would have dropped it by 15 January.
  EXPECT_NE(Entry("News", "m2"), nullptr);
  Start(kJan10th2024 + kHour);
  Distribute({{"ld", "2024/01/17 00:00"}, {"Source", "News"}});
  EXPECT_EQ(Entry("News", "m2"), nullptr) << "past seven days";
}

TEST_F(BizCommandsTest, SpansAreClampedAndOnlyAFeedWithATimePurges) {
  const struct {
    const char* span;
    int32_t kept_days;
  } cases[] = {{"500", 100}, {"-5", 0}, {"abc", 7}, {"3", 3}};
  int n = 0;
  for (const auto& c : cases) {
    // Each case gets a category of its own, so that the span of an earlier case does not apply to
    // its entries.
    const std::string category = "c" + std::to_string(++n);
    Start(kJan10th2024);
    // Entries one second inside and one second outside the span before
    // the feed's time, one exactly at it.
    const int32_t reference = 1800000000;
    const int32_t keep = c.kept_days * kDay;
    // An entry expires once its time plus the span is no later than the feed's time: "in" comes to
    // the reference plus one second and stays, "out" comes to exactly the reference and goes.
    Distribute({{"Source", "News"}, {"Category", category}, {"Span", c.span},
                {"Message", category + "in"}, {"Subject", "in"},
                {"TimeStamp", "ts." + std::to_string(reference - keep + 1)},
                {"CategoryID", category}, {"Message", category + "out"}, {"Subject", "out"},
                {"TimeStamp", "ts." + std::to_string(reference - keep)},
                {"CategoryID", category}});
    EXPECT_NE(Entry("News", (category + "out").c_str()), nullptr) << "no ld: no purge";
    Start(kJan10th2024);
    // Each case sends the same "ld"; with "MTime" left from the case before, the feed would count
    // as old and purge nothing.
    Biz()->ResetProperty("MTime");
    Param("ld", "2027/01/15 08:00");  // 1800000000
    Run("Distribute");
    EXPECT_NE(Entry("News", (category + "in").c_str()), nullptr) << c.span;
    EXPECT_EQ(Entry("News", (category + "out").c_str()), nullptr) << c.span;
  }
}

TEST_F(BizCommandsTest, EntriesAreChangedRemovedAndFiledOnlyWithTheirKey) {
  // m1 has its time before its category and gets filed, m2 names its category too early, and m3
  // has neither.
  Distribute({{"Source", "News"}, {"Category", "c1"}, {"Message", "m1"}, {"Subject", "One"},
              {"URL", "https://example.org/1"}, {"Image", "javascript:alert(1)"},
              {"Extract", "<b>x</b>"}, {"TimeStamp", "2024/01/09 10:00"}, {"CategoryID", "c1"},
              {"Message", "m2"}, {"Subject", "Two"}, {"URL", "javascript:alert(2)"},
              {"CategoryID", "c1"}, {"TimeStamp", "ts.1704801600"}, {"Message", "m3"},
              {"Subject", "Three"}});
  CScriptObject* m1 = Entry("News", "m1");
  ASSERT_NE(m1, nullptr);
  EXPECT_STREQ(m1->GetProperty("URL").AsText(), "https://example.org/1");
  EXPECT_TRUE(m1->GetProperty("Image").IsEmpty()) << "only linkable addresses are kept";
  EXPECT_STREQ(m1->GetProperty("Extract").AsText(), "<b>x</b>");
  // The text is read in the server's zone, which is UTC here: 10:00 on 9 January is fourteen hours
  // before kJan10th2024.
  EXPECT_EQ(m1->GetProperty("TimeStamp").AsTimeStamp(), 1704794400);
  CScriptObject* c1 = Category("News", "c1");
  EXPECT_TRUE(Holds(c1, "Messages", m1->GetProperty("TimeStamp"), m1));
  CScriptObject* m2 = Entry("News", "m2");
  EXPECT_TRUE(m2->GetProperty("URL").IsEmpty());
  EXPECT_EQ(Relation(m2, "Category"), nullptr) << "CategoryID came before TimeStamp";
  EXPECT_STREQ(m2->GetProperty("CategoryID").AsText(), "c1");

  // Sent again: an empty subject removes the entry, a new category refiles.
  Start(kJan10th2024);
  // m2 is filed this time although the feed sends no time, because the one stored by the first
  // feed serves as the key. "c2" comes first, since a category must exist when an entry names it.
  Distribute({{"Source", "News"}, {"Category", "c2"}, {"Message", "m1"}, {"Subject", ""},
              {"Message", "m3"}, {"Subject", ""}, {"Message", "m2"}, {"CategoryID", "c2"}});
  EXPECT_EQ(Entry("News", "m1"), nullptr);
  EXPECT_EQ(Entry("News", "m3"), nullptr);
  m2 = Entry("News", "m2");
  ASSERT_NE(m2, nullptr);
  EXPECT_EQ(Relation(m2, "Category")->GetId(), Category("News", "c2")->GetId());
  EXPECT_STREQ(m2->GetProperty("Subject").AsText(), "Two");
}

TEST_F(BizCommandsTest, CategoriesMoveBetweenParentsButNeverBelowThemselves) {
  Distribute({{"Source", "Calendar"}, {"Category", "fairs"}, {"Name", "Fairs"},
              {"Category", "tokyo"}, {"ParentID", "fairs"}, {"Category", "osaka"},
              {"ParentID", "missing"}});
  CScriptObject* fairs = Category("Calendar", "fairs");
  CScriptObject* tokyo = Category("Calendar", "tokyo");
  CScriptObject* osaka = Category("Calendar", "osaka");
  EXPECT_TRUE(Holds(fairs, "Categories", Key("tokyo"), tokyo));
  EXPECT_FALSE(Holds(Feed("Calendar"), "RootCategories", Key("tokyo"), tokyo));
  EXPECT_TRUE(Holds(Feed("Calendar"), "RootCategories", Key("osaka"), osaka))
      << "its parent is not there";

  Start(kJan10th2024);
  // fairs below tokyo would make fairs its own ancestor: skipped.
  Distribute({{"Source", "Calendar"}, {"Category", "fairs"}, {"ParentID", "tokyo"},
              {"Category", "osaka"}, {"ParentID", "fairs"}});
  fairs = Category("Calendar", "fairs");
  tokyo = Category("Calendar", "tokyo");
  osaka = Category("Calendar", "osaka");
  // Tokyo's parent is fairs, so the walk up from tokyo meets fairs and the move is dropped before
  // anything is stored; fairs remains at the top.
  EXPECT_TRUE(Holds(Feed("Calendar"), "RootCategories", Key("fairs"), fairs));
  EXPECT_TRUE(Holds(fairs, "Categories", Key("osaka"), osaka)) << "osaka still had no parent";

  Start(kJan10th2024);
  Distribute({{"Source", "Calendar"}, {"Category", "tokyo"}, {"ParentID", ""},
              {"Category", "osaka"}, {"ParentID", "tokyo"}});
  fairs = Category("Calendar", "fairs");
  tokyo = Category("Calendar", "tokyo");
  osaka = Category("Calendar", "osaka");
  EXPECT_TRUE(Holds(Feed("Calendar"), "RootCategories", Key("tokyo"), tokyo));
  EXPECT_TRUE(tokyo->GetProperty("ParentID").IsEmpty());
  EXPECT_TRUE(Holds(tokyo, "Categories", Key("osaka"), osaka));
  EXPECT_FALSE(Holds(fairs, "Categories", Key("osaka"), osaka));
}

TEST_F(BizCommandsTest, CalendarEntriesTakeDatesAndArePurgedByDate) {
  // Without "ld" nothing is purged here. The dates come as a date text, a timestamp, a date value
  // and an unreadable text; the timestamp is midnight of 10 January.
  Distribute({{"Source", "Calendar"}, {"Category", "k"}, {"Span", "1"}, {"Message", "a"},
              {"Subject", "A"}, {"Date", "2024/01/08"}, {"CategoryID", "k"}, {"Message", "b"},
              {"Subject", "B"}, {"Date", "ts.1704844800"}, {"CategoryID", "k"},
              {"Message", "c"}, {"Subject", "C"}, {"Date", "da.2024.1.9"},
              {"CategoryID", "k"}, {"Message", "d"}, {"Subject", "D"}, {"Date", "not a date"}});
  EXPECT_EQ(Entry("Calendar", "b")->GetProperty("Date").AsDate().day, 10);
  EXPECT_TRUE(Entry("Calendar", "d")->GetProperty("Date").IsEmpty());
  Start(kJan10th2024);
  // Noon of 10 January less a span of one day gives 9 January. The hour plays no part, and an
  // entry dated on the cut-off itself is kept.
  Distribute({{"ld", "2024/01/10 12:00"}, {"Source", "Calendar"}});
  EXPECT_EQ(Entry("Calendar", "a"), nullptr) << "before the cut-off of 9 January";
  EXPECT_NE(Entry("Calendar", "c"), nullptr);
  EXPECT_NE(Entry("Calendar", "b"), nullptr);
}

TEST_F(BizCommandsTest, SettingsSubscriptionsAndReadMarks) {
  // "none" hides the feed and suspends it, "Link" only suspends it, and "All", like any other
  // word, clears both.
  const struct {
    const char* level;
    bool hidden;
    bool suspended;
  } cases[] = {{"none", true, true}, {"Link", false, true}, {"All", false, false}};
  for (const auto& c : cases) {
    Start(kJan10th2024);
    Param("Level", c.level);
    Run("SetGeneral");
    Start(kJan10th2024);
    EXPECT_EQ(!root_->GetObject("Config")->GetProperty("HideBiz").IsEmpty(), c.hidden) << c.level;
    EXPECT_EQ(!Biz()->GetObject("Config")->GetProperty("Suspend").IsEmpty(), c.suspended);
  }

  Start(kJan10th2024);
  LogIn(ann_);
  Params({{"News", "c2"}, {"Calendar", "k"}, {"News", "c1"}});
  Run("Subscribe");
  Param("ID", "7");
  Run("UpdateAccessTime");
  Start(kJan10th2024 + 60);
  LogIn(ann_);
  Param("ID", "7");
  Run("UpdateAccessTime");
  CScriptObject* mine = root_->GetObject("Personal")->GetObject("Biz");
  CValueCollection* news = GetValueCollection(mine->GetObject("SubscribeNews"));
  ASSERT_EQ(news->GetCount(), 2);
  EXPECT_STREQ(news->Item(0).AsText(), "c2");
  EXPECT_STREQ(news->Item(1).AsText(), "c1");
  EXPECT_EQ(GetValueCollection(mine->GetObject("SubscribeCalendar"))->GetCount(), 1);
  auto* read = dynamic_cast<CRecord*>(mine->GetObject("Read"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetField(7).AsTimeStamp(), kJan10th2024 + 60);
}

TEST_F(BizCommandsTest, ChangesForEveryoneNeedTheAdministrator) {
  // With an administrator password on file, a request that has not given it is answered with the
  // login page, which arrives as a thrown text rather than as an integer error.
  std::ofstream(instance_ + "/qrv4v2/data/admin", std::ios::binary)
      << "0cc175b9c0f1b6a831c399e269772661\r\n";
  for (const char* command : {"Lock", "Distribute", "Suspend", "SetGeneral"}) {
    NewRequest(kJan10th2024);
    Param("rw", "1");
    Params({{"Source", "News"}, {"Message", "m"}, {"Subject", "s"}, {"Hour", "3"}});
    try {
      Run(command);
      ADD_FAILURE() << command << ": no administrator check";
    } catch (const std::string& page) {
      EXPECT_EQ(page, "LoginAdmin") << command;
    }
  }
  // The refused commands left neither a lock time nor a feed behind, so the check has to come
  // before their first write.
  Start(kJan10th2024);
  EXPECT_TRUE(Biz()->GetProperty("LTime").IsEmpty());
  EXPECT_EQ(Biz()->GetObject("News"), nullptr);
  // Hiding the feed writes the office settings: without rw=1 they would
  // be left out of the commit.
  NewRequest(kJan10th2024);
  // The password is taken as given, so that the error comes from the missing write mode and not
  // from the administrator check.
  Admin().AssumePasswordGiven();
  Param("Level", "None");
  EXPECT_EQ(Error("SetGeneral"), 403);
}

CScriptObject* news_list = nullptr;
CScriptObject* NewsList() { return news_list; }

TEST_F(BizCommandsTest, NewsCategoriesAreFoundWithoutMakingAnything) {
  EXPECT_EQ(FindNewsCategory("c1"), nullptr);
  EXPECT_EQ(Biz()->GetObject("News"), nullptr) << "the lookup made nothing";
  Distribute({{"Source", "News"}, {"Category", "c1"}});
  ASSERT_NE(FindNewsCategory("c1"), nullptr);
  EXPECT_STREQ(FindNewsCategory("c1")->GetProperty("CategoryID").AsText(), "c1");
  EXPECT_EQ(FindNewsCategory("c9"), nullptr);

  EXPECT_TRUE(Run("GetPublicNews").IsEmpty()) << "no list installed";
  news_list = Biz();
  SetNewsWhatsNewList(&NewsList);
  EXPECT_EQ(Run("GetPublicNews").AsObject(), Biz());
  // The hook outlives the test; left in place it would hand later tests an object of a finished
  // one.
  SetNewsWhatsNewList(nullptr);
}

}  // namespace
