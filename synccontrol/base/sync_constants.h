// The constants every part of the sync control shares: the names of the two
// desktop PIM user properties that tie an item to a server record, the
// cookie names and the kind texts of calendar lines in the log report.
//
// The two property names are wide texts made when the module loads and
// released when it unloads; a caller never frees them.
#ifndef SYNCCONTROL_BASE_SYNC_CONSTANTS_H_
#define SYNCCONTROL_BASE_SYNC_CONSTANTS_H_

#include "platform/text/ole_string.h"

namespace synccontrol {

// "VelkarRecordID": the server id of a contact or appointment.
extern const platform::BSTR kRecordIdPropertyName;
// "VelkarEventType": the entry kind of an appointment.
extern const platform::BSTR kEventTypePropertyName;

inline constexpr char kLoginCookieName[] = "Login";
inline constexpr char kUserCookieName[] = "User";
inline constexpr char kTimezoneCookieName[] = "stz";
inline constexpr char kLocaleCookieName[] = "lc";
inline constexpr char kPathCookieName[] = "path";

inline constexpr char kRecurringText[] = "Recurring";
inline constexpr char kNonRecurringText[] = "Non-Recurring";
inline constexpr char kAllDayText[] = "All Day";

}  // namespace synccontrol

#endif  // SYNCCONTROL_BASE_SYNC_CONSTANTS_H_
