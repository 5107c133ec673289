// Entering new events into the office calendar: the core sequence that
// makes, fills, stamps, files and announces one event record, and the
// entries of single, banner and repeating events around it.
//
// Every operation runs inside one request. A thrown code ends the request
// without a commit, and no stored file is written or moved before the
// commit, so a refused entry leaves no record, no file and no notice.
// Participant and facility ids that the office does not know are left out
// without an error; an event needs one known participant or facility
// (14309).
#ifndef MODULES_SCHEDULE_EVENTS_EVENT_ENTRY_H_
#define MODULES_SCHEDULE_EVENTS_EVENT_ENTRY_H_

#include <cstdint>
#include <vector>

#include "store/objects/date_time.h"
#include "store/objects/value.h"

class CScriptObject;
class CUploadedFiles;
class CValueCollection;

// The texts a user gives an event.
struct EventTexts {
  CValue event;
  CValue detail;
  CValue memo;
};

// Makes a "CalendarEvent" with the texts, "Banner" when `banner`, its
// participants and facilities and the creation stamps, files it in the
// office calendar under the key list (whose checks throw 10401-10411, and
// 14312 for a double-booked facility), lists a single event (two keys, no
// banner) in the Calendar record's "EventList" and, with `notify`, tells
// the participants ("Modify" instead of "Entry" with `notify_as_change`).
// Answers the new id.
int32_t InsertCalendarEvent(bool banner, const CValueCollection& keys, const EventTexts& texts,
                            int32_t private_flag, const std::vector<int32_t>& users,
                            const std::vector<int32_t>& facilities, int32_t notify_as_change,
                            int32_t notify);

// A single event from start to end (server-zone date-times). 14313 for a
// facility booked past the horizon, 14302 for a participant who refuses,
// 10406 for an event over several dates with a start time but no end time.
// The uploads (or, without any, the draft files of those ids) are attached.
int32_t InsertSingleEvent(const CDateTime& start, const CDateTime& end, const EventTexts& texts,
                          int32_t private_flag, const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities, const CUploadedFiles* uploads,
                          const std::vector<int32_t>& draft_ids);
// A banner over whole days from start to end.
int32_t InsertBannerEvent(const CDate& start, const CDate& end, const EventTexts& texts,
                          const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities);
// The current user's own banner (10102 without one); an end that is not a
// valid date makes a one-day banner. Answers the event view on it.
CScriptObject* EntryBannerEvent(const CDate& start, const CDate& end, const EventTexts& texts);
// A series from `first` to `limit` (the null date: open-ended) of the
// pattern name and Day at the server-zone times. Facilities are booked only
// when the Calendar record's "Regular" is set (then 14313 past the horizon
// or without a limit while there is one); otherwise they are left out.
int32_t InsertRepeatingEvent(const CDate& first, const CDate& limit, const CValue& pattern,
                             int32_t day, const CTimeOfDay& start, const CTimeOfDay& end,
                             const EventTexts& texts, int32_t private_flag,
                             const std::vector<int32_t>& users,
                             std::vector<int32_t> facilities);
// The key of such a series; the second day is Day + 1 when the end time
// lies before the start time (the event runs past midnight), else 0.
void MakeRepeatKey(const CDate& first, const CDate& limit, const CValue& pattern, int32_t day,
                   const CTimeOfDay& start, const CTimeOfDay& end, CValueCollection& keys);

// Each upload becomes an "Object" in the record's "Files" ("FileName" the
// client's file name, "TimeStamp" the request time) whose content is
// queued as the stored file "Event"/id. Without uploads, the current
// user's draft files of those ids move there the same way (501 for an id
// that is no draft holding a file). Answers 1.
int32_t AttachEventFiles(CScriptObject* record, const CUploadedFiles* uploads,
                         const std::vector<int32_t>& draft_ids);

// Fill the event's (record or view) "Users" or "Facilities" ("Items") with
// the ids the office knows (users and groups; facilities), in order;
// answer how many were stored. The calendar is handed the banner's users
// and every non-empty facility list, which its clash check reads.
int32_t SetEventUsers(CScriptObject* calendar, CScriptObject* event, bool banner,
                      const std::vector<int32_t>& ids);
int32_t SetEventFacilities(CScriptObject* calendar, CScriptObject* event,
                           const std::vector<int32_t>& ids);

#endif  // MODULES_SCHEDULE_EVENTS_EVENT_ENTRY_H_
