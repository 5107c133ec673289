/*
 * Reads typed dates and times by cutting the text at "/", ":" or the first space, turning the
 * pieces into numbers with Atol and letting the Set methods judge them. Each parser clears its
 * output first, so a text that cannot be cut leaves null and not the caller's old value. The
 * combined parsers read the time only after the date succeeded. The U forms convert the text
 * through Local and call the plain ones.
 */
#include "store/values/date_parse.h"

#include <cstdint>

#include "store/base/number_text.h"
#include "store/objects/u_string.h"

namespace {

// The three parts of "a/b/c": the first "/" at position 1 or later, the
// second with at least one character between them.
bool SplitThree(const std::string& text, int32_t parts[3]) {
  // "2024/2/29" has its separators at 4 and 6. The last part runs to the end of the text, so
  // nothing here refuses what follows the day.
  size_t first = text.find('/');
  if (first == std::string::npos || first == 0) return false;
  size_t second = text.find('/', first + 1);
  if (second == std::string::npos || second == first + 1) return false;
  parts[0] = Atol(text.substr(0, first).c_str());
  parts[1] = Atol(text.substr(first + 1, second - first - 1).c_str());
  parts[2] = Atol(text.c_str() + second + 1);
  return true;
}

// Stores the fields; a number too wide for its field becomes an invalid one.
bool SetDate(CDate& date, int32_t year, int32_t month, int32_t day) {
  // The ranges are tested before the fields are stored: 257 cut to 8 bits would be 1 and pass as
  // January.
  if (year < -32767 || year > 32767) year = CDate::kNullYear;
  if (month < -128 || month > 127) month = -1;
  if (day < -128 || day > 127) day = -1;
  return date.Set(year, month, day);
}

// Year-first may join either of the others, but these two both put the year last, so "3/4/2024"
// would be valid as March 4 and as April 3.
bool IsFlagConflict(int flags) {
  return (flags & kDateOrderMonthDayYear) != 0 && (flags & kDateOrderDayMonthYear) != 0;
}

// Splits at the first space, which must be at position 1 or later and not
// be the last character.
bool SplitAtSpace(const std::string& text, std::string& date_part, std::string& time_part) {
  // A leading space is therefore refused, and any later space stays in the time part.
  size_t space = text.find(' ');
  if (space == std::string::npos || space == 0 || space + 1 >= text.size()) return false;
  date_part = text.substr(0, space);
  time_part = text.substr(space + 1);
  return true;
}

// ToLocal runs on a copy because the argument is const; the result is a string of its own and
// outlives that copy.
std::string Local(const CUString& text) {
  CUString copy = text;
  return copy.ToLocal();
}

}  // namespace

int ParseDate(const std::string& text, CDate& date) {
  date.SetNull();
  int32_t parts[3];
  if (!SplitThree(text, parts)) return 0;
  return SetDate(date, parts[0], parts[1], parts[2]) ? 1 : 0;
}

int ParseTime(const std::string& text, CTimeOfDay& time) {
  time.SetNull();
  size_t first = text.find(':');
  if (first == std::string::npos || first == 0) return 0;
  size_t second = text.find(':', first + 1);
  if (second == first + 1) return 0;
  int32_t hour = Atol(text.substr(0, first).c_str());
  // Without a second colon the minute runs to the end: "9:5" has its colon at 1 and ends at 3,
  // which leaves one character.
  size_t minute_end = second == std::string::npos ? text.size() : second;
  int32_t minute = Atol(text.substr(first + 1, minute_end - first - 1).c_str());
  int32_t seconds = second == std::string::npos ? 0 : Atol(text.c_str() + second + 1);
  // -1 marks a number too wide for 8 bits; an hour of 265 would otherwise wrap to 9.
  auto narrow = [](int32_t v) { return v < -128 || v > 127 ? -1 : v; };
  return time.Set(narrow(hour), narrow(minute), narrow(seconds), 0) ? 1 : 0;
}

int ParseDateTime(const std::string& text, CDateTime& date_time) {
  date_time.SetNull();
  std::string date_part, time_part;
  if (!SplitAtSpace(text, date_part, time_part)) return 0;
  if (!ParseDate(date_part, date_time.date)) return 0;
  return ParseTime(time_part, date_time.time);
}

int ParseMonthDay(int year, const std::string& text, CDate& date, int flags) {
  if (IsFlagConflict(flags)) throw kErrorUnexpected;
  if (flags == 0) flags = kDateOrderYearMonthDay;
  date.SetNull();
  size_t slash = text.find('/');
  if (slash == std::string::npos || slash == 0) return 0;
  int32_t a = Atol(text.substr(0, slash).c_str());
  int32_t b = Atol(text.c_str() + slash + 1);
  CDate candidate;
  // Month/day is tried first and day/month only if that is no valid date: with flags 5, "25/12"
  // becomes December 25, but "3/4" stays March 4. The candidate keeps a failed try out of the
  // result.
  if ((flags & (kDateOrderYearMonthDay | kDateOrderMonthDayYear)) != 0 &&
      SetDate(candidate, year, a, b)) {
    date = candidate;
    return 1;
  }
  if ((flags & kDateOrderDayMonthYear) != 0 && SetDate(candidate, year, b, a)) {
    date = candidate;
    return 1;
  }
  return 0;
}

int ParseDateOrder(const std::string& text, CDate& date, int flags) {
  if (IsFlagConflict(flags)) throw kErrorUnexpected;
  if (flags == 0) flags = kDateOrderYearMonthDay | kDateOrderMonthDayYear;
  date.SetNull();
  int32_t p[3];
  if (!SplitThree(text, p)) return 0;
  struct Order {
    int flag;
    int32_t year, month, day;
  } orders[] = {
      {kDateOrderYearMonthDay, p[0], p[1], p[2]},
      {kDateOrderMonthDayYear, p[2], p[0], p[1]},
      {kDateOrderDayMonthYear, p[2], p[1], p[0]},
  };
  for (const Order& order : orders) {
    // The 1900 limit tells which end holds the year: "3/4/2024" is skipped as year 3, then read as
    // March 4, 2024. It also refuses two-digit years, so "12/31/99" matches no order.
    if ((flags & order.flag) == 0 || order.year < 1900) continue;
    CDate candidate;
    if (SetDate(candidate, order.year, order.month, order.day)) {
      date = candidate;
      return 1;
    }
  }
  return 0;
}

int ParseDateTimeOrder(const std::string& text, CDateTime& date_time, int flags) {
  // Checked before the split, since a text without a space returns 0 before ParseDateOrder could
  // throw.
  if (IsFlagConflict(flags)) throw kErrorUnexpected;
  date_time.SetNull();
  std::string date_part, time_part;
  if (!SplitAtSpace(text, date_part, time_part)) return 0;
  if (!ParseDateOrder(date_part, date_time.date, flags)) return 0;
  return ParseTime(time_part, date_time.time);
}

int ParseDateU(const CUString& text, CDate& date) { return ParseDate(Local(text), date); }

int ParseTimeU(const CUString& text, CTimeOfDay& time) { return ParseTime(Local(text), time); }

int ParseDateTimeU(const CUString& text, CDateTime& date_time) {
  return ParseDateTime(Local(text), date_time);
}

int ParseMonthDayU(int year, const CUString& text, CDate& date, int flags) {
  return ParseMonthDay(year, Local(text), date, flags);
}

int ParseDateOrderU(const CUString& text, CDate& date, int flags) {
  return ParseDateOrder(Local(text), date, flags);
}

int ParseDateTimeOrderU(const CUString& text, CDateTime& date_time, int flags) {
  return ParseDateTimeOrder(Local(text), date_time, flags);
}
