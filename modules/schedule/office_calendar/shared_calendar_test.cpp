// The office calendar in a request on a temporary instance: filtered days
// that hide other people's private events, facility clashes on storing and
// moving, the clash check on key lists, open-ended series, the schedule
// search, and the event links of the calendar pages (a page rendered by the
// template engine and compared with tests/templates/calendar/).
#include "modules/schedule/office_calendar/shared_calendar_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "modules/schedule/base/calendar_page_test_support.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_event.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/objects/name_value_list.h"
#include "store/values/value_list.h"

namespace {

// A value collection to hand the calendar as its "Facilities".
class IdCollection : public CScriptObject, public CValueList {
 public:
  IdCollection(std::initializer_list<int32_t> ids) {
    for (int32_t id : ids) Add(CValue(id));
  }
  void* GetInterface(int32_t kind) override {
    if (kind == kInterfaceValueCollection) return static_cast<CValueCollection*>(this);
    return CScriptObject::GetInterface(kind);
  }
};

CValue IntValue(int32_t value) { return CValue(value); }

CValue TextValue(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

Keys Spot(int day, int h1, int m1, int h2, int m2) {
  Keys keys;
  keys.DateTime(2030, 5, day, h1, m1).DateTime(2030, 5, day, h2, m2);
  return keys;
}

// A weekly series of May 2030 (to the limit day, or open-ended with 0).
Keys Weekly(int weekday, int limit_day, int h1, int m1, int h2, int m2,
            const char* pattern = "week") {
  Keys keys;
  keys.Date(2030, 5, 1);
  if (limit_day > 0) {
    keys.Date(2030, 5, limit_day);
  } else {
    keys.Null();
  }
  keys.Time(h1, m1).Time(h2, m2).Text(pattern).Int(weekday).Int(0);
  return keys;
}

class SharedCalendarTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    if (HasFatalFailure()) return;
    carol_ = AddOfficeUser("carol", "Carol");
    std::string error;
    ASSERT_TRUE(AddGroup(instance_, "Team", {"bob"}, &team_, &error)) << error;
    NewRequest(2030, 5, 6);
    // The viewer's zone is the server's, whatever zone the machine is in.
    SetSessionTimeZone(GetServerTimeZone().c_str());
    calendar_ = dynamic_cast<CSharedCalendarMap*>(GetSharedCalendar());
    ASSERT_NE(calendar_, nullptr);
  }

  CCalendarEvent* NewEvent(const char* title, const std::vector<int32_t>& users,
                           const std::vector<int32_t>& facilities = {}) {
    auto* event =
        dynamic_cast<CCalendarEvent*>(calendar_->GetDatabase()->CreateObject("CalendarEvent"));
    EXPECT_NE(event, nullptr);
    event->SetPropertyText("Event", title);
    std::vector<CValue> values;
    for (int32_t id : users) values.emplace_back(id);
    SetItems(event, "Users", values);
    if (!facilities.empty()) {
      values.clear();
      for (int32_t id : facilities) values.emplace_back(id);
      SetItems(event, "Facilities", values);
    }
    return event;
  }
  void SetItems(CScriptObject* event, const char* name, const std::vector<CValue>& values) {
    CPersistentObject* items = calendar_->GetDatabase()->CreateObject("Items");
    ASSERT_TRUE(event->SetObject(name, items));
    for (const CValue& value : values) GetValueCollection(items)->Add(value);
  }
  // Stores the event under the keys; its id.
  int32_t Store(CCalendarEvent* event, const Keys& keys) {
    EXPECT_EQ(calendar_->InsertByKey(keys, event), 1);
    return event->GetId();
  }
  int Refused(CCalendarEvent* event, const Keys& keys) {
    return ErrorOf([&] { calendar_->InsertByKey(keys, event); });
  }
  void SetFacilities(std::initializer_list<int32_t> ids) {
    IdCollection facilities(ids);
    ASSERT_EQ(calendar_->SetObject("Facilities", &facilities), 1);
  }
  // The event ids of the May day's list, sorted.
  std::vector<int32_t> Day(int day) {
    std::vector<int32_t> ids;
    EXPECT_EQ(calendar_->OpenDay(DateValue(2030, 5, day)), &calendar_->GetEventList());
    CCalendarEventList& list = calendar_->GetEventList();
    for (int32_t i = 0; i < list.GetCount(); ++i) ids.push_back(list.GetEntry(i)->GetObjectId());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The days of May on which the search's results (from Position on) were
  // found.
  static std::vector<int> ResultDays(CScriptObject* search) {
    std::vector<int> days;
    CObjectEnumerator* walk = GetObjectCollection(search)->GetEnumerator();
    while (walk->HasNext()) days.push_back(walk->Next()->GetProperty("SetDate").AsDate().day);
    return days;
  }
  void Search(const char* text, int from_day, int to_day, int32_t rows, int32_t position) {
    calendar_->SetProperty("SearchText", TextValue(text));
    calendar_->SetProperty("SearchSetDate", DateValue(2030, 5, from_day));
    calendar_->SetProperty("SearchEndDate", DateValue(2030, 5, to_day));
    calendar_->SetProperty("Rows", IntValue(rows));
    calendar_->SetProperty("Position", IntValue(position));
  }
  static std::string Captured(const std::function<void()>& write) {
    platform::OutputCapture capture(true);
    write();
    return capture.Take();
  }

  int32_t carol_ = 0;
  int32_t team_ = 0;
  CSharedCalendarMap* calendar_ = nullptr;
};

// --- the filtered day --------------------------------------------------------------------

TEST_F(SharedCalendarTest, AnotherPersonsPrivateEventIsHiddenFromTheViewer) {
  const int32_t u = ann_;
  const int32_t v = bob_;
  auto add_private = [&](const char* title, std::vector<int32_t> users, int32_t creator) {
    CCalendarEvent* event = NewEvent(title, users);
    event->SetPropertyInt("Private", 1);
    event->SetPropertyInt("UID", creator);
    return Store(event, Spot(6, 9, 0, 10, 0));
  };
  const int32_t own = add_private("own", {u}, u);
  const int32_t made_by_v = add_private("made by V", {u}, v);
  const int32_t with_team = add_private("with the team", {u, team_}, u);
  const int32_t room = Store(NewEvent("room", {u}, {7}), Spot(6, 11, 0, 12, 0));

  struct Case {
    const char* what;
    int32_t sid, lid, no_private;
    std::vector<int32_t> shown;
  } cases[] = {
      {"NoPrivate 1, LID V", u, v, 1, {made_by_v, room}},
      {"NoPrivate 0", u, v, 0, {own, made_by_v, with_team, room}},
      {"LID is the owner", u, u, 1, {own, made_by_v, with_team, room}},
      {"NoPrivate 2 clears LID", u, v, 2, {own, made_by_v, with_team, room}},
      // Membership of a group that takes part reads nothing of it.
      {"the team's day, V in the team", team_, v, 1, {}},
      {"the team's day, Carol not in it", team_, carol_, 1, {}},
      {"facility 7", 7, v, 1, {room}},
  };
  for (const Case& c : cases) {
    calendar_->SetProperty("SID", IntValue(c.sid));
    calendar_->SetProperty("LID", IntValue(c.lid));
    calendar_->SetProperty("NoPrivate", IntValue(c.no_private));
    std::vector<int32_t> shown = c.shown;
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(Day(6), shown) << c.what;
  }
  // Without "SID" the day is whole, and its overlaps are numbered.
  calendar_->SetProperty("SID", CValue::Null);
  EXPECT_EQ(Day(6).size(), 4u);
  std::vector<int32_t> positions;
  CObjectEnumerator* walk = calendar_->GetEventList().GetEnumerator();
  while (walk->HasNext()) positions.push_back(walk->Next()->GetProperty("ConflictPos").AsInt());
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 1, 2, 0}));
}

// A person's day is the whole day without the others' events, in the same
// order. The events tie and overlap at a few times, some start the day
// before or after in the server zone, and the series are of every kind, in
// two session zones on either side of the server's: where a series is
// placed among the others depends on all of them.
TEST_F(SharedCalendarTest, APersonsDayListsTheirEventsInTheWholeDaysOrder) {
  const int32_t people[] = {ann_, bob_, carol_};
  const char* const patterns[] = {"day", "week", "weekday", "twoweek", "month"};
  const int hours[] = {0, 8, 9, 9, 15, 23};
  uint32_t seed = 12345;
  auto next = [&seed](int below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(below));
  };
  for (int i = 0; i < 60; ++i) {
    std::vector<int32_t> users = {people[next(3)]};
    if (next(3) == 0) users.push_back(people[next(3)]);
    CCalendarEvent* event = NewEvent("event", users);
    const int hour = hours[next(6)];
    const int minutes = 15 * next(4);
    const int end = hour * 60 + minutes + 30 * (1 + next(3));
    if (next(2) == 0) {
      const int day = 4 + next(5);
      Keys keys;
      keys.DateTime(2030, 5, day, hour, minutes)
          .DateTime(2030, 5, day + end / (24 * 60), end / 60 % 24, end % 60);
      Store(event, keys);
    } else if (end < 24 * 60) {
      Store(event, Weekly(next(7), 0, hour, minutes, end / 60, end % 60, patterns[next(5)]));
    }
  }
  auto listed = [&](int day) {
    std::vector<int32_t> order;
    EXPECT_EQ(calendar_->OpenDay(DateValue(2030, 5, day)), &calendar_->GetEventList());
    CCalendarEventList& list = calendar_->GetEventList();
    for (int32_t i = 0; i < list.GetCount(); ++i) order.push_back(list.GetEntry(i)->GetObjectId());
    return order;
  };
  auto holds = [&](int32_t event_id, int32_t user) {
    CScriptObject* event = calendar_->GetDatabase()->LoadObject(event_id);
    CValueCollection* users = event ? GetValueCollection(event->GetObject("Users")) : nullptr;
    return users && users->Find(CValue(user)) >= 0;
  };
  size_t shown = 0;
  const std::string session_zone = GetSessionTimeZone();
  for (const char* zone : {"EST5", "JST-9"}) {
    SetSessionTimeZone(zone);
    for (int day = 3; day <= 10; ++day) {
      calendar_->SetProperty("SID", CValue::Null);
      const std::vector<int32_t> whole = listed(day);
      for (int32_t user : people) {
        std::vector<int32_t> expected;
        std::copy_if(whole.begin(), whole.end(), std::back_inserter(expected),
                     [&](int32_t id) { return holds(id, user); });
        calendar_->SetProperty("SID", IntValue(user));
        EXPECT_EQ(listed(day), expected) << zone << ", May " << day << ", user " << user;
        shown += expected.size();
      }
    }
  }
  SetSessionTimeZone(session_zone.c_str());
  EXPECT_GT(shown, 100u);
}

// A run of days named by a page is read in one walk; each of its days must
// list what the day opened alone lists, in the same order and with the same
// overlap columns: for every person, a group and a facility shown in turn
// within the run (as a group's week does), with and without the private
// filter, in the server's zone and on either side of it. The office holds
// timed, untimed, multi-day and moment events, banners, private events,
// bookings and series with limits and exceptions, some just outside the
// run, whose converted days may still reach into it.
TEST_F(SharedCalendarTest, EachDayOfANamedRunListsWhatTheDayAloneLists) {
  const int32_t room = 7;
  const int32_t people[] = {ann_, bob_, carol_};
  const char* const patterns[] = {"day", "week", "weekday", "twoweek", "month"};
  uint32_t seed = 4711;
  auto next = [&seed](int below) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<uint32_t>(below));
  };
  auto at = [](int day, int minutes) {
    return MakeDateTime(2030, 5, day + minutes / (24 * 60), minutes / 60 % 24, minutes % 60);
  };
  auto store_span = [&](CCalendarEvent* event, const CDateTime& start, const CDateTime& end) {
    ASSERT_TRUE(calendar_->CanStoreMember(event));
    calendar_->InsertSpot(start, end, event);
  };
  for (int i = 0; i < 90; ++i) {
    std::vector<int32_t> users = {people[next(3)]};
    if (next(3) == 0) users.push_back(next(2) == 0 ? team_ : people[next(3)]);
    std::vector<int32_t> facilities;
    if (next(6) == 0) facilities.push_back(room);
    CCalendarEvent* event = NewEvent("event", users, facilities);
    if (next(8) == 0) event->SetPropertyInt("Private", 1);
    const int day = 1 + next(16);
    const int start = 15 * next(96);
    // A booking is timed; one that clashes with an earlier one is refused.
    const int kind = facilities.empty() ? next(6) : 3;
    if (kind == 0) {
      // Untimed, over one to three days; every third one a banner.
      if (next(3) == 0) event->SetPropertyInt("Banner", 1);
      const CDate first = at(day, 0).date;
      const CDate last = at(day + next(3), 0).date;
      store_span(event, CDateTime(first, CTimeOfDay::Null()), CDateTime(last, CTimeOfDay::Null()));
    } else if (kind == 1) {
      // A moment: a start and no end time.
      store_span(event, at(day, start), CDateTime(at(day, 0).date, CTimeOfDay::Null()));
    } else if (kind == 2 && start + 60 < 24 * 60) {
      Keys keys = Weekly(next(7), next(2) == 0 ? 0 : day + 7, start / 60, start % 60,
                         (start + 60) / 60, (start + 60) % 60, patterns[next(5)]);
      if (next(2) == 0) SetItems(event, "Exception", {DateValue(2030, 5, day)});
      Store(event, keys);
    } else {
      // Timed, to a later time of the day or days after, some to midnight.
      const int length = next(4) == 0 ? 24 * 60 - start : 30 * (1 + next(100));
      ASSERT_TRUE(calendar_->CanStoreMember(event));
      const int refused = ErrorOf([&] { calendar_->InsertSpot(at(day, start), at(day, start + length), event); });
      EXPECT_TRUE(refused == 0 || refused == 14312) << refused;
    }
  }
  struct Viewer {
    int32_t sid, lid, no_private;
  };
  // Neighbours that differ only in the private filter, too.
  const Viewer viewers[] = {{ann_, 0, 0},   {ann_, bob_, 1}, {bob_, 0, 0}, {bob_, carol_, 1},
                            {carol_, 0, 0}, {team_, 0, 0},   {room, 0, 0}};
  auto show = [&](const Viewer& viewer) {
    calendar_->SetProperty("SID", IntValue(viewer.sid));
    calendar_->SetProperty("NoPrivate", IntValue(viewer.no_private));
    calendar_->SetProperty("LID", IntValue(viewer.lid));
  };
  // Each entry's id and overlap column, in the list's order.
  auto listed = [&](int day) {
    std::vector<std::pair<int32_t, int32_t>> shown;
    CScriptObject* list = calendar_->OpenDay(DateValue(2030, 5, day));
    EXPECT_EQ(list, &calendar_->GetEventList());
    CCalendarEventList& events = calendar_->GetEventList();
    CObjectEnumerator* walk = events.GetEnumerator();
    for (int32_t i = 0; walk->HasNext(); ++i) {
      const int32_t column = walk->Next()->GetProperty("ConflictPos").AsInt();
      shown.emplace_back(events.GetEntry(i)->GetObjectId(), column);
    }
    return shown;
  };
  auto name_run = [&](int first_day, int days) {
    calendar_->SetProperty("PeriodStart", DateValue(2030, 5, first_day));
    calendar_->SetProperty("PeriodDays", IntValue(days));
  };
  size_t shown = 0;
  const std::string session_zone = GetSessionTimeZone();
  for (const char* zone : {session_zone.c_str(), "EST5", "JST-9"}) {
    SetSessionTimeZone(zone);
    calendar_->ForgetPeriod();
    calendar_->SetProperty("PeriodDays", IntValue(0));
    std::vector<std::vector<std::pair<int32_t, int32_t>>> alone;
    for (const Viewer& viewer : viewers) {
      show(viewer);
      for (int day = 4; day <= 13; ++day) alone.push_back(listed(day));
    }
    // Days outer, viewers inner: the filter changes between the days of
    // one walk.
    name_run(4, 10);
    for (int day = 4; day <= 13; ++day) {
      for (size_t v = 0; v < std::size(viewers); ++v) {
        show(viewers[v]);
        // A week of the run named again keeps the run's walk.
        if (day == 6) name_run(6, 7);
        const auto& expected = alone[v * 10 + static_cast<size_t>(day - 4)];
        EXPECT_EQ(listed(day), expected) << zone << ", May " << day << ", viewer " << v;
        shown += expected.size();
      }
    }
  }
  SetSessionTimeZone(session_zone.c_str());
  EXPECT_GT(shown, 150u);

  // A change through the calendar takes the run back, so the day shows it.
  show(viewers[0]);
  name_run(4, 10);
  const size_t before = listed(8).size();
  Store(NewEvent("late addition", {ann_}), Spot(8, 12, 0, 13, 0));
  EXPECT_EQ(listed(8).size(), before + 1);
}

// --- facility clashes -----------------------------------------------------------------------

TEST_F(SharedCalendarTest, ABookingOverlappingAnotherOfItsFacilityIsRefused) {
  SetFacilities({7});
  const int32_t stored = Store(NewEvent("stored", {ann_}, {7}), Spot(6, 10, 0, 11, 0));
  GetErrorDetail().values.RemoveAll();
  GetErrorDetail().SetValue("ErrorFID", CValue(99));

  EXPECT_EQ(Refused(NewEvent("overlapping", {bob_}, {7}), Spot(6, 10, 30, 12, 0)), 14312);
  EXPECT_EQ(GetErrorDetail().values.GetValue("ErrorFID").AsInt(), 7);
  std::vector<int32_t> errors;
  CollectIntParams("ErrorFID", GetErrorDetail().values, errors);
  EXPECT_EQ(errors.size(), 1u) << "the value is overwritten";
  EXPECT_EQ(GetRequestParameters().Find("ErrorFID"), nullptr) << "the request stays as sent";
  EXPECT_EQ(Day(6), std::vector<int32_t>{stored});

  // A move onto the booking is refused and leaves the event where it was.
  const int32_t later = Store(NewEvent("later", {bob_}, {7}), Spot(6, 13, 0, 14, 0));
  EXPECT_EQ(ErrorOf([&] { calendar_->ChangeKey(DateValue(2030, 5, 6), later, Spot(6, 10, 30, 11, 30)); }),
            14312);
  CScriptObject* view = calendar_->GetMember(DateValue(2030, 5, 6), later);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetProperty("SetTime").AsDateTime().time.hour, 13);

  // Touching ends pass, and an event without facilities is not checked.
  Store(NewEvent("after", {bob_}, {7}), Spot(6, 11, 0, 12, 0));
  Store(NewEvent("no room", {bob_}), Spot(6, 10, 30, 11, 30));
  EXPECT_EQ(Day(6).size(), 4u);

  // The first of the calendar's facilities that the other event books is
  // named; bad times of a booking are refused before any check.
  SetFacilities({3, 7});
  GetErrorDetail().values.RemoveAll();
  EXPECT_EQ(Refused(NewEvent("two rooms", {bob_}, {3, 7}), Spot(6, 10, 15, 10, 45)), 14312);
  EXPECT_EQ(GetErrorDetail().values.GetValue("ErrorFID").AsInt(), 7);
  CCalendarEvent* backwards = NewEvent("backwards", {bob_}, {3});
  backwards->Insert();
  EXPECT_EQ(ErrorOf([&] {
              calendar_->InsertSpot(MakeDateTime(2030, 5, 7, 9, 0), CDateTime(MakeDate(2030, 5, 7), {}),
                                    backwards);
            }),
            10404);
  EXPECT_EQ(Refused(NewEvent("backwards", {bob_}, {3}), Spot(7, 10, 0, 9, 0)), 10411);
}

TEST_F(SharedCalendarTest, ALimitedSeriesClashesOnAnOccurrenceUnlessItIsAnException) {
  SetFacilities({7});
  Store(NewEvent("stored", {ann_}, {7}), Spot(6, 10, 0, 11, 0));
  const Keys mondays = Weekly(1, 31, 10, 30, 11, 30);
  EXPECT_EQ(Refused(NewEvent("weekly", {bob_}, {7}), mondays), 14312);

  CCalendarEvent* excepted = NewEvent("weekly but not on the 6th", {bob_}, {7});
  SetItems(excepted, "Exception", {DateValue(2030, 5, 6)});
  const int32_t id = Store(excepted, mondays);
  const std::vector<int32_t> thirteenth = Day(13);
  EXPECT_NE(std::find(thirteenth.begin(), thirteenth.end(), id), thirteenth.end());
}

// The viewer's calendar is nine hours ahead: 14:00-16:00 UTC crosses its
// midnight, and the events it overlaps start on the viewer's next day.
TEST_F(SharedCalendarTest, ABookingAcrossTheViewersMidnightFindsItsClashes) {
  SetSessionTimeZone("JST-9");
  SetFacilities({7});
  Store(NewEvent("after midnight in Tokyo", {ann_}, {7}), Spot(7, 15, 30, 16, 30));
  CCalendarEvent* tuesdays = NewEvent("Tuesdays 00:30 in Tokyo", {ann_}, {7});
  tuesdays->SetPropertyText("CreatorLocalZone", "JST-9");
  Store(tuesdays, Weekly(2, 31, 15, 30, 16, 30));
  EXPECT_EQ(Refused(NewEvent("single", {bob_}, {7}), Spot(7, 14, 0, 16, 0)), 14312);
  EXPECT_EQ(Refused(NewEvent("on a Monday", {bob_}, {7}), Spot(13, 14, 0, 16, 0)), 14312);
  Store(NewEvent("before", {bob_}, {7}), Spot(13, 14, 0, 15, 30));
}

TEST_F(SharedCalendarTest, TheIndexChecksKeyListsOfEachKind) {
  Store(NewEvent("Monday booking", {ann_}, {7}), Spot(6, 10, 0, 11, 0));
  Store(NewEvent("Tuesdays", {ann_}, {7}), Weekly(2, 31, 14, 0, 15, 0));
  Store(NewEvent("no room", {ann_}), Spot(6, 16, 0, 17, 0));
  SetFacilities({7});
  CCalendarIndex* index = GetCalendarIndex(calendar_);
  ASSERT_NE(index, nullptr);
  struct Case {
    const char* what;
    Keys keys;
    int32_t clash;
  } cases[] = {
      {"date-times over the booking", Spot(6, 10, 30, 12, 0), 1},
      {"date-times after it", Spot(6, 11, 0, 12, 0), 0},
      {"a day key over it", Keys().Date(2030, 5, 6).Time(9, 0).Time(10, 30), 1},
      {"a day key before it", Keys().Date(2030, 5, 6).Time(9, 0).Time(10, 0), 0},
      {"a series over a Tuesday", Weekly(2, 31, 14, 30, 15, 30), 1},
      {"a series on Wednesdays", Weekly(3, 31, 14, 30, 15, 30), 0},
      {"open-ended weekdays over the Monday booking", Weekly(0, 0, 10, 30, 10, 45, "weekday"), 1},
      {"an event without the facility", Spot(6, 16, 30, 17, 30), 0},
      {"one value", Keys().DateTime(2030, 5, 6, 10, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(index->CheckConflict(c.keys), c.clash) << c.what;

  // Without a facilities list every event counts; with an empty one none.
  calendar_->SetObject("Facilities", nullptr);
  EXPECT_EQ(index->CheckConflict(Spot(6, 16, 30, 17, 30)), 1);
  SetFacilities({});
  EXPECT_EQ(index->CheckConflict(Spot(6, 10, 30, 12, 0)), 0);
  EXPECT_EQ(ErrorOf([&] { index->CheckConflict(Keys().Date(2030, 5, 6).Time(9, 0)); }), 10407);
  EXPECT_EQ(ErrorOf([&] { index->CheckConflict(Weekly(1, 31, 12, 0, 11, 0)); }), 10411);
}

TEST_F(SharedCalendarTest, OpenEndedSeriesMeetByTheirPatterns) {
  SetFacilities({7});
  struct Case {
    const char* stored;
    int32_t stored_day;
    const char* fresh;
    int32_t fresh_day;
    int32_t clash;
  } cases[] = {
      {"week", 3, "week", 2, 0},     {"day", 0, "week", 2, 1},
      {"1stweek", 1, "2ndweek", 1, 0}, {"1stweek", 1, "month", 5, 1},
      {"1stweek", 1, "month", 9, 0},
  };
  int hour = 6;
  for (const Case& c : cases) {
    hour += 2;  // one slot each, so that the stored series never meet
    Store(NewEvent(c.stored, {ann_}, {7}), Weekly(c.stored_day, 0, hour, 0, hour + 1, 0, c.stored));
    EXPECT_EQ(calendar_->CheckConflict(Weekly(c.fresh_day, 0, hour, 30, hour + 1, 30, c.fresh)),
              c.clash)
        << c.stored << " against " << c.fresh << " on " << c.fresh_day;
  }
}

// The horizon is the latest end of any booking, not the end of the one
// that starts last: here the month-long booking ends last.
TEST_F(SharedCalendarTest, AnOpenEndedSeriesIsCheckedUpToTheLatestEnd) {
  SetFacilities({7});
  Store(NewEvent("the whole month", {ann_}, {7}),
        Keys().DateTime(2030, 5, 1, 9, 0).DateTime(2030, 5, 31, 18, 0));
  Store(NewEvent("short, without a facility", {ann_}), Spot(2, 9, 0, 10, 0));
  EXPECT_EQ(calendar_->CheckConflict(Weekly(5, 0, 12, 0, 13, 0)), 1) << "Friday 3 May";
  EXPECT_EQ(Refused(NewEvent("Fridays", {bob_}, {7}), Weekly(5, 0, 12, 0, 13, 0)), 14312);
}

// --- the schedule search -----------------------------------------------------------------------

TEST_F(SharedCalendarTest, TheSearchPagesThroughTheMatchingOccurrences) {
  for (int day = 1; day <= 30; ++day) Store(NewEvent("Review", {ann_}), Spot(day, 9, 0, 10, 0));
  Store(NewEvent("Review of Bob's", {bob_}), Spot(3, 11, 0, 12, 0));
  Store(NewEvent("Standup", {ann_}), Spot(3, 8, 0, 8, 30));
  calendar_->SetProperty("SID", IntValue(ann_));
  calendar_->SetProperty("AddSearchItem", TextValue("Event"));

  Search("review", 1, 31, 20, 0);
  CScriptObject* search = calendar_->OpenDay(DateValue(2030, 5, 6));
  ASSERT_EQ(search, &calendar_->GetSearch());
  EXPECT_EQ(search->GetProperty("ItemCount").AsInt(), 21);
  EXPECT_EQ(search->GetProperty("IsNext").AsInt(), 1);
  EXPECT_EQ(ResultDays(search).size(), 21u);

  Search("review", 1, 31, 20, 20);
  search = calendar_->OpenDay(DateValue(2030, 5, 6));
  EXPECT_EQ(search->GetProperty("ItemCount").AsInt(), 30);
  EXPECT_EQ(search->GetProperty("IsNext").AsInt(), 0);
  EXPECT_EQ(ResultDays(search), (std::vector<int>{21, 22, 23, 24, 25, 26, 27, 28, 29, 30}));

  // No results for dates that cannot be walked.
  CDate invalid;
  invalid.Set(2030, 2, 30);
  CValue invalid_value;
  invalid_value.SetDate(invalid);
  struct Case {
    const char* what;
    CValue from, to;
  } cases[] = {
      {"an invalid from date", invalid_value, DateValue(2030, 5, 31)},
      {"an invalid to date", DateValue(2030, 5, 1), invalid_value},
      {"from after to", DateValue(2030, 5, 9), DateValue(2030, 5, 8)},
  };
  for (const Case& c : cases) {
    calendar_->SetProperty("SearchSetDate", c.from);
    calendar_->SetProperty("SearchEndDate", c.to);
    search = calendar_->OpenDay(DateValue(2030, 5, 6));
    EXPECT_EQ(search->GetProperty("ItemCount").AsInt(), 0) << c.what;
  }
  EXPECT_EQ(calendar_->OpenDay(invalid_value), nullptr);
}

TEST_F(SharedCalendarTest, SearchAllListsEveryEventOfTheUserOnceWithoutAText) {
  const int32_t wednesdays = Store(NewEvent("Wednesday review", {ann_}), Weekly(3, 31, 9, 0, 10, 0));
  const int32_t untitled = Store(NewEvent("", {ann_}), Weekly(1, 31, 9, 0, 10, 0));
  Store(NewEvent("Bob's", {bob_}), Weekly(2, 31, 9, 0, 10, 0));
  calendar_->SetProperty("SID", IntValue(ann_));
  calendar_->SetProperty("SearchSetDate", DateValue(2030, 5, 1));
  calendar_->SetProperty("SearchEndDate", DateValue(2030, 5, 31));
  calendar_->SetProperty("IDCheck", IntValue(1));
  CScriptObject* search = &calendar_->GetSearch();
  EXPECT_NE(calendar_->OpenDay(DateValue(2030, 5, 1)), search) << "without a text, a day";
  calendar_->SetProperty("SearchAll", IntValue(1));
  EXPECT_EQ(calendar_->OpenDay(DateValue(2030, 5, 1)), search) << "matching all, the search";
  std::vector<int32_t> found;
  CObjectEnumerator* walk =
      GetObjectCollection(calendar_->OpenDay(DateValue(2030, 5, 1)))->GetEnumerator();
  while (walk->HasNext()) found.push_back(walk->Next()->GetId());
  EXPECT_EQ(found, (std::vector<int32_t>{wednesdays, untitled}));
}

// Seven hours west of the server (PST8PDT in May), an evening event starts
// on the server's next date; nine hours east (JST-9), a late one on the
// server's day before. A result is shown from its own session start,
// "SetDate" the session day it was found on; an event begun before the
// searched days is shown from the first of them at its own time.
TEST_F(SharedCalendarTest, TheSearchShowsEachStartInTheSessionZone) {
  Store(NewEvent("evening", {ann_}), Spot(8, 0, 30, 1, 30));
  Store(NewEvent("morning", {ann_}), Spot(8, 16, 0, 17, 0));
  Keys week;
  week.DateTime(2030, 5, 2, 1, 0).DateTime(2030, 5, 9, 20, 0);
  Store(NewEvent("week", {ann_}), week);
  calendar_->SetProperty("SID", IntValue(ann_));
  calendar_->SetProperty("SearchAll", IntValue(1));
  calendar_->SetProperty("IDCheck", IntValue(1));
  calendar_->SetProperty("SearchSetDate", DateValue(2030, 5, 5));
  calendar_->SetProperty("SearchEndDate", DateValue(2030, 5, 31));
  auto text = [](const CDateTime& moment) {
    return std::to_string(moment.date.day) + " " + std::to_string(moment.time.hour) + ":" +
           std::to_string(moment.time.minute);
  };
  const struct {
    const char* zone;
    std::vector<std::string> shown;
  } zones[] = {
      {"PST8PDT",
       {"week 5: 5 18:0-9 13:0", "evening 7: 7 17:30-7 18:30", "morning 8: 8 9:0-8 10:0"}},
      {"JST-9", {"week 5: 5 10:0-10 5:0", "evening 8: 8 9:30-8 10:30", "morning 9: 9 1:0-9 2:0"}},
  };
  for (const auto& zone : zones) {
    for (int walk = 0; walk < 2; ++walk) {
      SetSessionTimeZone(zone.zone);
      std::vector<std::string> shown;
      CObjectEnumerator* results = GetObjectCollection(calendar_->RunSearch())->GetEnumerator();
      while (results->HasNext()) {
        CScriptObject* view = results->Next();
        shown.push_back(std::string(view->GetProperty("Event").AsText()) + " " +
                        std::to_string(view->GetProperty("SetDate").AsDate().day) + ": " +
                        text(view->GetProperty("SetTime").AsDateTime()) + "-" +
                        text(view->GetProperty("EndTime").AsDateTime()));
      }
      EXPECT_EQ(shown, zone.shown) << zone.zone << ", walk " << walk;
    }
  }
}

TEST_F(SharedCalendarTest, IdCheckCollectsEachEventOnceAcrossPages) {
  const int32_t wednesdays = Store(NewEvent("Wednesday review", {ann_}), Weekly(3, 31, 9, 0, 10, 0));
  const int32_t mondays = Store(NewEvent("Monday review", {ann_}), Weekly(1, 31, 9, 0, 10, 0));
  const int32_t tuesdays = Store(NewEvent("Tuesday review", {ann_}), Weekly(2, 31, 9, 0, 10, 0));
  calendar_->SetProperty("SID", IntValue(ann_));
  calendar_->SetProperty("AddSearchItem", TextValue("Event"));

  Search("review", 1, 31, 20, 0);
  EXPECT_EQ(calendar_->RunSearch()->GetResultCount(), 13) << "five Wednesdays, four each else";
  calendar_->SetProperty("IDCheck", IntValue(1));
  CScriptObject* search = calendar_->RunSearch();
  EXPECT_EQ(search->GetProperty("ItemCount").AsInt(), 3);
  EXPECT_EQ(ResultDays(search), (std::vector<int>{1, 6, 7}));

  // A later page skips what the first one showed and repeats nothing.
  std::vector<int32_t> pages[2];
  for (int32_t page = 0; page < 2; ++page) {
    Search("review", 1, 31, 2, page * 2);
    CObjectEnumerator* walk = GetObjectCollection(calendar_->RunSearch())->GetEnumerator();
    while (walk->HasNext()) pages[page].push_back(walk->Next()->GetId());
  }
  EXPECT_EQ(pages[0], (std::vector<int32_t>{wednesdays, mondays, tuesdays}));
  EXPECT_EQ(calendar_->GetSearch().IsNext(), 0);
  EXPECT_EQ(pages[1], std::vector<int32_t>{tuesdays});
}

// Without a session zone the viewer sees the server's days; a series saved
// without its creator's zone keeps its weekday, also when the machine's own
// zone is far from the server's (one of the two zones below always is).
TEST_F(SharedCalendarTest, AnUnsetSessionZoneFindsTheSeriesOnTheirOwnDays) {
  Store(NewEvent("Wednesday review", {ann_}), Weekly(3, 31, 9, 0, 10, 0));
  Store(NewEvent("Monday review", {ann_}), Weekly(1, 31, 9, 0, 10, 0));
  Store(NewEvent("Evening review", {ann_}), Weekly(2, 31, 22, 0, 23, 0));
  calendar_->SetProperty("SID", IntValue(ann_));
  calendar_->SetProperty("AddSearchItem", TextValue("Event"));
  SetSessionTimeZone("");
  for (const char* server : {"HST10", "JST-9"}) {
    SetServerTimeZone(server);
    Search("review", 1, 31, 20, 0);
    CScriptObject* search = calendar_->RunSearch();
    EXPECT_EQ(search->GetProperty("ItemCount").AsInt(), 13) << server;
    std::vector<int> days = ResultDays(search);
    std::sort(days.begin(), days.end());
    EXPECT_EQ(days, (std::vector<int>{1, 6, 7, 8, 13, 14, 15, 20, 21, 22, 27, 28, 29})) << server;
  }
}

// --- the event links -------------------------------------------------------------------------

// Only the creator and the participants read a private event: everyone
// else gets its time and "(Private)" in its line, its texts and files as
// hidden from the view, and no event from a lookup by id, which every
// change, decline, deletion and export starts with.
TEST_F(SharedCalendarTest, APrivateEventLinksOnlyForThoseWhoMaySeeIt) {
  CCalendarEvent* event = NewEvent("Doctor", {ann_});
  event->SetPropertyInt("Private", 1);
  event->SetPropertyInt("UID", carol_);
  event->SetPropertyText("Memo", "Dentist at 9");
  const int32_t id = Store(event, Spot(6, 9, 0, 10, 0));
  struct Case {
    const char* what;
    int32_t viewer;
    int32_t shown_id;
    bool link;
  } cases[] = {
      {"a participant", ann_, ann_, true},
      {"the creator", carol_, ann_, true},
      {"a member of the group shown", bob_, team_, false},
      {"another user", bob_, ann_, false},
      {"nobody logged in", 0, ann_, false},
  };
  for (const Case& c : cases) {
    LogIn(ann_);
    CScriptObject* view = calendar_->GetMember(DateValue(2030, 5, 6), id);
    ASSERT_NE(view, nullptr);
    if (c.viewer != 0) {
      LogIn(c.viewer);
    } else {
      LogOut();
    }
    EXPECT_EQ(calendar_->GetMember(DateValue(2030, 5, 6), id) != nullptr, c.link) << c.what;
    calendar_->OpenDay(DateValue(2030, 5, 6));
    view = calendar_->GetEventList().Get(id);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetProperty("Readable").AsInt(), c.link ? 1 : 0) << c.what;
    EXPECT_EQ(CValue(view->GetProperty("Event")).AsText(), std::string(c.link ? "Doctor" : "(Private)"))
        << c.what;
    EXPECT_EQ(CValue(view->GetProperty("Memo")).IsEmpty(), !c.link) << c.what;
    EXPECT_EQ(CValue(view->GetProperty("Private")).AsInt(), 1) << c.what;
    CValueList arguments;
    for (const CValue& argument :
         {IntValue(c.shown_id), IntValue(2), DateValue(2030, 5, 6), DateValue(2030, 5, 1)}) {
      arguments.Add(argument);
    }
    const std::string line = Captured([&] {
      EXPECT_EQ(view->Invoke("View", &arguments).GetType(), CValue::kNull);
    });
    if (c.link) {
      EXPECT_EQ(line.rfind("<a href=", 0), 0u) << c.what << ": " << line;
      EXPECT_NE(line.find("Doctor (Private)</a>"), std::string::npos) << c.what << ": " << line;
    } else {
      EXPECT_EQ(line, "09:00 AM  (Private)") << c.what;
    }
  }
}

TEST_F(SharedCalendarTest, ThePageListsEachOccurrenceAsALink) {
  const int32_t planning =
      Store(NewEvent("Planning <Q3>", {ann_, bob_}), Spot(6, 9, 0, 10, 0));
  CCalendarEvent* moving = NewEvent("Moving day", {ann_});
  moving->Insert();
  const CDateTime untimed(MakeDate(2030, 5, 6), CTimeOfDay());
  ASSERT_NE(calendar_->InsertSpot(untimed, untimed, moving), nullptr);
  const int32_t all_day = moving->GetId();
  const int32_t weekly = Store(NewEvent("Weekly", {ann_}), Weekly(1, 31, 11, 0, 12, 0));
  const int32_t first = Store(NewEvent("First", {ann_}), Spot(6, 14, 0, 15, 0));
  CCalendarEvent* hidden = NewEvent("Secret", {carol_});
  hidden->SetPropertyInt("Private", 1);
  hidden->SetPropertyInt("UID", carol_);
  Store(hidden, Spot(6, 14, 30, 15, 30));
  LogIn(bob_);

  CNameValueList& parameters = GetRequestParameters();
  parameters.RemoveAll();
  parameters.AddNamed("day")->value.SetDate(MakeDate(2030, 5, 6));
  parameters.AddNamed("bdate")->value.SetDate(MakeDate(2030, 5, 1));
  parameters.AddNamed("evil")->value.SetText("\"><b>");
  PageHost host(calendar_, MakeDateTime(2030, 5, 6, 12, 0));
  const std::string output = RenderCalendarPage(host, "event_links");

  std::string expected = FileText(std::string(CALENDAR_PAGES) + "event_links.out");
  const std::pair<const char*, int32_t> ids[] = {
      {"@PLANNING@", planning}, {"@ALLDAY@", all_day}, {"@WEEKLY@", weekly}, {"@FIRST@", first}};
  for (const auto& [name, id] : ids) {
    for (size_t at = expected.find(name); at != std::string::npos; at = expected.find(name)) {
      expected.replace(at, std::char_traits<char>::length(name), std::to_string(id));
    }
  }
  EXPECT_EQ(output, expected);
}

// --- a series across the changes of summer time -------------------------------------------

// New York's rule written out, so that the test does not depend on what
// the C library assumes for a zone text without one.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

// Clock text of a time value, "" when unset.
std::string ClockOf(const CValue& value) {
  const CTimeOfDay& time = value.AsTime();
  if (!time.IsValid()) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", time.hour, time.minute);
  return text;
}

class SeriesAcrossSummerTimeTest : public SharedCalendarTest {
 protected:
  void SetUp() override {
    SharedCalendarTest::SetUp();
    if (HasFatalFailure()) return;
    SetServerTimeZone("UTC0");
    SetSessionTimeZone(kNewYork);
    // Every Tuesday 10:00-11:00 in New York from 2 March to 30 November
    // 2027: entered in winter, so its first date's times are 15:00-16:00
    // UTC; from 14 March to 7 November the meeting is at 14:00-15:00 UTC.
    CCalendarEvent* meeting = NewEvent("Tuesday meeting", {ann_}, {7});
    meeting->SetPropertyText("CreatorLocalZone", kNewYork);
    meeting_ = Store(meeting, Tuesdays(15, 0, 16, 0));
    // A series of a file made before series kept their zone: it keeps the
    // server zone's wall clock, 09:00-09:30 UTC all year.
    legacy_ = Store(NewEvent("Old series", {ann_}), Tuesdays(9, 0, 9, 30));
  }
  static Keys Tuesdays(int h1, int m1, int h2, int m2) {
    Keys keys;
    keys.Date(2027, 3, 2).Date(2027, 11, 30).Time(h1, m1).Time(h2, m2).Text("week").Int(2).Int(0);
    return keys;
  }
  // "start-end Time" of the series as the day list of the viewer's day
  // shows it; "" when the day does not list it.
  std::string Shown(int32_t id, int month, int day) {
    EXPECT_EQ(calendar_->OpenDay(DateValue(2027, month, day)), &calendar_->GetEventList());
    CCalendarEventList& list = calendar_->GetEventList();
    list.Begin();
    while (list.HasNext()) {
      CCalendarEventView* view = list.Next();
      if (view->GetId() != id) continue;
      return ClockOf(view->GetProperty("SetTime")) + "-" + ClockOf(view->GetProperty("EndTime")) +
             " " + CValue(view->GetProperty("Time")).AsText();
    }
    return "";
  }

  int32_t meeting_ = 0;
  int32_t legacy_ = 0;
};

// The author sees the same wall time on every Tuesday; a colleague in Tokyo
// and one in UTC see the same instants, which move by the hour (and, for
// Tokyo, by a day) with New York's changes of 14 March and 7 November.
TEST_F(SeriesAcrossSummerTimeTest, EveryViewerSeesTheSameInstants) {
  struct Case {
    const char* zone;
    int month, day;
    const char* meeting;
    const char* legacy;
  } cases[] = {
      {kNewYork, 3, 9, "10:00-11:00 10:00 AM", "04:00-04:30 04:00 AM"},
      {kNewYork, 3, 16, "10:00-11:00 10:00 AM", "05:00-05:30 05:00 AM"},
      {kNewYork, 11, 2, "10:00-11:00 10:00 AM", "05:00-05:30 05:00 AM"},
      {kNewYork, 11, 9, "10:00-11:00 10:00 AM", "04:00-04:30 04:00 AM"},
      {"UTC0", 3, 9, "15:00-16:00 03:00 PM", "09:00-09:30 09:00 AM"},
      {"UTC0", 3, 16, "14:00-15:00 02:00 PM", "09:00-09:30 09:00 AM"},
      {"UTC0", 6, 15, "14:00-15:00 02:00 PM", "09:00-09:30 09:00 AM"},
      {"UTC0", 11, 2, "14:00-15:00 02:00 PM", "09:00-09:30 09:00 AM"},
      {"UTC0", 11, 9, "15:00-16:00 03:00 PM", "09:00-09:30 09:00 AM"},
      // Tokyo: Wednesday 00:00 in winter, Tuesday 23:00 in New York's summer.
      {"JST-9", 3, 10, "00:00-01:00 12:00 AM", ""},
      {"JST-9", 3, 16, "23:00-00:00 11:00 PM", "18:00-18:30 06:00 PM"},
      {"JST-9", 3, 17, "", ""},
      {"JST-9", 11, 2, "23:00-00:00 11:00 PM", "18:00-18:30 06:00 PM"},
      {"JST-9", 11, 3, "", ""},
      {"JST-9", 11, 10, "00:00-01:00 12:00 AM", ""},
      {"JST-9", 11, 9, "", "18:00-18:30 06:00 PM"},
  };
  for (const Case& c : cases) {
    SetSessionTimeZone(c.zone);
    const std::string where = std::string(c.zone) + " " + std::to_string(c.month) + "/" +
                              std::to_string(c.day);
    EXPECT_EQ(Shown(meeting_, c.month, c.day), c.meeting) << where;
    EXPECT_EQ(Shown(legacy_, c.month, c.day), c.legacy) << where;
  }
}

// The room is booked by the series at the real meeting time in each
// season: a single event or another series then is refused, and the hour
// the first date's offset would block is free.
TEST_F(SeriesAcrossSummerTimeTest, TheFacilityIsBookedAtTheRealInstant) {
  // Open-ended, in its own room: open-ended series are compared by rule.
  SetFacilities({8});
  CCalendarEvent* standing = NewEvent("Standing meeting", {ann_}, {8});
  standing->SetPropertyText("CreatorLocalZone", kNewYork);
  Keys open_ended;
  open_ended.Date(2027, 3, 2).Null().Time(15, 0).Time(16, 0).Text("week").Int(2).Int(0);
  Store(standing, open_ended);
  // Tuesdays 19:10-20:10 in New York, in a third room: 00:10-01:10 UTC on
  // Wednesdays in winter, 23:10-00:10 on Tuesdays in summer.
  SetFacilities({9});
  CCalendarEvent* evening = NewEvent("Evening class", {ann_}, {9});
  evening->SetPropertyText("CreatorLocalZone", kNewYork);
  Keys evenings;
  evenings.Date(2027, 3, 3).Date(2027, 12, 1).Time(0, 10).Time(1, 10).Text("week").Int(2).Int(0);
  Store(evening, evenings);

  // A series in Tokyo (no summer time) over June or November, on the
  // Tokyo weekday of its UTC times on Tuesdays: 14:15 UTC is Tuesday 23:15
  // there, 15:15 and later Wednesday.
  auto tokyo = [](int month, int first, int limit, int h1, int m1, int h2, int m2) {
    Keys keys;
    keys.Date(2027, month, first);
    if (limit > 0) {
      keys.Date(2027, month, limit);
    } else {
      keys.Null();
    }
    keys.Time(h1, m1).Time(h2, m2).Text("week").Int(h1 + 9 < 24 ? 2 : 3).Int(0);
    return keys;
  };
  struct Case {
    const char* what;
    const char* zone;
    int32_t facility;
    Keys keys;
    int32_t clash;
  } cases[] = {
      {"winter, at the meeting", kNewYork, 7, Keys().DateTime(2027, 3, 9, 15, 0).DateTime(2027, 3, 9, 16, 0), 1},
      {"winter, the hour before", kNewYork, 7, Keys().DateTime(2027, 3, 9, 14, 0).DateTime(2027, 3, 9, 15, 0), 0},
      {"summer, at the meeting", kNewYork, 7, Keys().DateTime(2027, 6, 15, 14, 0).DateTime(2027, 6, 15, 15, 0), 1},
      {"summer, the first date's hour", kNewYork, 7, Keys().DateTime(2027, 6, 15, 15, 0).DateTime(2027, 6, 15, 16, 0), 0},
      {"after the change back, at the meeting", kNewYork, 7, Keys().DateTime(2027, 11, 16, 15, 0).DateTime(2027, 11, 16, 16, 0), 1},
      {"after the change back, the summer hour", kNewYork, 7, Keys().DateTime(2027, 11, 16, 14, 0).DateTime(2027, 11, 16, 15, 0), 0},
      {"Tokyo 23:15 in June", "JST-9", 7, tokyo(6, 1, 29, 14, 15, 14, 45), 1},
      {"Tokyo 00:15 in June", "JST-9", 7, tokyo(6, 1, 29, 15, 15, 15, 45), 0},
      {"Tokyo 00:15 in November", "JST-9", 7, tokyo(11, 16, 30, 15, 15, 15, 45), 1},
      {"Tokyo 23:15 in November", "JST-9", 7, tokyo(11, 16, 30, 14, 15, 14, 45), 0},
      {"open-ended Tokyo 23:15", "JST-9", 8, tokyo(6, 1, 0, 14, 15, 14, 45), 1},
      {"open-ended Tokyo 00:15", "JST-9", 8, tokyo(6, 1, 0, 15, 15, 15, 45), 1},
      {"open-ended Tokyo 01:15", "JST-9", 8, tokyo(6, 1, 0, 16, 15, 16, 45), 0},
      {"evening, summer, before midnight", kNewYork, 9, Keys().DateTime(2027, 6, 15, 23, 0).DateTime(2027, 6, 15, 23, 30), 1},
      {"evening, summer, just after midnight", kNewYork, 9, Keys().DateTime(2027, 6, 16, 0, 0).DateTime(2027, 6, 16, 0, 5), 1},
      {"evening, summer, the winter hour", kNewYork, 9, Keys().DateTime(2027, 6, 16, 0, 15).DateTime(2027, 6, 16, 0, 45), 0},
      {"evening, winter", kNewYork, 9, Keys().DateTime(2027, 11, 17, 0, 15).DateTime(2027, 11, 17, 0, 45), 1},
      {"evening, winter, the summer hour", kNewYork, 9, Keys().DateTime(2027, 11, 16, 23, 15).DateTime(2027, 11, 16, 23, 45), 0},
  };
  CCalendarIndex* index = GetCalendarIndex(calendar_);
  ASSERT_NE(index, nullptr);
  for (Case& c : cases) {
    SetSessionTimeZone(c.zone);
    SetFacilities({c.facility});
    EXPECT_EQ(index->CheckConflict(c.keys), c.clash) << c.what;
  }
  // Storing is refused where the check finds the clash.
  SetSessionTimeZone(kNewYork);
  SetFacilities({7});
  EXPECT_EQ(Refused(NewEvent("double booking", {bob_}, {7}),
                    Keys().DateTime(2027, 11, 16, 15, 0).DateTime(2027, 11, 16, 16, 0)),
            14312);
  Store(NewEvent("the free hour", {bob_}, {7}),
        Keys().DateTime(2027, 11, 16, 14, 0).DateTime(2027, 11, 16, 15, 0));
}

// In New York's summer the meeting is at 14:00 UTC, an hour before its
// first date's times: the day list, whose order the day grid walks, puts
// it before a single event of 14:30.
TEST_F(SeriesAcrossSummerTimeTest, TheDayListOrdersTheOccurrenceByItsRealTime) {
  SetSessionTimeZone("UTC0");
  const int32_t single =
      Store(NewEvent("Single", {bob_}), Keys().DateTime(2027, 6, 15, 14, 30).DateTime(2027, 6, 15, 15, 30));
  EXPECT_EQ(calendar_->OpenDay(DateValue(2027, 6, 15)), &calendar_->GetEventList());
  CCalendarEventList& list = calendar_->GetEventList();
  std::vector<int32_t> order;
  for (int32_t i = 0; i < list.GetCount(); ++i) order.push_back(list.GetEntry(i)->GetObjectId());
  EXPECT_EQ(order, (std::vector<int32_t>{legacy_, meeting_, single}));
}

}  // namespace
