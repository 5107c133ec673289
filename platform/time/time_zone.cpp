/*
 * Turns instants into local calendar fields and back, for zones given by tz database files or
 * POSIX TZ texts. Either source becomes a ZoneRule: sorted transitions with the period each one
 * starts, a footer rule for the time after them, or both. At finds the period of an instant, and
 * InstantOf goes the other way from wall-clock time. Rules found by text or name are kept in one
 * process-wide state, so the pointers handed out stay valid. UseTimeZone picks the zone that
 * LocalFields and MakeLocalTimeStamp work in; before any such call it is the process's own zone.
 */
#include "platform/time/time_zone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>

#include "platform/time/test_clock.h"

namespace platform {
namespace {

constexpr int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day) {
  // Years are counted from March, which puts the leap day last; January and February therefore
  // belong to the year before.
  year -= month <= 2 ? 1 : 0;
  // Subtracting 399 first makes the division round down for negative years: -1 falls in era -1 as
  // year 399, not in era 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 61 for May, 306 for January.
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days. 1970-01-01 is day 135080 of era 4, and 4 * 146097 +
  // 135080 = 719468, so it comes out as 0.
  return era * 146097 + day_of_era - 719468;
}

void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  // The corrections take out the leap days before dividing by 365. Day 1460, the leap day ending
  // the fourth year, gives 1459 / 365 = 3; uncorrected it would give year 4.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula of DaysFromCivil: day 306 gives (1530 + 2) / 153 = 10, which is
  // January, and 306 - 306 + 1 makes it the 1st.
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;
  *day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  *month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  *year = year_of_era + era * 400 + (*month <= 2 ? 1 : 0);
}

// Rounds down for a positive b, where "/" rounds toward zero: FloorDiv(-1, 86400) is -1, so the
// second before 1970 falls on the day before.
int64_t FloorDiv(int64_t a, int64_t b) { return (a >= 0 ? a : a - (b - 1)) / b; }

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int64_t year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// --- POSIX TZ texts ------------------------------------------------------------------

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A zone name: three letters or more, or "<...>" of letters, digits, "+" and
// "-" (three or more inside).
bool ReadName(const std::string& text, size_t& pos, std::string* name) {
  const size_t start = pos;
  if (pos < text.size() && text[pos] == '<') {
    ++pos;
    while (pos < text.size() && (IsAlpha(text[pos]) || IsDigit(text[pos]) || text[pos] == '+' ||
                                 text[pos] == '-')) {
      ++pos;
    }
    // The subtraction leaves out the "<", so "<+03>" has exactly the three characters needed
    // inside.
    if (pos >= text.size() || text[pos] != '>' || pos - start - 1 < 3) return false;
    *name = text.substr(start + 1, pos - start - 1);
    ++pos;
    return true;
  }
  while (pos < text.size() && IsAlpha(text[pos])) ++pos;
  if (pos - start < 3) return false;
  *name = text.substr(start, pos - start);
  return true;
}

// One to `digits` digits no larger than `max`.
bool ReadNumber(const std::string& text, size_t& pos, int digits, int max, int* value) {
  const size_t start = pos;
  *value = 0;
  // The digit limit also keeps the value small enough not to overflow before it is compared with
  // `max`. Further digits stay unread for the caller to deal with.
  while (pos < text.size() && IsDigit(text[pos]) && static_cast<int>(pos - start) < digits) {
    *value = *value * 10 + (text[pos++] - '0');
  }
  return pos > start && *value <= max;
}

// [+-]h[h[h]][:mm[:ss]] with at most `max_hours` hours, in seconds.
bool ReadClock(const std::string& text, size_t& pos, int max_hours, int32_t* seconds) {
  bool negative = false;
  // The sign covers the whole clock, so it is kept aside and applied to the total: "-5:30" is
  // -(18000 + 1800) = -19800.
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  int hours = 0;
  // Three digits are read only where the limit needs them: 167 hours for a rule's time, but two
  // digits for a zone offset of up to 24.
  if (!ReadNumber(text, pos, max_hours > 99 ? 3 : 2, max_hours, &hours)) return false;
  int32_t total = hours * 3600;
  for (int field = 0; field < 2 && pos < text.size() && text[pos] == ':'; ++field) {
    ++pos;
    int value = 0;
    if (!ReadNumber(text, pos, 2, 59, &value)) return false;
    total += field == 0 ? value * 60 : value;
  }
  *seconds = negative ? -total : total;
  return true;
}

// Reads one day of a daylight rule in any of its three forms, "Mm.w.d", "Jn" or a bare "n", with
// an optional "/time", and leaves `pos` after it. On failure `pos` and `day` may be half changed,
// so the caller has to give up the whole text.
bool ReadDay(const std::string& text, size_t& pos, PosixZoneRule::Day* day) {
  if (pos >= text.size()) return false;
  if (text[pos] == 'M') {
    ++pos;
    day->kind = PosixZoneRule::Day::kMonthWeekDay;
    if (!ReadNumber(text, pos, 2, 12, &day->month) || day->month < 1) return false;
    if (pos >= text.size() || text[pos++] != '.') return false;
    if (!ReadNumber(text, pos, 1, 5, &day->week) || day->week < 1) return false;
    if (pos >= text.size() || text[pos++] != '.') return false;
    if (!ReadNumber(text, pos, 1, 6, &day->day)) return false;
  } else if (text[pos] == 'J') {
    ++pos;
    day->kind = PosixZoneRule::Day::kJulianNoLeap;
    if (!ReadNumber(text, pos, 3, 365, &day->day) || day->day < 1) return false;
  } else {
    day->kind = PosixZoneRule::Day::kZeroBased;
    // Counting from 0 includes February 29, so 365 is December 31 of a leap year.
    if (!ReadNumber(text, pos, 3, 365, &day->day)) return false;
  }
  // Without a "/time" the change comes at 02:00 local time.
  day->seconds = 7200;
  if (pos < text.size() && text[pos] == '/') {
    ++pos;
    // RFC 8536 lets the time run from -167 to 167 hours.
    if (!ReadClock(text, pos, 167, &day->seconds)) return false;
  }
  return true;
}

// The local seconds (fields as UTC) at which a rule's day and time fall in a year.
int64_t LocalSecondsOf(const PosixZoneRule::Day& day, int64_t year) {
  int64_t days = DaysFromCivil(year, 1, 1);
  switch (day.kind) {
    case PosixZoneRule::Day::kJulianNoLeap:
      // This form leaves February 29 uncounted, so J60 is March 1 in every year. In a leap year
      // that day is 60 after January 1, not 59, hence the extra one.
      days += day.day - 1 + (IsLeapYear(year) && day.day >= 60 ? 1 : 0);
      break;
    case PosixZoneRule::Day::kZeroBased:
      days += day.day;
      break;
    case PosixZoneRule::Day::kMonthWeekDay: {
      // The weekday below adds 11, that is 4 + 7, because `first % 7` can be as low as -6 before
      // 1970 and the sum must not be negative.
      const int64_t first = DaysFromCivil(year, day.month, 1);
      // 1970-01-01 was a Thursday (4).
      const int weekday = static_cast<int>(((first % 7) + 11) % 7);
      // "M3.2.0" in 2024: March 1 is a Friday (5), so the first Sunday is 1 + 2 and the second is
      // the 10th. Week 5 means the last one: "M10.5.0" in 2024 gives 34, which the loop brings
      // back to the 27th.
      int mday = 1 + (day.day - weekday + 7) % 7 + (day.week - 1) * 7;
      while (mday > DaysInMonth(year, day.month)) mday -= 7;
      days = first + mday - 1;
      break;
    }
  }
  // The time may be negative or longer than a day, which simply moves the result to another date.
  // It is still local time; the caller takes off the offset in force just before the change.
  return days * kSecondsPerDay + day.seconds;
}

// --- TZif ---------------------------------------------------------------------------

uint32_t Be32(const std::string& data, size_t at) {
  // Each byte goes through uint8_t first, since a signed char of 0x80 or more would otherwise
  // spread its sign over the higher bytes.
  return (static_cast<uint32_t>(static_cast<uint8_t>(data[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(data[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(data[at + 3]));
}

int64_t Be64(const std::string& data, size_t at) {
  // The cast to a signed type turns the file's two's complement values into negative times for
  // changes before 1970.
  return static_cast<int64_t>((static_cast<uint64_t>(Be32(data, at)) << 32) | Be32(data, at + 4));
}

std::string ZoneDirectory() {
  const char* dir = std::getenv("TZDIR");
  return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/usr/share/zoneinfo");
}

bool ReadWholeFile(const std::string& path, std::string* contents) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file counts as read, with empty contents; FromTzif then refuses it by its size.
  if (in.bad()) return false;
  *contents = text.str();
  return true;
}

// Null means either a file that cannot be read or one that FromTzif refuses; callers treat both
// alike and go on to their next source.
std::unique_ptr<ZoneRule> LoadZoneFile(const std::string& path) {
  std::string contents;
  if (!ReadWholeFile(path, &contents)) return nullptr;
  return ZoneRule::FromTzif(contents);
}

// Needs no file, which makes it the fallback when neither TZ nor the zone files give a rule.
std::unique_ptr<ZoneRule> UtcRule() {
  PosixZoneRule utc;
  utc.standard.abbreviation = "UTC";
  return ZoneRule::FromPosix(utc);
}

// A POSIX text's rule; a daylight text without its days takes the tz
// database's zone of that name ("EST5EDT", which the database keeps for
// exactly these texts) where there is one, else the default days.
std::unique_ptr<ZoneRule> RuleOfPosixText(const std::string& text) {
  PosixZoneRule rule;
  bool has_rule = false;
  if (!ParsePosixZoneText(text, &rule, &has_rule)) return nullptr;
  // The text is about to become part of a path, so it must have the form of a zone name first; a
  // text with "<" in it goes straight to the default days.
  if (rule.has_daylight && !has_rule && IsZoneNameForm(text)) {
    if (std::unique_ptr<ZoneRule> file = LoadZoneFile(ZoneDirectory() + "/" + text)) return file;
  }
  return ZoneRule::FromPosix(rule);
}

// The own zone as the C library reads TZ: unset is /etc/localtime; empty is
// UTC; ":" may lead; an absolute path is a file; a name of the database is
// its file; anything else a POSIX text.
std::unique_ptr<ZoneRule> LoadOwnRule() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) {
    if (std::unique_ptr<ZoneRule> local = LoadZoneFile("/etc/localtime")) return local;
    return UtcRule();
  }
  std::string text = tz;
  if (!text.empty() && text[0] == ':') text.erase(0, 1);
  if (text.empty()) return UtcRule();
  if (text[0] == '/') {
    if (std::unique_ptr<ZoneRule> file = LoadZoneFile(text)) return file;
    return UtcRule();
  }
  // The file comes before the POSIX reading because a text can be both, as "EST5EDT" is. "JST-9"
  // has the form of a name too, but with no file of that name it goes on to the parser.
  if (IsZoneNameForm(text)) {
    if (std::unique_ptr<ZoneRule> file = LoadZoneFile(ZoneDirectory() + "/" + text)) return file;
  }
  if (std::unique_ptr<ZoneRule> rule = RuleOfPosixText(text)) return rule;
  return UtcRule();
}

// The process's zones. Entries are added and not removed, and each rule sits behind its own
// pointer, so its address holds while the map grows. `current` relies on that: when set, it points
// at a rule in `rules` or at `utc`.
struct ZoneState {
  std::map<std::string, std::unique_ptr<ZoneRule>> rules;  // null: no such zone
  std::unique_ptr<ZoneRule> own;
  std::unique_ptr<ZoneRule> utc;
  const ZoneRule* current = nullptr;  // null: the own zone
};

// A static inside the function is built on first use, so the state is ready even for a caller that
// runs during static initialisation.
ZoneState& State() {
  static ZoneState state;
  return state;
}

// Times before 1970 or past 2147483647 become -1, which no valid result can equal.
int32_t ToTimeStamp(int64_t t) {
  if (t < 0 || t > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(t);
}

// Fields of local seconds (the time read as UTC), with weekday and day of year.
void FillFields(int64_t local, std::tm* fields) {
  // Rounding down keeps the second of the day within 0..86399 before 1970 too: -1 is day -1,
  // second 86399, so 23:59:59 on 1969-12-31.
  const int64_t days = FloorDiv(local, kSecondsPerDay);
  const int64_t in_day = local - days * kSecondsPerDay;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  CivilFromDays(days, &year, &month, &day);
  fields->tm_year = static_cast<int>(year - 1900);
  fields->tm_mon = month - 1;
  fields->tm_mday = day;
  fields->tm_hour = static_cast<int>(in_day / 3600);
  fields->tm_min = static_cast<int>(in_day / 60 % 60);
  fields->tm_sec = static_cast<int>(in_day % 60);
  // The same Thursday shift as in LocalSecondsOf, kept positive for negative days.
  fields->tm_wday = static_cast<int>(((days % 7) + 11) % 7);
  fields->tm_yday = static_cast<int>(days - DaysFromCivil(year, 1, 1));
}

// The fields as local seconds, normalised the way mktime does (a month 12
// is January of the next year, a 32nd day the 1st of the next month).
int64_t LocalSecondsOfFields(const std::tm& fields) {
  int64_t year = int64_t{fields.tm_year} + 1900;
  int64_t month = fields.tm_mon;
  // Rounding down handles months below zero: month -1 takes one from the year and becomes 11,
  // December of the year before.
  year += FloorDiv(month, 12);
  month -= FloorDiv(month, 12) * 12;
  // The day is added as a plain count and may lie outside the month: day 0 is the last day of the
  // month before.
  const int64_t days = DaysFromCivil(year, month + 1, 1) + fields.tm_mday - 1;
  return days * kSecondsPerDay + int64_t{fields.tm_hour} * 3600 + int64_t{fields.tm_min} * 60 +
         fields.tm_sec;
}

}  // namespace

// Reads texts such as "JST-9" or "EST5EDT,M3.2.0,M11.1.0". Everything goes into a local rule that
// is copied out at the end, so on failure `rule` and `has_rule` keep what they held. `has_rule`
// tells whether the text gave the daylight days itself, and may be null.
bool ParsePosixZoneText(const std::string& text, PosixZoneRule* rule, bool* has_rule) {
  PosixZoneRule parsed;
  size_t pos = 0;
  if (!ReadName(text, pos, &parsed.standard.abbreviation)) return false;
  int32_t west = 0;
  if (!ReadClock(text, pos, 24, &west)) return false;
  // POSIX counts hours west of Greenwich and the rules count seconds east: "JST-9" reads as -32400
  // and is stored as 32400.
  parsed.standard.offset_east = -west;
  bool rule_given = false;
  if (pos < text.size()) {
    if (!ReadName(text, pos, &parsed.daylight.abbreviation)) return false;
    parsed.has_daylight = true;
    parsed.daylight.daylight = true;
    // Summer time is one hour ahead of standard time unless the text gives its own offset, as the
    // next lines allow.
    parsed.daylight.offset_east = parsed.standard.offset_east + 3600;
    if (pos < text.size() && text[pos] != ',') {
      if (!ReadClock(text, pos, 24, &west)) return false;
      parsed.daylight.offset_east = -west;
    }
    if (pos < text.size()) {
      if (text[pos++] != ',' || !ReadDay(text, pos, &parsed.start)) return false;
      if (pos >= text.size() || text[pos++] != ',' || !ReadDay(text, pos, &parsed.end)) return false;
      // Anything left after the second day makes the whole text invalid.
      if (pos != text.size()) return false;
      rule_given = true;
    } else {
      // The days POSIX leaves to the implementation: the C library takes
      // them from its "posixrules" zone, New York.
      parsed.start.kind = PosixZoneRule::Day::kMonthWeekDay;
      // From the second Sunday of March to the first Sunday of November. `rule_given` stays false,
      // so RuleOfPosixText knows it may prefer a database file.
      parsed.start.month = 3;
      parsed.start.week = 2;
      parsed.start.day = 0;
      parsed.end.kind = PosixZoneRule::Day::kMonthWeekDay;
      parsed.end.month = 11;
      parsed.end.week = 1;
      parsed.end.day = 0;
    }
  }
  if (has_rule != nullptr) *has_rule = rule_given;
  *rule = parsed;
  return true;
}

// Such a zone has no transitions and no periods. At sends every instant to the footer, and
// TakeNames reads the footer too, so neither touches the empty period list.
std::unique_ptr<ZoneRule> ZoneRule::FromPosix(const PosixZoneRule& rule) {
  std::unique_ptr<ZoneRule> zone(new ZoneRule);
  zone->has_footer_ = true;
  zone->footer_ = rule;
  zone->TakeNames();
  return zone;
}

// Builds a rule from the bytes of a TZif file, or returns null if they are malformed. The checks
// here are what let At and TakeNames index their lists without checking again: rising transitions,
// kinds within the type count and at least one type.
std::unique_ptr<ZoneRule> ZoneRule::FromTzif(const std::string& data) {
  // A header is 44 bytes: the magic, a version byte, 15 reserved bytes and six counts of 4 bytes.
  if (data.size() < 44 || data.compare(0, 4, "TZif") != 0) return nullptr;
  struct Counts {
    uint32_t isut, isstd, leap, time, type, chars;
  };
  auto counts_at = [&data](size_t at) {
    return Counts{Be32(data, at + 20), Be32(data, at + 24), Be32(data, at + 28),
                  Be32(data, at + 32), Be32(data, at + 36), Be32(data, at + 40)};
  };
  // From version 2 on, the data comes twice, first with 32-bit times and then, after a second
  // header, with 64-bit ones. The first block is only measured and stepped over.
  const bool wide = data[4] >= '2';
  Counts counts = counts_at(0);
  size_t at = 44;
  int time_size = 4;
  if (wide) {
    // A 32-bit transition takes 4 bytes for its time and 1 for its kind, a leap second 4 + 4. The
    // sum is made in 64 bits because the counts come from the file and could wrap 32.
    const uint64_t first_block = uint64_t{counts.time} * 5 + uint64_t{counts.type} * 6 +
                                 counts.chars + uint64_t{counts.leap} * 8 + counts.isstd +
                                 counts.isut;
    at += first_block;
    if (data.size() < at + 44 || data.compare(at, 4, "TZif") != 0) return nullptr;
    counts = counts_at(at);
    at += 44;
    time_size = 8;
  }
  // A zone that counts leap seconds ("right/") has no civil-time meaning here.
  if (counts.leap != 0 || counts.type == 0 || counts.type > 256) return nullptr;
  const uint64_t block = uint64_t{counts.time} * (time_size + 1) + uint64_t{counts.type} * 6 +
                         counts.chars + uint64_t{counts.leap} * (time_size + 4) + counts.isstd +
                         counts.isut;
  // One size check for the whole block covers the fixed-place reads of times, kinds and types
  // below.
  if (data.size() < at + block) return nullptr;
  std::unique_ptr<ZoneRule> zone(new ZoneRule);
  for (uint32_t i = 0; i < counts.time; ++i) {
    const int64_t t = time_size == 8 ? Be64(data, at + i * 8)
                                     : static_cast<int32_t>(Be32(data, at + i * 4));
    // At uses a binary search, which needs strictly rising times, so a repeated or falling one
    // makes the file invalid.
    if (!zone->transitions_.empty() && t <= zone->transitions_.back()) return nullptr;
    zone->transitions_.push_back(t);
  }
  at += uint64_t{counts.time} * time_size;
  for (uint32_t i = 0; i < counts.time; ++i) {
    const uint8_t kind = static_cast<uint8_t>(data[at + i]);
    if (kind >= counts.type) return nullptr;
    zone->kinds_.push_back(kind);
  }
  at += counts.time;
  const size_t chars_at = at + uint64_t{counts.type} * 6;
  for (uint32_t i = 0; i < counts.type; ++i) {
    ZonePeriod period;
    // A type record is 6 bytes: the offset in 4, the daylight flag in 1 and the start of its name
    // within the abbreviation characters in 1.
    period.offset_east = static_cast<int32_t>(Be32(data, at + i * 6));
    period.daylight = data[at + i * 6 + 4] != 0;
    const uint8_t name = static_cast<uint8_t>(data[at + i * 6 + 5]);
    if (name >= counts.chars) return nullptr;
    const size_t end = data.find('\0', chars_at + name);
    // The name must end inside the abbreviation characters; a zero byte found further on belongs
    // to other data.
    if (end == std::string::npos || end >= chars_at + counts.chars) return nullptr;
    period.abbreviation = data.substr(chars_at + name, end - chars_at - name);
    zone->periods_.push_back(period);
  }
  // `at` has moved past the times and kinds but still stands at the types. Adding the block less
  // those two parts brings it to the footer.
  at += block - uint64_t{counts.time} * (time_size + 1);
  if (wide && at < data.size() && data[at] == '\n') {
    const size_t end = data.find('\n', at + 1);
    if (end != std::string::npos && end > at + 1) {
      PosixZoneRule footer;
      // An empty or unreadable footer does not spoil the file: without one, the period of the last
      // transition goes on without end.
      if (ParsePosixZoneText(data.substr(at + 1, end - at - 1), &footer)) {
        zone->has_footer_ = true;
        zone->footer_ = footer;
      }
    }
  }
  zone->initial_ = 0;
  zone->TakeNames();
  return zone;
}

// Chooses the names and the offset that stand for the zone as a whole. The footer comes first
// because it describes the time after the last transition. The offset changes sign, since it is
// handed out as seconds west.
void ZoneRule::TakeNames() {
  if (has_footer_) {
    standard_name_ = footer_.standard.abbreviation;
    daylight_name_ = footer_.has_daylight ? footer_.daylight.abbreviation : "";
    seconds_west_ = -footer_.standard.offset_east;
    return;
  }
  // The latest standard and summer periods of the file.
  bool standard_found = false;
  bool daylight_found = false;
  // Walks back from the newest transition, so the first period met of each sort is the latest, and
  // stops once both are found.
  for (size_t i = kinds_.size(); i-- > 0 && !(standard_found && daylight_found);) {
    const ZonePeriod& period = periods_[kinds_[i]];
    if (period.daylight && !daylight_found) {
      daylight_name_ = period.abbreviation;
      daylight_found = true;
    } else if (!period.daylight && !standard_found) {
      standard_name_ = period.abbreviation;
      seconds_west_ = -period.offset_east;
      standard_found = true;
    }
  }
  // With no transition to standard time, or none at all, the period before the first transition
  // stands in.
  if (!standard_found) {
    standard_name_ = periods_[initial_].abbreviation;
    seconds_west_ = -periods_[initial_].offset_east;
  }
}

const ZonePeriod& ZoneRule::FromFooter(int64_t utc) const {
  if (!footer_.has_daylight) return footer_.standard;
  int64_t year = 0;
  int month = 0;
  int day = 0;
  // The year is that of the local standard date, because the rule's days are dates of a local
  // year, not of a UTC one.
  CivilFromDays(FloorDiv(utc + footer_.standard.offset_east, kSecondsPerDay), &year, &month, &day);
  // Each change is told in the clock time that it ends: the start in standard time, the end in
  // daylight time. For New York, 02:00 is 07:00 UTC in March and 06:00 UTC in November.
  const int64_t start = LocalSecondsOf(footer_.start, year) - footer_.standard.offset_east;
  const int64_t end = LocalSecondsOf(footer_.end, year) - footer_.daylight.offset_east;
  // In the southern hemisphere summer runs across the new year, so the end comes before the start
  // within one year, and standard time is the stretch between them.
  const bool summer = start < end ? (utc >= start && utc < end) : !(utc >= end && utc < start);
  return summer ? footer_.daylight : footer_.standard;
}

// Finds the period in force at an instant: the initial one before the first transition, the footer
// from the last transition on, and otherwise the one begun by the latest transition not after it.
// The reference points into this rule and lives as long as it does.
const ZonePeriod& ZoneRule::At(int64_t utc) const {
  if (transitions_.empty() || utc < transitions_.front()) {
    if (transitions_.empty() && has_footer_) return FromFooter(utc);
    return periods_[initial_];
  }
  if (has_footer_ && utc >= transitions_.back()) return FromFooter(utc);
  // upper_bound gives the first transition after `utc`, so one back is the latest at or before it.
  // With transitions 100, 200 and 300, instant 200 gives index 1: a change belongs to the period
  // it starts.
  const size_t index =
      static_cast<size_t>(std::upper_bound(transitions_.begin(), transitions_.end(), utc) -
                          transitions_.begin()) - 1;
  return periods_[kinds_[index]];
}

// Finds the instant at which the zone's clocks show `local`. It tries the offsets from either side
// and keeps those that At confirms: normally one, two for an hour that is repeated, none for one
// that is skipped. `daylight` is used like tm_isdst, where a negative value means unknown.
int64_t ZoneRule::InstantOf(int64_t local, int daylight) const {
  // The offsets in effect within a day either side; real zones never change
  // twice within two days.
  const int32_t before = At(local - kSecondsPerDay).offset_east;
  const int32_t after = At(local + kSecondsPerDay).offset_east;
  int64_t found[2];
  const ZonePeriod* periods[2];
  int count = 0;
  for (int32_t offset : {before, after}) {
    // With the same offset on both sides, the second pass would find the same instant again and
    // count it as a repeated hour.
    if (count == 1 && offset == before) continue;
    const int64_t utc = local - offset;
    const ZonePeriod& period = At(utc);
    if (period.offset_east == offset) {
      found[count] = utc;
      periods[count] = &period;
      ++count;
    }
  }
  // The earlier offset carries a skipped time past the gap: 02:30 on New York's March change is
  // taken as 07:30 UTC, which reads 03:30.
  if (count == 0) return local - before;  // skipped by a change
  if (count == 1) return found[0];
  // For 01:30 on New York's November change, 05:30 UTC is daylight time and 06:30 UTC standard
  // time, and the flag decides. Without a flag, or if it cannot tell them apart, the earlier
  // instant is taken.
  if (daylight >= 0 && periods[0]->daylight != periods[1]->daylight) {
    return periods[0]->daylight == (daylight != 0) ? found[0] : found[1];
  }
  return std::min(found[0], found[1]);
}

// Tells whether a text can be a path below the zone directory. It says nothing about whether such
// a file exists. "right/" zones are refused because they count leap seconds, which FromTzif turns
// down as well.
bool IsZoneNameForm(const std::string& name) {
  if (name.empty() || name.size() > 255 || name.compare(0, 6, "right/") == 0) return false;
  size_t start = 0;
  while (true) {
    size_t slash = name.find('/', start);
    const size_t end = slash == std::string::npos ? name.size() : slash;
    // An empty part covers a leading, doubled or trailing "/". Refusing a leading "." keeps out
    // "..", which would climb out of the directory. The emptiness test comes first so that
    // name[start] is not read past the end.
    if (end == start || name[start] == '.' || name[start] == '-' || name[start] == '+') return false;
    for (size_t i = start; i < end; ++i) {
      const char c = name[i];
      if (!(IsAlpha(c) || IsDigit(c) || c == '_' || c == '-' || c == '+' || c == '.')) return false;
    }
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Lists the installed zones that have a "/" in their name, sorted and without repeats. The list is
// made on the first call and kept, so a later change of TZDIR or of the files does not show.
// tzdata.zi is preferred; the tables are read only without it.
const std::vector<std::string>& SystemZoneNames() {
  static const std::vector<std::string> names = [] {
    const std::string directory = ZoneDirectory();
    std::vector<std::string> found;
    std::string contents;
    if (ReadWholeFile(directory + "/tzdata.zi", &contents)) {
      // "Z NAME ..." a zone, "L TARGET NAME" a link.
      std::istringstream lines(contents);
      std::string line;
      while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, first, second;
        words >> kind >> first >> second;
        if (kind == "Z") found.push_back(first);
        if (kind == "L") found.push_back(second);
      }
    } else {
      // "CODES COORDINATES NAME ..." after comment lines.
      for (const char* table : {"/zone1970.tab", "/zone.tab"}) {
        // Either table may be missing, and both are read when present; the repeats this brings are
        // removed after sorting.
        if (!ReadWholeFile(directory + table, &contents)) continue;
        std::istringstream lines(contents);
        std::string line;
        while (std::getline(lines, line)) {
          if (line.empty() || line[0] == '#') continue;
          std::istringstream words(line);
          std::string codes, place, name;
          words >> codes >> place >> name;
          found.push_back(name);
        }
      }
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<std::string> names;
    for (const std::string& name : found) {
      // Also drops the empty names that short lines leave behind, as well as names such as
      // "EST5EDT" that have no region.
      if (name.find('/') == std::string::npos || !IsZoneNameForm(name)) continue;
      struct stat file;
      // The lists can name zones whose files are not installed. stat follows links, so a linked
      // zone file counts as a regular file.
      if (stat((directory + "/" + name).c_str(), &file) != 0 || !S_ISREG(file.st_mode)) continue;
      names.push_back(name);
    }
    return names;
  }();
  return names;
}

// Looks up a zone text, the empty one meaning the own zone. The answer is kept under the text,
// null included, so a text that means nothing is parsed just once. A name without "/" is read only
// as a POSIX text here: "Japan" lacks an offset and gives null.
const ZoneRule* FindZoneRule(const std::string& text) {
  if (text.empty()) return &OwnZoneRule();
  ZoneState& state = State();
  auto found = state.rules.find(text);
  if (found != state.rules.end()) return found->second.get();
  // A POSIX text's rule may hold "/" too ("M4.1.0/3"), a name never parses
  // as one.
  std::unique_ptr<ZoneRule> rule = RuleOfPosixText(text);
  if (!rule && text.find('/') != std::string::npos && IsZoneNameForm(text)) {
    rule = LoadZoneFile(ZoneDirectory() + "/" + text);
  }
  // The plain pointer is taken before the move; moving the unique_ptr into the map does not move
  // the rule itself.
  const ZoneRule* answer = rule.get();
  state.rules.emplace(text, std::move(rule));
  return answer;
}

const ZoneRule* FindNamedZoneRule(const std::string& name) {
  // Checked before the lookup, so texts that cannot be names neither reach the file system nor
  // take up an entry.
  if (!IsZoneNameForm(name)) return nullptr;
  ZoneState& state = State();
  // Kept apart from the texts: "EST5EDT" as a name is the file, as a text
  // maybe a POSIX rule.
  const std::string key = ":" + name;
  auto found = state.rules.find(key);
  if (found != state.rules.end()) return found->second.get();
  std::unique_ptr<ZoneRule> rule = LoadZoneFile(ZoneDirectory() + "/" + name);
  const ZoneRule* answer = rule.get();
  state.rules.emplace(key, std::move(rule));
  return answer;
}

namespace {

// "America/New_York" of ".../zoneinfo/America/New_York"; "" for a path
// outside a zone directory.
std::string NameOfZonePath(const std::string& path) {
  const std::string directory = ZoneDirectory() + "/";
  if (path.compare(0, directory.size(), directory) == 0) return path.substr(directory.size());
  // Covers paths into another zone directory than the one in use, such as the system's own while
  // TZDIR names a different one; 10 is the length of "/zoneinfo/".
  const size_t at = path.rfind("/zoneinfo/");
  return at == std::string::npos ? std::string() : path.substr(at + 10);
}

// Gives the name back only if its file loads as a zone, else "". A leading "posix/" is dropped, so
// "posix/Asia/Tokyo" becomes "Asia/Tokyo".
std::string CheckedZoneName(std::string name) {
  if (name.compare(0, 6, "posix/") == 0) name.erase(0, 6);
  if (!IsZoneNameForm(name) || FindNamedZoneRule(name) == nullptr) return "";
  return name;
}

}  // namespace

// Finds the database name of the own zone, or "" where there is none to give. TZ decides alone
// when it is set; otherwise the target of the /etc/localtime link is tried, then the first line of
// /etc/timezone.
std::string OwnZoneName() {
  if (const char* tz = std::getenv("TZ")) {
    std::string text = tz;
    if (!text.empty() && text[0] == ':') text.erase(0, 1);
    if (text.empty()) return "UTC";
    if (text[0] == '/') return CheckedZoneName(NameOfZonePath(text));
    // A POSIX text ("JST-9") names no file of the database.
    return CheckedZoneName(text);
  }
  char target[4096];
  // readlink writes no terminator, so one byte is held back for it. It returns -1 when
  // /etc/localtime is missing or a plain file, and the search goes on.
  const ssize_t length = ::readlink("/etc/localtime", target, sizeof target - 1);
  if (length > 0) {
    target[length] = '\0';
    std::string path = target;
    // A relative target such as "../usr/share/zoneinfo/Asia/Tokyo" starts from /etc. The ".." may
    // stay, since only the part after "/zoneinfo/" is used.
    if (path[0] != '/') path = "/etc/" + path;
    if (std::string name = CheckedZoneName(NameOfZonePath(path)); !name.empty()) return name;
  }
  std::string text;
  if (std::FILE* file = std::fopen("/etc/timezone", "r")) {
    char line[256];
    if (std::fgets(line, sizeof line, file)) text = line;
    std::fclose(file);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text.empty() ? std::string() : CheckedZoneName(text);
}

// Loaded on first use and then kept, so a later change of TZ has no effect. LoadOwnRule ends each
// of its paths with a rule, which makes the dereference valid.
const ZoneRule& OwnZoneRule() {
  ZoneState& state = State();
  if (!state.own) state.own = LoadOwnRule();
  return *state.own;
}

void UseTimeZone(const std::string& tz) {
  ZoneState& state = State();
  if (tz.empty()) {
    state.current = nullptr;
    return;
  }
  state.current = FindZoneRule(tz);
  // A text that gives no rule selects UTC instead of leaving the previous zone in place.
  if (state.current == nullptr) {
    if (!state.utc) state.utc = UtcRule();
    state.current = state.utc.get();
  }
}

void UseOwnTimeZone() { State().current = nullptr; }

const ZoneRule& CurrentZoneRule() {
  const ZoneState& state = State();
  return state.current != nullptr ? *state.current : OwnZoneRule();
}

int32_t CurrentTimeStamp() {
  // A stopped clock (platform/time/test_clock.h) holds for the whole
  // process: every request of it takes the same now.
  static const int32_t fixed = [] {
    const int64_t seconds = TestClockSeconds(kClockVariable);
    // A value too large for 32 bits is treated like an unset variable, and the real clock runs.
    if (seconds > std::numeric_limits<int32_t>::max()) return int32_t{-1};
    return static_cast<int32_t>(seconds);
  }();
  if (fixed >= 0) return fixed;
  time_t now = time(nullptr);
  // Past the 32-bit range the time stands still at 2147483647 instead of wrapping to a negative
  // one.
  if (now > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(now);
}

void LocalFieldsIn(const ZoneRule& rule, int64_t seconds, std::tm* fields) {
  // Shifting the instant by the period's offset lets the UTC split give local fields. tm_zone will
  // point at the period's own text, so `rule` must outlive `fields`.
  const ZonePeriod& period = rule.At(seconds);
  *fields = std::tm{};
  FillFields(seconds + period.offset_east, fields);
  fields->tm_isdst = period.daylight ? 1 : 0;
  fields->tm_gmtoff = period.offset_east;
  // The rules live as long as the process.
  fields->tm_zone = period.abbreviation.c_str();
}

bool LocalFields(int32_t seconds, std::tm* fields) {
  // A negative stamp stands for no time, as in ToTimeStamp's -1, and leaves `fields` untouched.
  if (seconds < 0) return false;
  LocalFieldsIn(CurrentZoneRule(), seconds, fields);
  return true;
}

bool UtcFields(int32_t seconds, std::tm* fields) {
  if (seconds < 0) return false;
  time_t t = seconds;
  return gmtime_r(&t, fields) != nullptr;
}

// Works like mktime for a given zone: tm_isdst settles a repeated hour, and the fields are then
// rewritten from the instant found, so January 32 comes back as February 1 with its weekday and
// offset filled in.
int64_t MakeLocalTimeIn(const ZoneRule& rule, std::tm* fields) {
  const int64_t local = LocalSecondsOfFields(*fields);
  const int64_t instant = rule.InstantOf(local, fields->tm_isdst);
  LocalFieldsIn(rule, instant, fields);
  return instant;
}

// The fields are normalised even when the instant does not fit and -1 is returned.
int32_t MakeLocalTimeStamp(std::tm* fields) {
  return ToTimeStamp(MakeLocalTimeIn(CurrentZoneRule(), fields));
}

int32_t MakeUtcTimeStamp(std::tm* fields) {
  const int64_t seconds = LocalSecondsOfFields(*fields);
  FillFields(seconds, fields);
  fields->tm_isdst = 0;
  return ToTimeStamp(seconds);
}

// Describes the own zone whatever UseTimeZone has chosen, unlike CurrentZoneStandardName below,
// which follows that choice.
ZoneNames OwnZoneNames() {
  const ZoneRule& own = OwnZoneRule();
  ZoneNames names;
  names.standard_name = own.StandardName();
  names.daylight_name = own.DaylightName();
  names.seconds_west = own.SecondsWest();
  return names;
}

std::string CurrentZoneStandardName() { return CurrentZoneRule().StandardName(); }

}  // namespace platform
