// Parsing of the date and time texts that users type: "Y/M/D", "H:M" or
// "H:M:S", a date and a time separated by a space, and dates in the orders
// a locale may prefer.
//
// The parsers never throw for bad text: they answer 0 and leave the null
// value or the fields read so far. Contradictory order flags (month/day/year
// together with day/month/year) throw the integer error 101. A number that
// does not fit its field (a year beyond 16 bits, a month or day beyond 8)
// makes the field invalid instead of wrapping into a valid one. The U forms
// parse the string's text in the current locale's encoding.
#ifndef STORE_VALUES_DATE_PARSE_H_
#define STORE_VALUES_DATE_PARSE_H_

#include <string>

#include "store/base/store_errors.h"
#include "store/objects/date_time.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CUString;

// Order flags of ParseDateOrder, ParseDateTimeOrder and ParseMonthDay.
enum DateOrderFlag : int {
  kDateOrderYearMonthDay = 1,  // month/day for ParseMonthDay
  kDateOrderMonthDayYear = 2,  // month/day for ParseMonthDay
  kDateOrderDayMonthYear = 4,  // day/month for ParseMonthDay
};

// "Y/M/D": both "/" present, the first at position 1 or later and the second
// not right after it. The fields are stored even when the date is not valid.
int ParseDate(const std::string& text, CDate& date);
int ParseDateU(const CUString& text, CDate& date);
// "H:M" or "H:M:S" (a trailing ":" reads as second 0); hundredths 0.
int ParseTime(const std::string& text, CTimeOfDay& time);
int ParseTimeU(const CUString& text, CTimeOfDay& time);
// A date and a time separated by the first space.
int ParseDateTime(const std::string& text, CDateTime& date_time);
int ParseDateTimeU(const CUString& text, CDateTime& date_time);
// Month and day of the given year: flags 1 or 2 month/day, 4 day/month, 0
// stands for 1. The text needs a "/" at position 1 or later.
int ParseMonthDay(int year, const std::string& text, CDate& date, int flags);
int ParseMonthDayU(int year, const CUString& text, CDate& date, int flags);
// A date in the orders the flags allow (0 stands for 1 and 2), tried as
// year/month/day, month/day/year, day/month/year; the first valid one with
// a year of 1900 or later wins, else the null date.
int ParseDateOrder(const std::string& text, CDate& date, int flags);
int ParseDateOrderU(const CUString& text, CDate& date, int flags);
// A date by ParseDateOrder and a time, separated by the first space.
int ParseDateTimeOrder(const std::string& text, CDateTime& date_time, int flags);
int ParseDateTimeOrderU(const CUString& text, CDateTime& date_time, int flags);

#endif  // STORE_VALUES_DATE_PARSE_H_
