// Time zones of the system: the session zone of a request, the checking and
// cutting of zone texts, and the bracket that makes a zone the process's
// zone for one conversion.
//
// A zone text is a POSIX TZ text cut to three letters of standard name, an
// offset in hours west of UTC and optionally three letters of daylight
// name: "EST5EDT", "JST-9", "UTC0". An empty zone text stands for the
// process's own zone. Only a text that CheckZoneText accepted ever reaches
// the C library, so a text from a request cannot name a file.
//
// The server zone text lives with the locales (SetServerTimeZone and
// GetServerTimeZone in store/locale.h). Integer errors are thrown as int.
#ifndef STORE_TIME_ZONE_H_
#define STORE_TIME_ZONE_H_

#include <string>

// Error codes of an unusable zone text.
constexpr int kErrorBadZoneText = 8193;
constexpr int kErrorBadDaylightName = 8194;

// The session zone text of the request ("" when unset).
const std::string& GetSessionTimeZone();
void SetSessionTimeZone(const char* zone);

// Cuts the text in place to name, offset and daylight name: the standard
// name to its first three characters, a daylight name to three characters
// and everything after it (rules) away. Throws 8193 for fewer than three
// characters before the offset, a text without offset shorter than three,
// or anything but letters and an offset ([-]h[h][:mm[:ss]], at most 24
// hours) in what is kept; throws 8194 when a daylight part is not three
// letters.
void CheckZoneText(std::string& zone);

// Makes the zone the process's zone for the C library (the empty text: the
// process's own zone); throws as CheckZoneText. A zone without offset is
// read as being at UTC.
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

#endif  // STORE_TIME_ZONE_H_
