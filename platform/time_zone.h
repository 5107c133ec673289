// The process's time zone for the C library's local-time functions.
//
// A zone is a POSIX TZ text ("EST5EDT", "JST-9"); the caller checks it
// before it gets here, so that no text from outside can make the library
// read a file of its choice. The process has one thread; a conversion makes
// a zone current, calls the library once and goes back to the process's own
// zone, which is the TZ setting the process started with (or, when it had
// none, the machine's zone from /etc/localtime).
//
// Timestamps are the system's 32-bit seconds since 1970-01-01 00:00 UTC:
// what lies before 1970 or after 2038-01-19 03:14:07 UTC has no timestamp.
#ifndef PLATFORM_TIME_ZONE_H_
#define PLATFORM_TIME_ZONE_H_

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Makes the TZ text current; an empty text makes the process's own zone current.
void UseTimeZone(const std::string& tz);
// Makes the process's own zone current again. The C library is switched
// back only when a local-time call of this layer (or SettleTimeZone) needs
// it, so that conversions to one zone in a row load that zone once.
void UseOwnTimeZone();
// Makes the zone asked for last current in the C library: code that calls
// the library's local-time functions itself calls this first.
void SettleTimeZone();

// Brackets one conversion: the zone is current for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) { UseTimeZone(tz); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone() { UseOwnTimeZone(); }
};

// The clock as a 32-bit timestamp (the largest one from 2038 on); the
// environment variable QRV_CLOCK (seconds since 1970) stops it there.
int32_t CurrentTimeStamp();
// Local fields of a timestamp in the current zone; false for a negative one.
bool LocalFields(int32_t seconds, std::tm* fields);
// UTC fields of a timestamp; false for a negative one.
bool UtcFields(int32_t seconds, std::tm* fields);
// mktime in the current zone (the fields are normalised); -1 when the result
// has no 32-bit timestamp.
int32_t MakeLocalTimeStamp(std::tm* fields);
// The same for fields taken as UTC.
int32_t MakeUtcTimeStamp(std::tm* fields);

// Names of the process's own zone and its standard offset west of UTC.
struct ZoneNames {
  std::string standard_name;
  std::string daylight_name;
  long seconds_west = 0;
};
ZoneNames OwnZoneNames();
// The standard-time name of the zone that is current now (the process's own
// one outside a conversion), without switching zones.
std::string CurrentZoneStandardName();

}  // namespace platform

#endif  // PLATFORM_TIME_ZONE_H_
