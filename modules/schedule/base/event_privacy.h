// Who may read a private event: the one rule every path of the schedule
// follows (day lists, event links, the event view, the search, lookups by
// id for a change, decline, deletion, attachment, vCalendar or sync).
//
// An event is private when its "Private" is a non-zero integer. A private
// event may be read only by its creator ("UID") and its participants (the
// user ids of "Users"); membership of a group that takes part, or of the
// group a page shows, reads nothing, and neither does a calendar access
// list. Anyone else sees only when it takes place and "(Private)": the
// event view answers its texts and files as hidden, and the office
// calendar's lookup by id finds nothing, so a change, decline, deletion or
// export of it fails as for an event that is not there (501).
#ifndef MODULES_SCHEDULE_BASE_EVENT_PRIVACY_H_
#define MODULES_SCHEDULE_BASE_EVENT_PRIVACY_H_

#include <cstdint>

class CScriptObject;

// The text shown in place of a hidden event's title.
inline constexpr const char* kPrivateEventMarker = "(Private)";

// Whether the record (or an event view) is private.
bool IsPrivateEvent(CScriptObject& record);
// Whether `viewer` (0: nobody logged in) may read the record in full.
bool MayReadEvent(CScriptObject& record, int32_t viewer);
// The same for the logged-in user.
bool MayReadEvent(CScriptObject& record);

#endif  // MODULES_SCHEDULE_BASE_EVENT_PRIVACY_H_
