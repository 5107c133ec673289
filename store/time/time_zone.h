// Time zones of the system: the session zone of a request, the checking of
// zone texts, the rule a zone text stands for, and the bracket that makes a
// zone the current one of platform/time/time_zone.h for one conversion.
//
// A zone text is a POSIX TZ text with its rule ("NZST-12NZDT,M9.5.0,M4.1.0/3",
// "JST-9", "UTC0") or a tz database name ("Pacific/Auckland"). Older texts
// stay readable with the meaning they always had: a daylight text without a
// rule follows the United States' days ("EST5EDT" the tz database's zone of
// that name), except that one naming a zone of the personal zone list takes
// that zone's rule ("CET-1CEST" Europe's, "AEST-10AEDT" and its cut form
// "AES-10AED" Sydney's); a text that is no POSIX text is cut as it always
// was ("Tokyo Standard Time-9" is "Tok-9"), a name without offset is that
// name at UTC. An empty zone text stands for the process's own zone.
//
// The server zone text lives with the locales (SetServerTimeZone and
// GetServerTimeZone in store/objects/locale.h). Integer errors are thrown as int.
#ifndef STORE_TIME_TIME_ZONE_H_
#define STORE_TIME_TIME_ZONE_H_

#include <string>

#include "platform/time/time_zone.h"
#include "store/base/store_errors.h"

// The session zone text of the request ("" when unset).
const std::string& GetSessionTimeZone();
void SetSessionTimeZone(const char* zone);

// Checks a zone text. A tz database name, and a POSIX text (with its rule,
// if any) are kept as they are; any other text is cut in place to name,
// offset and daylight name as older texts always were: the standard name to
// its first three characters, a daylight name to three characters and
// everything after it away. Throws 8193 for a name with "/" the tz database
// does not have, a text with a rule ("," after the names) that is not a
// POSIX text, fewer than three characters before the offset, a text without
// offset shorter than three, or anything but letters and an offset
// ([-]h[h][:mm[:ss]], at most 24 hours) in what the cut keeps; throws 8194
// when a daylight part is not three letters.
void CheckZoneText(std::string& zone);

// Whether CheckZoneText accepts the text. A text it refuses would make every
// later conversion fail, so a request takes none from outside.
bool IsUsableZone(const std::string& zone);

// The rule a zone text stands for (the empty text: the process's own zone);
// throws as CheckZoneText. Kept for the life of the process.
const platform::ZoneRule& ZoneRuleOf(const std::string& zone);

// Makes the zone the current zone of platform/time/time_zone.h (the empty text:
// the process's own zone); throws as CheckZoneText.
void SetProcessTimeZone(const std::string& zone);
// Back to the process's own zone.
void ResetProcessTimeZone();

// Minutes by which the zone is ahead of UTC now (east positive).
int GetZoneOffsetMinutes(const std::string& zone);

// The process's own zone as a zone text, from the C library's zone names
// and offset: a name longer than three characters gives its first letter and
// the letters after its first and after its last space ("Tokyo Standard
// Time" gives "TST"); shorter names stay three spaces.
std::string BuildDefaultZoneText();
std::string MakeZoneTextFromNames(const std::string& standard_name,
                                  const std::string& daylight_name, long seconds_west);

// Makes a zone current for the life of the object (SetProcessTimeZone and
// ResetProcessTimeZone around one conversion).
class CZoneBracket {
 public:
  explicit CZoneBracket(const std::string& zone) { SetProcessTimeZone(zone); }
  CZoneBracket(const CZoneBracket&) = delete;
  CZoneBracket& operator=(const CZoneBracket&) = delete;
  ~CZoneBracket() { ResetProcessTimeZone(); }
};

#endif  // STORE_TIME_TIME_ZONE_H_
