/*
 * Narrows the calendar's day lists to the events that involve one user or facility, the one whose
 * id GetSearchValue returns, and searches a range of such days. Pages set names, dates and search
 * options through SetProperty and SetObject, then call OpenDay, which either opens one filtered
 * day or hands over to RunSearch. Both ways go through OpenFilteredDay and the one list behind
 * GetEventList, so opening a day replaces what an earlier walk was reading. The options must be in
 * place before OpenDay is called.
 */
#include "modules/schedule/office_calendar/shared_calendar_map.h"

#include <cstdint>
#include <cstring>

#include "framework/office/access.h"
#include "framework/office/office.h"
#include "modules/schedule/base/event_privacy.h"
#include "store/file/class_registry.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/values/value_collection.h"

namespace {

TClassFactory<CSharedCalendarMap> factory("SharedCalendarMap");

// Find gives a position, so 0 is a hit; a missing collection holds nothing.
bool Holds(CValueCollection* values, const CValue& value) {
  return values && values->Find(value) >= 0;
}

// The type is checked too: a text "1" does not equal the integer 1 here.
bool IsInteger(const CValue& value, int32_t integer) {
  return value.GetType() == CValue::kInt && value.AsInt() == integer;
}

}  // namespace

CSharedCalendarMap::CSharedCalendarMap(CObjectDatabase* database)
    : CCalendarMap(database),
      shared_view_(this),
      search_(&shared_view_),
      clash_list_(this) {
  conflict_marker_.AssignUTF16(u"X");
  conflict_text_.AssignUTF16(u"overlaps");
  // The office calendar's day lists always show their overlaps.
  GetEventList().SetConflictState(CCalendarEventList::kConflictsDue);
}

CSharedCalendarMap::~CSharedCalendarMap() = default;

// --- script surface ----------------------------------------------------------------

int32_t CSharedCalendarMap::SetObject(const char* name, CScriptObject* object) {
  IdList* list = nullptr;
  if (NameEquals(name, "Users")) {
    list = &users_;
  } else if (NameEquals(name, "Facilities")) {
    list = &facilities_;
  } else {
    return CCalendarMap::SetObject(name, object);
  }
  // The old list goes first, so an object that is no value collection leaves the list empty and
  // unset and returns 0. An empty collection also leaves no values, but counts as set and returns
  // 1.
  list->set = false;
  list->values.clear();
  CValueCollection* values = GetValueCollection(object);
  if (!values) return 0;
  list->set = true;
  const int32_t count = values->GetCount();
  list->values.reserve(static_cast<size_t>(count > 0 ? count : 0));
  for (int32_t i = 0; i < count; ++i) list->values.emplace_back(values->GetAt(i));
  return 1;
}

CScriptObject* CSharedCalendarMap::GetObject(const char* name) {
  if (NameEquals(name, "SearchItems")) return &search_.GetItems();
  return CCalendarMap::GetObject(name);
}

void CSharedCalendarMap::SetProperty(const char* name, const CValue& value) {
  if (NameEquals(name, "NoPrivate")) {
    no_private_ = value.AsInt();
    // Any value but the integer 1 forgets the viewer, so a page that sends both must set "LID"
    // after "NoPrivate".
    if (!IsInteger(value, 1)) viewer_id_.Clear();
  } else if (NameEquals(name, "LID")) {
    viewer_id_.Assign(value);
  } else if (NameEquals(name, "PeriodStart")) {
    period_start_ = IsDateValue(value) ? value.AsDate() : CDate::Null();
  } else if (NameEquals(name, "PeriodDays")) {
    // Only this branch passes the period on, with the start stored so far; "PeriodStart" therefore
    // has to be set before "PeriodDays".
    SetPeriod(period_start_, value.AsInt());
  } else if (NameEquals(name, "ConflictString")) {
    conflict_marker_ = value.AsUString();
  } else if (NameEquals(name, "ConflictText")) {
    conflict_text_ = value.AsUString();
  } else if (NameEquals(name, "SearchText")) {
    search_.SetText(value);
  } else if (NameEquals(name, "SearchSetDate")) {
    search_.SetSetDate(value.AsDate());
  } else if (NameEquals(name, "SearchEndDate")) {
    search_.SetEndDate(value.AsDate());
  } else if (NameEquals(name, "Rows")) {
    search_.SetRows(value.AsInt());
  } else if (NameEquals(name, "IDCheck")) {
    search_.SetIdCheck(value.AsInt());
  } else if (NameEquals(name, "SearchAll")) {
    search_.SetMatchAll(value.AsInt());
  } else if (NameEquals(name, "Position")) {
    search_.SetPosition(value.AsInt());
  } else if (NameEquals(name, "AddSearchItem")) {
    search_.GetItems().Add(value);
  } else {
    CCalendarMap::SetProperty(name, value);
  }
}

// --- the filtered day ------------------------------------------------------------------

CScriptObject* CSharedCalendarMap::GetMember(const CValue& key, int32_t member_id) {
  CScriptObject* view = CCalendarMap::GetMember(key, member_id);
  if (!view) return nullptr;
  CScriptObject* record = view->GetObject("Inner");
  return record && !MayReadEvent(*record) ? nullptr : view;
}

CScriptObject* CSharedCalendarMap::OpenDay(const CValue& value) {
  if (!IsDateValue(value)) return nullptr;
  // During a search the given date only has to be a date value; the days come from "SearchSetDate"
  // and "SearchEndDate".
  if (search_.IsActive()) return RunSearch();
  return OpenFilteredDay(value.AsDate());
}

CScriptObject* CSharedCalendarMap::OpenFilteredDay(const CDate& day) {
  // With no id to show, the day stays unfiltered. With one, a day inside the period is served by
  // OpenPeriodDay, and a negative position falls through to loading and filtering the day below.
  if (!GetSearchValue().IsEmpty()) {
    const int32_t position = PeriodDayOf(day);
    if (position >= 0) return OpenPeriodDay(position);
  }
  CValue date;
  date.SetDate(day);
  CScriptObject* list = CCalendarMap::OpenDay(date);
  if (!list || GetSearchValue().IsEmpty()) return list;
  // Looked up once for the whole day, since the answer is the same for each entry.
  const bool shows_user = ShowsUser();
  GetEventList().RemoveIf(
      [this, shows_user](CSpotEntry& entry) { return !KeepsInDay(entry, shows_user); });
  return list;
}

// An entry whose record cannot be loaded stays: the list's walks pass over
// it anyway.
bool CSharedCalendarMap::KeepsInDay(CSpotEntry& entry, bool shows_user) {
  CPersistentObject* record = entry.GetObject(GetDatabase());
  if (!record) return true;
  const CValue& shown = GetSearchValue();
  CValueCollection* users = GetValueCollection(record->GetObject("Users"));
  // With "NoPrivate", a private event the viewer may not read leaves the
  // day list; without it, its line shows only the time (WriteEventLink).
  if (Holds(users, shown)) {
    const bool hidden = no_private_ != 0 && !viewer_id_.IsEmpty() &&
                        !MayReadEvent(*record, viewer_id_.AsInt());
    if (!hidden) return true;
  }
  // A user's id is no facility's: ids are never reused.
  if (shows_user) return false;
  return Holds(GetValueCollection(record->GetObject("Facilities")), shown);
}

// False also covers an id that is not positive or has no loaded object; KeepsInDay then tries the
// record's facilities as well as its users.
bool CSharedCalendarMap::ShowsUser() {
  COffice* root = GetRoot();
  const int32_t id = GetSearchValue().AsInt();
  if (!root || id <= 0) return false;
  CPersistentObject* shown = root->GetOfficeEntry().database.GetLoadedObject(id);
  return shown && std::strcmp(shown->GetClassName(), "User") == 0;
}

// --- the schedule search -------------------------------------------------------------------

CScheduleSearch* CSharedCalendarMap::RunSearch() {
  search_.ClearResults();
  const CDate& from = search_.GetSetDate();
  const CDate& to = search_.GetEndDate();
  // An invalid date never reaches the other one by stepping.
  if (!from.IsValid() || !to.IsValid()) return &search_;
  // Rows 10 and Position 20 give a limit of 30: the 31st result proves that a next page exists and
  // ends the search. The sum is taken in 64 bits so that large settings cannot overflow it.
  const int64_t limit = int64_t{search_.GetRows()} + search_.GetPosition();
  int64_t count = 0;
  CCalendarEventList& list = GetEventList();
  for (CDate day = from; day.Compare(to) <= 0;) {
    OpenFilteredDay(day);
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      CSpotEntry& entry = *list.GetEntry(i);
      CPersistentObject* record = entry.GetObject(GetDatabase());
      if (!record || !search_.Accepts(record)) continue;
      // Every result so far counts, not only those from Position on: a
      // later page runs the same search and skips the same results.
      if (search_.GetIdCheck() != 0 && search_.HoldsEvent(entry.GetObjectId())) continue;
      search_.AddResult(entry, day);
      if (++count > limit) {
        search_.SetIsNext(1);
        return &search_;
      }
    }
    // Leaving before the step keeps a search that ends on the last possible date from failing in
    // NextDay, which would discard its results.
    if (day.Compare(to) == 0) break;
    if (!day.NextDay()) {
      search_.ClearResults();
      break;
    }
  }
  return &search_;
}
