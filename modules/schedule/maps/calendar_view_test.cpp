// Event records, the event view and the day list: computed record
// properties, the day grid, conflict columns, time texts, series fields,
// window days, text search, the banner lookup and the collection answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/calendar_event.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/values/items.h"
#include "store/values/search_item_list.h"

namespace {

CValue TextValue(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

CTimeOfDay At(int hour, int minute) {
  CTimeOfDay time;
  time.Set(hour, minute, 0, 0);
  return time;
}

// The tests work on the day 2004-03-02. Records come from NewRecord or the fixture's helpers, Open
// fills the calendar's one event list for that day, and the tests then read views from the list by
// walking it or by id. Settings are made on that same list object, so they carry over from one
// step of a test to the next.
class CalendarViewTest : public CalendarFixture {
 protected:
  CCalendarEvent* NewRecord() {
    auto* event = dynamic_cast<CCalendarEvent*>(db_.CreateObject("CalendarEvent"));
    EXPECT_NE(event, nullptr);
    return event;
  }
  // A timed event on 2004-03-02 (or from `start_day`), stored; its id.
  int32_t Timed(int start_hour, int start_minute, int end_hour, int end_minute,
                const char* title = "e", int start_day = 2) {
    // Only the start moves with `start_day`; the end stays on March 2. Timed(22, 0, 9, 0, "night",
    // 1) therefore runs from March 1 22:00 to March 2 09:00.
    CCalendarEvent* event = NewRecord();
    event->SetPropertyText("Event", title);
    event->Insert();
    EXPECT_NE(calendar_->InsertSpot(MakeDateTime(2004, 3, start_day, start_hour, start_minute),
                                    MakeDateTime(2004, 3, 2, end_hour, end_minute), event),
              nullptr);
    return event->GetId();
  }
  // Answers the same list object at each call, so a reference kept from an earlier Open shows the
  // refilled day after a later one.
  CCalendarEventList& Open() {
    calendar_->OpenDay(DateValue(2004, 3, 2));
    return calendar_->GetEventList();
  }
  // The value collection child `name` with these integers.
  void SetItems(CCalendarEvent* event, const char* name, std::vector<int32_t> ids) {
    CPersistentObject* items = db_.CreateObject("Items");
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(event->SetObject(name, items));
    for (int32_t id : ids) GetValueCollection(items)->Add(CValue(id));
  }
  static std::string Text(const CValue& value) {
    // The result is turned into a std::string before the local copy goes away, so the caller holds
    // no pointer into it.
    CUString copy = value.AsUString();
    return copy.ToLocal();
  }
};

// --- the record -------------------------------------------------------------------------

TEST_F(CalendarViewTest, TitleJoinsEventAndDetailAndEscapesOnlyAngleBrackets) {
  // A colon joins the two parts only when both have text, and "--" stands in when neither has.
  // Angle brackets become entities while the ampersand and quotes stay as they are: "a<b" and
  // "c>&" give "a&lt;b:c&gt;&".
  struct Case {
    const char* event;
    const char* detail;
    const char* title;
  } cases[] = {
      {"a<b", "c>&", "a&lt;b:c&gt;&"},
      {nullptr, nullptr, "--"},
      {"", "", "--"},
      {nullptr, "only detail", "only detail"},
      {"only event", "", "only event"},
      {"\"q\"", nullptr, "\"q\""},
  };
  for (const Case& c : cases) {
    CCalendarEvent* event = NewRecord();
    // A null in the table leaves the property unset, which is a different case from setting it to
    // an empty text.
    if (c.event) event->SetPropertyText("Event", c.event);
    if (c.detail) event->SetPropertyText("Detail", c.detail);
    EXPECT_EQ(event->GetProperty("Title").GetType(), CValue::kUString);
    // Asked in lower case on purpose: property names are matched without regard to case.
    EXPECT_EQ(Text(event->GetProperty("title")), c.title) << (c.event ? c.event : "(none)");
  }
}

TEST_F(CalendarViewTest, LineMemoPutsEveryLineBreakOnOneBlank) {
  CCalendarEvent* event = NewRecord();
  // "\r\n" counts as one break, but "\n\r" counts as two, hence the two blanks between d and e.
  event->SetPropertyText("Memo", "a\r\nb\rc\nd\n\re");
  EXPECT_EQ(Text(event->GetProperty("LineMemo")), "a b c d  e");
  EXPECT_EQ(Text(NewRecord()->GetProperty("LineMemo")), "");
}

TEST_F(CalendarViewTest, MembersCountParticipantsAndFacilities) {
  struct Case {
    std::vector<int32_t> users;
    bool has_users;
    std::vector<int32_t> facilities;
    bool has_facilities;
    const char* shared;
    int32_t count;  // -1: null
  } cases[] = {
      {{7}, true, {}, false, nullptr, 1},
      {{7}, true, {3}, true, "+", 2},
      {{}, false, {3, 4}, true, nullptr, -1},
      {{1001}, true, {}, true, nullptr, 1},  // a group id is one member
      {{7, 1001}, true, {}, false, "+", 2},
  };
  // "Shared" is "+" from two members up and null for one. Facilities add to the count only when
  // there are users: the third case has two facilities but no "Users" collection, so both answers
  // are null.
  for (const Case& c : cases) {
    CCalendarEvent* event = NewRecord();
    if (c.has_users) SetItems(event, "Users", c.users);
    if (c.has_facilities) SetItems(event, "Facilities", c.facilities);
    const CValue& shared = event->GetProperty("Shared");
    if (c.shared) {
      EXPECT_EQ(Text(shared), c.shared);
    } else {
      EXPECT_EQ(shared.GetType(), CValue::kNull);
    }
    const CValue& count = event->GetProperty("MembersCount");
    if (c.count < 0) {
      EXPECT_EQ(count.GetType(), CValue::kNull);
    } else {
      EXPECT_EQ(count.GetType(), CValue::kInt);
      EXPECT_EQ(count.AsInt(), c.count);
    }
  }
  // Other names are the stored record's, and the class is the registered one.
  CCalendarEvent* event = NewRecord();
  event->SetPropertyInt("Banner", 1);
  EXPECT_EQ(event->GetProperty("banner").AsInt(), 1);
  EXPECT_STREQ(event->GetClassName(), "CalendarEvent");
}

// --- the grid ----------------------------------------------------------------------------

struct GridCell {
  int event;  // index into the case's events, -1 for an empty cell
  // Rows the cell covers. Each row has a cell, and one already covered by the cell above it has
  // span 0. With AllEvents set this differs, see the cases.
  int span;
};

// One day and its grid settings, with the cells the walk must answer in order. The grid runs from
// set_hour up to but not including end_hour, in rows of `unit` minutes: 9 to 12 in steps of 30
// makes six rows.
struct GridCase {
  const char* name;
  int set_hour;
  int end_hour;
  int unit;
  bool all_events;
  std::vector<std::vector<int>> events;  // start h, m, end h, m
  std::vector<GridCell> cells;
};

TEST_F(CalendarViewTest, GridCells) {
  // Spans are cut to the grid and to what is still free. In "overlap" the second event starts at
  // 10:30 while the first covers its row, so it appears at 11:00 with the one row it has left.
  // With AllEvents it keeps its full span of 2, and the gap before 10:00 gets no cell. An event
  // from 10:10 to 10:20 fills one row of 30 minutes but touches two rows of 15, 10:00 and 10:15.
  const GridCase cases[] = {
      {"one event", 9, 12, 30, false, {{10, 0, 11, 0}},
       {{-1, 2}, {-1, 0}, {0, 2}, {-1, 0}, {-1, 2}, {-1, 0}}},
      {"overlap", 9, 12, 30, false, {{10, 0, 11, 0}, {10, 30, 11, 30}},
       {{-1, 2}, {-1, 0}, {0, 2}, {-1, 0}, {1, 1}, {-1, 1}}},
      {"overlap, all events", 9, 12, 30, true, {{10, 0, 11, 0}, {10, 30, 11, 30}},
       {{0, 2}, {1, 2}, {-1, 0}}},
      {"begun before the grid", 9, 11, 30, false, {{8, 0, 10, 0}},
       {{0, 2}, {-1, 0}, {-1, 2}, {-1, 0}}},
      {"inside one row", 10, 11, 30, false, {{10, 10, 10, 20}}, {{0, 1}, {-1, 1}}},
      {"inside one row, 15", 10, 11, 15, false, {{10, 10, 10, 20}},
       {{0, 2}, {-1, 0}, {-1, 2}, {-1, 0}}},
      {"after the grid", 9, 10, 30, false, {{10, 0, 11, 0}}, {{-1, 2}, {-1, 0}}},
      {"past the end hour", 10, 11, 60, false, {{10, 0, 13, 0}}, {{0, 1}}},
      {"empty day", 9, 10, 30, false, {}, {{-1, 2}, {-1, 0}}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one calendar, so the events of the case before must go first.
    calendar_->RemoveAll();
    std::vector<int32_t> ids;
    for (const auto& e : c.events) ids.push_back(Timed(e[0], e[1], e[2], e[3]));
    CCalendarEventList& list = Open();
    // All four settings are written for every case, because the list keeps them from the case
    // before. They have to be in place before GetEnumerator starts the walk.
    list.SetProperty("SetHour", CValue(c.set_hour));
    list.SetProperty("EndHour", CValue(c.end_hour));
    list.SetProperty("Unit", CValue(c.unit));
    list.SetProperty("AllEvents", CValue(c.all_events ? 1 : 0));
    CObjectEnumerator* walk = list.GetEnumerator();
    for (size_t i = 0; i < c.cells.size(); ++i) {
      ASSERT_TRUE(walk->HasNext()) << "cell " << i;
      CScriptObject* cell = walk->Next();
      // An empty cell answers the id 0.
      const int32_t id = c.cells[i].event < 0 ? 0 : ids[static_cast<size_t>(c.cells[i].event)];
      EXPECT_EQ(cell->GetId(), id) << "cell " << i;
      EXPECT_EQ(cell->GetProperty("Span").AsInt(), c.cells[i].span) << "cell " << i;
    }
    // Nothing may follow the listed cells, so a grid with too many rows fails too.
    EXPECT_FALSE(walk->HasNext());
  }
}

TEST_F(CalendarViewTest, GridCellTimesAndSettings) {
  Timed(10, 0, 11, 0);
  CCalendarEventList& list = Open();
  list.SetProperty("SetHour", CValue(9));
  list.SetProperty("EndHour", CValue(12));
  CObjectEnumerator* walk = list.GetEnumerator();
  CScriptObject* gap = walk->Next();
  // The first cell is the gap before the event, from the grid's start at 9:00 to the event's start
  // at 10:00. An empty cell has times but no title.
  EXPECT_EQ(gap->GetProperty("SetTime").AsDateTime().CompareFields(MakeDateTime(2004, 3, 2, 9, 0)),
            0);
  EXPECT_EQ(gap->GetProperty("EndTime").AsDateTime().CompareFields(MakeDateTime(2004, 3, 2, 10, 0)),
            0);
  EXPECT_EQ(gap->GetProperty("Title").GetType(), CValue::kNull);

  // A unit goes up to the next of 5, 10, 15, 30 and 60, so 7 gives 10 and 31 gives 60. Zero and
  // negative units give 30.
  struct UnitCase {
    int given;
    int unit;
  } units[] = {{20, 30}, {45, 60}, {0, 30}, {-5, 30}, {3, 5}, {7, 10}, {15, 15}, {31, 60}};
  for (const UnitCase& u : units) {
    list.SetProperty("Unit", CValue(u.given));
    EXPECT_EQ(list.GetUnit(), u.unit) << u.given;
  }

  // One hour is enough to make a grid, and the other gets a default: the end is 20:00 when only
  // SetHour is given, the start 8:00 when only EndHour is. With neither, both times are invalid.
  list.ResetProperty("EndHour");
  list.SetProperty("SetHour", CValue(7));
  EXPECT_EQ(list.GetSetHour().Compare(At(7, 0)), 0);
  EXPECT_EQ(list.GetEndHour().Compare(At(20, 0)), 0);
  list.ResetProperty("SetHour");
  EXPECT_FALSE(list.GetSetHour().IsValid());
  EXPECT_FALSE(list.GetEndHour().IsValid());
  list.SetProperty("EndHour", CValue(18));
  EXPECT_EQ(list.GetSetHour().Compare(At(8, 0)), 0);
  EXPECT_EQ(list.GetEndHour().Compare(At(18, 0)), 0);
  // "List" switches the grid off even though EndHour is still set.
  list.SetProperty("List", CValue(1));
  EXPECT_FALSE(list.GetSetHour().IsValid());
}

// --- conflicts -------------------------------------------------------------------------------

TEST_F(CalendarViewTest, ConflictColumns) {
  // The event a runs from 9:00 to 11:00, so b needs a second column at 9:30. That column is free
  // again at 9:45, and c takes it at 10:00 while a still holds the first.
  const int32_t a = Timed(9, 0, 11, 0);
  const int32_t b = Timed(9, 30, 9, 45);
  const int32_t c = Timed(10, 0, 12, 0);
  const int32_t untimed = AddSpan(CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()),
                                  CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()));
  // The state is set before the day is opened and walked; the walk for a due list brings the
  // conflict numbers.
  calendar_->GetEventList().SetConflictState(CCalendarEventList::kConflictsDue);
  CCalendarEventList& list = Open();
  std::vector<std::pair<int32_t, int32_t>> seen;  // id, conflict pos
  std::vector<int32_t> flags;
  CObjectEnumerator* walk = list.GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* view = walk->Next();
    seen.emplace_back(view->GetId(), view->GetProperty("ConflictPos").AsInt());
    flags.push_back(view->GetProperty("Conflict").AsInt());
  }
  const std::vector<std::pair<int32_t, int32_t>> expected = {
      {untimed, 0}, {a, 0}, {b, 1}, {c, 1}};
  EXPECT_EQ(seen, expected);
  // ConflictPos is 0 both for the untimed event and for a in the first column, so only "Conflict"
  // tells them apart.
  EXPECT_EQ(flags, (std::vector<int32_t>{0, 1, 1, 1}));
  std::vector<int32_t> numbers;
  for (int32_t i = 0; i < list.GetCount(); ++i) numbers.push_back(list.GetEntry(i)->conflict);
  // The entry's own number counts columns from 1 and keeps 0 for no conflict, so for events in
  // conflict it is one more than ConflictPos.
  EXPECT_EQ(numbers, (std::vector<int32_t>{0, 1, 2, 2}));
}

TEST_F(CalendarViewTest, ConflictsOnlyWhenDueAndNotForTouchingEvents) {
  // One event ends at the very minute the other starts, which is no overlap.
  Timed(9, 0, 10, 0);
  Timed(10, 0, 11, 0);
  // A plain calendar never numbers.
  CCalendarEventList& list = Open();
  list.GetEnumerator();
  EXPECT_EQ(list.GetConflictState(), CCalendarEventList::kConflictsOff);
  list.SetConflictState(CCalendarEventList::kConflictsDue);
  Open();
  // Taking the enumerator moves the state from due to numbered, even when no conflict is found.
  CScriptObject* first = list.GetEnumerator()->Next();
  EXPECT_EQ(first->GetProperty("Conflict").AsInt(), 0);
  EXPECT_EQ(list.GetEntry(1)->conflict, 0);
  EXPECT_EQ(list.GetConflictState(), CCalendarEventList::kConflictsNumbered);

  // A lone event.
  calendar_->RemoveAll();
  Timed(9, 0, 10, 0);
  // The walk above left the state at numbered, so it has to be made due again for the new day.
  calendar_->GetEventList().SetConflictState(CCalendarEventList::kConflictsDue);
  CScriptObject* lone = Open().GetEnumerator()->Next();
  EXPECT_EQ(lone->GetProperty("Conflict").AsInt(), 0);
  EXPECT_EQ(lone->GetProperty("ConflictPos").AsInt(), 0);
}

// --- the view ----------------------------------------------------------------------------------

TEST_F(CalendarViewTest, TimeTexts) {
  SetCurrentLocale("en_US.UTF-8");
  const int32_t overnight = Timed(22, 0, 9, 0, "night", 1);
  const int32_t morning = Timed(9, 0, 10, 0);
  const int32_t from_today = AddSpan(MakeDateTime(2004, 3, 2, 23, 0), MakeDateTime(2004, 3, 3, 1, 0));
  const int32_t no_end = AddSpan(MakeDateTime(2004, 3, 2, 8, 0),
                                 CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()));
  const int32_t untimed = AddSpan(CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()),
                                  CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()));
  // A side of the event that falls on another day is shown as a date, here "03/01" for the start
  // or "03/03" for the end. Without the end switch, an event begun on an earlier day still shows a
  // dash after its date. An event with no end time reads the same either way.
  struct Case {
    int32_t id;
    const char* plain;
    const char* with_end;
  } cases[] = {
      {overnight, "03/01-", "03/01-09:00 AM"},
      {morning, "09:00 AM", "09:00 AM-10:00 AM"},
      {from_today, "11:00 PM", "11:00 PM-03/03"},
      {no_end, "08:00 AM", "08:00 AM"},
  };
  CCalendarEventList& list = Open();
  for (const Case& c : cases) {
    for (int flag : {0, 1}) {
      // On the list "EndTime" is a switch for the time text; on a view the same name answers the
      // event's end.
      list.SetProperty("EndTime", CValue(flag));
      CScriptObject* view = list.Get(c.id);
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(Text(view->GetProperty("Time")), flag ? c.with_end : c.plain) << c.id;
      EXPECT_EQ(view->GetProperty("Critical").AsInt(), 1);
      EXPECT_EQ(view->GetProperty("OverDay").GetType(), CValue::kNull);
    }
  }
  CScriptObject* view = list.Get(untimed);
  EXPECT_EQ(view->GetProperty("Time").GetType(), CValue::kNull);
  EXPECT_EQ(view->GetProperty("Critical").AsInt(), 0);
  // The untimed event is the reverse of the timed ones: no time text, Critical 0, and a list mark
  // in "OverDay", which is null for them.
  EXPECT_EQ(Text(view->GetProperty("OverDay")), "<li>");
  EXPECT_EQ(view->GetProperty("IsRegular").AsInt(), 0);
  // A single event's series names fall through to the record.
  EXPECT_EQ(view->GetProperty("Type").GetType(), CValue::kNull);
}

TEST_F(CalendarViewTest, SessionZoneTimes) {
  // JST-9 is nine hours ahead of UTC, so 16:00 on March 1 becomes 01:00 on March 2 and 17:30
  // becomes 02:30. The event is found on March 2 only because the day is taken in the session
  // zone.
  SetZones("UTC0", "JST-9");
  const int32_t id = AddSpan(MakeDateTime(2004, 3, 1, 16, 0), MakeDateTime(2004, 3, 1, 17, 30));
  CScriptObject* view = Open().Get(id);
  ASSERT_NE(view, nullptr);
  const CValue& start = view->GetProperty("SetTime");
  EXPECT_EQ(start.GetType(), CValue::kDateTime);
  EXPECT_EQ(start.AsDateTime().CompareFields(MakeDateTime(2004, 3, 2, 1, 0)), 0);
  EXPECT_EQ(view->GetProperty("EndTime").AsDateTime().CompareFields(
                MakeDateTime(2004, 3, 2, 2, 30)),
            0);
  EXPECT_EQ(Text(view->GetProperty("Time")), "01:00 AM");
}

TEST_F(CalendarViewTest, SeriesFields) {
  // The key positions matter, and the nulls hold theirs: the first is the start date, the third
  // and fourth the times, then the series type and its day. March 2, 2004 is a Tuesday, which
  // matches day 2.
  const int32_t id = Add(Keys()
                             .Date(2004, 3, 2)
                             .Null()
                             .Time(10, 0)
                             .Time(11, 30)
                             .Text("week")
                             .Int(2)
                             .Null());
  CScriptObject* view = Open().Get(id);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetProperty("IsRegular").AsInt(), 1);
  EXPECT_EQ(Text(view->GetProperty("Regular")), "*");
  EXPECT_EQ(Text(view->GetProperty("Type")), "week");
  EXPECT_EQ(Text(view->GetProperty("TypeOmit")), "w");
  EXPECT_EQ(view->GetProperty("Day").AsInt(), 2);
  EXPECT_EQ(view->GetProperty("Limit").AsInt(), 0);
  EXPECT_EQ(view->GetProperty("SetDate").AsDate().Compare(MakeDate(2004, 3, 2)), 0);
  const CValue& start = view->GetProperty("SetTime");
  // A series answers a bare time of day, where a single event answers a full date and time.
  EXPECT_EQ(start.GetType(), CValue::kTime);
  EXPECT_EQ(start.AsTime().Compare(At(10, 0)), 0);
  EXPECT_EQ(view->GetProperty("EndTime").GetType(), CValue::kTime);
  EXPECT_EQ(view->GetProperty("EndTime").AsTime().Compare(At(11, 30)), 0);
  EXPECT_EQ(Text(view->GetProperty("Time")), "10:00 AM");
}

TEST_F(CalendarViewTest, DateSpanCountsWindowDays) {
  const int32_t three = AddSpan(CDateTime(MakeDate(2004, 3, 1), CTimeOfDay()),
                                CDateTime(MakeDate(2004, 3, 3), CTimeOfDay()), true);
  const int32_t long_one = AddSpan(CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()),
                                   CDateTime(MakeDate(2004, 3, 20), CTimeOfDay()), true);
  CCalendarEventList& list = Open();
  // Only days from the opened one on are counted: of March 1 to 3, the 2nd and 3rd remain. The
  // second event runs to March 20 and is cut to the window of 7 days.
  EXPECT_EQ(list.Get(three)->GetProperty("DateSpan").AsInt(), 2);
  EXPECT_EQ(list.Get(long_one)->GetProperty("DateSpan").AsInt(), 7);
  // The window is read when the property is asked for, so a new "Days" value counts without
  // opening the day again.
  calendar_->SetProperty("Days", CValue(1));
  EXPECT_EQ(list.Get(long_one)->GetProperty("DateSpan").AsInt(), 1);
  calendar_->GetEventView().ClearEntry();
  EXPECT_EQ(calendar_->GetEventView().GetProperty("DateSpan").GetType(), CValue::kNull);

  // The shared calendar's view answers the entry's start date as "SetDate".
  CSharedEventView shared(calendar_);
  EXPECT_EQ(shared.GetProperty("SetDate").GetType(), CValue::kNull);
  // Until an entry is set, the view answers null for the date, as checked above.
  shared.SetEntry(*list.GetEntry(0));
  EXPECT_EQ(shared.GetProperty("SetDate").AsDate().Compare(list.GetEntry(0)->start.date), 0);
}

TEST_F(CalendarViewTest, LocaleFormats) {
  CUString text;
  // The text starts out filled, to show that an unknown format name empties it as well as
  // returning 0.
  text.AssignUTF16(u"old");
  EXPECT_EQ(FormatLocaleDateTime("NoSuchFormat", MakeDateTime(2004, 3, 2, 9, 5), text), 0);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(FormatDateShort(MakeDateTime(2004, 3, 2, 9, 5), text), 1);
  EXPECT_EQ(std::string(text.ToLocal()), "03/02");
  EXPECT_EQ(FormatTimeMiddle(MakeDateTime(2004, 3, 2, 21, 5), text), 1);
  EXPECT_EQ(std::string(text.ToLocal()), "09:05 PM");
}

// --- the plain walk, search, banner and collection ---------------------------------------------

TEST_F(CalendarViewTest, PlainWalkSearchesAndSkipsUnloadableRecords) {
  const int32_t lunch = Timed(12, 0, 13, 0, "Lunch");
  const int32_t meeting = Timed(14, 0, 15, 0, "Team meeting");
  const int32_t gone = Timed(16, 0, 17, 0, "gone");
  CCalendarEventList& list = Open();
  // Deletes the record only; its entry stays in the day list. The walk has to step over it, and
  // GetCount below still answers 3.
  db_.LoadObject(gone)->Delete();
  // Takes a new enumerator at each call, so each walk follows the search and grid settings of that
  // moment.
  auto walk = [&list] {
    std::vector<int32_t> ids;
    CObjectEnumerator* it = list.GetEnumerator();
    while (it->HasNext()) ids.push_back(it->Next()->GetId());
    return ids;
  };
  EXPECT_EQ(walk(), (std::vector<int32_t>{lunch, meeting}));
  // The search items name the record properties to look in. "MEET" finds "Team meeting", so case
  // is ignored.
  list.GetSearch().GetItems().Add(TextValue("Event"));
  list.SetProperty("SearchText", TextValue("MEET"));
  EXPECT_EQ(walk(), (std::vector<int32_t>{meeting}));
  // A searched grid answers the matches and ends after the last.
  list.SetProperty("SetHour", CValue(9));
  EXPECT_EQ(walk(), (std::vector<int32_t>{meeting}));
  list.SetProperty("SearchText", TextValue("nothing"));
  EXPECT_EQ(walk(), std::vector<int32_t>{});
  // SetHour is still set, so "List" is needed to get back from the grid to the plain walk.
  list.SetProperty("List", CValue(1));
  list.SetProperty("SearchText", TextValue(""));
  CObjectEnumerator* it = list.GetEnumerator();
  while (it->HasNext()) it->Next();
  // Going past the end throws an int, so callers must ask HasNext first.
  EXPECT_THROW(it->Next(), int);

  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_TRUE(list.Contains(lunch));
  EXPECT_FALSE(list.Contains(4711));
  EXPECT_TRUE(list.ContainsObject(db_.LoadObject(meeting)));
  // A deleted record and an unknown id get the same answer, null.
  EXPECT_EQ(list.Get(gone), nullptr);
  EXPECT_EQ(list.Get(4711), nullptr);
  ASSERT_NE(list.Get(lunch), nullptr);
  EXPECT_EQ(Text(list.Get(lunch)->GetProperty("Title")), "Lunch");
  // Get fills the calendar's one event view, so "Inner" is the record of the latest Get. This
  // check relies on the line before it having asked for lunch.
  EXPECT_EQ(calendar_->GetEventView().GetObject("Inner"), db_.LoadObject(lunch));
  EXPECT_EQ(list.GetObject("SearchItems"), &list.GetSearch().GetItems());
}

TEST_F(CalendarViewTest, BannerIsTheFirstBannerEventOfTheDay) {
  const int32_t timed = Timed(9, 0, 10, 0);
  CCalendarEventList& list = Open();
  EXPECT_EQ(list.GetObject("Banner"), nullptr);
  // Begins a day before the opened one and covers it; the second banner lies on March 2 alone.
  // Both are on the list, and the lookup must answer this one.
  const int32_t banner = AddSpan(CDateTime(MakeDate(2004, 3, 1), CTimeOfDay()),
                                 CDateTime(MakeDate(2004, 3, 5), CTimeOfDay()), true);
  AddSpan(CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()),
          CDateTime(MakeDate(2004, 3, 2), CTimeOfDay()), true);
  // The new events reach the list only when the day is opened again; `list` still refers to the
  // same object.
  Open();
  CScriptObject* found = list.GetObject("Banner");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetId(), banner);
  EXPECT_NE(found->GetId(), timed);
}

}  // namespace
