#include "modules/schedule/events/event_delete.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/event_change.h"
#include "modules/schedule/events/free_times.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_event_list.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/values/value_collection.h"

namespace {

constexpr const char* kEventFiles = "Event";

CCalendarIndex& IndexOf(CScriptObject* calendar) {
  CCalendarIndex* index = GetCalendarIndex(calendar);
  if (!index) throw kErrorObjectNotFound;
  return *index;
}

int32_t CurrentUserId() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUserId() : 0;
}

// The event's "Files" when it holds any.
CObjectCollection* NonEmptyFiles(CScriptObject* event) {
  CObjectCollection* files = GetObjectCollection(event->GetObject("Files"));
  return files && !files->IsEmpty() ? files : nullptr;
}

void QueueStoredFileRemoval(int32_t file_id) {
  GetRoot()->GetFileQueue().QueueRemove(kEventFiles, nullptr, file_id, 0);
}

// A selection naming one candidate: its id; 0 for "all", and for a text
// that reads as no nonzero decimal number.
int32_t SelectedCandidate(const CValue& selection) {
  if (selection.AsUString().CompareNoCase(u"all") == 0) return 0;
  const std::string text = selection.AsText();
  char* end = nullptr;
  const long id = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || id < INT32_MIN || id > INT32_MAX) return 0;
  return static_cast<int32_t>(id);
}

// --- the current event ----------------------------------------------------------------

struct CurrentSearch {
  CDateTime moment;
  int32_t unit;  // minutes a timed event without an end counts for
};

bool IsSet(CScriptObject* view, const char* name) {
  return view->GetProperty(name).AsInt() != 0;
}

// Whether the timed view runs at the moment: from its start (included) to
// its end (excluded). A series' view gives times of the list's day; one
// that ends before it starts ends on the next day.
bool RunsAt(CScriptObject* view, const CurrentSearch& search) {
  const CValue& set_value = view->GetProperty("SetTime");
  const CValue& end_value = view->GetProperty("EndTime");
  CDateTime start = set_value.AsDateTime();
  CDateTime end = end_value.AsDateTime();
  if (!start.IsValid() && !end.IsValid()) {
    start = CDateTime(search.moment.date, set_value.AsTime());
    end = CDateTime(search.moment.date, end_value.AsTime());
    if (start.time.IsValid() && end.time.IsValid() && end.time.Compare(start.time) < 0) {
      end.date.NextDay();
    }
  }
  if (!start.IsValid()) return false;
  if (!end.time.IsValid()) {
    // Shown as one row of the day view; the minutes carry into the hour
    // and, past midnight, into the next day.
    end = start;
    const int32_t minutes = start.time.hour * 60 + start.time.minute + search.unit;
    end.time.Set(minutes / 60 % 24, minutes % 60, 0, 0);
    if (minutes >= 24 * 60) end.date.NextDay();
  }
  return start.CompareFields(search.moment) <= 0 && end.CompareFields(search.moment) > 0;
}

}  // namespace

// --- deletions -------------------------------------------------------------------------

int32_t DeleteEvent(const CDate& date, int32_t id, int32_t notify) {
  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* view = GetSharedEvent(calendar, DateValue(date), id);
  CheckEventMembersAccess(view);
  if (notify) NotifyCalendarDelete(calendar, view, date, IsSet(view, "IsRegular") ? 1 : 0);
  RemoveEventFiles(view);
  return IndexOf(calendar).Remove(DateValue(date), id) != 0 ? 1 : 0;
}

int32_t DeleteRepeatingEvent(const CDate& date, int32_t id, const CValue& scope_text,
                             int32_t notify) {
  const int32_t scope = ScopeFromText(scope_text);
  if (scope == kScopeSeries) return DeleteEvent(date, id, 1);

  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* series = GetSharedEvent(calendar, DateValue(date), id);
  CheckEventMembersAccess(series);
  CScriptObject* record = series->GetObject("Inner");
  if (!record) throw kErrorUnexpected;
  StampModified(record);
  const CDate occurrence = SessionToServer(date, series->GetProperty("SetTime").AsTime()).date;
  if (notify) NotifyCalendarDelete(calendar, series, occurrence, 1);

  CCalendarIndex& index = IndexOf(calendar);
  if (scope == kScopeThis) {
    if (index.AddException(date, id, date) == 0) throw kErrorObjectNotFound;
    return 1;
  }
  // The calendar checks the shortened series against what it books.
  if (CScriptObject* booked = record->GetObject("Facilities")) {
    calendar->SetObject("Facilities", booked);
  }
  CDate limit = occurrence;
  if (!limit.PrevDay()) throw kErrorScheduleDate;
  // The cut removes the series when nothing is left before the date; a
  // series it does not find was not cut, which must not pass as done.
  if (index.SetLimit(date, id, limit) == 0) throw kErrorObjectNotFound;
  return 1;
}

int32_t DeleteTemporaryEvents(const CDate& date, int32_t id, const CValue& selection) {
  CObjectCollection& events = EventList();
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(date), id);
  CValueCollection* candidates = GetValueCollection(view->GetObject("TempEvents"));
  if (!candidates) throw kErrorNoCandidates;

  const int32_t chosen = SelectedCandidate(selection);
  if (chosen != 0) {
    // Only a candidate of this event: any other event of the calendar is
    // not this command's to delete.
    const CValue chosen_value(chosen);
    if (!candidates->Contains(chosen_value) || !events.Contains(chosen)) return 1;
    const CDate day = events.Get(chosen)->GetProperty("Date").AsDate();
    candidates->RemoveValue(chosen_value);
    DeleteEvent(day, chosen, 1);
    return 1;
  }
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < candidates->GetCount(); ++i) ids.push_back(candidates->GetAt(i).AsInt());
  for (int32_t candidate : ids) {
    if (!events.Contains(candidate)) continue;
    DeleteEvent(events.Get(candidate)->GetProperty("Date").AsDate(), candidate, 1);
  }
  return 1;
}

int32_t DeleteEventAttachment(const CDate& date, int32_t id, int32_t file_id) {
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(date), id);
  std::vector<int32_t> users;
  GetEventUserIds(view, users);
  CheckMemberChangeAccess(view, users);
  RemoveEventFile(view, file_id);
  return 1;
}

int32_t RemoveEventFile(CScriptObject* event, int32_t file_id) {
  CObjectCollection* files = NonEmptyFiles(event);
  if (!files || !files->Contains(file_id)) return 1;
  QueueStoredFileRemoval(file_id);
  files->Remove(file_id);
  return 1;
}

int32_t RemoveEventFiles(CScriptObject* event) {
  CObjectCollection* files = NonEmptyFiles(event);
  if (!files) return 1;
  CObjectEnumerator* members = files->GetEnumerator();
  while (members->HasNext()) {
    if (CScriptObject* file = members->Next()) QueueStoredFileRemoval(file->GetId());
  }
  return 1;
}

int32_t RemoveMyselfFromBannerEvent(int32_t id, const CDate& date) {
  const int32_t me = CurrentUserId();
  if (me == 0) throw kErrorUnexpected;
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(date), id);
  CScriptObject* record = view->GetObject("Inner");
  if (!record) throw kErrorUnexpected;
  std::vector<int32_t> users;
  GetEventUserIds(record, users);
  if (users.empty()) throw kErrorUnexpected;
  if (users.size() == 1) {
    if (users.front() != me) throw kErrorUnexpected;
    return DeleteEvent(date, id, 0);
  }
  CValue note;
  note.SetText("(Sync)");
  return DeclineBannerEvent(date, id, note);
}

// --- the current event ------------------------------------------------------------------

CScriptObject* FindCurrentEvent(int32_t user_id, const CDate& date, const CTimeOfDay& time,
                                int32_t hide_private, int32_t untimed, int32_t banner) {
  const CDateTime moment(date, time);
  if (!date.IsValid() || !time.IsValid()) return nullptr;
  COffice* root = GetRoot();
  CScriptObject* calendar_record = root ? root->GetObject("Calendar") : nullptr;
  CScriptObject* shared = calendar_record ? calendar_record->GetObject("SharedCalendar") : nullptr;
  if (!shared) return nullptr;

  const int32_t viewer = CurrentUserId();
  shared->SetProperty("SID", CValue(user_id));
  if (hide_private) {
    shared->SetProperty("NoPrivate", CValue(1));
    shared->SetProperty("LID", CValue(viewer));
  }
  CCalendarEventList* list = OpenDayList(shared, date);
  if (!list || list->GetCount() == 0) return nullptr;
  list->SetProperty("EndTime", CValue(1));

  const CurrentSearch search = {moment,
                                 RoundGridUnit(calendar_record->GetProperty("Unit").AsInt())};
  CScriptObject* found = FirstDayView(*list, [&](CScriptObject* view) {
    return IsSet(view, "Critical") && !IsSet(view, "Banner") && RunsAt(view, search);
  });
  if (!found && untimed) {
    found = FirstDayView(*list, [&](CScriptObject* view) {
      if (IsSet(view, "Critical") || IsSet(view, "Banner")) return false;
      return user_id == viewer || !IsSet(view, "Private");
    });
  }
  if (!found && banner) {
    found = FirstDayView(*list, [](CScriptObject* view) { return IsSet(view, "Banner"); });
  }
  if (!found) shared->SetProperty("NoPrivate", CValue(0));
  return found;
}
