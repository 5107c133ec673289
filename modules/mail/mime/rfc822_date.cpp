#include "modules/mail/mime/rfc822_date.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/time_zone_table.h"

namespace {

constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view Trim(std::string_view text) {
  text = TrimLeft(text);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Cuts the text before the next `separator` off the front of `rest` into
// `field`; the rest goes on after the separator and its white space. False
// when there is no separator.
bool CutField(std::string_view& rest, char separator, std::string_view& field) {
  size_t at = rest.find(separator);
  if (at == std::string_view::npos) return false;
  field = rest.substr(0, at);
  rest = TrimLeft(rest.substr(at + 1));
  return true;
}

// The decimal number at the front of a field: blanks, an optional sign and
// the digits that follow; 0 without digits. Large numbers stop growing
// well past every range checked, so none can overflow.
int64_t LeadingNumber(std::string_view field) {
  field = TrimLeft(field);
  bool negative = false;
  if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
    negative = field.front() == '-';
    field.remove_prefix(1);
  }
  int64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    if (value < 1000000000) value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The digits of at most `count` characters from `offset` of a zone text
// ("+0900": hours at 1, minutes at 3); 0 where the text is shorter.
int32_t ZoneDigits(std::string_view zone, size_t offset, size_t count) {
  if (offset >= zone.size()) return 0;
  int32_t value = 0;
  for (char c : zone.substr(offset, count)) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

int32_t ZoneOffsetMinutes(std::string_view zone) {
  if (zone.empty()) return 0;
  if (zone.front() == '+' || zone.front() == '-') {
    int32_t minutes = ZoneDigits(zone, 1, 2) * 60 + ZoneDigits(zone, 3, 2);
    return zone.front() == '-' ? -minutes : minutes;
  }
  return CTimeZoneTable::Standard().Lookup(zone);
}

// Days from 1970-01-01 to the first of a month of the proleptic Gregorian
// calendar.
int64_t DaysToMonth(int64_t year, int month) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t shifted_month = month > 2 ? month - 3 : month + 9;
  int64_t day_of_year = (153 * shifted_month + 2) / 5;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

}  // namespace

int LookupMonthNumber(std::string_view name) {
  for (int month = 0; month < 12; ++month) {
    if (EqualsNoCase(name, kMonthNames[month])) return month + 1;
  }
  return 0;
}

bool ParseRfc822Date(int64_t& seconds, std::string_view text) {
  std::string_view rest = Trim(text);
  size_t comma = rest.find(',');
  if (comma != std::string_view::npos) rest = TrimLeft(rest.substr(comma + 1));

  std::string_view field;
  if (!CutField(rest, ' ', field)) return false;
  int64_t day = LeadingNumber(field);
  if (day < 0 || day > 31) return false;

  if (!CutField(rest, ' ', field)) return false;
  int month = LookupMonthNumber(field);
  if (month == 0) return false;

  if (!CutField(rest, ' ', field)) return false;
  int64_t year = LeadingNumber(field);
  if (year >= 70 && year <= 99) {
    year += 1900;
  } else if (year >= 0 && year <= 38) {
    year += 2000;
  }
  if (year < 1970 || year > 2038) return false;

  if (!CutField(rest, ':', field)) return false;
  int64_t hour = LeadingNumber(field);
  if (hour < 0 || hour > 23) return false;
  if (!CutField(rest, ':', field)) return false;
  int64_t minute = LeadingNumber(field);
  if (minute < 0 || minute > 59) return false;
  if (!CutField(rest, ' ', field)) {
    field = rest;
    rest = {};
  }
  int64_t second = LeadingNumber(field);
  if (second < 0 || second > 59) return false;

  // Day 0 and days past the month's end count on from its first day, as
  // the sender's calendar arithmetic would.
  int64_t days = DaysToMonth(year, month) + day - 1;
  seconds = days * 86400 + hour * 3600 + minute * 60 + second -
            int64_t{ZoneOffsetMinutes(Trim(rest))} * 60;
  return true;
}

void FormatRfc822DateAt(std::string& out, int32_t offset_minutes, int64_t now) {
  time_t local = static_cast<time_t>(now + int64_t{offset_minutes} * 60);
  struct tm fields {};
  if (gmtime_r(&local, &fields) == nullptr) {
    local = 0;
    gmtime_r(&local, &fields);
  }
  int64_t magnitude = std::llabs(int64_t{offset_minutes});
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02lld%02lld",
                kDayNames[fields.tm_wday], fields.tm_mday, kMonthNames[fields.tm_mon],
                fields.tm_year + 1900, fields.tm_hour, fields.tm_min, fields.tm_sec,
                offset_minutes > 0 ? '+' : '-', static_cast<long long>(magnitude / 60),
                static_cast<long long>(magnitude % 60));
  out = buffer;
}

void FormatRfc822Date(std::string& out, int32_t offset_minutes) {
  FormatRfc822DateAt(out, offset_minutes, static_cast<int64_t>(std::time(nullptr)));
}
