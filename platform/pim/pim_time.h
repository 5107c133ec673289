// Times of the PIM object model. The desktop PIM hands out local wall-clock
// date-times; here they are seconds since 1970-01-01 00:00 of the local wall
// clock (`LocalTime`), so that adding a day is adding 86400 whatever the
// zone does. Days are counted from the same origin (`Day`).
#ifndef PLATFORM_PIM_PIM_TIME_H_
#define PLATFORM_PIM_PIM_TIME_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::pim {

using LocalTime = int64_t;
using Day = int64_t;

inline constexpr int64_t kSecondsPerDay = 86400;

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};

Day DayFromCivil(int year, int month, int day);
CivilDate CivilFromDay(Day day);
int DaysInMonth(int year, int month);
// 0 Sunday .. 6 Saturday.
int WeekdayOf(Day day);

LocalTime MakeLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
Day DayOf(LocalTime t);
int64_t SecondOfDay(LocalTime t);

// The local wall clock of a moment (seconds since 1970 UTC) in the process's zone.
LocalTime LocalFromUtc(int64_t utc_seconds);
// The moment of a local wall-clock time in the process's zone.
int64_t UtcFromLocal(LocalTime t);
// The local wall clock (process zone) of a wall-clock time in the IANA zone
// `zone`; nullopt when the zone is no installed zone name.
std::optional<LocalTime> LocalFromZone(LocalTime zone_time, const std::string& zone);
// The moment of a wall-clock time in the tz database zone `zone` ("" the
// process's zone), and the wall clock of a moment there; nullopt for a name
// the database does not hold.
std::optional<int64_t> UtcFromZone(LocalTime zone_time, const std::string& zone);
std::optional<LocalTime> ZoneFromUtc(int64_t utc_seconds, const std::string& zone);

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM" and "YYYY-MM-DDTHH:MM:SS".
std::string FormatDate(LocalTime t);
std::string FormatDateTime(LocalTime t);
std::string FormatDateTimeSeconds(LocalTime t);
// Reads "YYYY-MM-DD" (midnight), "YYYY-MM-DDTHH:MM" or with ":SS".
std::optional<LocalTime> ParseDateTime(std::string_view text);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_PIM_TIME_H_
