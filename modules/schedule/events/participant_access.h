// The checks that the current user reaches full access on the calendar of
// every participant an entry, change, decline or deletion touches, and the
// readers of an event's participant and facility ids.
//
// Ids that are neither an office user nor a group are passed over and not
// counted. The current user is counted but never checked against the own
// calendar; a group has no calendar record and never refuses. A refusal
// appends one request parameter "ErrorUID" per refusing id, in order, and
// throws its code; nothing is changed by a check.
#ifndef MODULES_SCHEDULE_EVENTS_PARTICIPANT_ACCESS_H_
#define MODULES_SCHEDULE_EVENTS_PARTICIPANT_ACCESS_H_

#include <cstdint>
#include <vector>

class CScriptObject;

enum class DenyMode {
  kAny,  // one refusing participant fails the check
  kAll,  // only every counted participant refusing fails it
};

// Refused when a participant's calendar access list ("Access" of the
// per-user calendar record) denies the current user the full level.
void CheckCalendarDenyFull(const std::vector<int32_t>& ids, DenyMode mode, int error_code);
// A new event's participants: 14302.
void CheckEntryAccess(const std::vector<int32_t>& ids);
// A change from the event's participants to `new_ids`: 14303 when every
// present participant refuses, 14305 when an added one refuses, 14306 when
// a removed one does.
void CheckMemberChangeAccess(CScriptObject* event, const std::vector<int32_t>& new_ids);
// An event about to be deleted: 14304 when one of its participants refuses.
void CheckEventMembersAccess(CScriptObject* event);

// Append the integers of the event's (record or view) "Users" or
// "Facilities" in stored order; nothing when there is no such value
// collection.
void GetEventUserIds(CScriptObject* event, std::vector<int32_t>& ids);
void GetEventFacilityIds(CScriptObject* event, std::vector<int32_t>& ids);

#endif  // MODULES_SCHEDULE_EVENTS_PARTICIPANT_ACCESS_H_
