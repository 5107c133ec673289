// Date headers of mail (RFC 822): reading one into seconds since 1970 and
// writing the current time as one.
//
// The reader takes its fields one at a time off the front of the text and
// checks each range before it is used, so no field can reach past the text
// or overflow the result.
#ifndef MODULES_MAIL_MIME_RFC822_DATE_H_
#define MODULES_MAIL_MIME_RFC822_DATE_H_

#include <cstdint>
#include <string>
#include <string_view>

// 1 to 12 for "Jan" to "Dec" (ignoring case), 0 for any other text.
int LookupMonthNumber(std::string_view name);

// Reads "[day name,] day month year hh:mm:ss [zone]" into seconds since
// 1970 (UTC). Two-digit years 70-99 are 1970-1999 and 0-38 are 2000-2038;
// years outside 1970-2038 are refused. The zone is "+hhmm", "-hhmm" or an
// abbreviation of CTimeZoneTable; an unknown one, or none, is UTC. False,
// with `seconds` unset, for a text that does not read.
bool ParseRfc822Date(int64_t& seconds, std::string_view text);

// The current time at `offset_minutes` east of UTC as a Date header value,
// e.g. "Tue, 01 Apr 2003 10:20:30 +0900" (an offset of 0 is written -0000).
void FormatRfc822Date(std::string& out, int32_t offset_minutes);
// The same for the time `now` (seconds since 1970) instead of the clock.
void FormatRfc822DateAt(std::string& out, int32_t offset_minutes, int64_t now);

#endif  // MODULES_MAIL_MIME_RFC822_DATE_H_
