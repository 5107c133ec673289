// The event a user's schedule shows at a moment, in requests against a
// temporary instance (server and session zone UTC0): timed events by their
// span (an event without an end counts for the Calendar record's "Unit"),
// then untimed ones with another user's private ones passed over, then
// banners, each pass only when asked for.
#include "modules/schedule/events/event_delete.h"

#include <gtest/gtest.h>

#include <vector>

#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/events/event_entry.h"
#include "store/objects/script_object.h"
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

const EventTexts kTexts = {Text("Event"), Text(""), Text("")};

class CurrentEventTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    if (HasFatalFailure()) return;
    NewRequest(2030, 5, 1);
    LogIn(ann_);
  }

  // A single event on the day of May; a null end time: none, null start
  // and end times: untimed.
  int32_t Event(int day, const CTimeOfDay& start, const CTimeOfDay& end, int32_t user,
                int32_t private_flag = 0) {
    CValueList keys;
    CValue value;
    value.SetDateTime(CDateTime(May(day), start));
    keys.Add(value);
    value.SetDateTime(CDateTime(May(day), end));
    keys.Add(value);
    return InsertCalendarEvent(false, keys, kTexts, private_flag, {user}, {}, 0, 0);
  }

  // The id of the event found, 0 for none.
  int32_t Current(int32_t user, int day, const CTimeOfDay& time, int32_t untimed = 0,
                  int32_t banner = 0) {
    CScriptObject* view = FindCurrentEvent(user, May(day), time, 0, untimed, banner);
    return view ? view->GetId() : 0;
  }
};

TEST_F(CurrentEventTest, TimedEventsBySpan) {
  CalendarRoot()->SetProperty("Unit", CValue(30));
  const int32_t first = Event(6, At(9), At(10), ann_);
  const int32_t second = Event(6, At(10), At(11), ann_);
  const int32_t at_9_50 = Event(7, At(9, 50), CTimeOfDay::Null(), ann_);
  Event(8, At(9, 40), CTimeOfDay::Null(), ann_);
  const struct {
    const char* name;
    int32_t user;
    int day;
    CTimeOfDay time;
    int32_t expected;
  } cases[] = {
      {"inside the second", ann_, 6, At(10, 15), second},
      {"where the first ends and the second begins", ann_, 6, At(10), second},
      {"inside the first", ann_, 6, At(9, 30), first},
      {"where the second ends", ann_, 6, At(11), 0},
      {"9:50 without an end counts until 10:20", ann_, 7, At(10, 15), at_9_50},
      {"9:40 without an end is over at 10:10", ann_, 8, At(10, 15), 0},
      {"another user's day", bob_, 6, At(10, 15), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Current(c.user, c.day, c.time), c.expected);
  }
  EXPECT_EQ(FindCurrentEvent(ann_, May(6), CTimeOfDay::Null(), 0, 1, 1), nullptr);
}

TEST_F(CurrentEventTest, UntimedAndBannerPassesOnlyWhenAsked) {
  const CTimeOfDay none = CTimeOfDay::Null();
  const int32_t bobs_private = Event(6, none, none, bob_, 1);
  const int32_t bobs_public = Event(6, none, none, bob_);
  const int32_t anns_private = Event(7, none, none, ann_, 1);
  const int32_t banner = InsertBannerEvent(May(8), May(8), kTexts, {ann_}, {});
  ASSERT_NE(bobs_private, 0);

  EXPECT_EQ(Current(bob_, 6, At(12)), 0) << "timed events only";
  EXPECT_EQ(Current(bob_, 6, At(12), 1), bobs_public) << "Bob's private day is his own";
  EXPECT_EQ(Current(ann_, 7, At(12), 1), anns_private);
  EXPECT_EQ(Current(ann_, 8, At(12), 1), 0) << "a banner is no untimed event";
  EXPECT_EQ(Current(ann_, 8, At(12), 0, 1), banner);

  // Bob sees his own private day.
  LogIn(bob_);
  EXPECT_EQ(Current(bob_, 6, At(12), 1), bobs_private);
}

}  // namespace
