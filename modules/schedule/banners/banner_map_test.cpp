// The banner map: spans of days, their checks, lookups by any day, the view
// and its window, removal, moves and a tree that has split.
#include "modules/schedule/banners/banner_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/schedule/banners/anniversary_map.h"
#include "modules/schedule/banners/banner_node.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/base/error_of.h"
#include "store/base/scratch_dir.h"
#include "store/objects/object_database.h"
#include "store/objects/store_object.h"
#include "store/values/value_list.h"

namespace {

// Gives each test a new database in a scratch directory, with an empty map as its root object
// "Holidays". The helpers add named records under spans and read them back through the map's view.
class BannerMapTest : public ::testing::Test {
 protected:
  static constexpr int32_t kReadWrite = 3;

  // Reads class_name_ and path_, so a test can change both and call it again to get a map of
  // another class.
  void SetUp() override {
    ASSERT_TRUE(db_.Create(path_, kReadWrite));
    map_ = dynamic_cast<CBannerMap*>(db_.CreateObject(class_name_));
    ASSERT_NE(map_, nullptr);
    // AddSpan answers 0 for a map that is not stored, so the map is made a root object before any
    // test adds to it. Reopen finds it again by the same name.
    ASSERT_TRUE(db_.SetRootObject("Holidays", map_));
  }

  CStoreObject* NewRecord(const char* name) {
    auto* record = static_cast<CStoreObject*>(db_.CreateObject("Object"));
    record->SetPropertyChars("Name", name, -1);
    return record;
  }
  // A span from (y, m, d1) to (y, m, d2); the error it throws, 0 when added,
  // -1 when refused without one.
  int AddSpan(const CValue& start, const CValue& end, const char* name = "span") {
    CValueList span;
    span.Add(start);
    span.Add(end);
    int32_t added = 0;
    // A throw leaves added at 0, so the error is looked at first; only a call without an error is
    // judged by its answer.
    const int error = ErrorOf([&] { added = map_->AddSpan(span, NewRecord(name)); });
    return error != 0 ? error : (added == 1 ? 0 : -1);
  }
  int AddMay(int first, int last, const char* name = "span") {
    return AddSpan(DateValue(2024, 5, first), DateValue(2024, 5, last), name);
  }
  // Answers an empty text when no span covers the day, which lets tests check for a free day with
  // the same helper.
  std::string NameOn(const CValue& day) {
    CScriptObject* view = map_->ViewAt(day);
    return view ? view->GetProperty("Name").AsText() : "";
  }
  // The first day of every span, in iteration order.
  std::vector<int> IteratedDays() {
    std::vector<int> days;
    // Iteration is switched on each time because the map's flags are not stored and would be lost
    // by Reopen.
    map_->SetProperty("CanIterate", CValue(1));
    for (CMapIterator* walk = map_->StartIteration(); walk->Next();) {
      // Each step re-points the same view, so the day is taken out before the walk goes on.
      days.push_back(walk->Current()->GetProperty("SetDate").AsDate().day);
    }
    return days;
  }
  // Commits and loads everything anew, so what follows is read from the stored form. Views and
  // records obtained earlier belong to the closed database and must not be used afterwards; map_
  // is replaced here.
  void Reopen() {
    ASSERT_TRUE(db_.Commit(true));
    db_.Close();
    ASSERT_TRUE(db_.Open(path_, kReadWrite));
    map_ = dynamic_cast<CBannerMap*>(db_.GetRootObject("Holidays"));
    ASSERT_NE(map_, nullptr);
  }

  const char* class_name_ = "BannerMap";
  // Declared before path_, which is built from it, and before db_, so that the database is
  // destroyed while the directory still exists.
  ScratchDir dir_;
  std::string path_ = dir_.Path("banner.odb");
  CObjectDatabase db_;
  CBannerMap* map_ = nullptr;
};

TEST_F(BannerMapTest, NewSpansAreCheckedDayByDayAgainstTheStoredOnes) {
  ASSERT_EQ(AddMay(1, 5), 0);
  CValue text;
  text.SetText("2024.5.9");
  CValue unset_date;
  // A date value holding the null date passes the type check in SpanOfList and is refused by
  // CheckSpanFree with 10401. A null value or a text fails the type check, so AddSpan answers 0
  // and the helper gives -1.
  unset_date.SetDate(CDate::Null());
  struct Case {
    const char* what;
    CValue start, end;
    int result;
  } cases[] = {
      {"a day inside 1-5 May", DateValue(2024, 5, 3), DateValue(2024, 5, 3), 10412},
      {"a span reaching into it", DateValue(2024, 4, 28), DateValue(2024, 5, 1), 10412},
      {"start after end", DateValue(2024, 5, 20), DateValue(2024, 5, 10), 10411},
      {"an unset end", DateValue(2024, 5, 20), unset_date, 10401},
      {"a null end", DateValue(2024, 5, 20), CValue(), -1},
      {"an invalid end", DateValue(2024, 5, 20), DateValue(2024, 2, 30), 10401},
      {"an item that is no date", DateValue(2024, 5, 20), text, -1},
      {"the day after", DateValue(2024, 5, 6), DateValue(2024, 5, 6), 0},
  };
  // Only the last case adds a span, so every case before it meets just 1-5 May. The count shows
  // that a refused span is not counted.
  for (const Case& c : cases) {
    const int32_t count = map_->GetCount();
    EXPECT_EQ(AddSpan(c.start, c.end), c.result) << c.what;
    EXPECT_EQ(map_->GetCount(), count + (c.result == 0 ? 1 : 0)) << c.what;
  }
  // The map index's Add makes a one-day span.
  ASSERT_EQ(map_->Add(DateValue(2024, 6, 1), NewRecord("June")), 1);
  CScriptObject* view = map_->ViewAt(DateValue(2024, 6, 1));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetProperty("SetDate").AsDate().Compare(MakeDate(2024, 6, 1)), 0);
  EXPECT_EQ(view->GetProperty("EndDate").AsDate().Compare(MakeDate(2024, 6, 1)), 0);
  EXPECT_EQ(ErrorOf([&] { map_->Add(DateValue(2024, 6, 1), NewRecord("again")); }), 10412);
  // An integer that reads like a date is still no date value, so Add answers 0 without throwing.
  EXPECT_EQ(map_->Add(CValue(20240601), NewRecord("number")), 0) << "no date key";
}

TEST_F(BannerMapTest, RemovingAnyDayTakesTheWholeSpanAndItsRecord) {
  ASSERT_EQ(AddMay(1, 5, "Golden week"), 0);
  ASSERT_EQ(AddMay(8, 8, "Other"), 0);
  Reopen();
  CScriptObject* view = map_->ViewAt(DateValue(2024, 5, 4));
  ASSERT_NE(view, nullptr);
  // The id is kept because the view cannot name the record once it is deleted.
  const int32_t record_id = view->GetId();
  EXPECT_TRUE(map_->ContainsKey(DateValue(2024, 5, 1)));
  EXPECT_FALSE(map_->ContainsKey(DateValue(2024, 5, 6)));
  EXPECT_FALSE(map_->ContainsKey(CValue())) << "no day";

  // 3 May is neither end of the span, so this shows that the removal goes by coverage and not by
  // the start day.
  EXPECT_EQ(map_->RemoveDay(DateValue(2024, 5, 3)), 1);
  EXPECT_EQ(map_->RemoveDay(DateValue(2024, 5, 3)), 0) << "nothing left there";
  Reopen();
  EXPECT_EQ(map_->GetCount(), 1);
  EXPECT_FALSE(map_->ContainsKey(DateValue(2024, 5, 1)));
  EXPECT_EQ(db_.LoadObject(record_id), nullptr) << "the record is deleted";
  EXPECT_EQ(NameOn(DateValue(2024, 5, 8)), "Other");
  EXPECT_EQ(AddMay(1, 1), 0) << "1 May is free again";
}

TEST_F(BannerMapTest, EveryLookupAnswersTheOneViewOnTheLatestEntry) {
  ASSERT_EQ(AddMay(1, 5, "first"), 0);
  ASSERT_EQ(AddMay(10, 10, "second"), 0);
  CScriptObject* a = map_->ViewAt(DateValue(2024, 5, 2));
  CScriptObject* b = map_->OpenRowSet(DateValue(2024, 5, 10));
  EXPECT_EQ(a, b);
  // Read through the older pointer on purpose: the second lookup has moved the shared view, so a
  // no longer shows the first span.
  EXPECT_EQ(std::string(a->GetProperty("Name").AsText()), "second");
  // 3 May is covered, but by the first span, while the id is that of the second; day and member
  // must both match.
  EXPECT_EQ(map_->GetMember(DateValue(2024, 5, 3), b->GetId()), nullptr) << "another member";
  EXPECT_EQ(map_->GetObject("RowSet"), nullptr);
}

TEST_F(BannerMapTest, SpanCountsTheWindowsDaysOnTheWindowStartOrTheSpanStart) {
  ASSERT_EQ(AddMay(1, 5), 0);
  CValue text;
  text.SetText("da.2024.5.3");
  // The count is the overlap of window and span. Seven days from 30 April run to 6 May and hold
  // all of 1-5 May, giving 5; seven days from 3 May share 3, 4 and 5 May, giving 3. A window from
  // 6 May gives 5 - 6 + 1 = 0. Zero is an integer answer, while a view standing on neither start
  // day answers null.
  struct Case {
    const char* what;
    CDate window;
    int32_t days;
    int view_day;  // 0: a view reached by iteration
    int32_t span;  // -1: null
  } cases[] = {
      {"from 30 April, on the span's start", MakeDate(2024, 4, 30), 7, 1, 5},
      {"from 30 April, inside the span", MakeDate(2024, 4, 30), 7, 2, -1},
      {"from 30 April, by iteration", MakeDate(2024, 4, 30), 7, 0, -1},
      {"from 3 May, on the window's start", MakeDate(2024, 5, 3), 7, 3, 3},
      {"from 3 May, on the span's start", MakeDate(2024, 5, 3), 7, 1, 3},
      {"no days", MakeDate(2024, 5, 3), 0, 1, 0},
      {"a window after the span", MakeDate(2024, 5, 6), 7, 1, 0},
  };
  for (const Case& c : cases) {
    CValue window;
    window.SetDate(c.window);
    map_->SetProperty("SetDate", window);
    map_->SetProperty("setdate", text);  // not a date: ignored
    map_->SetProperty("Days", CValue(c.days));
    CScriptObject* view = nullptr;
    if (c.view_day == 0) {
      CMapIterator* walk = map_->StartIteration();
      // The flag is set after StartIteration but before the first Next.
      map_->SetProperty("CanIterate", CValue(1));
      ASSERT_TRUE(walk->Next());
      view = walk->Current();
    } else {
      view = map_->ViewAt(DateValue(2024, 5, c.view_day));
    }
    ASSERT_NE(view, nullptr) << c.what;
    // The reference can be to the shared CValue::Result, so it is checked before another property
    // is read.
    const CValue& span = view->GetProperty("Span");
    if (c.span < 0) {
      EXPECT_EQ(span.GetType(), CValue::kNull) << c.what;
    } else {
      EXPECT_EQ(span.GetType(), CValue::kInt) << c.what;
      EXPECT_EQ(span.AsInt(), c.span) << c.what;
    }
  }
}

TEST_F(BannerMapTest, AnAnniversaryIsFoundByMonthAndDayOfAnyYear) {
  class_name_ = "AnniversaryMap";
  // The fixture has already opened a database with a plain banner map; it is closed and a second
  // file is used for the anniversary map.
  db_.Close();
  path_ = dir_.Path("anniversary.odb");
  SetUp();
  ASSERT_NE(dynamic_cast<CAnniversaryMap*>(map_), nullptr);
  ASSERT_EQ(AddSpan(DateValue(0, 3, 14), DateValue(0, 3, 14), "Pi"), 0);
  Reopen();
  EXPECT_EQ(std::string(map_->GetClassName()), "AnniversaryMap");
  CScriptObject* view = map_->OpenRowSet(DateValue(2031, 3, 14));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view->GetProperty("Name").AsText()), "Pi");
  // CAnniversaryMap overrides only the row-set lookup, so ContainsKey searches for the year 2031
  // itself and finds nothing.
  EXPECT_FALSE(map_->ContainsKey(DateValue(2031, 3, 14))) << "other operations take the key as is";
  EXPECT_TRUE(map_->ContainsKey(DateValue(0, 3, 14)));
  EXPECT_EQ(map_->OpenRowSet(DateValue(2031, 3, 15)), nullptr);
}

TEST_F(BannerMapTest, RemoveBeforeTakesOnlySpansEndingBeforeTheDay) {
  EXPECT_EQ(map_->RemoveBefore(MakeDate(2024, 5, 10)), 0) << "an empty map";
  // Added out of date order, so the iteration below also shows that the tree sorts them.
  ASSERT_EQ(AddMay(20, 20), 0);
  ASSERT_EQ(AddMay(1, 5), 0);
  ASSERT_EQ(AddMay(8, 12), 0);
  EXPECT_EQ(map_->RemoveBefore(CDate::Null()), 0);
  // 1-5 May ends before the 10th and goes; 8-12 May begins before it but ends after it and stays.
  EXPECT_EQ(map_->RemoveBefore(MakeDate(2024, 5, 10)), 1);
  EXPECT_EQ(IteratedDays(), (std::vector<int>{8, 20}));
  // The earliest span now starts on 8 May, so the call answers 1 before it collects anything.
  EXPECT_EQ(map_->RemoveBefore(MakeDate(2024, 5, 1)), 1) << "nothing before";
  EXPECT_EQ(map_->GetCount(), 2);
}

TEST_F(BannerMapTest, ARefusedMoveLeavesTheSpanWhereItWas) {
  ASSERT_EQ(AddMay(1, 5, "moving"), 0);
  ASSERT_EQ(AddMay(10, 12, "fixed"), 0);
  const int32_t id = map_->ViewAt(DateValue(2024, 5, 1))->GetId();
  CValueList same;
  same.Add(DateValue(2024, 5, 1));
  same.Add(DateValue(2024, 5, 5));
  // An unchanged span answers 1 before the tree is touched; otherwise it would be taken out and
  // put in again.
  EXPECT_EQ(map_->MoveSpan(MakeDate(2024, 5, 2), id, same), 1);

  CValueList onto;
  onto.Add(DateValue(2024, 5, 9));
  onto.Add(DateValue(2024, 5, 11));
  // 9-11 May shares two days with the fixed span. The check runs after the old entry has left the
  // tree, so MoveSpan must put 1-5 May back before it passes the error on.
  EXPECT_EQ(ErrorOf([&] { map_->MoveSpan(MakeDate(2024, 5, 2), id, onto); }), 10412);
  EXPECT_EQ(NameOn(DateValue(2024, 5, 3)), "moving");
  EXPECT_EQ(NameOn(DateValue(2024, 5, 9)), "");
  EXPECT_EQ(map_->GetCount(), 2);

  // A move may overlap the span's own old days; ChangeKey moves to one day.
  CValueList later;
  later.Add(DateValue(2024, 5, 3));
  later.Add(DateValue(2024, 5, 7));
  // 3-7 May shares 3, 4 and 5 May with the old span, which is no conflict because the old entry is
  // removed before the new span is checked.
  EXPECT_EQ(map_->MoveSpan(MakeDate(2024, 5, 5), id, later), 1);
  EXPECT_EQ(NameOn(DateValue(2024, 5, 2)), "");
  EXPECT_EQ(NameOn(DateValue(2024, 5, 7)), "moving");
  // 4 May lies inside the moved span 3-7 May, and any covered day will do as the old key.
  EXPECT_EQ(map_->ChangeKey(DateValue(2024, 5, 4), id, DateValue(2024, 5, 30)), 1);
  EXPECT_EQ(NameOn(DateValue(2024, 5, 30)), "moving");
  EXPECT_EQ(map_->ChangeKey(CValue(3), id, DateValue(2024, 5, 31)), 0) << "no date key";
  EXPECT_EQ(map_->GetCount(), 2);
}

TEST_F(BannerMapTest, IteratesFromTheEarliestSpanOrWithReverseFromTheLatest) {
  ASSERT_EQ(AddMay(10, 11), 0);
  ASSERT_EQ(AddMay(1, 2), 0);
  ASSERT_EQ(AddMay(20, 20), 0);
  EXPECT_EQ(IteratedDays(), (std::vector<int>{1, 10, 20}));
  map_->SetProperty("Reverse", CValue(1));
  EXPECT_EQ(IteratedDays(), (std::vector<int>{20, 10, 1}));
}

TEST_F(BannerMapTest, AfterASplitALookupLoadsOnlyTheChildThatCoversTheDay) {
  // 101 one-day spans, a day apart: the root splits at 50.
  CDate day = MakeDate(2024, 1, 1);
  std::vector<CDate> days;
  for (int i = 0; i < 101; ++i) {
    CValue key;
    key.SetDate(day);
    ASSERT_EQ(AddSpan(key, key), 0);
    days.push_back(day);
    // Steps of two days leave a free day after each span, which the gap checks below rely on.
    day.AddDays(2);
  }
  // Reopening drops the nodes loaded while adding, so FindLoaded below tells which child the
  // lookup itself brought in.
  Reopen();
  CObjectMapNode* root = map_->LoadRootNode();
  ASSERT_EQ(root->GetLevel(), 1);
  ASSERT_EQ(root->GetEntryCount(), 2);
  CObjectMapNode* found_in = nullptr;
  ASSERT_NE(map_->FindCovering(days[90], 0, &found_in), nullptr);
  // Must be checked before the loop over all days, whose lookups also need the first child.
  EXPECT_EQ(root->GetEntry(0)->FindLoaded(&db_), nullptr) << "the first child stays on disk";
  EXPECT_EQ(root->GetEntry(1)->FindLoaded(&db_), found_in);
  for (const CDate& d : days) {
    CValue key;
    key.SetDate(d);
    EXPECT_TRUE(map_->ContainsKey(key)) << d.month << "/" << d.day;
    CDate gap = d;
    gap.AddDays(1);
    key.SetDate(gap);
    // The day after each span lies between two entries or past the last one, so a lookup that
    // merely took the nearest entry would fail here.
    EXPECT_FALSE(map_->ContainsKey(key));
  }
  EXPECT_EQ(map_->FindCovering(CDate::Null(), 0), nullptr);
  // Removing every span empties the tree; the map takes new spans again.
  for (const CDate& d : days) {
    CValue key;
    key.SetDate(d);
    ASSERT_EQ(map_->RemoveDay(key), 1);
  }
  EXPECT_EQ(map_->GetCount(), 0);
  // Adding again checks that the map can still take a span after its last one has been removed.
  EXPECT_EQ(AddMay(1, 5), 0);
}

}  // namespace
