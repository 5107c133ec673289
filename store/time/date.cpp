/*
 * Moves dates in two ways: the steppers roll day, month and year over by hand, while AddDays and
 * GetDayOfWeek go through a day number counted from 1970-01-01. The steppers change the fields in
 * place, so an invalid result stays in the object. A year stepped past either end of the range
 * lands on kNullYear, which is how IsValid notices it.
 */
#include "store/time/date.h"

#include <ctime>

#include "platform/time/time_zone.h"

namespace {

// A zero remainder is zero for negative years too, so -4 is a leap year and -100 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to the date (civil calendar arithmetic that is exact
// for negative years too).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years run from March here, which puts the leap day at the very end; January and February count
  // to the year before.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted to round down: -1 gives era -1,
  // not 0.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // March is month 0 and February 11. April is 1, and (153 + 2) / 5 = 31 days lie before it.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01 the era is 4 and doe 135080, and 584388 + 135080 -
  // 719468 = 0.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The corrections take the leap days out before dividing. The era's last day, 146096, becomes
  // 145999 and gives year 399 rather than 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = yoe + era * 400 + (*m <= 2);
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index, since a CDate can hold any month, such as the null date's -1.
  if (month < 1 || month > 12) return 0;
  if (month == 2 && IsLeapYear(year)) return 29;
  return kDays[month - 1];
}

bool CDate::Set(int y, int m, int d) {
  year = static_cast<int16_t>(y);
  month = static_cast<int8_t>(m);
  day = static_cast<int8_t>(d);
  return IsValid();
}

bool CDate::SetToday() {
  // Must come before LocalFields, which would otherwise work in whatever zone was last set for the
  // process.
  platform::UseOwnTimeZone();
  std::tm fields{};
  if (!platform::LocalFields(platform::CurrentTimeStamp(), &fields)) return false;
  Set(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday);
  return true;
}

bool CDate::NextDay() {
  // Only the last days of a month can roll over.
  if (day >= (month == 2 ? 28 : 30) && day >= DaysInMonth(year, month)) {
    day = 1;
    if (month == 12) {
      month = 1;
      // After 32767 the cast gives -32768, the null year, so the step answers false.
      year = static_cast<int16_t>(year + 1);
    } else {
      month = static_cast<int8_t>(month + 1);
    }
  } else {
    day = static_cast<int8_t>(day + 1);
  }
  return IsValid();
}

bool CDate::PrevDay() {
  if (day <= 1) {
    if (month == 1) {
      month = 12;
      year = static_cast<int16_t>(year - 1);
    } else {
      month = static_cast<int8_t>(month - 1);
    }
    // Taken after the month and year have moved: 2024-3-1 needs the length of February 2024, 29.
    day = static_cast<int8_t>(DaysInMonth(year, month));
  } else {
    day = static_cast<int8_t>(day - 1);
  }
  return IsValid();
}

bool CDate::NextWeekday(int weekday) {
  for (int step = 0; step < 7; ++step) {
    NextDay();
    // GetDayOfWeek also answers -1 for years outside its range; without the first test a weekday
    // of -1 would stop there after one step.
    if (weekday != -1 && GetDayOfWeek() == weekday) break;
  }
  return IsValid();
}

bool CDate::PrevWeekday(int weekday) {
  for (int step = 0; step < 7; ++step) {
    PrevDay();
    if (weekday != -1 && GetDayOfWeek() == weekday) break;
  }
  return IsValid();
}

bool CDate::NextMonth(int d) {
  if (month == 12) {
    month = 1;
    year = static_cast<int16_t>(year + 1);
  } else {
    month = static_cast<int8_t>(month + 1);
  }
  day = static_cast<int8_t>(d > 0 ? d : 1);
  return IsValid();
}

bool CDate::PrevMonth(int d) {
  if (month == 1) {
    month = 12;
    year = static_cast<int16_t>(year - 1);
  } else {
    month = static_cast<int8_t>(month - 1);
  }
  day = static_cast<int8_t>(d > 0 ? d : DaysInMonth(year, month));
  return IsValid();
}

bool CDate::NextYear(int m, int d) {
  // One more year would wrap to kNullYear, and no validity check follows to report it.
  if (year == 32767) return false;
  year = static_cast<int16_t>(year + 1);
  month = static_cast<int8_t>(m > 0 ? m : 1);
  day = static_cast<int8_t>(d > 0 ? d : 1);
  return true;
}

bool CDate::PrevYear(int m, int d) {
  if (year == -32767) return false;
  year = static_cast<int16_t>(year - 1);
  month = static_cast<int8_t>(m > 0 ? m : 12);
  day = static_cast<int8_t>(d > 0 ? d : 31);
  return true;
}

bool CDate::AddDays(int32_t count) {
  if (!IsValid()) return false;
  if (count == 0) return true;
  // Stepping a day at a time would end at the first invalid date; computing
  // the target directly gives the same result without the loop.
  static const int64_t kFirst = DaysFromCivil(-32767, 1, 1);
  static const int64_t kLast = DaysFromCivil(32767, 12, 31);
  // Summed in 64 bits, so even the extreme counts cannot overflow.
  int64_t target = DaysFromCivil(year, month, day) + count;
  if (target > kLast) {
    // Going to the last valid day and stepping once leaves the same fields as day-by-day stepping:
    // -32768-1-1, answered false.
    Set(32767, 12, 31);
    return NextDay();
  }
  if (target < kFirst) {
    Set(-32767, 1, 1);
    return PrevDay();
  }
  int64_t y;
  int m, d;
  CivilFromDays(target, &y, &m, &d);
  return Set(static_cast<int>(y), m, d);
}

int CDate::GetDayOfWeek() const {
  // From 1970 on the day number is not negative, so the remainder below stays within 0..6.
  // 2024-1-1 is day 19723, and 19727 % 7 = 1, a Monday.
  if (!IsValid() || year < 1970 || year > 2037) return -1;
  // 1970-01-01 was a Thursday.
  return static_cast<int>((DaysFromCivil(year, month, day) + 4) % 7);
}

int CDate::GetDaysInMonth() const {
  // Needed for a null year with a real month, where DaysInMonth would give a length.
  if (year == kNullYear) return 0;
  return DaysInMonth(year, month);
}
