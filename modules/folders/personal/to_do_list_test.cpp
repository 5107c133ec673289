/*
 * Checks the personal to-do list, from the calls that make, change, finish and delete items to the
 * order of its listings, against a test store with two users. SetUp adds the users and logs Mia
 * in; Next ends a request and starts another, so a test can see what lasts beyond the request that
 * stored it. Items are made open through Add, finished through SetToDoItemsFinished or
 * ModifyToDoItem, and read back by id. The listing tests set order, filter and search on a
 * relation and compare the walked names; those settings stay on the relation, so later steps of a
 * request work under them.
 */
#include "modules/folders/personal/to_do_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/groupware/module_test_support.h"
#include "modules/folders/personal/to_do_item.h"
#include "modules/folders/personal/to_do_keys.h"
#include "modules/folders/personal/to_do_relation.h"
#include "store/objects/map_index.h"
#include "store/objects/object_collection.h"
#include "store/objects/store_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/date.h"
#include "store/values/value_collection.h"

namespace {

using Strings = std::vector<std::string>;

// 2024-03-01 20:00:00 UTC, and the same hour of the following days.
constexpr int32_t kMarch1Evening = 1709323200;
constexpr int32_t kDay = 86400;

// Takes an impossible day such as 30 February as it is, which the tests use to make a date that is
// not valid.
CDate Date(int year, int month, int day) {
  CDate date;
  date.Set(year, month, day);
  return date;
}

// Limits are counted from the current day, so the cases that turn on being late hold on whatever
// day the test runs.
CDate TodayPlus(int32_t days) {
  CDate date;
  EXPECT_TRUE(date.SetToday());
  if (days != 0) date.AddDays(days);
  return date;
}

// The interface pointer is cast unchecked, so the object must be one that offers the named lists,
// as the items here do.
CStoreObject* Stored(CScriptObject* object) {
  return static_cast<CStoreObject*>(object->GetInterface(kInterfaceNamedLists));
}

int32_t CountOf(CScriptObject* collection) { return GetObjectCollection(collection)->GetCount(); }

class ToDoListTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so the failure is
    // asked for here before users are added to a store that may not be ready.
    if (HasFatalFailure()) return;
    mia_ = AddOfficeUser("mia", "Mia");
    ann_ = AddOfficeUser("ann", "Ann");
    // Commits the two users before the test body runs and leaves Mia logged in.
    Next(mia_);
  }
  // Commits and starts the next request as that user.
  void Next(int32_t user, int32_t request_time = 0) {
    NewRequest(request_time);
    LogIn(user);
  }

  // Makes an open item, as it passes false for finished; the default CDate stands for no limit.
  static int32_t Add(const char* name, const char* category = "", CDate limit = CDate(),
                     int32_t priority = 0, const char* memo = "") {
    ToDoFields fields;
    fields.name = name;
    fields.category = category;
    fields.limit_date = limit;
    fields.priority = priority;
    fields.memo = memo;
    return AddToDoItem(fields, false);
  }
  static std::string Text(int32_t id, const char* property) {
    return GetToDoItem(id)->GetProperty(property).AsText();
  }
  static CToDoRelation* Current() {
    auto* current = dynamic_cast<CToDoRelation*>(GetToDoCurrent());
    EXPECT_NE(current, nullptr);
    return current;
  }
  // The names of a listing, in walk order.
  static Strings Names(CScriptObject* relation) {
    Strings names;
    // For a CToDoRelation, GetEnumerator collects and sorts anew, so the walk shows changes of
    // items and settings made just before it.
    CObjectEnumerator* walk = GetObjectCollection(relation)->GetEnumerator();
    while (walk->HasNext()) names.push_back(walk->Next()->GetProperty("Name").AsText());
    return names;
  }
  // The order stays set on the relation, so a later Names on it in the same request walks in that
  // order too.
  static Strings Sorted(CScriptObject* relation, const char* order) {
    CValue text;
    text.SetText(order);
    relation->SetProperty("Sort", text);
    return Names(relation);
  }
  // Asks the item's own link back to the history; the date index is checked separately through
  // CMapIndex.
  static bool InHistory(int32_t id) {
    return Stored(GetToDoItem(id))->GetRelationOfKind("ToDoHistory", 5) != nullptr;
  }

  int32_t mia_ = 0;
  int32_t ann_ = 0;
};

// "Late" has three answers. A limit of today is not late yet, and without a limit it is null
// rather than false. The bold pair goes with "Late" and the strike pair with the finish, so an
// item finished three days past its limit carries both.
TEST_F(ToDoListTest, LateAndTheMarkupFollowTheLimitAndTheFinish) {
  struct Case {
    const char* name;
    CDate limit;
    bool finished;
    CValue late;
    const char* bold;    // BSet and BEnd joined
    const char* strike;  // SSet and SEnd joined
  } cases[] = {
      {"yesterday", TodayPlus(-1), false, CValue::True, "<b></b>", ""},
      {"today", TodayPlus(0), false, CValue::False, "", ""},
      {"tomorrow", TodayPlus(1), false, CValue::False, "", ""},
      {"no limit", CDate(), false, CValue(), "", ""},
      {"finished late", TodayPlus(-3), true, CValue::True, "<b></b>", "<s></s>"},
      {"finished", CDate(), true, CValue(), "", "<s></s>"},
  };
  for (const Case& c : cases) {
    const int32_t id = Add(c.name, "", c.limit);
    if (c.finished) SetToDoItemsFinished({id}, true);
    CScriptObject* item = GetToDoItem(id);
    EXPECT_EQ(item->GetProperty("Late").Compare(c.late), 0) << c.name;
    EXPECT_EQ(Text(id, "BSet") + Text(id, "BEnd"), c.bold) << c.name;
    EXPECT_EQ(Text(id, "SSet") + Text(id, "SEnd"), c.strike) << c.name;
    // Where no markup is expected the property must be null, which the text comparison above
    // cannot tell from an empty string.
    EXPECT_EQ(item->GetProperty("BSet").GetType() == CValue::kNull, !*c.bold) << c.name;
    EXPECT_EQ(item->GetProperty("SSet").GetType() == CValue::kNull, !*c.strike) << c.name;
  }
  // A stored limit that is no valid date counts as none.
  const int32_t odd = Add("odd");
  // Set straight on the item, because ModifyToDoItem would drop a limit that is not valid instead
  // of storing it.
  CValue february30;
  february30.SetDate(Date(2024, 2, 30));
  GetToDoItem(odd)->SetProperty("LimitDate", february30);
  EXPECT_EQ(GetToDoItem(odd)->GetProperty("Late").GetType(), CValue::kNull);
}

// Takes one item through being made, changed, refused a change, finished and reopened. Finishing
// and reopening must each move it, so that it is in the open list or in the history but not in
// both.
TEST_F(ToDoListTest, AnItemIsInElementsAndInCurrentOrInHistory) {
  const int32_t id = Add("Pay", "Home", Date(2030, 5, 1), 2, "rent");
  EXPECT_EQ(Text(id, "Name"), "Pay");
  EXPECT_EQ(Text(id, "Category"), "Home");
  EXPECT_EQ(Text(id, "Memo"), "rent");
  EXPECT_EQ(GetToDoItem(id)->GetProperty("Priority").AsInt(), 2);
  EXPECT_EQ(Text(id, "LimitDate"), "da.2030.5.1");
  EXPECT_EQ(GetToDoItem(id)->GetProperty("TimeStamp").GetType(), CValue::kTimeStamp);
  EXPECT_TRUE(GetObjectCollection(GetToDoCurrent())->Contains(id));
  EXPECT_NE(dynamic_cast<CToDoItem*>(GetToDoItem(id)), nullptr);

  // Changed without a valid limit: the limit goes.
  ToDoFields fields;
  // The fields stand for the whole form: the category left at its default overwrites the stored
  // "Home", which is why it reads as empty below.
  fields.name = "Pay more";
  fields.limit_date = Date(2030, 2, 30);
  EXPECT_EQ(ModifyToDoItem(id, fields, false), 1);
  EXPECT_EQ(Text(id, "Name"), "Pay more");
  EXPECT_EQ(GetToDoItem(id)->GetProperty("LimitDate").GetType(), CValue::kNull);
  EXPECT_EQ(Text(id, "Category"), "");

  // Spaces and tabs alone count as a blank name.
  fields.name = " \t ";
  EXPECT_EQ(ErrorOf([&] { ModifyToDoItem(id, fields, false); }), 10204);
  EXPECT_EQ(Text(id, "Name"), "Pay more") << "nothing stored before the check";
  EXPECT_EQ(ErrorOf([&] { Add(""); }), 10204);
  EXPECT_EQ(CountOf(GetToDoElements()), 1) << "no nameless item was made";
  // A name that passes again, so that the next error can come from the unknown id alone.
  fields.name = "x";
  EXPECT_EQ(ErrorOf([&] { ModifyToDoItem(99999, fields, false); }), 501);
  EXPECT_EQ(ErrorOf([&] { GetToDoItem(GetToDoObject()->GetId()); }), 501)
      << "ids are looked up among the items only";

  // Finished through Modify, then reopened the same way.
  EXPECT_EQ(ModifyToDoItem(id, fields, true), 1);
  EXPECT_FALSE(GetObjectCollection(GetToDoCurrent())->Contains(id));
  EXPECT_TRUE(InHistory(id));
  EXPECT_EQ(ModifyToDoItem(id, fields, false), 1);
  EXPECT_TRUE(GetObjectCollection(GetToDoCurrent())->Contains(id));
  EXPECT_FALSE(InHistory(id));
}

TEST_F(ToDoListTest, FinishingKeepsTheFirstEndDateAndCancellingReopens) {
  // The fixed request time makes the end date predictable: 20:00 UTC on 1 March 2024 gives
  // "da.2024.3.1".
  Next(mia_, kMarch1Evening);
  const int32_t id = Add("Pay");
  const int32_t other = Add("Other");
  // An unknown id and the id of the to-do object stand among the ids; both are skipped without an
  // error and the answer is still 1.
  EXPECT_EQ(SetToDoItemsFinished({id, 99999, GetToDoObject()->GetId()}, true), 1);
  EXPECT_EQ(GetToDoItem(id)->GetProperty("Finish").AsInt(), 1);
  EXPECT_EQ(Text(id, "EndDate"), "da.2024.3.1");
  EXPECT_FALSE(GetObjectCollection(GetToDoCurrent())->Contains(id));
  EXPECT_TRUE(InHistory(id));
  EXPECT_TRUE(GetObjectCollection(GetToDoCurrent())->Contains(other)) << "only the ids named";

  // Finishing again a day later changes nothing.
  Next(mia_, kMarch1Evening + kDay);
  // Held as a copy, because GetProperty may answer a reference to a value that a later call
  // overwrites, as CToDoRelation does with CValue::Result.
  const CValue stamp(GetToDoItem(id)->GetProperty("TimeStamp"));
  SetToDoItemsFinished({id}, true);
  EXPECT_EQ(Text(id, "EndDate"), "da.2024.3.1");
  EXPECT_EQ(GetToDoItem(id)->GetProperty("TimeStamp").Compare(stamp), 0);
  EXPECT_TRUE(InHistory(id));

  // Cancelling puts it back, without "Finish" and "EndDate".
  SetToDoItemsFinished({id}, false);
  CScriptObject* item = GetToDoItem(id);
  EXPECT_EQ(item->GetProperty("Finish").GetType(), CValue::kNull);
  EXPECT_EQ(item->GetProperty("EndDate").GetType(), CValue::kNull);
  // Reopening is a change and takes the time of this request, unlike the repeated finish above,
  // which left the stamp alone.
  EXPECT_EQ(item->GetProperty("TimeStamp").AsTimeStamp(), kMarch1Evening + kDay);
  EXPECT_TRUE(GetObjectCollection(GetToDoCurrent())->Contains(id));
  EXPECT_FALSE(InHistory(id));
  auto* history = static_cast<CMapIndex*>(GetToDoHistory()->GetInterface(kInterfaceMapIndex));
  // The item has to leave the date index as well as lose its link, or the history would still hold
  // it under 1 March.
  CValue march1;
  march1.SetDate(Date(2024, 3, 1));
  EXPECT_FALSE(history->Contains(march1, id)) << "out of the history's index";
  // Cancelling an open item changes nothing.
  SetToDoItemsFinished({id}, false);
  EXPECT_EQ(Names(GetToDoCurrent()), (Strings{"Other", "Pay"}));
}

// Breaks the rule of one place on purpose: the item stays in "Elements" but is in neither list.
// Finishing has to move it out of "Current", so it is refused with 101.
TEST_F(ToDoListTest, AnOpenItemThatIsNotInCurrentCannotBeFinished) {
  const int32_t id = Add("Lost");
  GetObjectCollection(GetToDoCurrent())->Remove(id);
  EXPECT_EQ(ErrorOf([&] { SetToDoItemsFinished({id}, true); }), 101);
}

// The request is at 20:00 UTC on 1 March. JST-9 is nine hours ahead, where it is 05:00 on 2 March
// already; EST5 is five hours behind, where it is 15:00 on 1 March. An empty zone gives the same
// day as UTC0.
TEST_F(ToDoListTest, TheEndDateIsTheRequestsDayInTheSessionZone) {
  struct Case {
    const char* session_zone;
    const char* end_date;
  } cases[] = {{"", "da.2024.3.1"}, {"UTC0", "da.2024.3.1"}, {"JST-9", "da.2024.3.2"},
               {"EST5", "da.2024.3.1"}};
  for (const Case& c : cases) {
    SetSessionTimeZone(c.session_zone);
    Next(mia_, kMarch1Evening);
    const int32_t id = Add("Pay");
    SetToDoItemsFinished({id}, true);
    EXPECT_EQ(Text(id, "EndDate"), c.end_date) << c.session_zone;
    CValue key;
    // The key is read back from the item, which holds the history's index and the stored "EndDate"
    // to the same day.
    key.SetDate(GetToDoItem(id)->GetProperty("EndDate").AsDate());
    auto* history = static_cast<CMapIndex*>(GetToDoHistory()->GetInterface(kInterfaceMapIndex));
    EXPECT_TRUE(history->Contains(key, id)) << "filed under its end date";
  }
}

TEST_F(ToDoListTest, DeletingRemovesItemsWithTheirPlaceAndSkipsOtherIds) {
  const int32_t open = Add("Open");
  const int32_t done = Add("Done");
  SetToDoItemsFinished({done}, true);
  const int32_t to_do = GetToDoObject()->GetId();
  // One item is open and one finished, so each list has to lose a member. The ids to skip stand
  // between them, which shows that a skipped id does not end the loop.
  EXPECT_EQ(DeleteToDoItems({open, 99999, to_do, done}), 1);
  EXPECT_EQ(CountOf(GetToDoElements()), 0);
  EXPECT_EQ(GetObjectCollection(GetToDoCurrent())->GetCount(), 0);
  EXPECT_EQ(GetToDoHistory()->GetProperty("Count").AsInt(), 0) << "the history is empty";
  EXPECT_EQ(GetToDoObject()->GetId(), to_do) << "the to-do object is no item";
}

TEST_F(ToDoListTest, CategoriesAreTheNonEmptyLinesInOrder) {
  EXPECT_EQ(GetToDoCategoryIndex("Work"), -1) << "no list yet";
  EXPECT_EQ(GetToDoObject()->GetObject("Categories"), nullptr) << "the lookup made nothing";
  // The middle line holds just a carriage return; with that dropped it is empty and makes no
  // category, so two remain and Home gets index 1.
  EXPECT_EQ(SetToDoCategories("Work\r\n\r\nHome\r\n"), 0);
  CValueCollection* list = GetValueCollection(GetToDoObject()->GetObject("Categories"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 2);
  // "home" fails because case counts, and "Home\r" fails because the carriage return was not
  // stored with the name.
  struct Case {
    const char* category;
    int32_t index;
  } cases[] = {{"Work", 0}, {"Home", 1}, {"home", -1}, {"Home\r", -1}, {"", -1}, {"Other", -1}};
  for (const Case& c : cases) EXPECT_EQ(GetToDoCategoryIndex(c.category), c.index) << c.category;

  // A new list shows in the same request and in the next one.
  SetToDoCategories("Home\nWork");
  // Home was at 1 in the first list, so an answer of 0 shows that the kept copy was read again
  // after the change.
  EXPECT_EQ(GetToDoCategoryIndex("Home"), 0);
  Next(mia_);
  EXPECT_EQ(GetToDoCategoryIndex("Work"), 1);

  // Another user has a list of their own, and nobody has none.
  Next(ann_);
  // The kept list is Mia's, where Work is at 1; the change of user has to set it aside.
  EXPECT_EQ(GetToDoCategoryIndex("Work"), -1);
  // With nobody logged in the lookup answers -1, while the calls that need the to-do object throw
  // 10102.
  NewRequest();
  EXPECT_EQ(GetToDoCategoryIndex("Work"), -1);
  EXPECT_EQ(ErrorOf([] { SetToDoCategories("Work"); }), 10102);
  EXPECT_EQ(ErrorOf([] { GetToDoObject(); }), 10102);
  EXPECT_EQ(ErrorOf([] { SetToDoItemsFinished({1}, true); }), 10102);
}

// The items are added out of order, so that the order of adding cannot pass for sorting. Other and
// Zoo are not in the list and come first, Work has place 0, Home has place 1, and the item without
// a category comes last.
TEST_F(ToDoListTest, SortByNameGoesByTheCategoryListThenByName) {
  SetToDoCategories("Work\nHome");
  // Unlisted categories first (bytewise), then the list's order, then no
  // category; names bytewise within a category.
  Add("h", "Home");
  Add("w2", "Work");
  Add("z", "Zoo");
  Add("n", "");
  Add("w1", "Work");
  Add("o", "Other");
  EXPECT_EQ(Sorted(Current(), "name"), (Strings{"o", "z", "w1", "w2", "h", "n"}));
  EXPECT_EQ(Sorted(Current(), "bogus"), (Strings{"o", "z", "w1", "w2", "h", "n"}))
      << "an unknown name keeps the order";
}

// Each order falls back on the other key. By limit, tomorrow goes before next week and priority 3
// before 1 on the same day; the item without a limit is last even with priority 9. By priority,
// the two items with 1 go by limit. The upper-case "LIMIT" shows that order names are matched
// without regard to case.
TEST_F(ToDoListTest, SortByLimitAndByPriority) {
  Add("none 9", "", CDate(), 9);
  Add("week 5", "", TodayPlus(7), 5);
  Add("tomorrow 1", "", TodayPlus(1), 1);
  Add("tomorrow 3", "", TodayPlus(1), 3);
  Add("week 1", "", TodayPlus(7), 1);
  EXPECT_EQ(Sorted(Current(), "LIMIT"),
            (Strings{"tomorrow 3", "tomorrow 1", "week 5", "week 1", "none 9"}));
  EXPECT_EQ(Sorted(Current(), "priority"),
            (Strings{"none 9", "week 5", "tomorrow 3", "tomorrow 1", "week 1"}));
}

TEST_F(ToDoListTest, TheEndOrdersSortFinishedItems) {
  SetToDoCategories("Work\nHome");
  // Finished on 1, 2 and 3 March, one left open.
  struct Item {
    const char* name;
    const char* category;
    int32_t priority;
    int32_t finished_on;  // day of March; 0: open
  } items[] = {{"h1", "Home", 1, 1}, {"w2", "Work", 3, 2}, {"w3", "Work", 1, 3},
               {"n1", "", 3, 1},     {"open", "Work", 5, 0}};
  std::vector<int32_t> ids;
  for (const Item& item : items) {
    // A finished_on of 3 gives two days after 1 March. The open item has 0 and is made on 1 March,
    // where subtracting 1 would land on 29 February.
    Next(mia_, kMarch1Evening + (item.finished_on > 0 ? item.finished_on - 1 : 0) * kDay);
    const int32_t id = Add(item.name, item.category, CDate(), item.priority);
    if (item.finished_on > 0) SetToDoItemsFinished({id}, true);
    ids.push_back(id);
  }
  // A list of every item, as a page's own relation of the class.
  CScriptObject* all = GetRelationObject(GetToDoObject(), "All", 2, "ToDoAll", "ToDoRelation");
  ASSERT_NE(dynamic_cast<CToDoRelation*>(all), nullptr);
  for (int32_t id : ids) ASSERT_EQ(GetObjectCollection(all)->Add(GetToDoItem(id)), 1);

  // n1 and h1 both ended on 1 March, so priority 3 goes before 1; the open item has no end date
  // and comes last.
  EXPECT_EQ(Sorted(all, "enddate"), (Strings{"w3", "w2", "n1", "h1", "open"}));
  // Work comes first with its latest end leading and its open item last, then Home, then the item
  // without a category.
  EXPECT_EQ(Sorted(all, "endname"), (Strings{"w3", "w2", "open", "h1", "n1"}));
  // Priority 5 leads although that item is open; among the items with 3, and among those with 1,
  // the later end goes first.
  EXPECT_EQ(Sorted(all, "endpriority"), (Strings{"open", "w2", "n1", "w3", "h1"}));
  all->SetPropertyInt("Condition", 1);
  all->SetPropertyInt("Finish", 1);
  EXPECT_EQ(Names(all), (Strings{"w2", "n1", "w3", "h1"})) << "finished ones only";
  all->SetPropertyInt("Finish", 0);
  EXPECT_EQ(Names(all), (Strings{"open"})) << "open ones only";
}

// Position skips rows from the head of the sorted order, whichever way the walk runs: with 2
// skipped, a and b are gone and the reversed walk gives e, d, c. A Position past the end leaves
// nothing, and a negative one skips nothing.
TEST_F(ToDoListTest, ConditionFiltersAndSkipsPositionItems) {
  for (const char* name : {"e", "c", "a", "d", "b"}) Add(name);
  CToDoRelation* current = Current();
  struct Case {
    int32_t condition;
    int32_t finish;
    int32_t position;
    bool reverse;
    Strings names;
  } cases[] = {
      {0, 0, 2, false, {"a", "b", "c", "d", "e"}},  // Position needs Condition
      {1, 0, 2, false, {"c", "d", "e"}},
      {1, 0, 0, false, {"a", "b", "c", "d", "e"}},
      {1, 0, 9, false, {}},
      {1, 0, -1, false, {"a", "b", "c", "d", "e"}},
      {1, 1, 0, false, {}},  // nothing is finished
      {1, 0, 2, true, {"e", "d", "c"}},
      {0, 0, 0, true, {"e", "d", "c", "b", "a"}},
  };
  for (const Case& c : cases) {
    CValue reverse(c.reverse ? 1 : 0);
    // Each case sets all four settings, because the relation keeps those of the case before.
    current->SetProperty("Condition", CValue(c.condition));
    current->SetProperty("Finish", CValue(c.finish));
    current->SetProperty("Position", CValue(c.position));
    current->SetProperty("Reverse", reverse);
    const std::string label = std::to_string(c.condition) + "/" + std::to_string(c.finish) +
                              "/" + std::to_string(c.position) + (c.reverse ? "r" : "");
    EXPECT_EQ(Names(current), c.names) << label;
    // "GetCount" follows the filter and the skip, so it equals the number of names walked, not the
    // length of the stored list.
    EXPECT_EQ(current->GetProperty("GetCount").AsInt(), static_cast<int32_t>(c.names.size()))
        << label;
  }
  EXPECT_EQ(current->GetProperty("Rows").GetType(), CValue::kNull) << "settings are not read";
  current->SetProperty("Rows", CValue(5));
  EXPECT_EQ(current->GetRows(), 5);
}

TEST_F(ToDoListTest, AWalkPastTheFirstRowsKeepsTheWholeOrderWithItsTies) {
  // Equal names stay in list order (told apart by their memos), whether the
  // walk stays within the rows sorted first or goes on past them.
  const char* items[][2] = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}, {"c", "5"}, {"a", "6"}};
  for (const auto& item : items) Add(item[0], "", CDate(), 0, item[1]);
  CToDoRelation* current = Current();
  const auto memos = [current] {
    Strings walked;
    CObjectEnumerator* walk = current->GetEnumerator();
    while (walk->HasNext()) walked.push_back(walk->Next()->GetProperty("Memo").AsText());
    return walked;
  };
  current->SetPropertyInt("Condition", 1);
  // With Position 0 a walk first sorts Rows + 1 of the six items. For 0 rows that is memo 2 alone,
  // so the three items named "a" are split between the first sort and the next and must still come
  // out as 2, 4, 6. With 20 rows one sort covers them all.
  for (int32_t rows : {0, 1, 2, 20}) {
    current->SetPropertyInt("Rows", rows);
    current->SetPropertyInt("Position", 0);
    EXPECT_EQ(memos(), (Strings{"2", "4", "6", "1", "3", "5"})) << rows << " rows";
    current->SetPropertyInt("Position", 2);
    EXPECT_EQ(memos(), (Strings{"6", "1", "3", "5"})) << rows << " rows from 2";
    EXPECT_EQ(current->GetProperty("GetCount").AsInt(), 4);
  }
}

// The listing reads the kept keys of the open items; a change made
// straight on an item (as the sync upload makes it) drops its row, so the
// listing never sorts by what the item no longer holds, and a list kept
// without keys (made before them) lists the same.
TEST_F(ToDoListTest, TheKeptKeysFollowEveryChangeOfAnItem) {
  const int32_t a = Add("a", "", CDate(), 1);
  Add("b", "", CDate(), 2);
  const int32_t c = Add("c", "", CDate(), 3);
  // Looked up anew for each check, since the key object is removed and made again during the test.
  const auto keys = [] {
    return dynamic_cast<CToDoKeys*>(GetToDoObject()->GetObject("ToDoKeys"));
  };
  ASSERT_NE(keys(), nullptr);
  EXPECT_EQ(keys()->Count(), 3);
  Next(mia_);
  GetToDoItem(a)->SetPropertyText("Name", "z");
  GetToDoItem(c)->SetPropertyInt("Priority", 0);
  EXPECT_EQ(keys()->Count(), 1) << "the changed items' rows are dropped";
  // The dropped rows are replaced by what the items hold now: a is listed as z, and c with
  // priority 0 goes last in the next check.
  EXPECT_EQ(Sorted(Current(), "name"), (Strings{"b", "c", "z"}));
  EXPECT_EQ(Sorted(Current(), "priority"), (Strings{"b", "z", "c"}));
  Next(mia_);
  EXPECT_EQ(Sorted(Current(), "name"), (Strings{"b", "c", "z"})) << "as stored";
  GetToDoItem(c)->ResetProperty("Name");
  EXPECT_EQ(Sorted(Current(), "name"), (Strings{"b", "z"}));
  SetToDoItemsFinished({a}, true);
  // The two rows are those of b and c: an item without a name keeps its row, though the listing
  // passes over it.
  EXPECT_EQ(keys()->Count(), 2) << "made again, without the finished item";
  EXPECT_EQ(Sorted(Current(), "name"), (Strings{"b"}));
  Next(mia_);
  // Reopening has to work with no key object there. Afterwards b and z are listed, and the third
  // row is that of the nameless c.
  ASSERT_EQ(GetToDoObject()->RemoveObject("ToDoKeys"), 1);
  SetToDoItemsFinished({a}, false);
  Next(mia_);
  EXPECT_EQ(Sorted(Current(), "priority"), (Strings{"b", "z"}));
  EXPECT_EQ(keys()->Count(), 3);
}

TEST_F(ToDoListTest, TheTextSearchLooksIntoTheNamedProperties) {
  Add("Buy milk", "", CDate(), 0, "");
  Add("Bake", "", CDate(), 0, "bread and milk");
  Add("Call Bob", "", CDate(), 0, "about bread");
  CToDoRelation* current = Current();
  // The collection belongs to the relation's own search, so a property name added to it widens
  // what the following searches read.
  CValueCollection* items = GetValueCollection(current->GetObject("SearchItems"));
  ASSERT_NE(items, nullptr);
  CValue name;
  name.SetText("Name");
  items->Add(name);
  // Case does not count, and Call Bob is found by its words in the other order as well as by the
  // quoted name. An empty text turns the filter off.
  struct Case {
    const char* text;
    Strings names;
  } cases[] = {
      {"MILK", {"Buy milk"}},  // only Name is searched yet
      {"", {"Bake", "Buy milk", "Call Bob"}},
      {"bob call", {"Call Bob"}},
      {"\"call bob\"", {"Call Bob"}},
  };
  for (const Case& c : cases) {
    CValue text;
    text.SetText(c.text);
    current->SetProperty("SearchText", text);
    EXPECT_EQ(Names(current), c.names) << c.text;
  }
  CValue memo;
  memo.SetText("Memo");
  items->Add(memo);
  CValue text;
  // Bake has both words in its memo. Buy milk lacks bread and Call Bob lacks milk, so one matching
  // word is not enough.
  text.SetText("milk bread");
  current->SetProperty("SearchText", text);
  EXPECT_EQ(Names(current), (Strings{"Bake"})) << "every word, in one of the properties";
  text.SetText("milk");
  current->SetProperty("SearchText", text);
  EXPECT_EQ(Names(current), (Strings{"Bake", "Buy milk"}));
}

TEST_F(ToDoListTest, TheListingPassesOverItemsWithoutName) {
  const int32_t id = Add("Named");
  Add("Other");
  // The item stays a member of "Current" without its name, so it is the listing that has to leave
  // it out.
  GetToDoItem(id)->ResetProperty("Name");
  EXPECT_EQ(Names(GetToDoCurrent()), (Strings{"Other"}));
  EXPECT_EQ(GetToDoCurrent()->GetProperty("Anything").GetType(), CValue::kNull);
}

}  // namespace
