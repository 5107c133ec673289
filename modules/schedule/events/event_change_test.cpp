// Changing, detaching and declining events of the office calendar, in
// requests against a temporary instance (server zone UTC0): what a change
// of each scope answers and leaves on which days, who the new part takes
// along, declines, the banner change of the sync service, detaching, and
// the facility checks of moves. A refused request is dropped without a
// commit, as the request cycle does.
#include "modules/schedule/events/event_change.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/office/record_stamps.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/facilities/facilities.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/objects/object_collection.h"
#include "store/values/value_list.h"

namespace {

using Ids = std::vector<int32_t>;

CDate March(int day) {
  CDate date;
  date.Set(2030, 3, day);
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

const EventTexts kTexts = {Text("Meeting"), Text("Room 2"), Text("bring notes")};
const CValue kWeek = Text("week");

class EventChangeTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    if (HasFatalFailure()) return;
    Start(ann_);
  }

  // The next request, on 1 March 2030, as the user.
  void Start(int32_t user) {
    NewRequest(2030, 3, 1);
    LogIn(user);
  }
  // Ends the request without its commit, as a thrown code does.
  void Drop(int32_t user) {
    root_->CloseAll();
    root_.reset();
    Start(user);
  }
  void Next(int32_t user) { Start(user); }

  static CCalendarIndex& Index() { return *GetCalendarIndex(GetSharedCalendar()); }

  int32_t Single(const CDate& day, const CTimeOfDay& start, const CTimeOfDay& end,
                 const Ids& users, const Ids& facilities = {}) {
    CValueList keys;
    CValue value;
    value.SetDateTime(CDateTime(day, start));
    keys.Add(value);
    value.SetDateTime(CDateTime(day, end));
    keys.Add(value);
    return InsertCalendarEvent(false, keys, kTexts, 0, users, facilities, 0, 0);
  }
  // A weekly series on the weekday of `first`, without a limit; `pattern`
  // "day" makes it daily.
  int32_t Series(const CDate& first, const CTimeOfDay& start, const CTimeOfDay& end,
                 const Ids& users, const Ids& facilities = {}, const char* pattern = "week") {
    CValueList keys;
    MakeRepeatKey(first, CDate(), Text(pattern), first.GetDayOfWeek(), start, end, keys);
    return InsertCalendarEvent(false, keys, kTexts, 0, users, facilities, 0, 0);
  }
  int32_t Banner(const CDate& start, const CDate& end, const Ids& users) {
    return InsertBannerEvent(start, end, kTexts, users, {});
  }

  // The days of March (of those given) on which the event occurs.
  std::vector<int> Days(int32_t id, std::initializer_list<int> days) {
    std::vector<int> found;
    for (int day : days) {
      CObjectCollection* list = GetObjectCollection(Index().OpenRowSet(DateValue(March(day))));
      if (list && list->Contains(id)) found.push_back(day);
    }
    return found;
  }
  CScriptObject* Event(const CDate& day, int32_t id) {
    return GetSharedEvent(GetSharedCalendar(), DateValue(day), id);
  }
  CScriptObject* Record(const CDate& day, int32_t id) { return Event(day, id)->GetObject("Inner"); }
  Ids Users(const CDate& day, int32_t id) {
    Ids users;
    GetEventUserIds(Event(day, id), users);
    return users;
  }
  std::vector<CDate> Declined(const CDate& day, int32_t id, int32_t user) {
    std::vector<CDate> dates;
    Index().GetDeclinedDates(day, id, user, dates);
    return dates;
  }
  // The event's start and end on the day as "d hh:mm - d hh:mm".
  std::string Span(const CDate& day, int32_t id) {
    CScriptObject* event = Event(day, id);
    auto text = [](const CDateTime& moment) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%d %02d:%02d", moment.date.day, moment.time.hour,
                    moment.time.minute);
      return std::string(buffer);
    };
    // A series' view holds times of the day.
    auto moment = [&](const char* name) {
      const CValue& value = event->GetProperty(name);
      if (value.GetType() == CValue::kTime) return CDateTime(day, value.AsTime());
      return CDateTime(value.AsDateTime());
    };
    return text(moment("SetTime")) + " - " + text(moment("EndTime"));
  }
  int32_t Notices(int32_t user) {
    CObjectCollection* list =
        GetObjectCollection(GetUserCalendar(user)->GetObject("NotifyEvents"));
    return list ? list->GetCount() : 0;
  }
  static std::string Outcome(const std::function<void()>& step) {
    const int error = ErrorOf(step);
    return error == 0 ? "done" : "ERROR " + std::to_string(error);
  }

  // A change of the series first given on `first`, open-ended.
  int32_t ChangeSeries(const CDate& first, const CDate& date, int32_t id, const char* scope,
                       const CDate& apply, const CTimeOfDay& start, const CTimeOfDay& end,
                       const Ids& users, const Ids& facilities = {},
                       const char* pattern = "week") {
    return ModifyRepeatingEvent(date, id, Text(scope), apply, first, CDate(), Text(pattern),
                                date.GetDayOfWeek(), start, end, kTexts, 0, users, facilities);
  }
  void MoveSingle(const CDate& date, int32_t id, const CDate& day, const CTimeOfDay& start,
                  const CTimeOfDay& end, const Ids& users, const Ids& facilities = {}) {
    ModifySingleEvent(date, id, CDateTime(day, start), CDateTime(day, end), kTexts, 0, users,
                      facilities, nullptr, {});
  }
};

TEST_F(EventChangeTest, ScopeTextsReadWithoutRegardToCase) {
  const struct {
    const char* text;
    int32_t scope;
  } cases[] = {{"THIS", 1}, {"this", 1}, {"After", 2}, {"whole", 0}, {"", 0}, {"thisx", 0}};
  for (const auto& c : cases) EXPECT_EQ(ScopeFromText(Text(c.text)), c.scope) << c.text;
  EXPECT_EQ(ScopeFromText(CValue::Null), 0);
}

// 4, 11 and 18 March 2030 are Mondays; the change is made on 11 March.
TEST_F(EventChangeTest, EachScopeAnswersAndLeavesItsDays) {
  const struct {
    const char* scope;
    bool same_id;
    std::vector<int> series_days;
    std::vector<int> new_days;
  } cases[] = {
      {"", true, {4, 11, 18}, {}},
      {"this", false, {4, 18}, {11}},
      {"after", false, {4}, {11, 18}},
  };
  for (const auto& c : cases) {
    const int32_t series = Series(March(4), At(9), At(10), {ann_, bob_});
    Next(ann_);
    const int32_t id = ChangeSeries(March(4), March(11), series, c.scope, March(11), At(10), At(11),
                                    {ann_, bob_});
    Next(ann_);
    EXPECT_EQ(id == series, c.same_id) << c.scope;
    if (c.same_id) {
      EXPECT_EQ(Days(series, {4, 11, 18}), c.series_days) << c.scope;
      EXPECT_EQ(Span(March(11), series), "11 10:00 - 11 11:00");
    } else {
      EXPECT_EQ(Days(series, {4, 11, 18}), c.series_days) << c.scope;
      EXPECT_EQ(Days(id, {4, 11, 18}), c.new_days) << c.scope;
      EXPECT_EQ(Span(March(11), id), "11 10:00 - 11 11:00") << c.scope;
    }
  }
}

TEST_F(EventChangeTest, AnOccurrencePastMidnightStartsTheDayBefore) {
  const int32_t series = Series(March(1), At(22), At(1), {ann_}, {}, "day");
  Next(ann_);
  const int32_t id =
      ChangeSeries(March(1), March(9), series, "this", March(10), At(22), At(1), {ann_}, {}, "day");
  Next(ann_);
  EXPECT_EQ(Span(March(9), id), "9 22:00 - 10 01:00");
  EXPECT_EQ(Days(series, {8, 10}), (std::vector<int>{8, 10})) << "the other days stay";
}

TEST_F(EventChangeTest, ThoseWhoDeclinedStayOutAndTheInvitedNoLongerDecline) {
  const int32_t series = Series(March(4), At(9), At(10), {ann_, bob_});
  Next(bob_);
  for (int day : {11, 18}) {
    DeclineRepeatingEvent(March(day), series, Text("this"), March(day), March(4), CDate(), kWeek,
                          1, At(9), At(10), Text("away"));
  }
  Next(bob_);
  EXPECT_EQ(Users(March(11), series), (Ids{ann_, bob_})) << "a declined occurrence keeps bob";
  EXPECT_EQ(Declined(March(4), series, bob_).size(), 2u);
  Next(ann_);
  const int32_t id =
      ChangeSeries(March(4), March(11), series, "this", March(11), At(9), At(10), {ann_, bob_});
  Next(ann_);
  EXPECT_EQ(Users(March(11), id), (Ids{ann_}));
  EXPECT_TRUE(Declined(March(4), series, bob_).empty()) << "the series' declines are gone";

  const int32_t single = Single(March(5), At(9), At(10), {ann_, bob_});
  Next(bob_);
  DeclineSingleEvent(March(5), single, Text("ill"));
  Next(ann_);
  EXPECT_EQ(Users(March(5), single), (Ids{ann_}));
  EXPECT_EQ(Declined(March(5), single, bob_).size(), 1u);
  MoveSingle(March(5), single, March(5), At(9), At(10), {ann_, bob_});
  Next(ann_);
  EXPECT_EQ(Users(March(5), single), (Ids{ann_, bob_}));
  EXPECT_TRUE(Declined(March(5), single, bob_).empty()) << "invited again";
}

TEST_F(EventChangeTest, AfterOnTheFirstOccurrenceLeavesOnlyTheNewSeries) {
  const int32_t series = Series(March(4), At(9), At(10), {ann_, bob_});
  Next(bob_);
  DeclineRepeatingEvent(March(4), series, Text("this"), March(4), March(4), CDate(), kWeek, 1,
                        At(9), At(10), Text("away"));
  Next(ann_);
  const int32_t id =
      ChangeSeries(March(4), March(4), series, "after", March(4), At(9), At(10), {ann_, bob_});
  Next(ann_);
  EXPECT_NE(id, series);
  EXPECT_EQ(Days(id, {4, 11}), (std::vector<int>{4, 11}));
  EXPECT_EQ(Days(series, {4, 11}), (std::vector<int>{}));
  EXPECT_EQ(Outcome([&] { Event(March(4), series); }), "ERROR 501") << "the series is gone";
  EXPECT_EQ(Users(March(4), id), (Ids{ann_})) << "bob declined the first occurrence";
}

TEST_F(EventChangeTest, DeclinesLeaveTheEventOrAreRefused) {
  const int32_t alone = Single(March(5), At(9), At(10), {ann_});
  Next(ann_);
  EXPECT_EQ(Outcome([&] { DeclineSingleEvent(March(5), alone, Text("no")); }), "ERROR 14309");
  Drop(ann_);
  EXPECT_EQ(Users(March(5), alone), (Ids{ann_})) << "the sole participant stays";

  Next(bob_);
  EXPECT_EQ(DeclineSingleEvent(March(5), alone, Text("not mine")), 1);
  Next(ann_);
  EXPECT_EQ(Users(March(5), alone), (Ids{ann_})) << "an outsider's decline takes nobody out";
  EXPECT_EQ(Declined(March(5), alone, bob_).size(), 1u) << "and is recorded";

  const int32_t banner = Banner(March(6), March(7), {ann_, bob_});
  Next(bob_);
  EXPECT_EQ(DeclineBannerEvent(March(7), banner, Text("busy")), 1);
  Next(ann_);
  EXPECT_EQ(Users(March(6), banner), (Ids{ann_}));
  EXPECT_EQ(Declined(March(6), banner, bob_).size(), 1u);

  const int32_t series = Series(March(4), At(9), At(10), {ann_, bob_});
  Next(bob_);
  EXPECT_EQ(DeclineRepeatingEvent(March(11), series, Text("after"), March(11), March(4), CDate(),
                                  kWeek, 1, At(9), At(10), Text("later")),
            series);
  Next(bob_);
  EXPECT_EQ(Users(March(11), series), (Ids{ann_, bob_})) << "after changes nothing";
  EXPECT_TRUE(Declined(March(4), series, bob_).empty());
  EXPECT_EQ(DeclineRepeatingEvent(March(11), series, Text(""), March(11), March(4), CDate(),
                                  kWeek, 1, At(9), At(10), Text("gone")),
            series);
  Next(ann_);
  EXPECT_EQ(Users(March(18), series), (Ids{ann_})) << "the whole series";
}

TEST_F(EventChangeTest, RefusedChangesLeaveTheEvent) {
  const int32_t series = Series(March(4), At(9), At(10), {ann_});
  const int32_t single = Single(March(5), At(9), At(10), {ann_});
  const int32_t candidate = Single(March(6), At(9), At(10), {ann_});
  Record(March(6), candidate)->SetProperty("Temporary", CValue(1));
  Next(ann_);
  const struct {
    const char* what;
    std::function<void()> change;
    const char* outcome;
  } cases[] = {
      {"a single change naming a series",
       [&] { MoveSingle(March(11), series, March(11), At(11), At(12), {ann_}); }, "ERROR 501"},
      {"a candidate of a temporary event",
       [&] { MoveSingle(March(6), candidate, March(6), At(11), At(12), {ann_}); }, "ERROR 14315"},
      {"declining a candidate", [&] { DeclineSingleEvent(March(6), candidate, Text("")); },
       "ERROR 14315"},
      {"no participant left", [&] { MoveSingle(March(5), single, March(5), At(11), At(12), {}); },
       "ERROR 14309"},
      {"no event there", [&] { MoveSingle(March(4), single, March(4), At(11), At(12), {ann_}); },
       "ERROR 501"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Outcome(c.change), c.outcome) << c.what;
    Drop(ann_);
  }
  EXPECT_EQ(Span(March(11), series), "11 09:00 - 11 10:00");
  EXPECT_EQ(Span(March(5), single), "5 09:00 - 5 10:00");
  EXPECT_EQ(Users(March(5), single), (Ids{ann_}));
  EXPECT_STREQ(Record(March(11), series)->GetProperty("Event").AsText(), "Meeting");
}

TEST_F(EventChangeTest, BannerFieldsMoveTheBannerOrOnlyTheTexts) {
  const int32_t banner = Banner(March(4), March(6), {ann_, bob_});
  Next(ann_);
  const CValue title = Text("Fair");
  EXPECT_EQ(ModifyBannerEventField(banner, March(5), March(7), CDate(), &title, nullptr, nullptr),
            1)
      << "three days after its start";
  Next(ann_);
  EXPECT_EQ(Days(banner, {4, 6, 7, 9, 10}), (std::vector<int>{7, 9}));
  CScriptObject* record = Record(March(7), banner);
  for (const char* name : {"SetTime", "Date"}) {
    EXPECT_EQ(record->GetProperty(name).GetType(), CValue::kDate) << name;
    EXPECT_EQ(record->GetProperty(name).AsDate().Compare(March(7)), 0) << name;
  }
  EXPECT_EQ(record->GetProperty("EndTime").AsDate().Compare(March(9)), 0);
  EXPECT_STREQ(record->GetProperty("Event").AsText(), "Fair");
  EXPECT_STREQ(record->GetProperty("Memo").AsText(), "bring notes");

  // The command: the same start and no valid end; an empty text is left.
  const std::string id = std::to_string(banner);
  EXPECT_EQ(RunText("ModifyBannerEventField",
                    {id, "da.2030.3.7", "da.2030.3.7", "da.2030.2.30", "Show", "", "hall"}),
            "");
  Next(ann_);
  EXPECT_EQ(Days(banner, {6, 7, 9, 10}), (std::vector<int>{7, 9})) << "not moved";
  record = Record(March(7), banner);
  EXPECT_STREQ(record->GetProperty("Event").AsText(), "Show");
  EXPECT_STREQ(record->GetProperty("Detail").AsText(), "Room 2");
  EXPECT_STREQ(record->GetProperty("Memo").AsText(), "hall");
  EXPECT_EQ(RunText("ModifyBannerEventField", {id, "da.2030.3.7", "da.2030.3.7", "x", "", "", ""}),
            "")
      << "an end that is no date: nothing";
  EXPECT_EQ(RunText("ModifyBannerEventField", {id, "da.2030.3.7", "da.2030.3.7"}), "ERROR 301");
}

TEST_F(EventChangeTest, DetachingMakesASingleEventOfTheOccurrence) {
  const int32_t single = Single(March(5), At(9), At(10), {ann_, bob_});
  const int32_t series = Series(March(4), At(9), At(10), {ann_, bob_});
  Record(March(4), series)->SetProperty("CompanyID", CValue(42));
  Next(ann_);
  EXPECT_EQ(DetachRegularOccurrence(March(5), single), 0);
  const int32_t id = DetachRegularOccurrence(March(11), series);
  Next(ann_);
  ASSERT_NE(id, 0);
  EXPECT_EQ(Days(single, {5}), (std::vector<int>{5})) << "the single event stays";
  EXPECT_EQ(Days(series, {4, 11, 18}), (std::vector<int>{4, 18}));
  EXPECT_EQ(Days(id, {4, 11, 18}), (std::vector<int>{11}));
  EXPECT_EQ(Span(March(11), id), "11 09:00 - 11 10:00");
  EXPECT_EQ(Users(March(11), id), (Ids{ann_, bob_}));
  EXPECT_EQ(Record(March(11), id)->GetProperty("CompanyID").AsInt(), 42);
  EXPECT_EQ(Notices(bob_), 0) << "nobody is told";
}

TEST_F(EventChangeTest, MovesBookingAFacilityAreCheckedAgainstOtherBookings) {
  // The office's facilities are changed in a request that opens "Office"
  // for writing.
  NewRequest(2030, 3, 1);
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  int32_t room = 0;
  ASSERT_EQ(Outcome([&] { room = AddFacility(Text("R"), CValue(), 0); }), "done");
  Next(ann_);
  int32_t single = 0, other = 0, series = 0;
  ASSERT_EQ(Outcome([&] {
    single = Single(March(5), At(10), At(11), {ann_}, {room});
    other = Single(March(5), At(12), At(13), {ann_}, {room});
    series = Series(March(4), At(10), At(11), {ann_}, {room});
  }), "done");
  Next(ann_);
  int32_t moved = 0;
  ASSERT_EQ(Outcome([&] {
    MoveSingle(March(5), single, March(5), At(10, 30), At(11, 30), {ann_}, {room});
  }), "done");
  ASSERT_EQ(Outcome([&] {
    moved = ChangeSeries(March(4), March(11), series, "this", March(11), At(10, 30), At(11, 30),
                         {ann_}, {room});
  }), "done");
  Next(ann_);
  EXPECT_EQ(Span(March(5), single), "5 10:30 - 5 11:30");
  EXPECT_EQ(Span(March(11), moved), "11 10:30 - 11 11:30");

  EXPECT_EQ(Outcome([&] {
              MoveSingle(March(5), single, March(5), At(12, 30), At(13, 30), {ann_}, {room});
            }),
            "ERROR 14312");
  EXPECT_EQ(Span(March(5), single), "5 10:30 - 5 11:30") << "put back at once";
  Drop(ann_);
  EXPECT_EQ(Span(March(5), single), "5 10:30 - 5 11:30");
  EXPECT_EQ(Span(March(5), other), "5 12:00 - 5 13:00");
}

}  // namespace
