// CTimeStamp: an instant as int32 seconds since 1970, built from the
// fields of a local time in the server zone, for the years the system's
// 32-bit clock covers (1970 to 2037).
//
// Modules build stamps from form fields with Set, which accepts the hour 24
// at 0:00 as the first instant of the next day and refuses every other
// field outside its range instead of normalising it.
#ifndef STORE_VALUES_TIME_STAMP_H_
#define STORE_VALUES_TIME_STAMP_H_

#include <cstdint>

class CTimeStamp {
 public:
  CTimeStamp() = default;
  explicit CTimeStamp(int32_t seconds) : seconds_(seconds) {}

  // 1 with the instant of the local time taken; 0 when a field is out of
  // range (the stamp unchanged) or the instant is not representable (the
  // stamp is then -1).
  int32_t Set(int year, int month, int day, int hour, int minute, int second);

  int32_t GetSeconds() const { return seconds_; }
  void SetSeconds(int32_t seconds) { seconds_ = seconds; }

  // 28 to 31; 0 for a month outside 1..12 or a year outside 1970..2037.
  // The general calendar rule without a year range is ::DaysInMonth
  // (store/time/date.h).
  static int DaysInMonth(int year, int month);

 private:
  int32_t seconds_ = 0;
};

#endif  // STORE_VALUES_TIME_STAMP_H_
