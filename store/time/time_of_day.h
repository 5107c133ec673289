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
  // The fields as one number in their order, each with its sign bit
  // flipped, so that unset fields (-1) come first as they compare.
  uint32_t OrderKey() const {
    return (uint32_t{static_cast<uint8_t>(hour) ^ 0x80u} << 24) |
           (uint32_t{static_cast<uint8_t>(minute) ^ 0x80u} << 16) |
           (uint32_t{static_cast<uint8_t>(second) ^ 0x80u} << 8) |
           uint32_t{static_cast<uint8_t>(hundredths) ^ 0x80u};
  }
  // -1, 0 or 1 by hour, minute, second, hundredths (as the date's Compare,
  // one comparison of numbers).
  int Compare(const CTimeOfDay& other) const {
    const uint32_t a = OrderKey();
    const uint32_t b = other.OrderKey();
    return (a > b) - (a < b);
  }

  // One hour later; past 23 the hour becomes 0 and *carry is set. An invalid
  // time stays as it is, without carry.
  void NextHour(bool* carry);
  // One hour earlier; below 0 the hour becomes 23 and *borrow is set.
  void PrevHour(bool* borrow);
};

static_assert(sizeof(CTimeOfDay) == 4, "a time is stored in four bytes");

#endif  // STORE_TIME_TIME_OF_DAY_H_
