// Recurrence patterns of the desktop PIM and their iCalendar rules.
//
// A pattern is the desktop PIM's: a type (0 daily, 1 weekly, 2 monthly on a
// day, 3 monthly on the n-th weekday, 5 yearly on a day, 6 yearly on the
// n-th weekday), an interval, a weekday mask (bit 0 Sunday .. bit 6
// Saturday), a day of the month, a month, an instance (1 to 4, 5 the last)
// and a range of dates. Weeks begin on Sunday. Type -1 is a rule the
// pattern cannot hold; its lines are kept as text.
#ifndef PLATFORM_PIM_RECURRENCE_RULE_H_
#define PLATFORM_PIM_RECURRENCE_RULE_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/content_line.h"
#include "platform/pim/pim_time.h"

namespace platform::pim {

inline constexpr int kUnsupportedRule = -1;

struct PatternData {
  int type = 1;
  int interval = 1;
  int mask = 0;
  int day_of_month = 0;
  int month_of_year = 0;
  int instance = 0;
  Day start_day = 0;
  bool no_end = true;
  Day end_day = 0;
  std::vector<ContentLine> kept_rule;  // RRULE, RDATE, EXRULE of a type -1 rule
};

// Whether the pattern has an occurrence on the day (within its range).
bool OccursOn(const PatternData& pattern, Day day);
// The first occurrence on or after `from`, if one comes within the range
// and a bounded search.
std::optional<Day> NextOccurrence(const PatternData& pattern, Day from);
// The day of the instance-th (5: last) day of the month whose weekday is
// in the mask; 0 when there is none.
int NthDayInMonth(int year, int month, int mask, int instance);

// Reads an RRULE value for a series starting on `start_day`: the pattern's
// fields and range. False when the store cannot hold the rule.
// A UTC UNTIL gives the end date in `zone` (a tz database name, "" the
// local zone), the series' own.
bool ReadRule(std::string_view rule, Day start_day, PatternData* pattern, const std::string& zone = "");
// The RRULE value of a pattern of a supported type; UNTIL is `until` when
// given, else the end date at `start_second` of the day, a date for all-day
// series.
std::string FormatRule(const PatternData& pattern, bool all_day, int64_t start_second,
                       std::string_view until = {});

// iCalendar DATE and DATE-TIME values as local wall-clock times: UTC and
// zoned times are converted into the process's zone, floating ones taken as
// they are. `is_date` tells a DATE. Nullopt for a value that is neither.
std::optional<LocalTime> ParseICalTime(std::string_view value, const std::string& tzid, bool* is_date);
std::string FormatICalDate(Day day);
std::string FormatICalDateTime(LocalTime t);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_RECURRENCE_RULE_H_
