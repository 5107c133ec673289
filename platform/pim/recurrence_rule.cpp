/*
 * Converts between iCalendar RRULE text and PatternData, and decides on which days a pattern
 * falls. ReadRule parses the text and settles the end of the range, turning a COUNT into an end
 * date by stepping through NextOccurrence; FormatRule writes the pattern back, so a COUNT comes
 * out as an UNTIL. NextOccurrence tests one day after another with OccursOn, which leaves the n-th
 * weekday to NthDayInMonth. No function keeps state between calls.
 */
#include "platform/pim/recurrence_rule.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform::pim {

namespace {

const Day kLastDay = DayFromCivil(9999, 12, 31);
constexpr const char* kDayCodes[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
// A search for the next occurrence looks this many intervals' worth of
// days ahead (eight years a step: a 29 February comes within it).
constexpr int64_t kSearchDaysPerInterval = 366 * 8;

// Counts calendar months and ignores the day: 31 January to 1 February gives 1, and November 2023
// to February 2024 gives 12 + 2 - 11 = 3.
int MonthsBetween(const CivilDate& from, const CivilDate& to) {
  return (to.year - from.year) * 12 + to.month - from.month;
}

// Nine characters at most, sign included, keep v within 999999999, so it cannot overflow an int.
// The output is written only on success.
bool ReadInt(std::string_view text, int* value) {
  if (text.empty() || text.size() > 9) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '+' || text[0] == '-') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return false;
  int v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = negative ? -v : v;
  return true;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end to close the last part. Empty parts are kept: "a;;b" gives three
  // and "a;" two, so a rule with a trailing ";" fails in ReadRule for want of a "=".
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// The index is also the day's bit in a weekday mask, so the table must keep Sunday first.
int DayCode(std::string_view code) {
  for (int i = 0; i < 7; ++i)
    if (code == kDayCodes[i]) return i;
  return -1;
}

// BYDAY: a mask of plain days, or one day with an ordinal.
bool ReadByDay(std::string_view value, int* mask, int* ordinal) {
  *mask = 0;
  *ordinal = 0;
  // "MO,WE" gives the mask 2 + 8 = 10 with ordinal 0; "-1FR" gives the mask 32 with ordinal -1.
  const auto parts = Split(value, ',');
  for (std::string_view part : parts) {
    if (part.size() < 2) return false;
    const int day = DayCode(part.substr(part.size() - 2));
    if (day < 0) return false;
    if (part.size() > 2) {
      // An ordinal is refused within a list, because a pattern has one instance for its whole
      // mask.
      if (parts.size() != 1 || !ReadInt(part.substr(0, part.size() - 2), ordinal)) return false;
    }
    *mask |= 1 << day;
  }
  return *mask != 0;
}

// Turns a rule's position into a pattern's instance, -1 (the last) becoming 5. Other values are
// refused, among them the 0 that stands for no position given. FormatRule maps 5 back to -1.
bool InstanceOf(int position, int* instance) {
  if (position >= 1 && position <= 4) {
    *instance = position;
    return true;
  }
  if (position == -1) {
    *instance = 5;
    return true;
  }
  return false;
}

std::string MaskCodes(int mask) {
  std::string codes;
  for (int i = 0; i < 7; ++i) {
    if (mask & (1 << i)) codes += std::string(codes.empty() ? "" : ",") + kDayCodes[i];
  }
  return codes;
}

}  // namespace

// Counts the days of all weekdays in the mask together. With Monday to Friday (mask 62) in a month
// that begins on a Saturday, the first match is the 3rd, so instance 2 gives the 4th.
int NthDayInMonth(int year, int month, int mask, int instance) {
  const Day first = DayFromCivil(year, month, 1);
  const int days = DaysInMonth(year, month);
  int found = 0, last = 0;
  for (int d = 1; d <= days; ++d) {
    if (!(mask & (1 << WeekdayOf(first + d - 1)))) continue;
    last = d;
    // Instance 5 must not return at the fifth match: a mask of several weekdays matches more often
    // than that, and the last match is wanted.
    if (++found == instance && instance <= 4) return d;
  }
  // Days count from 1, so the 0 for a missing instance equals no real day when OccursOn compares
  // it.
  return instance == 5 ? last : 0;
}

bool OccursOn(const PatternData& p, Day day) {
  // These checks protect the arithmetic below: an interval of 0 would divide by zero, and a day
  // before the start would give negative differences.
  if (p.type == kUnsupportedRule || p.interval < 1 || day < p.start_day) return false;
  if (!p.no_end && day > p.end_day) return false;
  const CivilDate d = CivilFromDay(day);
  const CivilDate s = CivilFromDay(p.start_day);
  switch (p.type) {
    case 0:
      return (day - p.start_day) % p.interval == 0;
    case 1: {
      if (!(p.mask & (1 << WeekdayOf(day)))) return false;
      // Both dates go back to the Sunday of their week, so the interval counts calendar weeks, not
      // stretches of seven days from the start. With interval 2 and a start on Wednesday, the
      // Monday 5 days later lies in week 1 and fails; the Monday 12 days later lies in week 2 and
      // can match.
      const Day week = day - WeekdayOf(day);
      const Day first_week = p.start_day - WeekdayOf(p.start_day);
      return (week - first_week) / 7 % p.interval == 0;
    }
    case 2:
      // A month too short for the day has no occurrence: the 31st is skipped in April, not moved
      // to the 30th.
      return d.day == p.day_of_month && MonthsBetween(s, d) % p.interval == 0;
    case 3:
      // The interval is tested first, which spares the walk through the month in months that are
      // skipped.
      return MonthsBetween(s, d) % p.interval == 0 && NthDayInMonth(d.year, d.month, p.mask, p.instance) == d.day;
    case 5:
      return d.month == p.month_of_year && d.day == p.day_of_month && (d.year - s.year) % p.interval == 0;
    case 6:
      return d.month == p.month_of_year && (d.year - s.year) % p.interval == 0 &&
             NthDayInMonth(d.year, d.month, p.mask, p.instance) == d.day;
    default:
      return false;
  }
}

std::optional<Day> NextOccurrence(const PatternData& p, Day from) {
  if (p.type == kUnsupportedRule || p.interval < 1) return std::nullopt;
  Day day = from < p.start_day ? p.start_day : from;
  // The window grows with the interval, as matches lie further apart: 2928 days for 1, 11712 for
  // 4.
  Day limit = day + kSearchDaysPerInterval * p.interval;
  if (limit > kLastDay) limit = kLastDay;  // the files hold four-digit years
  // An end before the first day to test leaves the loop without a round, and the result is empty.
  if (!p.no_end && p.end_day < limit) limit = p.end_day;
  for (; day <= limit; ++day)
    if (OccursOn(p, day)) return day;
  return std::nullopt;
}

// Works on a local pattern and assigns it to the output at the very end, so a refused rule leaves
// the caller's pattern as it was. The parts may come in any order, hence they are gathered first
// and checked against each other after the loop.
bool ReadRule(std::string_view rule, Day start_day, PatternData* out, const std::string& zone) {
  PatternData p;
  // The final assignment replaces the whole struct, so the kept lines must be carried over here.
  p.kept_rule = out->kept_rule;
  p.start_day = start_day;
  const CivilDate start = CivilFromDay(start_day);
  std::string freq, until;
  int count = 0, by_month = 0, by_month_day = 0, set_pos = 0, mask = 0, ordinal = 0;
  bool has_by_day = false, has_month_day = false, has_month = false, has_set_pos = false, has_count = false;
  std::string week_start = "MO";
  for (std::string_view part : Split(rule, ';')) {
    const size_t eq = part.find('=');
    if (eq == std::string_view::npos) return false;
    const std::string_view key = part.substr(0, eq), value = part.substr(eq + 1);
    if (key == "FREQ") {
      freq = std::string(value);
    } else if (key == "INTERVAL") {
      if (!ReadInt(value, &p.interval) || p.interval < 1) return false;
    } else if (key == "UNTIL") {
      until = std::string(value);
    } else if (key == "COUNT") {
      // The upper bound also limits how many searches the COUNT loop below can make.
      if (!ReadInt(value, &count) || count < 1 || count > 100000) return false;
      has_count = true;
    } else if (key == "BYDAY") {
      if (!ReadByDay(value, &mask, &ordinal)) return false;
      has_by_day = true;
    } else if (key == "BYMONTHDAY") {
      // A single number is accepted: a list such as "1,15" fails at the comma, and days counted
      // from the month's end are refused as negative.
      if (!ReadInt(value, &by_month_day) || by_month_day < 1 || by_month_day > 31) return false;
      has_month_day = true;
    } else if (key == "BYMONTH") {
      if (!ReadInt(value, &by_month) || by_month < 1 || by_month > 12) return false;
      has_month = true;
    } else if (key == "BYSETPOS") {
      if (!ReadInt(value, &set_pos)) return false;
      has_set_pos = true;
    } else if (key == "WKST") {
      week_start = std::string(value);
    } else {
      // An unknown part refuses the whole rule; dropping it would yield a pattern with other
      // dates.
      return false;
    }
  }
  if (has_count && !until.empty()) return false;
  // A position needs a day list, and an ordinal day excludes a position.
  if ((has_set_pos && !has_by_day) || (has_set_pos && ordinal != 0)) return false;
  if (freq == "DAILY") {
    // OccursOn looks at nothing but the interval for type 0, so a filter accepted here would be
    // lost.
    if (has_by_day || has_month_day || has_month) return false;
    p.type = 0;
  } else if (freq == "WEEKLY") {
    if (has_month_day || has_month || ordinal != 0 || has_set_pos) return false;
    p.type = 1;
    // Without BYDAY the series falls on the weekday of its start: a Thursday gives 1 << 4 = 16.
    p.mask = has_by_day ? mask : 1 << WeekdayOf(start_day);
    // Weeks of the pattern begin on Sunday; another week start changes
    // which days share a week only when Sunday is among them.
    if (p.interval > 1 && (p.mask & 1) && week_start != "SU") return false;
  } else if (freq == "MONTHLY" || freq == "YEARLY") {
    const bool yearly = freq == "YEARLY";
    if (!yearly && has_month) return false;
    p.month_of_year = has_month ? by_month : start.month;
    if (has_by_day) {
      if (has_month_day) return false;
      // BYDAY=2TU and BYDAY=TU;BYSETPOS=2 both end as mask 4 with instance 2. A plain BYDAY=TU
      // leaves the ordinal at 0 and is refused, since it means every Tuesday and not one instance.
      if (!InstanceOf(has_set_pos ? set_pos : ordinal, &p.instance)) return false;
      p.mask = mask;
      p.type = yearly ? 6 : 3;
    } else {
      if (has_set_pos) return false;
      p.day_of_month = has_month_day ? by_month_day : start.day;
      p.type = yearly ? 5 : 2;
    }
  } else {
    return false;
  }
  if (!until.empty()) {
    bool is_date = false;
    std::string_view value = until;
    const bool utc = !value.empty() && value.back() == 'Z';
    // The "Z" is taken off because ParseICalTime would convert the value into the process's zone,
    // while the end date is wanted in the series' zone.
    if (utc) value.remove_suffix(1);
    auto end = ParseICalTime(value, "", &is_date);
    if (!end) return false;
    if (utc && !is_date) {
      // The conversion can move the date: 20240310T230000Z is midnight of 11 March in
      // Europe/Berlin, so the range ends on the 11th. If it fails, the UTC date stands.
      if (auto in_zone = ZoneFromUtc(*end, zone)) end = in_zone;
    }
    p.no_end = false;
    p.end_day = DayOf(*end);
  } else if (has_count) {
    Day day = start_day;
    // The series' first date counts as its first occurrence.
    int left = count - 1;
    // A daily rule with COUNT=3 from day 100 starts with 2 left, steps to 101 and 102, and ends on
    // 102. The pattern must still have no_end set here, or its unset end_day would cut the search
    // short.
    while (left > 0) {
      const auto next = NextOccurrence(p, day + 1);
      // A series that runs out before its count is reached is refused.
      if (!next) return false;
      day = *next;
      --left;
    }
    p.no_end = false;
    p.end_day = day;
  }
  *out = std::move(p);
  return true;
}

std::string FormatRule(const PatternData& p, bool all_day, int64_t start_second, std::string_view until) {
  static constexpr const char* kFreq[] = {"DAILY", "WEEKLY", "MONTHLY", "MONTHLY", "", "YEARLY", "YEARLY"};
  // The type indexes the table, so it must be a supported one; slot 4 is a mere placeholder.
  std::string rule = std::string("FREQ=") + kFreq[p.type];
  if (p.interval != 1) rule += ";INTERVAL=" + std::to_string(p.interval);
  const int position = p.instance == 5 ? -1 : p.instance;
  switch (p.type) {
    case 1:
      // The week start is written out because a rule without WKST counts its weeks from Monday,
      // while OccursOn counts them from Sunday.
      rule += ";BYDAY=" + MaskCodes(p.mask) + ";WKST=SU";
      break;
    case 2:
      rule += ";BYMONTHDAY=" + std::to_string(p.day_of_month);
      break;
    case 3:
      rule += ";BYDAY=" + MaskCodes(p.mask) + ";BYSETPOS=" + std::to_string(position);
      break;
    case 5:
      rule += ";BYMONTH=" + std::to_string(p.month_of_year) + ";BYMONTHDAY=" + std::to_string(p.day_of_month);
      break;
    case 6:
      rule += ";BYMONTH=" + std::to_string(p.month_of_year) + ";BYDAY=" + MaskCodes(p.mask) +
              ";BYSETPOS=" + std::to_string(position);
      break;
    default:
      break;
  }
  if (!p.no_end) {
    // The caller's text comes first, then a plain date, then the end day at the series' start
    // time, so that an occurrence on the last day still lies within the range.
    rule += ";UNTIL=" + (!until.empty() ? std::string(until)
                         : all_day  ? FormatICalDate(p.end_day)
                                    : FormatICalDateTime(p.end_day * kSecondsPerDay + start_second));
  }
  return rule;
}

std::optional<LocalTime> ParseICalTime(std::string_view value, const std::string& tzid, bool* is_date) {
  // Checks the bounds itself, so a value that is too short fails instead of being read past its
  // end.
  auto digits = [&](size_t at, size_t n, int* out) {
    if (at + n > value.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (value[i] < '0' || value[i] > '9') return false;
      v = v * 10 + (value[i] - '0');
    }
    *out = v;
    return true;
  };
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!digits(0, 4, &year) || !digits(4, 2, &month) || !digits(6, 2, &day)) return std::nullopt;
  // The month is checked before DaysInMonth is called with it. 29 February passes only in a leap
  // year.
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  if (value.size() == 8) {
    *is_date = true;
    return MakeLocalTime(year, month, day);
  }
  *is_date = false;
  if (value.size() < 15 || value[8] != 'T' || !digits(9, 2, &hour) || !digits(11, 2, &minute) ||
      !digits(13, 2, &second) || hour > 23 || minute > 59 || second > 60)
    return std::nullopt;
  // A leap second becomes second 59 in wall-clock time. The UTC branch passes the 60 on to timegm,
  // which carries it into the next minute.
  const LocalTime wall = MakeLocalTime(year, month, day, hour, minute, second > 59 ? 59 : second);
  if (value.size() == 16 && value[15] == 'Z') {
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm takes the fields as UTC whatever the process's zone is. A "Z" wins over a tzid, which
    // is not looked at in this branch.
    return LocalFromUtc(static_cast<int64_t>(::timegm(&fields)));
  }
  if (value.size() != 15) return std::nullopt;
  if (!tzid.empty()) {
    // When the zone cannot be converted, the time is taken as a floating one.
    if (auto local = LocalFromZone(wall, tzid)) return local;
  }
  return wall;
}

std::string FormatICalDate(Day day) {
  const CivilDate d = CivilFromDay(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
  return text;
}

std::string FormatICalDateTime(LocalTime t) {
  // Second 45296 gives 12 hours, 754 % 60 = 34 minutes and 56 seconds: "T123456". No "Z" is added,
  // as the time is local.
  const int64_t s = SecondOfDay(t);
  char text[16];
  std::snprintf(text, sizeof text, "T%02d%02d%02d", static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60),
                static_cast<int>(s % 60));
  return FormatICalDate(DayOf(t)) + text;
}

}  // namespace platform::pim
