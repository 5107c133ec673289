// CDate: a calendar date of the proleptic Gregorian calendar, four bytes as
// it is stored (int16 year, int8 month, int8 day).
//
// Year -32768 means "no date"; the null date is -32768/-1/-1. Setters and
// steppers store whatever they compute and answer whether the result is a
// valid date; nothing clamps a day into its month.
#ifndef STORE_TIME_DATE_H_
#define STORE_TIME_DATE_H_

#include <cstdint>

// Days of the month in the year (leap years by the Gregorian rule, also for
// negative years); 0 for a month outside 1..12.
int DaysInMonth(int year, int month);

struct CDate {
  static constexpr int16_t kNullYear = -32768;

  int16_t year = kNullYear;
  int8_t month = -1;
  int8_t day = -1;

  static CDate Null() { return CDate(); }

  bool Set(int year, int month, int day);
  bool Assign(const CDate& other) { return Set(other.year, other.month, other.day); }
  void SetNull() { *this = CDate(); }
  // Inline with the common days first: the calendar's checks ask it of
  // every series on every date they look at.
  bool IsValid() const {
    return year != kNullYear && month >= 1 && month <= 12 && day >= 1 &&
           (day <= 28 || day <= DaysInMonth(year, month));
  }
  // The fields as one number in their order: year, month, day, each signed
  // field with its sign bit flipped, so that the null date's fields (-1 and
  // the least year) come first as they compare.
  uint32_t OrderKey() const {
    return (uint32_t{static_cast<uint16_t>(year) ^ 0x8000u} << 16) |
           (uint32_t{static_cast<uint8_t>(month) ^ 0x80u} << 8) |
           uint32_t{static_cast<uint8_t>(day) ^ 0x80u};
  }
  // -1, 0 or 1 by year, then month, then day. One comparison of numbers: a
  // tree's descent compares dates it cannot predict, and each field's
  // branch was a misprediction there.
  int Compare(const CDate& other) const {
    const uint32_t a = OrderKey();
    const uint32_t b = other.OrderKey();
    return (a > b) - (a < b);
  }

  // Today's date in the process's own zone; false when the clock cannot be read.
  bool SetToday();

  bool NextDay();
  bool PrevDay();
  // Steps a day at a time, at least once and at most seven times, until the
  // weekday (0 Sunday .. 6) is reached; -1 steps exactly seven days.
  bool NextWeekday(int weekday);
  bool PrevWeekday(int weekday);
  // The next month with the given day (1 when not positive), not clamped.
  bool NextMonth(int day);
  // The previous month with the given day (its last day when not positive).
  bool PrevMonth(int day);
  // Year + 1 with the month and day (1 when not positive); false and no
  // change at year 32767, else true without a validity check.
  bool NextYear(int month, int day);
  // Year - 1 with the month (12) and day (31) when not positive; false and
  // no change at year -32767, else true.
  bool PrevYear(int month, int day);
  // False for an invalid date; otherwise steps the count of days and answers
  // false when a step leaves the range of valid dates.
  bool AddDays(int32_t count);

  // 0 (Sunday) .. 6; -1 for an invalid date or a year outside 1970..2037
  // (the range the system's 32-bit clock covered).
  int GetDayOfWeek() const;
  // 0 for the null date.
  int GetDaysInMonth() const;
};

static_assert(sizeof(CDate) == 4, "a date is stored in four bytes");

#endif  // STORE_TIME_DATE_H_
