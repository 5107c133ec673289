// Series in the calendar map: the repeat patterns, exception dates, the
// creator's calendar, day lists, limits, moves and purging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/maps/calendar_map.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "modules/schedule/maps/regular_node.h"
#include "store/file/class_registry.h"
#include "store/values/items.h"

namespace {

// Describes a repeating event in a small struct, turns it into a seven-value key and lets the
// calendar map answer on which days it occurs. The main tool is Listed, which asks for the day
// list of each date in a range and keeps those that hold a given member, so results appear in the
// viewer's days. Three calendars carry the zones involved: the server's, in which entries are
// stored, the creator's, in which patterns and exceptions are read, and the viewer's. Derived
// calendars with hooks check refusals and purging.
struct Series {
  CDate first;
  CDate limit;  // null: open-ended
  int start_hour = 9;
  int start_minute = 0;
  int end_hour = 10;
  int end_minute = 0;
  const char* pattern = "week";
  // With the "week" pattern, 1 is Monday; weekdays count from 0 for Sunday. The defaults together
  // give Mondays from 09:00 to 10:00.
  int32_t day = 1;
  // Null leaves the event without a creator zone of its own.
  const char* creator_zone = nullptr;
};

// Texts make the expected lists short to write and a failed comparison readable.
std::vector<std::string> Texts(const std::vector<CDate>& dates) {
  std::vector<std::string> texts;
  for (const CDate& date : dates) texts.push_back(DescribeDate(date));
  return texts;
}

class CalendarRepeatTest : public CalendarFixture {
 protected:
  Keys KeyOf(const Series& s) {
    Keys keys;
    keys.Date(s.first.year, s.first.month, s.first.day);
    // An invalid limit becomes a Null in the key, which keeps the key at seven values; leaving the
    // value out would turn it into another form.
    if (s.limit.IsValid()) {
      keys.Date(s.limit.year, s.limit.month, s.limit.day);
    } else {
      keys.Null();
    }
    keys.Time(s.start_hour, s.start_minute).Time(s.end_hour, s.end_minute).Text(s.pattern);
    keys.Int(s.day).Int(0);
    return keys;
  }
  CStoreObject* NewSeriesEvent(const Series& s) {
    CStoreObject* event = NewEvent();
    // Set before the event is indexed, so that the zone is already there when the series is
    // inserted.
    if (s.creator_zone) event->SetPropertyText("CreatorLocalZone", s.creator_zone);
    return event;
  }
  int32_t AddSeries(const Series& s) {
    CStoreObject* event = NewSeriesEvent(s);
    EXPECT_EQ(calendar_->InsertByKey(KeyOf(s), event), 1);
    // The id is read after InsertByKey, because a new event has id 0 until that call stores it.
    return event->GetId();
  }
  // The days from `from` to `to` whose day list holds the member.
  std::vector<std::string> Listed(int32_t id, CDate from, const CDate& to) {
    std::vector<CDate> days;
    for (; from.Compare(to) <= 0; from.NextDay()) {
      for (int32_t member : Day(from.year, from.month, from.day)) {
        if (member == id) days.push_back(from);
      }
    }
    return Texts(days);
  }
  // Gives null when the record is gone; the tests assert on that before they count.
  CValueCollection* Exceptions(int32_t id) {
    CPersistentObject* event = db_.LoadObject(id);
    return event ? GetValueCollection(event->GetObject("Exception")) : nullptr;
  }
};

// Each row inserts one series and compares the dates on which it is listed, with the range chosen
// wider than the series or across a month end where a neighbouring date could slip in.
TEST_F(CalendarRepeatTest, PatternsOccurOnTheirDates) {
  struct Case {
    const char* what;
    Series series;
    CDate from;
    CDate to;
    std::vector<std::string> listed;
  };
  // Fills in only what the rows vary; times and creator zone keep their defaults.
  auto s = [](CDate first, CDate limit, const char* pattern, int32_t day) {
    Series series;
    series.first = first;
    series.limit = limit;
    series.pattern = pattern;
    series.day = day;
    return series;
  };
  const CDate none;
  // March 2024 has Fridays on 1, 8, 15, 22 and 29, so "4thweek" gives the 22nd and "lastweek" the
  // 29th. For "twoweek" from Wednesday 1 May, Monday 6 May is 5 days on and 20 May is 19, in the
  // first and third stretch of seven days; 13 May is 12 days on, in the second, and is skipped.
  Case cases[] = {
      {"month 31 skips April", s(MakeDate(2024, 3, 1), MakeDate(2024, 5, 31), "month", 31),
       MakeDate(2024, 3, 1), MakeDate(2024, 5, 31), {"2024-03-31", "2024-05-31"}},
      {"month 0 is the last day", s(MakeDate(2024, 2, 1), none, "month", 0), MakeDate(2024, 2, 1),
       MakeDate(2024, 4, 30), {"2024-02-29", "2024-03-31", "2024-04-30"}},
      {"month 0 in December", s(MakeDate(2024, 2, 1), none, "month", 0), MakeDate(2024, 12, 1),
       MakeDate(2025, 1, 1), {"2024-12-31"}},
      {"lastweek Friday", s(MakeDate(2024, 3, 1), none, "lastweek", 5), MakeDate(2024, 3, 1),
       MakeDate(2024, 3, 31), {"2024-03-29"}},
      {"4thweek Friday", s(MakeDate(2024, 3, 1), none, "4thweek", 5), MakeDate(2024, 3, 1),
       MakeDate(2024, 3, 31), {"2024-03-22"}},
      {"1stweek Monday", s(MakeDate(2024, 7, 1), none, "1stweek", 1), MakeDate(2024, 7, 1),
       MakeDate(2024, 9, 30), {"2024-07-01", "2024-08-05", "2024-09-02"}},
      {"2ndweek Tuesday", s(MakeDate(2024, 7, 1), none, "2ndweek", 2), MakeDate(2024, 7, 1),
       MakeDate(2024, 7, 31), {"2024-07-09"}},
      {"3rdweek Sunday", s(MakeDate(2024, 9, 1), none, "3rdweek", 0), MakeDate(2024, 9, 1),
       MakeDate(2024, 9, 30), {"2024-09-15"}},
      {"weekday ignores Day", s(MakeDate(2024, 5, 1), none, "weekday", 6), MakeDate(2024, 5, 4),
       MakeDate(2024, 5, 12),
       {"2024-05-06", "2024-05-07", "2024-05-08", "2024-05-09", "2024-05-10"}},
      {"day from first to limit", s(MakeDate(2024, 5, 6), MakeDate(2024, 5, 9), "day", 0),
       MakeDate(2024, 5, 4), MakeDate(2024, 5, 11),
       {"2024-05-06", "2024-05-07", "2024-05-08", "2024-05-09"}},
      {"twoweek counts from its first date", s(MakeDate(2024, 5, 1), none, "twoweek", 1),
       MakeDate(2024, 4, 22), MakeDate(2024, 6, 3), {"2024-05-06", "2024-05-20", "2024-06-03"}},
      {"week from a later weekday", s(MakeDate(2024, 5, 8), none, "week", 1), MakeDate(2024, 5, 1),
       MakeDate(2024, 5, 20), {"2024-05-13", "2024-05-20"}},
      {"limit equal to first", s(MakeDate(2024, 5, 6), MakeDate(2024, 5, 6), "week", 1),
       MakeDate(2024, 4, 29), MakeDate(2024, 5, 20), {"2024-05-06"}},
      {"limit equal to first, no match", s(MakeDate(2024, 5, 7), MakeDate(2024, 5, 7), "week", 1),
       MakeDate(2024, 4, 29), MakeDate(2024, 5, 20), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Empties the calendar so that each row meets only its own series.
    calendar_->RemoveAll();
    const int32_t id = AddSeries(c.series);
    EXPECT_EQ(Listed(id, c.from, c.to), c.listed);
  }
  // The rule alone: no weekday pattern matches where the weekday cannot be
  // computed; "twoweek" matches nothing before its anchor.
  CRegularEntry weekly;
  weekly.pattern = kRepeatWeek;
  weekly.day = 5;
  EXPECT_TRUE(weekly.OccursOn(MakeDate(2037, 12, 25), MakeDate(2037, 1, 1)));
  // 31 December 2038 is a Friday like the date above it, so the pattern would match; the answer is
  // no only because its weekday is not available.
  EXPECT_FALSE(weekly.OccursOn(MakeDate(2038, 12, 31), MakeDate(2037, 1, 1)));
  weekly.pattern = kRepeatTwoWeek;
  weekly.day = 1;
  // 22 April is a Monday, but it lies before the anchor of 1 May. Without an anchor, as in the
  // last check here, nothing matches at all.
  EXPECT_FALSE(weekly.OccursOn(MakeDate(2024, 4, 22), MakeDate(2024, 5, 1)));
  EXPECT_TRUE(weekly.OccursOn(MakeDate(2024, 5, 6), MakeDate(2024, 5, 1)));
  EXPECT_FALSE(weekly.OccursOn(MakeDate(2024, 5, 6), CDate::Null()));
}

// Covers the refusals at each entry point: by key, by InsertRegular and by UpdateRegularEntry. No
// refused call may leave an entry or alter one.
TEST_F(CalendarRepeatTest, SeriesThatCannotBeAreRefused) {
  Series backwards;
  backwards.first = MakeDate(2024, 5, 6);
  backwards.limit = MakeDate(2024, 5, 5);
  CStoreObject* event = NewSeriesEvent(backwards);
  try {
    calendar_->InsertByKey(KeyOf(backwards), event);
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 10401);
  }
  // Index 10 has no name, code or rule: refused when inserted or written
  // in place.
  event = NewEvent();
  // InsertRegular is called here directly and not through a key, so the event is stored first by
  // hand.
  event->Insert();
  CTimeOfDay nine;
  CTimeOfDay ten;
  nine.Set(9, 0, 0, 0);
  ten.Set(10, 0, 0, 0);
  try {
    calendar_->InsertRegular(MakeDate(2024, 5, 6), CDate(), nine, ten, 10, 0, event);
    ADD_FAILURE();
  } catch (int code) {
    EXPECT_EQ(code, 10401);
  }
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 0);
  CRegularEntry* entry =
      calendar_->InsertRegular(MakeDate(2024, 5, 6), CDate(), nine, ten, kRepeatDay, 0, event);
  ASSERT_NE(entry, nullptr);
  // The node is null, so this also shows that the pattern is checked before the node is used.
  EXPECT_THROW(calendar_->UpdateRegularEntry(entry, nullptr, nine, ten, 10, 0), int);
  EXPECT_EQ(entry->pattern, kRepeatDay);
}

// AddException takes a date on which the series is found, the member, and the date to cancel. It
// answers 1 when a date was added and 0 when nothing changed.
TEST_F(CalendarRepeatTest, ExceptionsCancelSingleOccurrences) {
  Series weekly;
  weekly.first = MakeDate(2024, 5, 6);
  const int32_t id = AddSeries(weekly);
  EXPECT_EQ(calendar_->AddException(MakeDate(2024, 5, 13), id, MakeDate(2024, 5, 13)), 1);
  // Found through another occurrence, 20 May, but 13 May is already cancelled; the list must not
  // grow a duplicate.
  EXPECT_EQ(calendar_->AddException(MakeDate(2024, 5, 20), id, MakeDate(2024, 5, 13)), 0);
  ASSERT_NE(Exceptions(id), nullptr);
  EXPECT_EQ(Exceptions(id)->GetCount(), 1);
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 6), MakeDate(2024, 5, 20)),
            (std::vector<std::string>{"2024-05-06", "2024-05-20"}));
  // The cancelled occurrence is not found by date any more, so neither
  // the key date of an exception nor a lookup finds the series there.
  EXPECT_FALSE(calendar_->Contains(DateValue(2024, 5, 13), id));
  EXPECT_EQ(calendar_->AddException(MakeDate(2024, 5, 13), id, MakeDate(2024, 5, 27)), 0);
  // No entry has the id after this one, and an unknown member answers 0 instead of throwing.
  EXPECT_EQ(calendar_->AddException(MakeDate(2024, 5, 20), id + 1, MakeDate(2024, 5, 27)), 0);
  // A missing lookup date and a date that does not exist, 30 February, are errors and throw,
  // unlike a date on which the series merely does not occur.
  for (const auto& dates : {std::pair(CDate(), MakeDate(2024, 5, 27)),
                            std::pair(MakeDate(2024, 5, 20), MakeDate(2024, 2, 30))}) {
    try {
      calendar_->AddException(dates.first, id, dates.second);
      ADD_FAILURE();
    } catch (int code) {
      EXPECT_EQ(code, 10401);
    }
  }
  // Something else stored under the name is replaced by a list of dates.
  CPersistentObject* event = db_.LoadObject(id);
  // This also drops the earlier exception. That is why 13 May is listed again at the end, while 27
  // May is missing.
  event->SetObject("Exception", db_.CreateObject("Object"));
  EXPECT_EQ(calendar_->AddException(MakeDate(2024, 5, 20), id, MakeDate(2024, 5, 27)), 1);
  Reopen();
  ASSERT_NE(Exceptions(id), nullptr);
  EXPECT_EQ(Exceptions(id)->GetCount(), 1);
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 13), MakeDate(2024, 6, 3)),
            (std::vector<std::string>{"2024-05-13", "2024-05-20", "2024-06-03"}));
}

// Moves one series through several viewer zones. The weekday is tested on the creator's date, the
// limit and first date are the server's, and the day lists are the viewer's, so each check fails
// if two of these are mixed up.
TEST_F(CalendarRepeatTest, PatternsAreReadInTheCreatorsCalendar) {
  // Entered for Mondays 08:00 in a zone nine hours ahead: stored from
  // Sunday 23:00 of the server zone.
  SetZones("UTC0", "UTC0");
  Series monday;
  // 5 May 2024 is a Sunday for the server. 23:00 UTC plus nine hours is Monday 08:00 for the
  // creator, so day 1 matches.
  monday.first = MakeDate(2024, 5, 5);
  monday.start_hour = 23;
  monday.end_hour = 23;
  monday.end_minute = 30;
  monday.day = 1;
  monday.creator_zone = "JST-9";
  const int32_t id = AddSeries(monday);
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 4), MakeDate(2024, 5, 13)),
            (std::vector<std::string>{"2024-05-05", "2024-05-12"}));
  EXPECT_TRUE(calendar_->Contains(DateValue(2024, 5, 12), id));
  // 13 May is a Monday on the server, but the occurrence there belongs to the evening of the 12th.
  EXPECT_FALSE(calendar_->Contains(DateValue(2024, 5, 13), id));
  EXPECT_EQ(calendar_->GetMember(DateValue(2024, 5, 13), id), nullptr);
  ASSERT_EQ(calendar_->GetMember(DateValue(2024, 5, 12), id), &calendar_->GetEventView());
  EXPECT_EQ(calendar_->GetEventView().GetId(), id);
  // Exceptions are creator dates too.
  EXPECT_EQ(calendar_->AddException(MakeDate(2024, 5, 12), id, MakeDate(2024, 5, 13)), 1);
  EXPECT_FALSE(calendar_->Contains(DateValue(2024, 5, 12), id));

  // The creator themself sees Mondays.
  SetZones("UTC0", "JST-9");
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 5), MakeDate(2024, 5, 21)),
            (std::vector<std::string>{"2024-05-06", "2024-05-20"}));
  CRegularNode* root = calendar_->GetRegularMap().LoadRegularRoot();
  auto* entry = CRegularNode::AsRegular(root->GetFirst());
  // PatternDate takes the viewer's day and gives the creator's date, the one on which the pattern
  // and the exceptions are tested.
  EXPECT_EQ(DescribeDate(root->PatternDate(entry, MakeDate(2024, 5, 6))), "2024-05-06");

  // A viewer in a third zone: 08:00 JST is 01:00 on Monday in UTC+2.
  SetZones("UTC0", "EET-2");
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 19), MakeDate(2024, 5, 28)),
            (std::vector<std::string>{"2024-05-20", "2024-05-27"}));
  EXPECT_EQ(DescribeDate(root->PatternDate(entry, MakeDate(2024, 5, 20))), "2024-05-20");
  // "twoweek" counts its weeks from the creator's date of its first
  // start: Sundays 20:00 five hours behind start on Mondays here.
  SetZones("UTC0", "UTC0");
  Series sunday;
  // 01:00 UTC on 6 May is 20:00 on Sunday 5 May five hours behind. Counted from that Sunday, the
  // next turn is 19 May, shown here on the 20th. Counted from 6 May, Sunday 12 May would match and
  // be shown on the 13th.
  sunday.first = MakeDate(2024, 5, 6);
  sunday.start_hour = 1;
  sunday.end_hour = 1;
  sunday.end_minute = 30;
  sunday.pattern = "twoweek";
  sunday.day = 0;
  sunday.creator_zone = "EST5";
  const int32_t fortnightly = AddSeries(sunday);
  EXPECT_EQ(Listed(fortnightly, MakeDate(2024, 5, 4), MakeDate(2024, 5, 21)),
            (std::vector<std::string>{"2024-05-06", "2024-05-20"}));

  // A series that starts at midnight does not reach the day before, also
  // where the viewer's 24:00 becomes the server's 00:00 of the next day.
  SetZones("UTC0", "GMT0");
  Series midnight;
  midnight.first = MakeDate(2024, 5, 7);
  midnight.start_hour = 0;
  midnight.end_hour = 1;
  midnight.pattern = "day";
  midnight.creator_zone = "UTC0";
  const int32_t daily = AddSeries(midnight);
  EXPECT_EQ(Listed(daily, MakeDate(2024, 5, 6), MakeDate(2024, 5, 7)),
            std::vector<std::string>{"2024-05-07"});
}

// A series of Tokyo mornings (23:00 UTC, the server's day before) shows
// its last occurrence, which starts on the server's limit date and ends on
// the next.
TEST_F(CalendarRepeatTest, TheLastOccurrenceOfAMorningEastOfTheServerIsListed) {
  SetZones("UTC0", "JST-9");
  Series mornings;
  mornings.first = MakeDate(2027, 5, 2);  // Monday 3 May 08:00 in Tokyo
  // The last start is 16 May 23:00 UTC, which is 17 May 08:00 for the viewer. The list reaches one
  // day past the limit for this reason.
  mornings.limit = MakeDate(2027, 5, 16);
  mornings.start_hour = 23;
  // Hour 0 with a start at 23 means midnight of the next day, so the occurrence crosses a date on
  // the server.
  mornings.end_hour = 0;
  mornings.day = 1;
  mornings.creator_zone = "JST-9";
  const int32_t standup = AddSeries(mornings);
  EXPECT_EQ(Listed(standup, MakeDate(2027, 5, 1), MakeDate(2027, 5, 24)),
            (std::vector<std::string>{"2027-05-03", "2027-05-10", "2027-05-17"}));
}

// With 22:00 to 02:00, a series whose limit equals its first date is listed on the following
// morning as well. A longer one is listed only on the dates it starts, so two days from 6 May give
// 6 and 7 May but not 8 May.
TEST_F(CalendarRepeatTest, OvernightSeriesReachTheNextDayOnlyWhenOneDayLong) {
  Series late;
  late.first = MakeDate(2024, 5, 6);
  late.limit = late.first;
  late.start_hour = 22;
  late.end_hour = 2;
  late.pattern = "day";
  const int32_t single_day = AddSeries(late);
  late.limit = MakeDate(2024, 5, 7);
  const int32_t two_days = AddSeries(late);
  EXPECT_EQ(Listed(single_day, MakeDate(2024, 5, 5), MakeDate(2024, 5, 9)),
            (std::vector<std::string>{"2024-05-06", "2024-05-07"}));
  EXPECT_EQ(Listed(two_days, MakeDate(2024, 5, 5), MakeDate(2024, 5, 9)),
            (std::vector<std::string>{"2024-05-06", "2024-05-07"}));
  late.limit = MakeDate(2024, 5, 8);
  const int32_t three_days = AddSeries(late);
  EXPECT_EQ(Listed(three_days, MakeDate(2024, 5, 5), MakeDate(2024, 5, 10)),
            (std::vector<std::string>{"2024-05-06", "2024-05-07", "2024-05-08"}));

  // Links above the leaves reach the day after their latest limit: here
  // every series is one overnight occurrence, and the last of each leaf
  // decides its link's limit.
  calendar_->RemoveAll();
  std::vector<int32_t> ids;
  CDate first = MakeDate(2024, 1, 1);
  // Enough entries to split the tree, which the level check below confirms; with a single leaf the
  // limits in the links would not be used.
  for (int k = 0; k < 230; ++k, first.NextDay()) {
    late.first = first;
    late.limit = first;
    ids.push_back(AddSeries(late));
  }
  Reopen();
  ASSERT_GE(calendar_->GetRegularMap().LoadRegularRoot()->GetLevel(), 1);
  first = MakeDate(2024, 1, 1);
  for (int k = 0; k < 230; ++k, first.NextDay()) {
    CDate next = first;
    next.NextDay();
    // A link whose limit did not allow for the morning after would hide the last entry of its leaf
    // here.
    ASSERT_TRUE(calendar_->Contains(DateValue(next.year, next.month, next.day), ids[k])) << k;
    std::vector<int32_t> day = Day(next.year, next.month, next.day);
    // Each day holds the tail of the day before and the start of its own series; after the last
    // series only the tail is left.
    ASSERT_EQ(day.size(), k + 1 < 230 ? 2u : 1u) << k;
  }
  // Removal finds the entry by its second morning too, not just by the date it starts.
  EXPECT_EQ(calendar_->Remove(DateValue(2024, 1, 2), ids[0]), 1);
  EXPECT_EQ(db_.LoadObject(ids[0]), nullptr);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 229);
}

// Spots and series share one order on a day: by start, then by end. The three entries starting at
// 09:00 end at 09:30, 10:00 and 11:00, with the spot between the two series.
TEST_F(CalendarRepeatTest, OrderedDayListsPlaceSeriesByTheirTimes) {
  const int32_t single = Add(Keys().Date(2024, 5, 6).Time(9, 0).Time(10, 0));
  const int32_t early = Add(Keys().Date(2024, 5, 6).Time(8, 0).Time(8, 30));
  Series s;
  s.first = MakeDate(2024, 5, 6);
  s.end_minute = 30;
  s.end_hour = 9;
  const int32_t shorter = AddSeries(s);
  s.end_hour = 11;
  s.end_minute = 0;
  const int32_t longer = AddSeries(s);
  s.start_hour = 7;
  s.end_hour = 7;
  s.end_minute = 15;
  const int32_t first = AddSeries(s);
  EXPECT_EQ(Day(2024, 5, 6), (std::vector<int32_t>{first, early, shorter, single, longer}));

  // Unordered, series go to the tail, last entry first.
  CCalendarEventList& list = calendar_->GetEventList();
  list.Clear();
  // 13 May has no spots, and the call asks the regular map alone, so the count is the three
  // series.
  calendar_->GetRegularMap().CollectOccurrences(list, MakeDate(2024, 5, 13), false);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetEntry(0)->GetObjectId(), first);
  EXPECT_TRUE(list.GetEntry(0)->IsRepeating());
  // AddToDayList tests the occurrence itself.
  CRegularNode* root = calendar_->GetRegularMap().LoadRegularRoot();
  auto* entry = CRegularNode::AsRegular(root->GetFirst());
  // 14 May is a Tuesday: the answer is false and the list stays as it was, as the final count of 4
  // shows.
  EXPECT_FALSE(root->AddToDayList(list, MakeDate(2024, 5, 14), entry, true));
  EXPECT_TRUE(root->AddToDayList(list, MakeDate(2024, 5, 20), entry, true));
  EXPECT_EQ(list.GetCount(), 4);
}

// A calendar whose insertion of series refuses a clash for limits on the
// 20th, as a derived calendar may.
class ClashingCalendar : public CCalendarMap {
 public:
  using CCalendarMap::CCalendarMap;
  const char* GetClassName() override { return "TestClashingCalendar"; }
  // SetLimit reaches this override as well, which is how the test below makes a change of limit
  // fail halfway. An open-ended series has no limit day to compare and passes.
  CRegularEntry* InsertRegular(const CDate& first, const CDate& limit, const CTimeOfDay& start,
                               const CTimeOfDay& end, int32_t pattern, int32_t day,
                               CPersistentObject* member) override {
    if (limit.IsValid() && limit.day == 20) throw 14312;
    return CCalendarMap::InsertRegular(first, limit, start, end, pattern, day, member);
  }
};

TClassFactory<ClashingCalendar> clashing_factory("TestClashingCalendar");

// SetLimit finds the series by an occurrence and gives it a new last date. If no occurrence is
// left up to that date, the series and its record are removed. Both outcomes answer 1.
TEST_F(CalendarRepeatTest, LimitsCutOrRemoveSeries) {
  Series weekly;
  weekly.first = MakeDate(2024, 5, 1);  // a Wednesday; Mondays from 6 May
  const int32_t gone = AddSeries(weekly);
  const int32_t kept = AddSeries(weekly);
  // The new limit, 5 May, is after the first date of 1 May but before the first Monday, so what
  // counts is the first occurrence and not the first date.
  EXPECT_EQ(calendar_->SetLimit(MakeDate(2024, 5, 6), gone, MakeDate(2024, 5, 5)), 1);
  EXPECT_EQ(db_.LoadObject(gone), nullptr);
  EXPECT_EQ(calendar_->SetLimit(MakeDate(2024, 5, 13), kept, MakeDate(2024, 5, 27)), 1);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 1);
  Reopen();
  EXPECT_EQ(Listed(kept, MakeDate(2024, 5, 1), MakeDate(2024, 6, 10)),
            (std::vector<std::string>{"2024-05-06", "2024-05-13", "2024-05-20", "2024-05-27"}));
  // Cut to its first occurrence, the series keeps that one.
  EXPECT_EQ(calendar_->SetLimit(MakeDate(2024, 5, 20), kept, MakeDate(2024, 5, 6)), 1);
  EXPECT_EQ(Listed(kept, MakeDate(2024, 5, 1), MakeDate(2024, 5, 20)),
            std::vector<std::string>{"2024-05-06"});
  // After the cut the series no longer occurs on 13 May, so it isn't found and can't be extended
  // from there.
  EXPECT_EQ(calendar_->SetLimit(MakeDate(2024, 5, 13), kept, MakeDate(2024, 5, 27)), 0);
  EXPECT_THROW(calendar_->SetLimit(MakeDate(2024, 5, 6), kept, CDate()), int);
  EXPECT_THROW(calendar_->SetLimit(CDate(), kept, MakeDate(2024, 5, 27)), int);

  // An excepted first occurrence does not count.
  const int32_t excepted = AddSeries(weekly);
  calendar_->AddException(MakeDate(2024, 5, 6), excepted, MakeDate(2024, 5, 6));
  // With 6 May cancelled, the first occurrence left is 13 May, one day after the limit.
  EXPECT_EQ(calendar_->SetLimit(MakeDate(2024, 5, 13), excepted, MakeDate(2024, 5, 12)), 1);
  EXPECT_EQ(db_.LoadObject(excepted), nullptr);

  // The first occurrence is looked for on the creator's calendar: a series
  // entered for Mondays 08:00 nine hours ahead starts on Sunday here, and
  // a limit on that Sunday keeps it.
  SetZones("UTC0", "UTC0");
  Series monday;
  monday.first = MakeDate(2024, 5, 5);
  monday.start_hour = 23;
  monday.end_hour = 23;
  monday.end_minute = 30;
  monday.creator_zone = "JST-9";
  const int32_t creator = AddSeries(monday);
  // On the server's calendar the first Monday from 5 May is the 6th, past the limit, and the
  // series would be removed. On the creator's, 5 May 23:00 is already that Monday.
  EXPECT_EQ(calendar_->SetLimit(MakeDate(2024, 5, 12), creator, MakeDate(2024, 5, 5)), 1);
  EXPECT_NE(db_.LoadObject(creator), nullptr);
  EXPECT_EQ(Listed(creator, MakeDate(2024, 5, 4), MakeDate(2024, 5, 13)),
            std::vector<std::string>{"2024-05-05"});
}

class ClashingCalendarTest : public CalendarRepeatTest {
 protected:
  // Named before SetUp runs, so the inherited helpers work on the clashing calendar.
  ClashingCalendarTest() { calendar_class_ = "TestClashingCalendar"; }
};

TEST_F(ClashingCalendarTest, RefusedLimitLeavesTheSeriesAsItWas) {
  Series weekly;
  weekly.first = MakeDate(2024, 5, 6);
  weekly.limit = MakeDate(2024, 6, 3);
  const int32_t id = AddSeries(weekly);
  // The new limit falls on the 20th, which the override refuses. The old entry must be back with
  // its old limit, as the dates after 20 May show.
  EXPECT_THROW(calendar_->SetLimit(MakeDate(2024, 5, 13), id, MakeDate(2024, 5, 20)), int);
  Reopen();
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 1);
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 27), MakeDate(2024, 6, 10)),
            (std::vector<std::string>{"2024-05-27", "2024-06-03"}));
}

// A series can move only to another series key. Failed moves come first, then the valid one, on
// the same member.
TEST_F(CalendarRepeatTest, ChangeKeyMovesSeriesOnly) {
  Series weekly;
  weekly.first = MakeDate(2024, 5, 6);
  const int32_t id = AddSeries(weekly);
  // Neither a span of two date-times nor a day key may turn a series into a spot: the answer is 0
  // and the spot map stays empty.
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 13), id,
                                 Keys().DateTime(2024, 5, 14, 9, 0).DateTime(2024, 5, 14, 10, 0)),
            0);
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 13), id,
                                 Keys().Date(2024, 5, 14).Time(9, 0).Time(10, 0)),
            0);
  EXPECT_EQ(calendar_->GetSpotMap().GetCount(), 0);
  // Copies the series and changes only its weekday, from Monday to Tuesday.
  Series tuesdays = weekly;
  tuesdays.day = 2;
  // Not on a day it occurs: nothing moves.
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 14), id, KeyOf(tuesdays)), 0);
  // A refused key leaves the series where it was.
  Series unknown = weekly;
  unknown.pattern = "fortnight";
  EXPECT_THROW(calendar_->ChangeKey(DateValue(2024, 5, 13), id, KeyOf(unknown)), int);
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 13), MakeDate(2024, 5, 14)),
            std::vector<std::string>{"2024-05-13"});
  EXPECT_EQ(calendar_->ChangeKey(DateValue(2024, 5, 13), id, KeyOf(tuesdays)), 1);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 1);
  Reopen();
  EXPECT_EQ(Listed(id, MakeDate(2024, 5, 13), MakeDate(2024, 5, 14)),
            std::vector<std::string>{"2024-05-14"});
}

// Compares series on both sides of the cut, and two that never occur. A limit equal to the cut
// stays, and an open-ended series is never old enough.
TEST_F(CalendarRepeatTest, PurgeRemovesSeriesThatEndedBeforeTheCut) {
  Series s;
  s.first = MakeDate(2024, 3, 4);
  s.limit = MakeDate(2024, 4, 29);
  const int32_t ended = AddSeries(s);
  s.limit = MakeDate(2024, 5, 6);
  const int32_t on_cut = AddSeries(s);
  s.limit = CDate();
  const int32_t open = AddSeries(s);
  // No occurrence left: every one excepted, or a Day 31 in April only.
  s.limit = MakeDate(2024, 3, 4);
  const int32_t excepted = AddSeries(s);
  calendar_->AddException(MakeDate(2024, 3, 4), excepted, MakeDate(2024, 3, 4));
  Series april = s;
  april.first = MakeDate(2024, 4, 1);
  april.limit = MakeDate(2024, 4, 30);
  april.pattern = "month";
  // April has 30 days, so within this single month the pattern finds no date.
  april.day = 31;
  const int32_t never = AddSeries(april);

  // Three series go and the answer is still 1: it reports that something was removed.
  EXPECT_EQ(calendar_->PurgeBefore(MakeDate(2024, 5, 6)), 1);
  for (int32_t id : {ended, excepted, never}) EXPECT_EQ(db_.LoadObject(id), nullptr) << id;
  Reopen();
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 2);
  EXPECT_EQ(Day(2024, 5, 6), (std::vector<int32_t>{on_cut, open}));
  EXPECT_NE(db_.LoadObject(open), nullptr);
  // Now the series with the limit of 6 May goes as well and only the open one remains.
  EXPECT_EQ(calendar_->PurgeBefore(MakeDate(2030, 1, 1)), 1);
  EXPECT_EQ(calendar_->GetRegularMap().GetCount(), 1);
  EXPECT_TRUE(calendar_->Contains(DateValue(2029, 12, 31), open));
}

// A calendar whose keep hook keeps one member, and notes the days asked.
class KeepingCalendar : public CCalendarMap {
 public:
  using CCalendarMap::CCalendarMap;
  const char* GetClassName() override { return "TestKeepingCalendar"; }
  // Answers 1 only for the chosen member. Unlike the other hooked calendar in this directory's
  // tests, this class leaves releasing alone, so purged records are deleted.
  int32_t KeepMember(const CValue& date, int32_t member_id) override {
    asked.push_back(date.AsDate());
    return member_id == keep ? 1 : 0;
  }
  int32_t keep = 0;
  std::vector<CDate> asked;
};

// The registered text has to match GetClassName and the name set by the fixture, or the calendar
// can't be created by name.
TClassFactory<KeepingCalendar> keeping_factory("TestKeepingCalendar");

class KeepingCalendarTest : public CalendarRepeatTest {
 protected:
  KeepingCalendarTest() { calendar_class_ = "TestKeepingCalendar"; }
  KeepingCalendar* Keeping() { return static_cast<KeepingCalendar*>(calendar_); }
};

// A member let go on one day is not asked about again, while a kept one is asked about for each
// occurrence.
TEST_F(KeepingCalendarTest, PurgeAsksTheHookOnEveryDayFound) {
  Series s;
  s.first = MakeDate(2024, 3, 4);
  s.limit = MakeDate(2024, 3, 18);
  const int32_t kept = AddSeries(s);
  s.limit = MakeDate(2024, 3, 11);
  const int32_t gone = AddSeries(s);
  // The only date of this series is cancelled below, so the purge finds no occurrence to ask about
  // and falls back on the first date.
  s.limit = MakeDate(2024, 3, 4);
  const int32_t excepted = AddSeries(s);
  calendar_->AddException(MakeDate(2024, 3, 4), excepted, MakeDate(2024, 3, 4));
  Keeping()->keep = kept;
  EXPECT_EQ(calendar_->PurgeBefore(MakeDate(2024, 5, 1)), 1);
  // Asked: the first day of the removed one, the first date of the one
  // never found, every day the kept one occurs.
  EXPECT_EQ(Texts(Keeping()->asked),
            (std::vector<std::string>{"2024-03-04", "2024-03-04", "2024-03-04", "2024-03-11",
                                      "2024-03-18"}));
  EXPECT_EQ(db_.LoadObject(gone), nullptr);
  EXPECT_EQ(db_.LoadObject(excepted), nullptr);
  EXPECT_TRUE(calendar_->Contains(DateValue(2024, 3, 18), kept));
}

}  // namespace
