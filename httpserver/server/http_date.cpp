/*
 * Turns times into HTTP date text and back. Parsing cuts fields from fixed columns, converts them
 * to a UTC time and back again, and writes the caller's result only if every field survives the
 * round trip.
 */
#include "httpserver/server/http_date.h"

#include "httpserver/server/http_text.h"
#include "platform/time/http_date.h"

namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The decimal number of exactly `length` digits at `position`, or -1.
int DigitsAt(std::string_view text, size_t position, size_t length) {
  if (position + length > text.size()) return -1;
  int value = 0;
  for (size_t i = position; i < position + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string FormatHttpDate(const time_t* time) {
  return platform::HttpDateText(time != nullptr ? *time : ::time(nullptr));
}

int MonthFromName(std::string_view name) {
  for (int i = 0; i < 12; ++i) {
    if (EqualsNoCase(name, kMonths[i])) return i + 1;
  }
  return 13;
}

bool ParseHttpDate(std::string_view text, time_t* time) {
  // The seconds end at column 25, so past this check every column read below exists and substr
  // cannot throw.
  if (text.size() < 25) return false;
  int day = DigitsAt(text, 5, 2);
  int month = MonthFromName(text.substr(8, 3));
  int year = DigitsAt(text, 12, 4);
  int hour = DigitsAt(text, 17, 2);
  int minute = DigitsAt(text, 20, 2);
  int second = DigitsAt(text, 23, 2);
  // A failed DigitsAt gives -1, which for the year falls under 1970; an unknown month name gives
  // 13.
  if (day < 0 || month > 12 || year < 1970 || year > 2038 || hour < 0 || minute < 0 ||
      second < 0) {
    return false;
  }
  tm fields{};
  fields.tm_mday = day;
  fields.tm_mon = month - 1;
  fields.tm_year = year - 1900;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  time_t parsed = timegm(&fields);
  // timegm normalises out-of-range fields; a real date comes back unchanged.
  tm check{};
  gmtime_r(&parsed, &check);
  // 31 February 2023 comes back as 3 March, so day 31 no longer matches 3 and the text is refused.
  if (check.tm_mday != day || check.tm_mon != month - 1 || check.tm_year != year - 1900 ||
      check.tm_hour != hour || check.tm_min != minute || check.tm_sec != second) {
    return false;
  }
  *time = parsed;
  return true;
}
