#include "modules/schedule/events/free_times.h"

#include <algorithm>

#include "framework/cgi/request_parameters.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_event_list.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/base/store_errors.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/store_object.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

constexpr int32_t kMinutesPerDay = 24 * 60;

int32_t MinutesOf(const CTimeOfDay& time) { return time.hour * 60 + time.minute; }

// The free-time list of the logged-in user, or nullptr when none was made.
CValueCollection* FindFreeTimes() {
  CScriptObject* temp = GetPersonalCalendar()->GetObject("Temp");
  return temp ? GetValueCollection(temp->GetObject("FreeTimes")) : nullptr;
}

// Whether the day type takes the day.
bool TakesDay(int32_t day_type, const CDate& day) {
  if (day_type == kWorkingDays) return IsWorkday(day) != 0;
  if (day_type == kFreeDays) return IsWorkday(day) == 0;
  return true;
}

// The busy minutes of a timed view on `day`, [from, to) from the day's
// 00:00, clipped to the day: an event marks its own start to its own end
// (one slot when it has no end), never the following day.
bool BusyMinutes(CScriptObject* view, const CDate& day, int32_t unit, int32_t* from, int32_t* to) {
  const CValue& set_value = view->GetProperty("SetTime");
  const CValue& end_value = view->GetProperty("EndTime");
  int32_t start = 0;
  int32_t end = 0;
  if (view->GetProperty("IsRegular").AsInt() != 0) {
    // A series' view gives the times of its occurrence on the day.
    const CTimeOfDay& start_time = set_value.AsTime();
    const CTimeOfDay& end_time = end_value.AsTime();
    if (!start_time.IsValid()) return false;
    start = MinutesOf(start_time);
    end = end_time.IsValid() ? MinutesOf(end_time) : start;
    if (end_time.IsValid() && end < start) end = kMinutesPerDay;
  } else {
    const CDateTime& start_at = set_value.AsDateTime();
    const CDateTime& end_at = end_value.AsDateTime();
    if (!start_at.time.IsValid()) return false;
    start = start_at.date.Compare(day) < 0 ? 0 : MinutesOf(start_at.time);
    if (end_at.date.IsValid() && end_at.date.Compare(day) > 0) {
      end = kMinutesPerDay;
    } else {
      end = end_at.time.IsValid() ? MinutesOf(end_at.time) : start;
    }
  }
  if (end <= start) end = start + unit;
  *from = std::min(start, kMinutesPerDay);
  *to = std::min(end, kMinutesPerDay);
  return *from < *to;
}

// A time `minutes` after a day's 00:00 of the grid; the end of the day is
// 24:00.
CTimeOfDay TimeAt(int32_t minutes) {
  CTimeOfDay time;
  time.Set(minutes / 60, minutes % 60, 0, 0);
  return time;
}

// The grid's hour for the caller's server-zone hour: the session hour of
// the moment it was read from, when it is that moment's hour.
int32_t SessionHour(int32_t hour, const CDateTime& server, const CDateTime& session) {
  if (!server.time.IsValid() || !session.time.IsValid() || hour != server.time.hour) return hour;
  return session.time.hour;
}

class BusyGrid {
 public:
  BusyGrid(const FreeTimeGrid& grid, const CDate& first, int32_t days)
      : grid_(grid), first_(first), cells_(static_cast<size_t>(days) * grid.slots_per_day, 0) {}

  int32_t Days() const {
    return grid_.slots_per_day > 0 ? static_cast<int32_t>(cells_.size()) / grid_.slots_per_day
                                   : 0;
  }
  CDate DayAt(int32_t index) const {
    CDate day = first_;
    day.AddDays(index);
    return day;
  }
  void MarkDay(int32_t day) { Mark(day, 0, grid_.slots_per_day); }
  // Marks the slots that the busy minutes [from, to) touch.
  void MarkMinutes(int32_t day, int32_t from, int32_t to) {
    const int32_t window = grid_.MinutesAt(0);
    const int32_t first = from <= window ? 0 : (from - window) / grid_.unit;
    const int32_t last = to <= window ? 0 : (to - window + grid_.unit - 1) / grid_.unit;
    Mark(day, first, std::min(last, grid_.slots_per_day));
  }
  // The first busy slot of [from, to) of the day, or -1.
  int32_t FirstBusy(int32_t day, int32_t from, int32_t to) const {
    for (int32_t slot = from; slot < to; ++slot) {
      if (cells_[Index(day, slot)]) return slot;
    }
    return -1;
  }

 private:
  size_t Index(int32_t day, int32_t slot) const {
    return static_cast<size_t>(day) * grid_.slots_per_day + slot;
  }
  void Mark(int32_t day, int32_t from, int32_t to) {
    for (int32_t slot = from; slot < to; ++slot) cells_[Index(day, slot)] = 1;
  }

  const FreeTimeGrid& grid_;
  const CDate first_;
  std::vector<uint8_t> cells_;
};

// Every date from `first` to `last`, both included; 0 when `first` comes
// after `last` or either is not valid.
int32_t DayCount(const CDate& first, const CDate& last) {
  if (!first.IsValid() || !last.IsValid() || first.Compare(last) > 0) return 0;
  int32_t count = 1;
  for (CDate day = first; day.Compare(last) < 0 && day.NextDay();) ++count;
  return count;
}

void MarkMember(CScriptObject* calendar, int32_t member, BusyGrid& grid,
                const std::vector<bool>& taken, int32_t unit) {
  calendar->SetProperty("SID", CValue(member));
  for (int32_t d = 0; d < grid.Days(); ++d) {
    if (!taken[d]) continue;
    const CDate day = grid.DayAt(d);
    CCalendarEventList* list = OpenDayList(calendar, day);
    if (!list) continue;
    FirstDayView(*list, [&](CScriptObject* view) {
      int32_t from = 0;
      int32_t to = 0;
      if (view->GetProperty("Critical").AsInt() != 0 && BusyMinutes(view, day, unit, &from, &to)) {
        grid.MarkMinutes(d, from, to);
      }
      return false;
    });
  }
}

// A window of the grid: its session-zone day, start and end (24:00 when it
// ends at midnight).
void AppendWindow(CValueCollection& list, const CDate& day, int32_t from, int32_t to) {
  CValue value;
  if (!list.Add(DateValue(day))) throw kErrorObjectNotCreated;
  value.SetTime(TimeAt(from));
  if (!list.Add(value)) throw kErrorObjectNotCreated;
  value.SetTime(TimeAt(std::min(to, kMinutesPerDay)));
  if (!list.Add(value)) throw kErrorObjectNotCreated;
}

}  // namespace

FreeTimeGrid FreeTimeGrid::Make(int32_t start_hour, int32_t end_hour, int32_t unit) {
  FreeTimeGrid grid;
  grid.unit = RoundGridUnit(unit);
  if (start_hour < 0 || start_hour > 23) return grid;
  grid.start_hour = start_hour;
  const int32_t last_hour = end_hour < start_hour ? 24 : std::min(end_hour, 24);
  grid.slots_per_day = (last_hour - start_hour) * (60 / grid.unit);
  return grid;
}

CValueCollection& ClearFreeTimes() {
  CScriptObject* temp = GetChildObject(GetPersonalCalendar(), "Temp", kInterfaceNamedLists,
                                       "Object");
  CValueCollection* list =
      GetValueCollection(GetChildObject(temp, "FreeTimes", kInterfaceValueCollection, "Items"));
  if (!list) throw kErrorObjectNotFound;
  list->RemoveAll();
  return *list;
}

void LookupFreeTimes(const CDateTime& start, const CDateTime& end, int32_t day_type,
                     int32_t start_hour, int32_t end_hour, int32_t unit, int32_t term,
                     const std::vector<int32_t>& users, const std::vector<int32_t>& facilities,
                     int32_t max_count) {
  if (users.empty() && facilities.empty()) throw kErrorNoMembers;
  // The grid is laid in the session zone, the zone of the day lists and
  // their views that mark it and of the page that shows the windows.
  const CDateTime first = ServerToSession(start.date, start.time);
  const CDateTime last = ServerToSession(end.date, end.time);
  const FreeTimeGrid shape = FreeTimeGrid::Make(SessionHour(start_hour, start, first),
                                                SessionHour(end_hour, end, last), unit);
  BusyGrid grid(shape, first.date, DayCount(first.date, last.date));
  std::vector<bool> taken(static_cast<size_t>(grid.Days()));
  for (int32_t d = 0; d < grid.Days(); ++d) {
    taken[d] = TakesDay(day_type, grid.DayAt(d));
    if (!taken[d]) grid.MarkDay(d);
  }
  CScriptObject* calendar = GetSharedCalendar();
  for (const std::vector<int32_t>* members : {&users, &facilities}) {
    for (int32_t member : *members) MarkMember(calendar, member, grid, taken, shape.unit);
  }

  CValueCollection& list = ClearFreeTimes();
  const int32_t length = term > 0 ? term * (60 / shape.unit) : 0;
  if (length <= 0) return;
  int32_t found = 0;
  for (int32_t d = 0; d < grid.Days(); ++d) {
    int32_t slot = 0;
    while (slot + length <= shape.slots_per_day) {
      const int32_t busy = grid.FirstBusy(d, slot, slot + length);
      if (busy < 0) {
        AppendWindow(list, grid.DayAt(d), shape.MinutesAt(slot), shape.MinutesAt(slot + length));
        ++found;
        slot += length;
      } else {
        slot = busy + 1;
      }
      if (max_count > 0 && found >= max_count) return;
    }
  }
}

// --- entry from free times ---------------------------------------------------------------

int32_t InsertEventsFromFreeTimes(const std::vector<int32_t>& slots, const EventTexts& texts,
                                  int32_t private_flag, int32_t temporary,
                                  const std::vector<int32_t>& users,
                                  const std::vector<int32_t>& facilities) {
  if (slots.empty()) throw kErrorNoFreeTime;
  CheckEntryAccess(users);
  // Every pick must name a window of the list before anything is made.
  const CValueCollection* list = FindFreeTimes();
  const int64_t values = list ? list->GetCount() : 0;
  for (int32_t slot : slots) {
    if (slot < 0 || 3 * static_cast<int64_t>(slot) + 2 >= values) throw kErrorNoFreeTime;
  }
  struct Window {
    CDate day;
    CTimeOfDay start;
    CTimeOfDay end;
    int32_t id = 0;
  };
  std::vector<Window> made;
  for (int32_t slot : slots) {
    made.push_back({list->GetAt(3 * slot).AsDate(), list->GetAt(3 * slot + 1).AsTime(),
                    list->GetAt(3 * slot + 2).AsTime()});
  }
  // Windows are the session zone's; the calendar keeps server-zone moments.
  // A window that ends at midnight ends at 24:00 of its start's day.
  const auto keys_of = [](const Window& window, CValueList& keys) {
    const CDateTime start = SessionToServer(window.day, window.start);
    CDateTime end;
    if (window.end.hour == 24) {
      CDate next = window.day;
      next.NextDay();
      end = SessionToServer(next, CTimeOfDay::Midnight());
    } else {
      end = SessionToServer(window.day, window.end);
    }
    if (end.date.Compare(start.date) > 0 && end.time.Compare(CTimeOfDay::Midnight()) == 0) {
      end.date.PrevDay();
      end.time.Set(24, 0, 0, 0);
    }
    keys.Add(DateTimeValue(start));
    keys.Add(DateTimeValue(end));
  };
  for (Window& window : made) {
    CValueList keys;
    keys_of(window, keys);
    // Candidates are announced once, as the temporary event they make.
    window.id = InsertCalendarEvent(false, keys, texts, private_flag, users, facilities, 0,
                                    temporary ? 0 : 1);
  }
  if (temporary) {
    CObjectCollection& events = EventList();
    for (const Window& window : made) {
      CScriptObject* record = events.Get(window.id);
      if (!record) continue;
      record->SetProperty("Temporary", CValue::True);
      record->SetProperty("Date", DateValue(window.day));
      CValueCollection* ids = GetValueCollection(
          GetChildObject(record, "TempEvents", kInterfaceValueCollection, "Items"));
      if (!ids) throw kErrorObjectNotFound;
      for (const Window& candidate : made) {
        if (!ids->Add(CValue(candidate.id))) throw kErrorObjectNotCreated;
      }
    }
    // Told once the candidates are marked, so the notice says what it is.
    CValueList keys;
    keys_of(made.front(), keys);
    NotifyCalendarEntry(GetSharedCalendar(), made.front().id, keys, 0);
  }
  CNameValueList& parameters = GetRequestParameters();
  CNameValuePair* first_date = parameters.Find("FirstDate");
  if (!first_date) first_date = parameters.AddNamed("FirstDate");
  first_date->value.SetDate(made.front().day);
  return made.front().id;
}

// --- fixing a temporary event -----------------------------------------------------------

void FixTempEvent(const CDate&, int32_t chosen_id, int32_t notify) {
  CObjectCollection& events = EventList();
  CScriptObject* chosen = events.Contains(chosen_id) ? events.Get(chosen_id) : nullptr;
  if (!chosen) throw kErrorObjectNotFound;
  CValueCollection* candidates = GetValueCollection(chosen->GetObject("TempEvents"));
  if (!candidates) throw kErrorNoCandidates;
  std::vector<int32_t> users;
  GetEventUserIds(chosen, users);
  CheckMemberChangeAccess(chosen, users);

  chosen->ResetProperty("Temporary");
  CScriptObject* calendar = GetSharedCalendar();
  CCalendarIndex* index = GetCalendarIndex(calendar);
  if (!index) throw kErrorObjectNotFound;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < candidates->GetCount(); ++i) ids.push_back(candidates->GetAt(i).AsInt());
  for (int32_t id : ids) {
    if (id == chosen_id || !events.Contains(id)) continue;
    CScriptObject* candidate = events.Get(id);
    if (!candidate) continue;
    index->Remove(DateValue(candidate->GetProperty("Date").AsDate()), id);
  }
  chosen = events.Get(chosen_id);
  if (!chosen) throw kErrorObjectNotFound;
  chosen->RemoveObject("TempEvents");
  const CDate day = chosen->GetProperty("Date").AsDate();
  CScriptObject* view = GetSharedEvent(calendar, DateValue(day), chosen_id);
  StampModified(view->GetObject("Inner"));
  if (!notify) return;
  // The view's times are the session zone's; notices take the key's.
  const CDateTime& start = view->GetProperty("SetTime").AsDateTime();
  const CDateTime& end = view->GetProperty("EndTime").AsDateTime();
  CValueList keys;
  keys.Add(DateTimeValue(SessionToServer(start.date, start.time)));
  keys.Add(DateTimeValue(SessionToServer(end.date, end.time)));
  NotifyCalendarFix(calendar, chosen_id, keys, ids);
}

CObjectCollection& EventList() {
  COffice* root = GetRoot();
  auto* record = dynamic_cast<CStoreObject*>(root ? root->GetObject("Calendar") : nullptr);
  CObjectCollection* events =
      record ? GetObjectCollection(record->GetRelation("EventList")) : nullptr;
  if (!events) throw kErrorObjectNotFound;
  return *events;
}

CCalendarEventList* OpenDayList(CScriptObject* calendar, const CDate& day) {
  CCalendarIndex* index = GetCalendarIndex(calendar);
  return index ? dynamic_cast<CCalendarEventList*>(index->OpenRowSet(DateValue(day))) : nullptr;
}
