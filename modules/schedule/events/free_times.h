// Free times and temporary events: the lookup of the windows in which a
// set of participants and facilities are all free, the entry of events in
// windows picked from what it found (ordinary events, or the candidates of
// one temporary event), and fixing a temporary event on one candidate.
//
// The lookup lays a grid of slots of the unit over every day of the range
// within the daily window of hours, marks each member's busy times in it,
// and keeps the windows of the wanted length that are free for all in the
// logged-in user's personal calendar record ("Temp"/"FreeTimes", one
// triple of day, start time, end time per window, in the order found).
// The unit is rounded once, as the day view rounds its rows (5, 10, 15, 30
// or 60 minutes), so the grid and the day lists count the same slots.
//
// Candidates of a temporary event are single events with "Temporary",
// their day "Date" and "TempEvents", the ids of all candidates of the
// group; every single event is in the Calendar record's "EventList".
#ifndef MODULES_SCHEDULE_EVENTS_FREE_TIMES_H_
#define MODULES_SCHEDULE_EVENTS_FREE_TIMES_H_

#include <cstdint>
#include <vector>

#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/maps/calendar_event_list.h"
#include "store/objects/date_time.h"
#include "store/time/date.h"

class CObjectCollection;
class CScriptObject;
class CValueCollection;

// Day types of the lookup: working days only, only other days; any other
// value takes every day.
enum : int32_t { kWorkingDays = 0, kFreeDays = 2 };

// The daily window and slots of one lookup.
struct FreeTimeGrid {
  int32_t start_hour = 0;
  int32_t unit = 30;           // minutes per slot, rounded
  int32_t slots_per_day = 0;   // to 24:00 at the latest
  // The grid of a window from `start_hour` to `end_hour` (one below the
  // start hour: to 24:00) with the unit rounded.
  static FreeTimeGrid Make(int32_t start_hour, int32_t end_hour, int32_t unit);
  // Minutes from the day's 00:00 to the start of slot k.
  int32_t MinutesAt(int32_t slot) const { return start_hour * 60 + slot * unit; }
};

// Fills the free-time list with the windows of `term` hours found on the
// days from `start`'s date to `end`'s date in the hours from `start_hour`
// (given with the grid's end hour) in which every participant and facility
// is free; at most `max_count` of them (0 or less: no limit). A day type
// that excludes a day leaves it busy. 14309 without members; 501 without a
// logged-in user.
void LookupFreeTimes(const CDateTime& start, const CDateTime& end, int32_t day_type,
                     int32_t start_hour, int32_t end_hour, int32_t unit, int32_t term,
                     const std::vector<int32_t>& users, const std::vector<int32_t>& facilities,
                     int32_t max_count);
// Empties the logged-in user's free-time list (made when missing) and
// answers it.
CValueCollection& ClearFreeTimes();

// One event per picked window of the list (slot index i: values 3i to
// 3i+2), in the order picked; with `temporary`, they are the candidates of
// one temporary event and only the first is announced. 14314 when nothing
// is picked or an index lies outside the list (before anything is made),
// 14302 for a participant who refuses. Sets the request parameter
// "FirstDate" to the first window's day; answers the first new id.
int32_t InsertEventsFromFreeTimes(const std::vector<int32_t>& slots, const EventTexts& texts,
                                  int32_t private_flag, int32_t temporary,
                                  const std::vector<int32_t>& users,
                                  const std::vector<int32_t>& facilities);
// The candidate of that id becomes the event: the other candidates leave
// the calendar, it loses "Temporary" and "TempEvents" and keeps its
// "Date"; with `notify`, the participants get "Fix" in place of their
// notices of the candidates. 14303 when every participant refuses the
// current user, 14317 without a candidate list, 501 when the event is not
// in "EventList" or the calendar.
void FixTempEvent(const CDate& date, int32_t chosen_id, int32_t notify);

// --- steps the calendar's removals share ---
// The Calendar record's "EventList" (every single event); 501 when it is
// missing.
CObjectCollection& EventList();
// The calendar's list of the day (as its "SID" and private settings
// filter it), or nullptr.
CCalendarEventList* OpenDayList(CScriptObject* calendar, const CDate& day);
// Calls `take` with the view on each entry of the list, in list order,
// whose record loads, until it answers true, and answers that view, left
// positioned there; nullptr when none did. The page's grid settings of
// the list play no part.
template <class Take>
CScriptObject* FirstDayView(CCalendarEventList& list, Take take) {
  for (int32_t i = 0; i < list.GetCount(); ++i) {
    const CSpotEntry* entry = list.GetEntry(i);
    CScriptObject* view = entry ? list.Get(entry->GetObjectId()) : nullptr;
    if (view && take(view)) return view;
  }
  return nullptr;
}

#endif  // MODULES_SCHEDULE_EVENTS_FREE_TIMES_H_
