// Event entry as the "Entry" command runs it: the days an entered event is
// listed on (the 0:00 end, a weekly series), and the second day of a
// series' key.
#include "modules/schedule/events/event_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/objects/object_collection.h"
#include "store/values/value_list.h"

namespace {

// Runs entries through the "Entry" command and reads the result back from the shared calendar's
// day lists, so key building, filing and listing are tested together.
class EventEntryTest : public CalendarRequestTest {
 protected:
  // The days of May 2030 (of those given) whose day list holds the event.
  std::vector<int> DaysListing(int32_t id, std::initializer_list<int> days) {
    std::vector<int> listed;
    for (int day : days) {
      CValue key;
      key.SetDate(CDate{2030, 5, static_cast<int8_t>(day)});
      CObjectCollection* list =
          GetObjectCollection(GetCalendarIndex(GetSharedCalendar())->OpenRowSet(key));
      // A day without a list counts as not holding the event.
      if (list && list->Contains(id)) listed.push_back(day);
    }
    return listed;
  }
  // Adds the case's parameters to those for ann_ and answers the event id read from the command's
  // output. An "ERROR" reply is reported without stopping the test.
  int32_t Enter(std::initializer_list<std::pair<const char*, std::string>> parameters) {
    Params({{"SH", "1"}, {"UID", std::to_string(ann_)}});
    Params(parameters);
    const std::string result = RunText("Entry");
    EXPECT_EQ(result.find("ERROR"), std::string::npos) << result;
    return std::atoi(result.c_str());
  }
};

TEST_F(EventEntryTest, EnteredEventsAreListedOnTheirDays) {
  NewRequest(2030, 5, 1);
  LogIn(ann_);
  const int32_t to_midnight =
      Enter({{"SetDate", "da.2030.5.3"}, {"EndDate", "da.2030.5.4"}, {"SetTime", "tm.10.0.0"},
             {"EndTime", "tm.0.0.0"}});
  EXPECT_EQ(DaysListing(to_midnight, {2, 3, 4}), (std::vector<int>{3}))
      << "an end at 0:00 of the next day is the end of the first";
  // The parameters outlive the first command; left in place, its "EndDate" would go into the
  // weekly entry too.
  GetRequestParameters().RemoveAll();
  const int32_t weekly =
      Enter({{"RP", "1"}, {"Date", "da.2030.5.6"}, {"Type", "week"}, {"Week", "week"},
             {"WDay", "1"}, {"SetTime", "tm.9.0.0"}, {"EndTime", "tm.10.0.0"}, {"Limit", "0"}});
  // 6 May 2030 is a Monday, so the weekly series falls on 6, 13 and 20; 5, 7 and 12 are asked as
  // well to show that the days beside them do not list it.
  EXPECT_EQ(DaysListing(weekly, {5, 6, 7, 12, 13, 20}), (std::vector<int>{6, 13, 20}));
}

TEST_F(EventEntryTest, ASeriesPastMidnightCarriesItsSecondDay) {
  struct Case {
    int start_hour;
    int end_hour;
    int32_t second_day;
  } const cases[] = {{22, 2, 4}, {9, 10, 0}, {9, 9, 0}};
  // 9:00 to 9:00 is the boundary: equal times do not count as running past midnight.
  for (const Case& c : cases) {
    CTimeOfDay start;
    CTimeOfDay end;
    start.Set(c.start_hour, 0, 0, 0);
    end.Set(c.end_hour, 0, 0, 0);
    CValue pattern;
    pattern.SetText("week");
    CValueList keys;
    MakeRepeatKey(CDate{2030, 5, 1}, CDate(), pattern, 3, start, end, keys);
    // Stops the test on a wrong count, before values are read by position.
    ASSERT_EQ(keys.GetCount(), 7);
    EXPECT_EQ(keys.GetAt(1).GetType(), CValue::kNull) << "open-ended";
    EXPECT_EQ(keys.GetAt(4).GetType(), CValue::kUString);
    EXPECT_EQ(keys.GetAt(6).AsInt(), c.second_day) << c.start_hour << "-" << c.end_hour;
  }
}

}  // namespace
