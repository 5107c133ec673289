// The maintenance window file "maint" of the data directory: a daily window
// (start and end as whole minutes), a message and the zone the times are
// meant in, read by every request before any database is opened.
//
// Four lines, each ending in CR LF: the title "Maintenance : File", then
// "sh=HHsm=MMeh=HHem=MM", the message, the zone. The file is replaced
// whole (written beside, renamed over), so a request never reads half a
// window; every check comes before anything is written, so a refused
// window leaves the old file.
#ifndef MODULES_ADMIN_MAINTENANCE_FILE_H_
#define MODULES_ADMIN_MAINTENANCE_FILE_H_

#include <string>

#include "store/time/time_of_day.h"

namespace admin {

// A whole-minute time from request integers; an hour or minute outside
// what a time can hold gives the invalid time rather than a wrapped one.
CTimeOfDay MinuteTime(int hour, int minute);

// Deletes the file when `cancel` is set (a missing file is no error).
// Otherwise: 10405 for an invalid start, 10404 for an invalid end, 10414
// when the start is not before the end, 10416 for a null zone, 8193/8194
// for a zone text the conversions refuse, 3 when the file cannot be
// written. Line breaks in the message and the zone become blanks, so
// neither can add a line of its own.
void WriteMaintenanceFile(const std::string& path, const CTimeOfDay& start, const CTimeOfDay& end,
                          const char* message, const char* zone, bool cancel);

// Fills what the file supplies and leaves the rest as the caller set it;
// never fails (no file reads as no window). A key of line 2 that is missing
// reads 0, as does one followed by fewer than two characters; the two
// characters after a key are taken as digits without a check.
void ReadMaintenanceFile(const std::string& path, CTimeOfDay& start, CTimeOfDay& end,
                         std::string& message, std::string& zone);

}  // namespace admin

#endif  // MODULES_ADMIN_MAINTENANCE_FILE_H_
