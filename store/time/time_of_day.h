// CTimeOfDay: a time of day, four bytes as it is stored (int8 hour, minute,
// second, hundredths).
//
// Valid: hour 0..23, or 24 only as 24:00:00.00 (the end of a day); minute
// and second 0..59; hundredths 0..99. The null time is -1 in all fields.
#ifndef STORE_TIME_TIME_OF_DAY_H_
#define STORE_TIME_TIME_OF_DAY_H_

#include <cstdint>

struct CTimeOfDay {
  int8_t hour = -1;
  int8_t minute = -1;
  int8_t second = -1;
  int8_t hundredths = -1;

  static CTimeOfDay Null() { return CTimeOfDay(); }
  static CTimeOfDay Midnight() { return CTimeOfDay{0, 0, 0, 0}; }

  bool Set(int hour, int minute, int second, int hundredths);
  bool Assign(const CTimeOfDay& other) {
    return Set(other.hour, other.minute, other.second, other.hundredths);
  }
  void SetNull() { *this = CTimeOfDay(); }
  // Inline, as the date's test: the calendar's checks ask them of every
  // series on every date they look at.
  bool IsValid() const {
    return IsValidHour() && minute >= 0 && minute <= 59 && second >= 0 && second <= 59 &&
           hundredths >= 0 && hundredths <= 99;
  }
  // The hour part of the rule: 0..23, or 24 with every other field 0.
  bool IsValidHour() const {
    if (hour >= 0 && hour <= 23) return true;
    return hour == 24 && minute == 0 && second == 0 && hundredths == 0;
  }
  // -1, 0 or 1 by hour, minute, second, hundredths.
  int Compare(const CTimeOfDay& other) const {
    if (hour != other.hour) return hour < other.hour ? -1 : 1;
    if (minute != other.minute) return minute < other.minute ? -1 : 1;
    if (second != other.second) return second < other.second ? -1 : 1;
    if (hundredths != other.hundredths) return hundredths < other.hundredths ? -1 : 1;
    return 0;
  }

  // One hour later; past 23 the hour becomes 0 and *carry is set. An invalid
  // time stays as it is, without carry.
  void NextHour(bool* carry);
  // One hour earlier; below 0 the hour becomes 23 and *borrow is set.
  void PrevHour(bool* borrow);
};

static_assert(sizeof(CTimeOfDay) == 4, "a time is stored in four bytes");

#endif  // STORE_TIME_TIME_OF_DAY_H_
