// Changing events of the office calendar, detaching one occurrence of a
// series, and declining: the current user leaves an event, or one
// occurrence of a series, with a note the calendar keeps.
//
// An event is named by a key date (a session-zone date on which it occurs)
// and its id; 501 when there is none. A change rewrites the record in
// place and moves its calendar entry to the new key, or, for one
// occurrence or the rest of a series, cuts the series and enters the
// changed part as a new event. Every check runs before anything is
// committed: a thrown code ends the request without a commit, so a refused
// change leaves the calendar as it was, and a move the calendar cannot make
// is 501 rather than a change half made.
#ifndef MODULES_SCHEDULE_EVENTS_EVENT_CHANGE_H_
#define MODULES_SCHEDULE_EVENTS_EVENT_CHANGE_H_

#include <cstdint>
#include <vector>

#include "modules/schedule/events/event_entry.h"
#include "store/objects/date_time.h"
#include "store/objects/value.h"

class CDeclineMemberInfo;
class CScriptObject;
class CUploadedFiles;

// What part of a series a change or decline takes, from the page's
// "Apply" text (any case): "this" 1, "after" 2 (this occurrence and the
// later ones), anything else 0 (the whole series).
enum : int32_t { kScopeSeries = 0, kScopeThis = 1, kScopeAfter = 2 };
int32_t ScopeFromText(const CValue& text);

// --- changes ---
// A single event moves to [start, end] (server-zone date-times) with new
// texts, participants and facilities; uploads or draft files are added to
// its files. 14313 past the booking horizon, 10406 for several dates with
// a start time and no end time, 14315 for a candidate of a temporary
// event, 14303/14305/14306 from the participants' checks, 14309 without
// participant or facility. Those invited again no longer decline. 1.
int32_t ModifySingleEvent(const CDate& date, int32_t id, const CDateTime& start,
                          const CDateTime& end, const EventTexts& texts, int32_t private_flag,
                          const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities, const CUploadedFiles* uploads,
                          const std::vector<int32_t>& draft_ids);
// A banner moves to the whole days [start, end]; it is never private. 1.
int32_t ModifyBannerEvent(const CDate& date, int32_t id, const CDate& start, const CDate& end,
                          const EventTexts& texts, const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities);
// The series of (date, id) from `apply` on: scope 0 rewrites the whole
// series (and forgets its declines) and answers its id; scope 1 excepts
// the date from the series and enters the occurrence as a single event on
// `apply` (from the day before when the start time is later than the end
// time); scope 2 ends the series the day before `date` (removing it when
// nothing is left) and enters a new series from `apply`. Scopes 1 and 2
// answer the new id; who declined the occurrence is not taken into the new
// event, and the series' declines are forgotten. Times are server-zone
// times, `limit` the null date for an open-ended series.
int32_t ModifyRepeatingEvent(const CDate& date, int32_t id, const CValue& scope,
                             const CDate& apply, const CDate& first, const CDate& limit,
                             const CValue& pattern, int32_t day, const CTimeOfDay& start,
                             const CTimeOfDay& end, const EventTexts& texts,
                             int32_t private_flag, const std::vector<int32_t>& users,
                             const std::vector<int32_t>& facilities);
// Moves a banner to [start, end] (an invalid end: it keeps its length from
// the new start) and sets the texts given (nullptr: unchanged), with
// "SetTime", "EndTime" and "Date" written into the record. Nobody is told.
// 14303 when every participant refuses; 501 when the event is not found or
// cannot move. 1.
int32_t ModifyBannerEventField(int32_t id, const CDate& date, const CDate& start,
                               const CDate& end, const CValue* event_text, const CValue* detail,
                               const CValue* memo);
// The occurrence on `date` of a series becomes a single event of its own
// (the series' texts, members, times and "CompanyID") and an exception of
// the series; no check and no notice. The new id, or 0 when (date, id) is
// no series.
int32_t DetachRegularOccurrence(const CDate& date, int32_t id);

// --- declines ---
// The current user leaves the event (a banner, a single event, or the whole
// series with scope 0) and the decline of the occurrence is recorded with
// the note; the remaining participants are told. 14309 when neither a
// participant nor a facility would remain, 14303 when every participant
// refuses, 14315 for a candidate. Scope 1 records the decline of the
// occurrence and keeps the user in the series; scope 2 changes nothing.
// Each answers 1, the series its id.
int32_t DeclineBannerEvent(const CDate& date, int32_t id, const CValue& note);
int32_t DeclineSingleEvent(const CDate& date, int32_t id, const CValue& note);
int32_t DeclineRepeatingEvent(const CDate& date, int32_t id, const CValue& scope,
                              const CDate& apply, const CDate& first, const CDate& limit,
                              const CValue& pattern, int32_t day, const CTimeOfDay& start,
                              const CTimeOfDay& end, const CValue& note, int32_t notify = 1);

// --- steps the changes share ---
// Takes the declines of those participants back at the occurrence: the
// date with the event view's "SetTime" (session zone) as a server-zone
// date, or the date itself.
void RevokeDeclinesAtOccurrence(CScriptObject* view, const CDate& date, int32_t id,
                                const std::vector<int32_t>& users);
void RevokeDeclinesOnDate(const CDate& date, int32_t id, const std::vector<int32_t>& users);
// The participants without those who declined the occurrence of the series
// on `date` at the server-zone start time.
std::vector<int32_t> KeepUndeclinedMembers(const CTimeOfDay& start, const CDate& date,
                                           int32_t id, const std::vector<int32_t>& users);
// Forgets every decline of the series.
void ClearSeriesDeclines(const CDate& date, int32_t id);
// The current user's name, id and the note.
void FillDeclineNote(CDeclineMemberInfo& info, const CValue& note);
// Takes the current user's first entry out of the list.
void RemoveCurrentUserId(std::vector<int32_t>& users);

#endif  // MODULES_SCHEDULE_EVENTS_EVENT_CHANGE_H_
