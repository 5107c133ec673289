#include "store/values/time_stamp.h"

#include "store/objects/date_time.h"

namespace {

constexpr int kFirstYear = 1970;
constexpr int kLastYear = 2037;

}  // namespace

int CTimeStamp::DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return 0;
  // Within these years every fourth year is a leap year (2000 included),
  // which is what the C library's calendar gives for the day before 1 March.
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

int32_t CTimeStamp::Set(int year, int month, int day, int hour, int minute, int second) {
  const int days = DaysInMonth(year, month);
  if (days == 0) return 0;
  if (hour == 24 && minute == 0 && second == 0 && day >= 1 && day <= days) {
    // 24:00 is the first instant of the next day.
    hour = 0;
    if (++day > days) {
      day = 1;
      if (++month > 12) {
        month = 1;
        if (DaysInMonth(++year, month) == 0) return 0;
      }
    }
  } else if (day < 1 || day > days || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
             second < 0 || second > 59) {
    return 0;
  }
  CDateTime local;
  if (!local.Set(year, month, day, hour, minute, second, 0)) return 0;
  seconds_ = local.GetTimeStamp();
  return seconds_ == -1 ? 0 : 1;
}
