/*
 * Converts between calendar dates, wall-clock seconds, UTC moments and text, using integer
 * arithmetic for the calendar and the zone rules only where UTC is involved. Everything rests on
 * the day number: wall-clock values are built from it, and DayOf and SecondOfDay split them again
 * for formatting and for filling std::tm. Zone conversions pass through std::tm, and wall time in
 * one zone reaches another by way of UTC. Unknown zone names and malformed text come back as
 * nullopt.
 */
#include "platform/pim/pim_time.h"

#include <cstdio>
#include <ctime>

#include "platform/time/time_zone.h"

namespace platform::pim {

// Howard Hinnant's days-from-civil algorithm, exact for the proleptic
// Gregorian calendar.
Day DayFromCivil(int year, int month, int day) {
  // Years are counted from March, so the leap day falls at the end of the year and needs no
  // special case. 1970-01-01 becomes y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 +
  // 135080 - 719468 gives day 0.
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = month > 2 ? month - 3 : month + 9;
  const int64_t doy = (153 * mp + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate CivilFromDay(Day z) {
  z += 719468;
  // Division truncates toward zero, so negative values are shifted first to round down; this keeps
  // doe within 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilDate date;
  date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  date.year = static_cast<int>(yoe + era * 400 + (date.month <= 2 ? 1 : 0));
  return date;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Century years are leap only when divisible by 400: February has 29 days in 2000 but 28 in
  // 1900.
  if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
  return kDays[(month - 1) % 12];
}

int WeekdayOf(Day day) {
  const int64_t w = (day + 4) % 7;  // 1970-01-01 was a Thursday
  // The remainder is negative for days before the origin: day -5 gives -1, which becomes 6,
  // Saturday.
  return static_cast<int>(w < 0 ? w + 7 : w);
}

LocalTime MakeLocalTime(int year, int month, int day, int hour, int minute, int second) {
  // Fields are not range-checked here; an hour of 24 simply carries into the next day.
  return DayFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
}

Day DayOf(LocalTime t) {
  // Rounds down, so the second before the origin, t = -1, belongs to day -1 and SecondOfDay yields
  // 86399 rather than a negative number.
  return t >= 0 ? t / kSecondsPerDay : -((-t + kSecondsPerDay - 1) / kSecondsPerDay);
}

int64_t SecondOfDay(LocalTime t) { return t - DayOf(t) * kSecondsPerDay; }

namespace {

LocalTime FromFields(const std::tm& fields) {
  return MakeLocalTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                       fields.tm_min, fields.tm_sec);
}

std::tm ToFields(LocalTime t) {
  const CivilDate date = CivilFromDay(DayOf(t));
  const int64_t second = SecondOfDay(t);
  std::tm fields{};
  fields.tm_year = date.year - 1900;
  fields.tm_mon = date.month - 1;
  fields.tm_mday = date.day;
  fields.tm_hour = static_cast<int>(second / 3600);
  fields.tm_min = static_cast<int>(second / 60 % 60);
  fields.tm_sec = static_cast<int>(second % 60);
  // A negative tm_isdst means it is not known whether daylight saving time applies; a wall-clock
  // value alone cannot tell.
  fields.tm_isdst = -1;
  return fields;
}

}  // namespace

LocalTime LocalFromUtc(int64_t utc_seconds) {
  std::tm fields{};
  LocalFieldsIn(CurrentZoneRule(), utc_seconds, &fields);
  return FromFields(fields);
}

int64_t UtcFromLocal(LocalTime t) {
  std::tm fields = ToFields(t);
  return MakeLocalTimeIn(CurrentZoneRule(), &fields);
}

std::optional<LocalTime> LocalFromZone(LocalTime zone_time, const std::string& zone) {
  // Zone names come from files other programs wrote: only names of the tz
  // database count.
  const ZoneRule* rule = FindNamedZoneRule(zone);
  if (rule == nullptr) return std::nullopt;
  std::tm fields = ToFields(zone_time);
  // The named zone's rule turns the wall time into a UTC moment, which is then read on the process
  // zone's clock.
  return LocalFromUtc(MakeLocalTimeIn(*rule, &fields));
}

namespace {

const ZoneRule* RuleOf(const std::string& zone) {
  // An empty name selects the process's zone without a lookup; callers must check for null, the
  // result for an unknown name.
  return zone.empty() ? &CurrentZoneRule() : FindNamedZoneRule(zone);
}

}  // namespace

std::optional<int64_t> UtcFromZone(LocalTime zone_time, const std::string& zone) {
  const ZoneRule* rule = RuleOf(zone);
  if (rule == nullptr) return std::nullopt;
  std::tm fields = ToFields(zone_time);
  return MakeLocalTimeIn(*rule, &fields);
}

std::optional<LocalTime> ZoneFromUtc(int64_t utc_seconds, const std::string& zone) {
  const ZoneRule* rule = RuleOf(zone);
  if (rule == nullptr) return std::nullopt;
  std::tm fields{};
  LocalFieldsIn(*rule, utc_seconds, &fields);
  return FromFields(fields);
}

std::string FormatDate(LocalTime t) {
  const CivilDate date = CivilFromDay(DayOf(t));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year, date.month, date.day);
  return text;
}

std::string FormatDateTime(LocalTime t) {
  const int64_t second = SecondOfDay(t);
  char text[16];
  // Seconds are dropped, not rounded: 10:59:59 prints as T10:59.
  std::snprintf(text, sizeof text, "T%02d:%02d", static_cast<int>(second / 3600),
                static_cast<int>(second / 60 % 60));
  return FormatDate(t) + text;
}

std::string FormatDateTimeSeconds(LocalTime t) {
  char text[8];
  std::snprintf(text, sizeof text, ":%02d", static_cast<int>(SecondOfDay(t) % 60));
  return FormatDateTime(t) + text;
}

namespace {

bool ReadDigits(std::string_view text, size_t at, size_t count, int* value) {
  // The length check comes before any character is read. Signs and spaces are rejected, and *value
  // stays unchanged on failure.
  if (at + count > text.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

}  // namespace

std::optional<LocalTime> ParseDateTime(std::string_view text) {
  int year, month, day, hour = 0, minute = 0, second = 0;
  // The size test must precede text[4] and text[7], since the first ReadDigits guarantees only
  // four characters.
  if (!ReadDigits(text, 0, 4, &year) || text.size() < 10 || text[4] != '-' || text[7] != '-' ||
      !ReadDigits(text, 5, 2, &month) || !ReadDigits(text, 8, 2, &day))
    return std::nullopt;
  if (text.size() != 10) {
    if (text.size() < 16 || text[10] != 'T' || text[13] != ':' || !ReadDigits(text, 11, 2, &hour) ||
        !ReadDigits(text, 14, 2, &minute))
      return std::nullopt;
    // Only lengths 10, 16 and 19 pass, so trailing text such as a "Z" suffix is refused.
    if (text.size() != 16 && (text.size() != 19 || text[16] != ':' || !ReadDigits(text, 17, 2, &second)))
      return std::nullopt;
  }
  // The month is checked before DaysInMonth uses it as a table index. 2023-02-29 fails here, as
  // does a leap second of 60.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour > 23 ||
      minute > 59 || second > 59)
    return std::nullopt;
  return MakeLocalTime(year, month, day, hour, minute, second);
}

}  // namespace platform::pim
