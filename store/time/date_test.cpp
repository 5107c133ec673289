/*
 * Checks CDate and CTimeOfDay against tables of cases and against chains of calls on one object.
 * Dates are built with D and compared as Text, which shows the raw fields, so invalid results can
 * be checked as exactly as valid ones. In the chained tests each expectation starts from the state
 * the call before it left, so their order matters.
 */
#include "store/time/date.h"

#include <gtest/gtest.h>

#include <string>

#include "store/time/time_of_day.h"

namespace {

// Set's answer is dropped on purpose: D(2024, 2, 30) yields an invalid date that still holds those
// fields.
CDate D(int y, int m, int d) {
  CDate date;
  date.Set(y, m, d);
  return date;
}

// to_string takes the int8 fields as numbers, where a stream would print them as characters.
// Nothing is padded, so expected texts read "2024-2-29".
std::string Text(const CDate& d) {
  return std::to_string(d.year) + "-" + std::to_string(d.month) + "-" + std::to_string(d.day);
}

// 1900 and 2000 cover both sides of the century rule, -4 and -100 the same rule below zero, and
// -32768 the null year with an otherwise good month and day.
TEST(DateTest, Validity) {
  struct Case {
    int y, m, d;
    bool valid;
  } cases[] = {
      {2024, 2, 29, true},   {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
      {-4, 2, 29, true},     {-100, 2, 29, false}, {2024, 4, 31, false}, {2024, 12, 31, true},
      {2024, 13, 1, false},  {2024, 0, 1, false},  {2024, 1, 0, false},  {-32768, 1, 1, false},
      {32767, 12, 31, true},
  };
  for (const Case& c : cases) {
    CDate date;
    EXPECT_EQ(date.Set(c.y, c.m, c.d), c.valid) << c.y << "-" << c.m << "-" << c.d;
  }
  EXPECT_FALSE(CDate().IsValid());
  EXPECT_EQ(CDate().GetDaysInMonth(), 0);
  EXPECT_EQ(D(2024, 2, 1).GetDaysInMonth(), 29);
  EXPECT_EQ(DaysInMonth(2024, 13), 0);
  EXPECT_EQ(D(2024, 1, 2).Compare(D(2023, 12, 31)), 1);
  EXPECT_EQ(D(2024, 1, 2).Compare(D(2024, 1, 2)), 0);
  EXPECT_EQ(CDate().Compare(D(2024, 1, 1)), -1);  // the null date sorts first
}

// January 30 passes the first test in NextDay but must not roll over, as the month has 31 days.
// February 28 rolls over in 1900 but not in 2000.
TEST(DateTest, StepsAcrossMonthsAndLeapYears) {
  struct Case {
    CDate from;
    bool forward;
    const char* to;
  } cases[] = {
      {D(2000, 2, 28), true, "2000-2-29"},  {D(1900, 2, 28), true, "1900-3-1"},
      {D(2023, 12, 31), true, "2024-1-1"},  {D(2024, 4, 30), true, "2024-5-1"},
      {D(2024, 1, 30), true, "2024-1-31"},  {D(2024, 3, 1), false, "2024-2-29"},
      {D(2023, 3, 1), false, "2023-2-28"},  {D(2024, 1, 1), false, "2023-12-31"},
      {D(2024, 5, 1), false, "2024-4-30"},
  };
  for (const Case& c : cases) {
    CDate date = c.from;
    EXPECT_TRUE(c.forward ? date.NextDay() : date.PrevDay());
    EXPECT_EQ(Text(date), c.to) << Text(c.from);
  }
}

// Stepping is the reference for the direct computation. The 800 days from 1999-12-20 cross the
// leap day of 2000 and end at 2002-2-27.
TEST(DateTest, AddDaysMatchesSteppingOneDayAtATime) {
  CDate stepped = D(1999, 12, 20);
  for (int days = 1; days <= 800; ++days) {
    stepped.NextDay();
    CDate added = D(1999, 12, 20);
    ASSERT_TRUE(added.AddDays(days));
    ASSERT_EQ(Text(added), Text(stepped)) << days;
  }
  // Starts from where the first loop left the stepped date and checks the way back, walking each
  // distance anew with PrevDay.
  for (int days = 1; days <= 800; ++days) {
    CDate back = stepped;
    ASSERT_TRUE(back.AddDays(-days));
    CDate expected = stepped;
    for (int i = 0; i < days; ++i) expected.PrevDay();
    ASSERT_EQ(Text(back), Text(expected)) << days;
  }
  CDate date = D(2024, 2, 29);
  EXPECT_TRUE(date.AddDays(0));
  EXPECT_EQ(Text(date), "2024-2-29");
  // 365 days lead from the leap day to 2025-2-28, so one more reaches March 1.
  EXPECT_TRUE(date.AddDays(366));
  EXPECT_EQ(Text(date), "2025-3-1");
  // Leaving the range of valid dates fails like the step that leaves it.
  date = D(32767, 12, 30);
  // The target lies past 32767-12-31, so the date ends on the null year instead of stopping at the
  // last valid day.
  EXPECT_FALSE(date.AddDays(5));
  EXPECT_EQ(date.year, CDate::kNullYear);
  date = D(-32767, 1, 2);
  EXPECT_FALSE(date.AddDays(-2));
  EXPECT_FALSE(date.IsValid());
  date = D(2024, 2, 30);
  // An invalid start is refused before anything changes, so the text below is still the same.
  EXPECT_FALSE(date.AddDays(1));
  EXPECT_EQ(Text(date), "2024-2-30");
}

TEST(DateTest, MonthsAndYears) {
  CDate date = D(2024, 1, 31);
  EXPECT_FALSE(date.NextMonth(31));  // not clamped
  EXPECT_EQ(Text(date), "2024-2-31");
  date = D(2024, 3, 10);
  // Day 0 asks for the last day of the month reached, which is 29 in February 2024.
  EXPECT_TRUE(date.PrevMonth(0));
  EXPECT_EQ(Text(date), "2024-2-29");
  date = D(2024, 12, 15);
  EXPECT_TRUE(date.NextMonth(0));
  EXPECT_EQ(Text(date), "2025-1-1");
  date = D(2024, 1, 15);
  EXPECT_TRUE(date.PrevMonth(5));
  EXPECT_EQ(Text(date), "2023-12-5");

  date = D(2024, 5, 5);
  EXPECT_TRUE(date.NextYear(0, 0));
  EXPECT_EQ(Text(date), "2025-1-1");
  // Goes back from 2025-1-1; the defaults are December and 31 here, against January and 1 in
  // NextYear.
  EXPECT_TRUE(date.PrevYear(0, 0));
  EXPECT_EQ(Text(date), "2024-12-31");
  EXPECT_TRUE(date.PrevYear(2, 30));  // no validity check
  EXPECT_EQ(Text(date), "2023-2-30");
  date = D(32767, 3, 3);
  // The next year would not fit the int16 field; at the other end, one year less would be the null
  // year. Both calls must leave the date alone.
  EXPECT_FALSE(date.NextYear(1, 1));
  EXPECT_EQ(Text(date), "32767-3-3");
  date = D(-32767, 3, 3);
  EXPECT_FALSE(date.PrevYear(1, 1));
  EXPECT_EQ(Text(date), "-32767-3-3");
}

// The table takes the first and last day of the supported range, the days just outside it, and an
// invalid date within it.
TEST(DateTest, WeekdaysWithinTheClockRange) {
  struct Case {
    CDate date;
    int weekday;
  } cases[] = {
      {D(1970, 1, 1), 4},  {D(2024, 2, 29), 4}, {D(2024, 1, 1), 1}, {D(2037, 12, 31), 4},
      {D(2038, 1, 1), -1}, {D(1969, 12, 31), -1}, {D(2024, 2, 30), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.date.GetDayOfWeek(), c.weekday) << Text(c.date);

  CDate monday = D(2024, 1, 1);
  // The same object moves through all the calls below. January 1, 2024 is a Monday, and -1 takes
  // it exactly seven days on.
  EXPECT_TRUE(monday.NextWeekday(-1));
  EXPECT_EQ(Text(monday), "2024-1-8");
  EXPECT_TRUE(monday.NextWeekday(1));  // its own weekday: a week later
  EXPECT_EQ(Text(monday), "2024-1-15");
  EXPECT_TRUE(monday.NextWeekday(5));
  EXPECT_EQ(Text(monday), "2024-1-19");
  // From Friday the 19th, five steps back reach Sunday the 14th.
  EXPECT_TRUE(monday.PrevWeekday(0));
  EXPECT_EQ(Text(monday), "2024-1-14");
  EXPECT_TRUE(monday.PrevWeekday(-1));
  EXPECT_EQ(Text(monday), "2024-1-7");
}

TEST(DateTest, TodayIsValid) {
  CDate today;
  // True here says only that the clock was read, so validity is checked separately.
  EXPECT_TRUE(today.SetToday());
  EXPECT_TRUE(today.IsValid());
}

// Hour 24 passes with all other fields 0 and fails as soon as the minute, second or hundredths is
// 1 or more.
TEST(TimeOfDayTest, ValidityAndHours) {
  struct Case {
    int h, m, s, hs;
    bool valid;
  } cases[] = {
      {0, 0, 0, 0, true},     {23, 59, 59, 99, true}, {24, 0, 0, 0, true},
      {24, 0, 1, 0, false},   {24, 30, 0, 0, false},  {24, 0, 0, 1, false},
      {12, 60, 0, 0, false},  {12, 0, 60, 0, false},  {12, 0, 0, 100, false},
      {-1, 0, 0, 0, false},   {25, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    CTimeOfDay time;
    EXPECT_EQ(time.Set(c.h, c.m, c.s, c.hs), c.valid) << c.h << ":" << c.m << ":" << c.s;
  }
  CTimeOfDay hour_only{24, 0, 0, 0};
  EXPECT_TRUE(hour_only.IsValidHour());
  hour_only.minute = 99;  // hour 24 needs every other field 0
  EXPECT_FALSE(hour_only.IsValidHour());
  // Brace initialization bypasses Set. For hours 0..23 IsValidHour ignores the other fields, so
  // only IsValid objects to minute 99.
  CTimeOfDay bad_minute{5, 99, 0, 0};
  EXPECT_TRUE(bad_minute.IsValidHour());
  EXPECT_FALSE(bad_minute.IsValid());

  CTimeOfDay time{23, 10, 0, 0};
  bool carry = false;
  time.NextHour(&carry);
  EXPECT_TRUE(carry);
  EXPECT_EQ(time.hour, 0);
  time.PrevHour(&carry);
  EXPECT_TRUE(carry);
  EXPECT_EQ(time.hour, 23);
  // The flag is still true from the call before, so this shows that each call resets it.
  time.PrevHour(&carry);
  EXPECT_FALSE(carry);
  EXPECT_EQ(time.hour, 22);
  CTimeOfDay null_time;
  null_time.NextHour(&carry);
  EXPECT_FALSE(carry);
  EXPECT_EQ(null_time.hour, -1);
  // Only the last field differs here; in the next line the hour outweighs a larger minute.
  EXPECT_EQ((CTimeOfDay{10, 0, 0, 1}).Compare(CTimeOfDay{10, 0, 0, 0}), 1);
  EXPECT_EQ((CTimeOfDay{9, 59, 0, 0}).Compare(CTimeOfDay{10, 0, 0, 0}), -1);
}

}  // namespace
