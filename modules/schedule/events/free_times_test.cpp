// The free-time lookup in requests against a temporary instance (server
// and session zone UTC0, and once a viewer nine hours ahead): which windows a day offers around its events, the
// day types, the count and length limits, and the grid's choices where the
// windows would otherwise come out wrong (the unit, overlapping events, a
// window past midnight, no limit).
#include "modules/schedule/events/free_times.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

using Ids = std::vector<int32_t>;

CDate May(int day) {
  CDate date;
  date.Set(2030, 5, day);
  return date;
}

CTimeOfDay At(int hour, int minute = 0) {
  CTimeOfDay time;
  time.Set(hour, minute, 0, 0);
  return time;
}

CValue Text(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

std::string Clock(const CTimeOfDay& time) {
  const std::string minutes = std::to_string(time.minute);
  return std::to_string(time.hour) + ":" + (time.minute < 10 ? "0" : "") + minutes;
}

// `count` windows of an hour on the day of May, one after the other from
// h:m: "6 9:00-10:00,6 10:00-11:00".
std::string Hourly(int day, int hour, int minute, int count) {
  std::string text;
  for (int i = 0; i < count; ++i, ++hour) {
    if (!text.empty()) text += ",";
    text += std::to_string(day) + " " + Clock(At(hour, minute)) + "-" + Clock(At(hour + 1, minute));
  }
  return text;
}

std::string Join(std::initializer_list<std::string> parts) {
  std::string text;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    text += (text.empty() ? "" : ",") + part;
  }
  return text;
}

const EventTexts kTexts = {Text("Busy"), Text(""), Text("")};

// A single event of the users from start to end.
void Single(const CDateTime& start, const CDateTime& end, const Ids& users) {
  CValueList keys;
  CValue value;
  value.SetDateTime(start);
  keys.Add(value);
  value.SetDateTime(end);
  keys.Add(value);
  InsertCalendarEvent(false, keys, kTexts, 0, users, {}, 0, 0);
}
void OnMay6(const CTimeOfDay& start, const CTimeOfDay& end, const Ids& users) {
  Single(CDateTime(May(6), start), CDateTime(May(6), end), users);
}

class FreeTimesTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    if (HasFatalFailure()) return;
    Start();
  }
  void Start() {
    NewRequest(2030, 5, 1);
    LogIn(ann_);
  }
  void Drop() {
    root_->CloseAll();
    root_.reset();
    Start();
  }

  // The windows found, "day h:mm-h:mm" joined by ",".
  std::string Found() {
    CScriptObject* temp = GetPersonalCalendar()->GetObject("Temp");
    CValueCollection* list = temp ? GetValueCollection(temp->GetObject("FreeTimes")) : nullptr;
    if (!list) return "(no list)";
    std::string text;
    for (int32_t i = 0; i + 2 < list->GetCount(); i += 3) {
      if (!text.empty()) text += ",";
      text += std::to_string(list->GetAt(i).AsDate().day) + " " +
              Clock(list->GetAt(i + 1).AsTime()) + "-" + Clock(list->GetAt(i + 2).AsTime());
    }
    return text;
  }
};

struct Lookup {
  const char* name;
  std::function<void(int32_t ann, int32_t bob)> events;
  int first_day;
  int last_day;
  int32_t day_type;
  int32_t start_hour;
  int32_t end_hour;
  int32_t unit;
  int32_t term;
  int32_t max_count;
  std::string windows;
};

TEST_F(FreeTimesTest, WindowsAroundTheMembersEvents) {
  const auto none = [](int32_t, int32_t) {};
  const Lookup cases[] = {
      {"a free day", none, 6, 6, 1, 9, 18, 30, 1, 20, Hourly(6, 9, 0, 9)},
      {"an event 10:00-11:30",
       [](int32_t a, int32_t) { OnMay6(At(10), At(11, 30), {a}); }, 6, 6, 1,
       9, 18, 30, 1, 20, Join({Hourly(6, 9, 0, 1), Hourly(6, 11, 30, 6)})},
      {"an event from the day before until 10:00",
       [](int32_t a, int32_t) {
         Single(CDateTime(May(5), At(15)), CDateTime(May(6), At(10)), {a});
       },
       6, 6, 1, 9, 18, 30, 1, 20, Hourly(6, 10, 0, 8)},
      {"an event from 8:30 to 9:30",
       [](int32_t a, int32_t) { OnMay6(At(8, 30), At(9, 30), {a}); }, 6, 6,
       1, 9, 18, 30, 1, 20, Hourly(6, 9, 30, 8)},
      {"a daily series 12:00-13:00 and the other member's 15:00-16:00",
       [](int32_t a, int32_t b) {
         CValueList keys;
         MakeRepeatKey(May(1), CDate(), Text("day"), May(1).GetDayOfWeek(), At(12), At(13), keys);
         InsertCalendarEvent(false, keys, kTexts, 0, {a}, {}, 0, 0);
         OnMay6(At(15), At(16), {b});
       },
       6, 6, 1, 9, 18, 30, 1, 20, Join({Hourly(6, 9, 0, 3), Hourly(6, 13, 0, 2), Hourly(6, 16, 0, 2)})},
      {"working days only over a weekend", none, 4, 6, 0, 9, 18, 60, 9, 20, "6 9:00-18:00"},
      {"only days off", none, 4, 6, 2, 9, 18, 60, 9, 20, "4 9:00-18:00,5 9:00-18:00"},
      {"every day", none, 4, 6, 1, 9, 18, 60, 9, 20, "4 9:00-18:00,5 9:00-18:00,6 9:00-18:00"},
      {"at most three", none, 6, 7, 1, 9, 18, 30, 1, 3, Hourly(6, 9, 0, 3)},
      {"a term longer than the window", none, 6, 6, 1, 9, 18, 30, 10, 20, ""},
      // The grid's own choices.
      {"unit 0 counts as 30",
       [](int32_t a, int32_t) { OnMay6(At(9), At(9, 30), {a}); }, 6, 6, 1, 9,
       18, 0, 1, 20, Hourly(6, 9, 30, 8)},
      {"overlapping events leave nothing free until 12:00",
       [](int32_t a, int32_t) {
         OnMay6(At(10), At(11), {a});
         OnMay6(At(10, 30), At(12), {a});
       },
       6, 6, 1, 9, 18, 30, 1, 20, Join({Hourly(6, 9, 0, 1), Hourly(6, 12, 0, 6)})},
      {"an end hour below the start hour ends at 24:00", none, 6, 6, 1, 20, 0, 30, 1, 20,
       "6 20:00-21:00,6 21:00-22:00,6 22:00-23:00,6 23:00-24:00"},
      {"an event into the next day marks its day only",
       [](int32_t a, int32_t) {
         Single(CDateTime(May(6), At(22)), CDateTime(May(7), At(1)), {a});
       },
       6, 7, 1, 20, 0, 30, 1, 0, Join({Hourly(6, 20, 0, 2), Hourly(7, 20, 0, 4)})},
      {"a maximum of 0 sets no limit", none, 6, 7, 1, 9, 18, 30, 1, 0,
       Join({Hourly(6, 9, 0, 9), Hourly(7, 9, 0, 9)})},
  };
  for (const Lookup& c : cases) {
    SCOPED_TRACE(c.name);
    c.events(ann_, bob_);
    LookupFreeTimes(CDateTime(May(c.first_day), At(c.start_hour % 24)),
                    CDateTime(May(c.last_day), At(c.end_hour % 24)), c.day_type, c.start_hour,
                    c.end_hour, c.unit, c.term, {ann_, bob_}, {}, c.max_count);
    EXPECT_EQ(Found(), c.windows);
    // Each case on an empty calendar: the request ends without a commit.
    Drop();
  }
}

// Nine hours ahead of the server: the command hands over 9:00-13:00 of the
// viewer's 6 May as 0:00-4:00 UTC. The windows are the viewer's, around the
// other member's 10:00-11:00, and a window picked is entered at its own time.
TEST_F(FreeTimesTest, WindowsAndTheirEventsAreInTheViewersZone) {
  SetSessionTimeZone("JST-9");
  Single(CDateTime(May(6), At(1)), CDateTime(May(6), At(2)), {bob_});
  LookupFreeTimes(CDateTime(May(6), At(0)), CDateTime(May(6), At(4)), 1, 0, 4, 60, 1,
                  {ann_, bob_}, {}, 0);
  EXPECT_EQ(Found(), "6 9:00-10:00,6 11:00-12:00,6 12:00-13:00");
  const int32_t id = InsertEventsFromFreeTimes({1}, kTexts, 0, 0, {ann_}, {});
  CValue day;
  day.SetDate(May(6));
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), day, id);
  EXPECT_EQ(Clock(view->GetProperty("SetTime").AsDateTime().time), "11:00");
  EXPECT_EQ(Clock(view->GetProperty("EndTime").AsDateTime().time), "12:00");
}

TEST_F(FreeTimesTest, RefusesALookupWithoutMembersAndKeepsTheOldList) {
  LookupFreeTimes(CDateTime(May(6), At(9)), CDateTime(May(6), At(18)), 1, 9, 18, 30, 1, {ann_},
                  {}, 2);
  EXPECT_EQ(ErrorOf([&] {
              LookupFreeTimes(CDateTime(May(6), At(9)), CDateTime(May(6), At(18)), 1, 9, 18, 30,
                              1, {}, {}, 2);
            }),
            14309);
  EXPECT_EQ(Found(), Hourly(6, 9, 0, 2));
}

// A weekly series entered in New York, 10:00-11:00 on Tuesdays across the
// change back of 3 November 2030: its author finds the hour taken on both
// Tuesdays, a viewer in UTC 14:00-15:00 before the change and 15:00-16:00
// after it, as the meeting happens.
TEST_F(FreeTimesTest, ASeriesIsBusyAtEachOccurrencesOwnInstant) {
  constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
  auto date = [](int month, int day) {
    CDate value;
    value.Set(2030, month, day);
    return value;
  };
  struct Case {
    const char* zone;
    int month, day;
    int32_t start_hour, end_hour;
    const char* windows;
  } cases[] = {
      {kNewYork, 10, 29, 9, 12, "29 9:00-10:00,29 11:00-12:00"},
      {kNewYork, 11, 5, 9, 12, "5 9:00-10:00,5 11:00-12:00"},
      {"UTC0", 10, 29, 13, 17, "29 13:00-14:00,29 15:00-16:00,29 16:00-17:00"},
      {"UTC0", 11, 5, 13, 17, "5 13:00-14:00,5 14:00-15:00,5 16:00-17:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.day));
    // Entered in New York: 14:00-15:00 UTC on its first date.
    SetSessionTimeZone(kNewYork);
    CValueList keys;
    MakeRepeatKey(date(10, 29), date(11, 26), Text("week"), 2, At(14), At(15), keys);
    InsertCalendarEvent(false, keys, kTexts, 0, {bob_}, {}, 0, 0);
    SetSessionTimeZone(c.zone);
    const CDate day = date(c.month, c.day);
    LookupFreeTimes(SessionToServer(day, At(c.start_hour)), SessionToServer(day, At(c.end_hour)),
                    1, c.start_hour, c.end_hour, 60, 1, {ann_, bob_}, {}, 0);
    EXPECT_EQ(Found(), c.windows);
    Drop();
  }
}

}  // namespace
