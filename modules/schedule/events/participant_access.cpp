/*
 * Decides whether the current user may touch the calendars of an event's participants, and reads
 * an event's member ids. CheckCalendarDenyFull does the work: one pass over the ids counts the
 * members and collects those who refuse, and only then does the mode decide whether to throw. The
 * other checks choose the ids, the mode and the error code, taking the present participants from
 * the event through GetEventUserIds.
 */
#include "modules/schedule/events/participant_access.h"

#include <algorithm>

#include "framework/cgi/request_parameters.h"
#include "framework/files/error_detail.h"
#include "framework/office/office.h"
#include "modules/schedule/base/schedule_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/values/value_collection.h"

namespace {

CObjectCollection* OfficeList(COffice* root, const char* name) {
  return root ? GetObjectCollection(root->GetObject(name)) : nullptr;
}

bool Holds(CObjectCollection* list, int32_t id) { return list && list->Contains(id); }

// The per-user calendar records, when the office has any; a check makes
// nothing.
CMapIndex* FindCalendarUsers(COffice* root) {
  CScriptObject* calendar = root ? root->GetObject("Calendar") : nullptr;
  CScriptObject* users = calendar ? calendar->GetObject("Users") : nullptr;
  return users ? static_cast<CMapIndex*>(users->GetInterface(kInterfaceMapIndex)) : nullptr;
}

// A missing record or a record without "Access" counts as open; only a nonzero "DenyFull" refuses.
bool CalendarRefuses(CMapIndex* calendars, int32_t id) {
  if (!calendars) return false;
  CScriptObject* record = calendars->OpenRowSet(CValue(id));
  CScriptObject* access = record ? record->GetObject("Access") : nullptr;
  return access && access->GetProperty("DenyFull").AsInt() != 0;
}

// Appends without clearing, so a caller that wants only this event's ids passes an empty vector.
void AppendIds(CScriptObject* event, const char* name, std::vector<int32_t>& ids) {
  CScriptObject* child = event ? event->GetObject(name) : nullptr;
  CValueCollection* values = GetValueCollection(child);
  if (!values) return;
  for (int32_t i = 0; i < values->GetCount(); ++i) ids.push_back(values->GetAt(i).AsInt());
}

bool Contains(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The ids of `from` that `other` lacks, in the order of `from`.
std::vector<int32_t> Without(const std::vector<int32_t>& from, const std::vector<int32_t>& other) {
  std::vector<int32_t> rest;
  for (int32_t id : from) {
    if (!Contains(other, id)) rest.push_back(id);
  }
  return rest;
}

}  // namespace

void CheckCalendarDenyFull(const std::vector<int32_t>& ids, DenyMode mode, int error_code) {
  COffice* root = GetRoot();
  const int32_t me = root ? root->GetCurrentUserId() : 0;
  CObjectCollection* users = OfficeList(root, "Users");
  CObjectCollection* groups = OfficeList(root, "Groups");
  CMapIndex* calendars = FindCalendarUsers(root);
  size_t members = 0;
  std::vector<int32_t> refusing;
  for (int32_t id : ids) {
    // Skipping unknown ids before the count matters for kAll: with {a, 999} and a refusing, 1 of 1
    // refuses and the check fails.
    if (!Holds(users, id) && !Holds(groups, id)) continue;
    ++members;
    // Comes after the count, so a current user among the ids keeps kAll from failing: of {a, b,
    // me} at most 2 of 3 can refuse.
    if (id == me) continue;
    if (CalendarRefuses(calendars, id)) refusing.push_back(id);
  }
  // Must come before the comparison below, where an empty list under kAll would give 0 == 0 and
  // throw.
  if (refusing.empty()) return;
  if (mode == DenyMode::kAll && refusing.size() != members) return;
  for (int32_t id : refusing) GetErrorDetail().AddValue("ErrorUID", CValue(id));
  throw error_code;
}

void CheckEntryAccess(const std::vector<int32_t>& ids) {
  CheckCalendarDenyFull(ids, DenyMode::kAny, kErrorEntryRefused);
}

void CheckMemberChangeAccess(CScriptObject* event, const std::vector<int32_t>& new_ids) {
  std::vector<int32_t> current;
  GetEventUserIds(event, current);
  // The whole present list is judged first, so an outsider gets this code even when the change
  // also adds or removes someone who refuses. Reordering the same ids leaves both differences
  // below empty.
  CheckCalendarDenyFull(current, DenyMode::kAll, kErrorEveryoneRefuses);
  CheckCalendarDenyFull(Without(new_ids, current), DenyMode::kAny, kErrorAddedRefuses);
  CheckCalendarDenyFull(Without(current, new_ids), DenyMode::kAny, kErrorRemovedRefuses);
}

void CheckEventMembersAccess(CScriptObject* event) {
  std::vector<int32_t> current;
  GetEventUserIds(event, current);
  CheckCalendarDenyFull(current, DenyMode::kAny, kErrorDeleteRefused);
}

void GetEventUserIds(CScriptObject* event, std::vector<int32_t>& ids) {
  AppendIds(event, "Users", ids);
}

void GetEventFacilityIds(CScriptObject* event, std::vector<int32_t>& ids) {
  AppendIds(event, "Facilities", ids);
}
