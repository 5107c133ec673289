// Calendar notifications: when an event of the office calendar is entered,
// changed, declined, deleted or fixed from candidates, each participant
// other than the acting user gets a notice, a small record naming the
// event, its day and times, the kind and who acted.
//
// Where notices live (database "Calendar"):
// - the root's "NotifyItems" (a "List") owns every notice ever made; none
//   is ever deleted;
// - the root's "NotifyRecycle" (kind-2 relation, partner "Calendar") refers
//   to the notices that no user's list holds; a new notice takes the first
//   of them before a record is made;
// - each user's calendar record has "NotifyEvents" (kind-2 relation,
//   partner "Profile", class "CalendarNotifyList"), the user's notices in
//   order of arrival, and may have the preference record "Notify" whose
//   integers "Entry", "Modify" and "Delete" switch a kind off with 0.
// A notice is referred to by at most one user's list or by the recycle
// relation. Only users of the office's "Users" get notices.
//
// A notice ("Object") holds, in this order: "Date" (the occurrence's day),
// "SetTime" and "EndTime" (server-zone times), "Type" ("Entry", "Modify",
// "Decline", "Delete", "Fix"), "EID", "Title", "Banner", "Regular" (true
// for a series), "Temporary", "User" (who acted), "TimeStamp" (the
// request time), "Start" (a timed occurrence's start as a timestamp, which
// each reader sees in their own zone; null for a day without times) and
// "Note" (the decliner's "UserNote" on a "Decline", else null).
//
// The notifiers are called after the event code changed the calendar, with
// the event's key list as it now stands (two date-times for a single or
// banner event, seven values for a series). They find the event again
// through the calendar, and set the request parameter "FirstDate" to the
// occurrence found, for the page that follows. They report nothing: an
// event not found again, a past occurrence, a "Users" that is no value
// collection or a switched-off kind makes no notice. Missing lists and
// records are made (501 or 502 when they cannot be).
//
// A series without a limit date counts as current, so open-ended meetings
// are announced like any other.
#ifndef MODULES_SCHEDULE_EVENTS_CALENDAR_NOTIFY_H_
#define MODULES_SCHEDULE_EVENTS_CALENDAR_NOTIFY_H_

#include <cstdint>
#include <vector>

#include "store/records/relation.h"
#include "store/time/date.h"

class CScriptObject;
class CValue;
class CValueCollection;

// A user's notice list: the store's relation under its own class name.
class CCalendarNotifyList : public CRelation {
 public:
  using CRelation::CRelation;
  const char* GetClassName() override { return "CalendarNotifyList"; }
};

// --- the notifiers ---
// "Entry" (or "Modify" with the flag) for every participant but the acting
// user, when the event has an occurrence from today on.
void NotifyCalendarEntry(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                         int32_t modify_flag);
// After a change: "Delete" for former participants who left, "Entry" for
// new ones, "Modify" (or "Decline") for those who stayed; a notice of the
// event already in a former participant's list is refilled and moved to
// the end. The acting user's own notice of the event is recycled.
void NotifyCalendarModify(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                          const std::vector<int32_t>& former_users);
void NotifyCalendarDecline(CScriptObject* calendar, int32_t event_id,
                           const CValueCollection& keys, const std::vector<int32_t>& former_users);
// Before the event (view) is deleted: "Delete" for every participant on a
// day from today on. It finds no occurrence, so "FirstDate" stays as it is.
void NotifyCalendarDelete(CScriptObject* calendar, CScriptObject* event, const CDate& day,
                          int32_t repeats);
// "Fix" for every participant but the acting user, whose notices of the
// candidates all go.
void NotifyCalendarFix(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                       const std::vector<int32_t>& candidate_ids);
// Records the request time as the moment the logged-in user read the event
// (the personal "Calendar" record's "Read", field number = event id); 501
// when nobody is logged in.
void StampEventRead(int32_t event_id);

// --- the steps the notifiers share ---
struct CNoticeOccurrence {
  CScriptObject* event = nullptr;  // the calendar's event view; none when not found
  CDate day;                       // the occurrence's day (server zone)
  bool repeats = false;
};
// Finds the event's occurrence for its key list and sets "FirstDate" to it
// (session zone): a single event on its start, a series on its first date
// or on the first of the next 61 days that holds it.
CNoticeOccurrence FindNoticeOccurrence(CScriptObject* calendar, int32_t event_id,
                                       const CValueCollection& keys);
// Whether the event still lies ahead: a banner's first day, a single
// event's start or a series' limit (none: always) is not before today in
// the session zone.
bool HasCurrentOccurrence(CScriptObject* event, const CValueCollection& keys);
// The day is not before today in the session zone.
bool IsNotPastDay(const CDate& day);
// The first recycled notice, taken out of the recycle relation, else a new
// record in "NotifyItems".
CScriptObject* NewNoticeRecord();
// Takes the user's first notice of the event out of the list; none when
// there is none.
CScriptObject* TakeNoticeOfEvent(CScriptObject* notices, int32_t event_id);
// Moves the user's notice of the event to the recycle relation.
void DropOwnNotice(CScriptObject* user_calendar, int32_t event_id);
// Recycles the leading run of notices dated before the request date.
void PurgePastNotices(CScriptObject* notices);
// Sets the notice's eleven properties; others it holds stay.
void FillNotice(CScriptObject* notice, CScriptObject* event, const CDate& day, const char* kind,
                bool repeats, const CValue& user);

#endif  // MODULES_SCHEDULE_EVENTS_CALENDAR_NOTIFY_H_
