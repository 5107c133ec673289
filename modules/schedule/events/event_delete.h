// Taking things out of the office calendar: whole events, one occurrence
// or the rest of a series, the candidates of a temporary event, single
// attached files and the current user's part in a banner event; and the
// event a user's schedule shows at a given moment.
//
// An event is named by a key date (a date on which it occurs) and its id;
// 501 when there is none. Every check runs before anything changes or
// anybody is told, and a thrown code ends the request without a commit:
// the removals of stored files are queued and happen only after the
// commit, so a refused deletion leaves every file in place.
#ifndef MODULES_SCHEDULE_EVENTS_EVENT_DELETE_H_
#define MODULES_SCHEDULE_EVENTS_EVENT_DELETE_H_

#include <cstdint>

#include "store/time/date.h"
#include "store/time/time_of_day.h"

class CScriptObject;
class CValue;

// Deletes the event and queues the removal of its stored files; with
// `notify`, its participants hear of it first ("Delete"). 14304 when one
// participant's calendar refuses. 1 when the calendar removed the event.
int32_t DeleteEvent(const CDate& date, int32_t id, int32_t notify);
// The scope text ("this", "after", else the whole series) says what goes:
// the occurrence on `date` becomes an exception, or the series ends the
// day before it (and is removed when nothing is left), or the whole series
// is deleted (always announced). Files stay with a series that stays. 1.
int32_t DeleteRepeatingEvent(const CDate& date, int32_t id, const CValue& scope, int32_t notify);
// The candidates of the temporary event of (date, id): every one of its
// "TempEvents" for "all" (any case) or a selection that is no nonzero
// number; else only the candidate of that id, when it is one of this
// event's candidates, which also leaves this event's list. 501 without
// "EventList", 14317 when the event has no candidate list. 1.
int32_t DeleteTemporaryEvents(const CDate& date, int32_t id, const CValue& selection);
// Removes one attached file of the event; 14303 when every participant's
// calendar refuses the current user. A file the event does not hold
// changes nothing. 1.
int32_t DeleteEventAttachment(const CDate& date, int32_t id, int32_t file_id);
// The file record of that id leaves the event's "Files" and its stored
// file is queued for removal; nothing when the event holds no such file.
// 1.
int32_t RemoveEventFile(CScriptObject* event, int32_t file_id);
// Queues the removal of every stored file of the event (the records go
// with the event). 1.
int32_t RemoveEventFiles(CScriptObject* event);
// The logged-in user leaves the banner event: deleted silently when the
// user is its only participant, else declined with the note "(Sync)".
// 101 without a logged-in user, without a record or participants, or when
// the only participant is somebody else. The answer of the deletion or the
// decline.
int32_t RemoveMyselfFromBannerEvent(int32_t id, const CDate& date);
// The event user `user_id`'s schedule shows at (date, time): the first
// timed event (no banner) running then; with `untimed`, else the first
// untimed one (another user's private ones passed over); with `banner`,
// else the first banner. `hide_private` hides private events of others
// from the viewer (the logged-in user, 0 without one). The calendar's
// event view positioned on it, or nullptr. Nothing is made.
CScriptObject* FindCurrentEvent(int32_t user_id, const CDate& date, const CTimeOfDay& time,
                                int32_t hide_private, int32_t untimed, int32_t banner);

#endif  // MODULES_SCHEDULE_EVENTS_EVENT_DELETE_H_
