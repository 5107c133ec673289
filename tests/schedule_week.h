// The week the schedule's request tests enter events in and look at:
// Monday 6 May 2030 to Sunday 12 May, as date values and as the date and
// time fields of the event forms.
#ifndef TESTS_SCHEDULE_WEEK_H_
#define TESTS_SCHEDULE_WEEK_H_

#include <string>

namespace cgitest {

// 6 May 2030 is a Monday; the week runs to 12 May.
inline constexpr char kMonday[] = "da.2030.5.6";

// The date value of a day of May 2030 ("da.2030.5.8").
inline std::string MayDate(int day) { return "da.2030.5." + std::to_string(day); }
// An event form's first and last day, in May 2030.
inline std::string Day(int day) { return "SetDate.Year=2030&SetDate.Month=5&SetDate.Day=" + std::to_string(day); }
inline std::string EndDay(int day) { return "EndDate.Year=2030&EndDate.Month=5&EndDate.Day=" + std::to_string(day); }
// An event form's start and end time.
inline std::string Times(int from_hour, int from_minute, int to_hour, int to_minute) {
  return "SetTime.Hour=" + std::to_string(from_hour) + "&SetTime.Minute=" + std::to_string(from_minute) +
         "&EndTime.Hour=" + std::to_string(to_hour) + "&EndTime.Minute=" + std::to_string(to_minute);
}

}  // namespace cgitest

#endif  // TESTS_SCHEDULE_WEEK_H_
