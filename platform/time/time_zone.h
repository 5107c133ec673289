// Time zones with their rules, and the conversions between instants and
// local fields in a zone.
//
// A zone is a POSIX TZ text with its rule ("NZST-12NZDT,M9.5.0,M4.1.0/3",
// "JST-9") or a name of the tz database ("Pacific/Auckland"), read from the
// system's tzdata (TZDIR, else /usr/share/zoneinfo) by our own reader: the
// zone's transitions, then the rule of the file's last line. Every zone is
// read once per process and kept; a conversion never touches the process's
// TZ setting, so the C library's own zone stays what the process started
// with. A daylight text without a rule ("EST5EDT") takes the tz database's
// zone of that name where the database has one, else the rule POSIX leaves
// to the implementation and the C library applies: the United States' one.
//
// Timestamps are the system's 32-bit seconds since 1970-01-01 00:00 UTC:
// what lies before 1970 or after 2038-01-19 03:14:07 UTC has no timestamp.
// The rules themselves answer over 64-bit seconds.
#ifndef PLATFORM_TIME_TIME_ZONE_H_
#define PLATFORM_TIME_TIME_ZONE_H_

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One kind of local time a zone keeps: its offset east of UTC, whether it is
// summer time, and its abbreviation.
struct ZonePeriod {
  int32_t offset_east = 0;
  bool daylight = false;
  std::string abbreviation;
};

// The rule of a POSIX TZ text: standard time, and summer time between two
// days of each year at two local times.
struct PosixZoneRule {
  struct Day {
    enum Kind { kJulianNoLeap, kZeroBased, kMonthWeekDay } kind = kMonthWeekDay;
    int day = 0;  // Jn: 1..365; n: 0..365; Mm.w.d: the weekday 0..6
    int month = 0;
    int week = 0;
    int32_t seconds = 7200;  // local time of the change, -167h..167h
  };
  ZonePeriod standard;
  bool has_daylight = false;
  ZonePeriod daylight;
  Day start;
  Day end;
};

// Reads a POSIX TZ text. `has_rule` tells whether the text carried the days
// of its changes; a daylight text without them gets the default days.
// False for a text that is not one.
bool ParsePosixZoneText(const std::string& text, PosixZoneRule* rule, bool* has_rule = nullptr);

class ZoneRule {
 public:
  // The period in effect at an instant.
  const ZonePeriod& At(int64_t utc_seconds) const;
  // The instant of a local wall time, given as seconds since 1970 of the
  // fields read as UTC. A time that a change skips counts with the offset
  // before the change (02:30 of a spring change is 03:30 summer time); a time
  // that occurs twice is the earlier instant, or the one whose summer-time
  // flag is `daylight` when that is 0 or 1.
  int64_t InstantOf(int64_t local_seconds, int daylight = -1) const;

  // Names and standard offset as the C library's tzname and timezone give
  // them: the rule's standard and daylight names (the latest ones of a zone
  // file), "" for a zone without summer time.
  const std::string& StandardName() const { return standard_name_; }
  const std::string& DaylightName() const { return daylight_name_; }
  long SecondsWest() const { return seconds_west_; }

  static std::unique_ptr<ZoneRule> FromPosix(const PosixZoneRule& rule);
  // A TZif file's contents (RFC 8536); null when they are not one.
  static std::unique_ptr<ZoneRule> FromTzif(const std::string& contents);

 private:
  ZoneRule() = default;
  const ZonePeriod& FromFooter(int64_t utc_seconds) const;
  void TakeNames();

  std::vector<int64_t> transitions_;
  std::vector<uint8_t> kinds_;  // the period index after each transition
  std::vector<ZonePeriod> periods_;
  size_t initial_ = 0;  // the period before the first transition
  bool has_footer_ = false;
  PosixZoneRule footer_;
  std::string standard_name_;
  std::string daylight_name_;
  long seconds_west_ = 0;
};

// Whether a text has the form of a tz database name: components of letters,
// digits, "_", "-" and "+" joined by "/", none starting with "." (so that no
// text leaves the zone directory), and not the leap-second tree "right/".
bool IsZoneNameForm(const std::string& name);
// The tz database names of the system's tzdata that name a region's zone
// ("Asia/Kathmandu", "America/Argentina/Salta", "Etc/GMT+5": every name with
// a "/", zones and links alike), sorted, each with its zone file present: the
// names of tzdata.zi in the zone directory, else those of zone1970.tab and
// zone.tab. Bare names ("Japan", "EST5EDT") are left out, since a zone text
// without "/" is read as a POSIX-style text. Read once per process.
const std::vector<std::string>& SystemZoneNames();
// The rule of a zone text: a POSIX TZ text, or a tz database name (one with
// "/" that is no POSIX text). Null when the database has no such name or the text is not a zone.
// Kept for the life of the process; "" is the process's own zone.
const ZoneRule* FindZoneRule(const std::string& text);
// The zone of a tz database name of any form ("Japan", "UTC" included); null
// when the database has none.
const ZoneRule* FindNamedZoneRule(const std::string& name);
// The process's own zone: the TZ it started with (a name, a file or a POSIX
// text, as the C library reads it), else /etc/localtime, else UTC.
const ZoneRule& OwnZoneRule();
// The tz database name of the process's own zone, for telling another
// program which zone local times are in: TZ's name (":" or the zone
// directory before it taken off), else the name /etc/localtime links to,
// else /etc/timezone's; "" when the zone has no name a peer could look up
// (a POSIX text, a copied file).
std::string OwnZoneName();

// The zone that LocalFields and MakeLocalTimeStamp use: the given text's
// (a text no rule is known for counts as UTC; callers check texts first), or
// with an empty text the process's own zone.
void UseTimeZone(const std::string& tz);
void UseOwnTimeZone();
const ZoneRule& CurrentZoneRule();

// Brackets one conversion: the zone is current for the life of the object.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& tz) { UseTimeZone(tz); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone() { UseOwnTimeZone(); }
};

// The clock as a 32-bit timestamp (the largest one from 2038 on); the test
// clock QRV_CLOCK (platform/time/test_clock.h) stops it there.
int32_t CurrentTimeStamp();
// Local fields of a timestamp in the current zone (tm_isdst, tm_gmtoff and
// tm_zone included); false for a negative one.
bool LocalFields(int32_t seconds, std::tm* fields);
// The same for 64-bit seconds in a given rule.
void LocalFieldsIn(const ZoneRule& rule, int64_t seconds, std::tm* fields);
// UTC fields of a timestamp; false for a negative one.
bool UtcFields(int32_t seconds, std::tm* fields);
// mktime in the current zone: the fields are normalised and filled from the
// result, tm_isdst 0 or 1 chooses between the two instants of a repeated
// hour; -1 when the result has no 32-bit timestamp.
int32_t MakeLocalTimeStamp(std::tm* fields);
// The same in a given rule over 64-bit seconds.
int64_t MakeLocalTimeIn(const ZoneRule& rule, std::tm* fields);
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
// one outside a conversion).
std::string CurrentZoneStandardName();

}  // namespace platform

#endif  // PLATFORM_TIME_TIME_ZONE_H_
