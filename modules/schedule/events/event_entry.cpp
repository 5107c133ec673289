/*
 * Turns entry requests into event records filed in the shared calendar. The single, banner and
 * repeating entries each check access, build a key list of their own shape and end in InsertEvent,
 * which fills and stamps the record, files it under the key, attaches files and sends the notice
 * last. Step order matters: the member lists are stored, and where needed handed to the calendar,
 * before InsertByKey runs its clash check. Failures are thrown as error codes, so no step is
 * undone by hand.
 */
#include "modules/schedule/events/event_entry.h"

#include "framework/files/uploaded_files.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/base/store_errors.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

constexpr int32_t kRelationOwned = 2;
constexpr const char* kEventFiles = "Event";

COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  return *root;
}

CScriptObject* CalendarRecord() {
  CScriptObject* calendar = Root().GetObject("Calendar");
  if (!calendar) throw kErrorObjectNotFound;
  return calendar;
}

// The record behind an event view, or the record itself.
CScriptObject* RecordOf(CScriptObject* event) {
  CScriptObject* inner = event->GetObject("Inner");
  return inner ? inner : event;
}

// Empties the event's child `name` and appends the ids that `known` holds.
CValueCollection* FillIds(CScriptObject* event, const char* name,
                          const std::vector<int32_t>& ids,
                          std::initializer_list<const char*> known_lists) {
  CScriptObject* child =
      GetChildObject(RecordOf(event), name, kInterfaceValueCollection, "Items");
  CValueCollection* values = GetValueCollection(child);
  // Clearing first makes this a replacement: ids from an earlier call do not survive, and an empty
  // `ids` leaves an empty list.
  values->RemoveAll();
  std::vector<CObjectCollection*> lists;
  for (const char* list : known_lists) {
    if (CObjectCollection* collection = GetObjectCollection(Root().GetObject(list))) {
      lists.push_back(collection);
    }
  }
  for (int32_t id : ids) {
    // An id is taken from the first list that has it, and the break keeps one present in both from
    // being added twice. With ids {7, 99, 12}, 7 a user, 12 a group and 99 unknown, the result is
    // 7, 12.
    for (CObjectCollection* list : lists) {
      if (!list->Contains(id)) continue;
      if (!values->Add(CValue(id))) throw kErrorObjectNotCreated;
      break;
    }
  }
  return values;
}

// The event record's "Files", made as a "List" when missing.
CScriptObject* EventFiles(CScriptObject* record) {
  return GetChildObject(record, "Files", kInterfaceObjectCollection, "List");
}

// A new file object in the event's "Files" with the name and stamp.
CScriptObject* AddFileRecord(CScriptObject* files, const CValue& file_name, int32_t stamp) {
  CScriptObject* file = CreateObjectIn("Object", files);
  if (!GetObjectCollection(files)->Add(file)) throw kErrorObjectNotCreated;
  file->SetProperty("FileName", file_name);
  file->SetPropertyTimeStamp("TimeStamp", stamp);
  return file;
}

// The current user's draft file of that id; 501 when there is none or its
// file went elsewhere already (the move would fail at the commit, after the
// event was stored).
CScriptObject* DraftFile(int32_t id) {
  CScriptObject* personal = Root().GetObject("Personal");
  if (!personal) throw kErrorNotLoggedIn;
  CScriptObject* draft = personal->GetObject("Draft");
  CScriptObject* files = draft ? draft->GetObject("Files") : nullptr;
  if (!GetObjectCollection(files)) throw kErrorObjectNotFound;
  CScriptObject* file = GetCollectionMember(files, id, kInterfaceNamedLists);
  // AttachEventFiles resets the name of each draft it moves, so an id given twice, such as {5, 5},
  // passes here once and throws the second time.
  if (file->GetProperty("FileName").IsEmpty()) throw kErrorObjectNotFound;
  return file;
}

// The core sequence; `attach` runs after filing (single events' files).
template <class Attach>
int32_t InsertEvent(bool banner, const CValueCollection& keys, const EventTexts& texts,
                    int32_t private_flag, const std::vector<int32_t>& users,
                    const std::vector<int32_t>& facilities, int32_t notify_as_change,
                    int32_t notify, Attach attach) {
  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* record = CreateObjectIn("CalendarEvent", calendar);
  SetEventTexts(record, texts.event, texts.detail, texts.memo, private_flag);
  if (banner) record->SetProperty("Banner", CValue::True);
  const int32_t user_count = SetEventUsers(calendar, record, banner, users);
  const int32_t facility_count = SetEventFacilities(calendar, record, facilities);
  // The counts are of stored ids, not of ids passed in: users {99} with 99 unknown and no
  // facilities counts 0 and 0 and is refused here, before anything is filed.
  if (user_count == 0 && facility_count == 0) throw kErrorNoMembers;
  StampCreated(record);
  CCalendarIndex* index = GetCalendarIndex(calendar);
  // A result of 0 means the key did not file the record; the entry then stops before files are
  // attached or the event is listed.
  if (!index || index->InsertByKey(keys, record) == 0) throw kErrorObjectNotCreated;
  attach(record);
  // Both tests are needed: a banner also has two keys, and a series is told from a single event by
  // its seven.
  if (!banner && keys.GetCount() == 2) {
    CScriptObject* list =
        GetRelationObject(CalendarRecord(), "EventList", kRelationOwned, "Calendar", "RelationSet");
    CObjectCollection* events = GetObjectCollection(list);
    if (!events || !events->Add(record)) throw kErrorObjectNotCreated;
  }
  const int32_t id = record->GetId();
  if (notify) NotifyCalendarEntry(calendar, id, keys, notify_as_change);
  return id;
}

}  // namespace

int32_t InsertCalendarEvent(bool banner, const CValueCollection& keys, const EventTexts& texts,
                            int32_t private_flag, const std::vector<int32_t>& users,
                            const std::vector<int32_t>& facilities, int32_t notify_as_change,
                            int32_t notify) {
  return InsertEvent(banner, keys, texts, private_flag, users, facilities, notify_as_change,
                     notify, [](CScriptObject*) {});
}

int32_t InsertSingleEvent(const CDateTime& start, const CDateTime& end, const EventTexts& texts,
                          int32_t private_flag, const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities, const CUploadedFiles* uploads,
                          const std::vector<int32_t>& draft_ids) {
  if (!facilities.empty() && end.date.IsValid()) CheckAdvanceLimit(end.date);
  CheckEntryAccess(users);
  // From 3 May 22:00 to 4 May without an end time is refused; the same start ending on 3 May, or a
  // span with no start time, passes.
  if (start.date.Compare(end.date) != 0 && start.time.IsValid() && !end.time.IsValid()) {
    throw kErrorKeyEndTime;
  }
  PurgeExpiredEvents();
  CValueList keys;
  keys.Add(DateTimeValue(start));
  keys.Add(DateTimeValue(end));
  // Capturing by reference works because InsertEvent calls the function before it returns.
  return InsertEvent(false, keys, texts, private_flag, users, facilities, 0, 1,
                     [&](CScriptObject* record) { AttachEventFiles(record, uploads, draft_ids); });
}

int32_t InsertBannerEvent(const CDate& start, const CDate& end, const EventTexts& texts,
                          const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities) {
  CheckEntryAccess(users);
  CValueList keys;
  // Null times leave only the dates; the key still has two values, so the banner flag alone keeps
  // it out of "EventList".
  keys.Add(DateTimeValue(CDateTime(start, CTimeOfDay::Null())));
  keys.Add(DateTimeValue(CDateTime(end, CTimeOfDay::Null())));
  return InsertCalendarEvent(true, keys, texts, 0, users, facilities, 0, 1);
}

CScriptObject* EntryBannerEvent(const CDate& start, const CDate& end, const EventTexts& texts) {
  const int32_t user_id = Root().GetCurrentUserId();
  if (user_id == 0) throw kErrorNotLoggedIn;
  const CDate& last = end.IsValid() ? end : start;
  const int32_t id = InsertBannerEvent(start, last, texts, {user_id}, {});
  // The view is opened on the first day, so a banner from 6 to 8 May is answered as seen on 6 May.
  CValue key;
  key.SetDate(start);
  return GetSharedEvent(GetSharedCalendar(), key, id);
}

// Appends seven values in fixed order: first date, limit, start time, end time, pattern, day,
// second day. `keys` must come in empty, since the values are told apart by position.
void MakeRepeatKey(const CDate& first, const CDate& limit, const CValue& pattern, int32_t day,
                   const CTimeOfDay& start, const CTimeOfDay& end, CValueCollection& keys) {
  CValue value;
  value.SetDate(first);
  keys.Add(value);
  if (limit.IsValid()) {
    value.SetDate(limit);
    keys.Add(value);
  } else {
    // The null holds the limit's place; leaving it out would shift the five values after it.
    keys.Add(CValue::Null);
  }
  value.SetTime(start);
  keys.Add(value);
  value.SetTime(end);
  keys.Add(value);
  value.SetUString(pattern.AsUString());
  keys.Add(value);
  keys.Add(CValue(day));
  // For day 3, 22:00 to 2:00 gives 4, while 9:00 to 10:00 and 9:00 to 9:00 give 0, the strict
  // comparison leaving equal times on one day.
  keys.Add(CValue(end.Compare(start) < 0 ? day + 1 : 0));
}

int32_t InsertRepeatingEvent(const CDate& first, const CDate& limit, const CValue& pattern,
                             int32_t day, const CTimeOfDay& start, const CTimeOfDay& end,
                             const EventTexts& texts, int32_t private_flag,
                             const std::vector<int32_t>& users,
                             std::vector<int32_t> facilities) {
  if (!facilities.empty()) {
    if (CalendarRecord()->GetProperty("Regular").AsInt() != 0) {
      CheckAdvanceLimit(limit);
    } else {
      // Clears the function's own copy, taken by value. A series that named facilities but no
      // known participant then fails in InsertEvent for lack of members.
      facilities.clear();
    }
  }
  CheckEntryAccess(users);
  CValueList keys;
  MakeRepeatKey(first, limit, pattern, day, start, end, keys);
  return InsertCalendarEvent(false, keys, texts, private_flag, users, facilities, 0, 1);
}

int32_t AttachEventFiles(CScriptObject* record, const CUploadedFiles* uploads,
                         const std::vector<int32_t>& draft_ids) {
  COffice& root = Root();
  const int32_t stamp = root.GetRequestTime();
  // Uploads win: with even one, `draft_ids` is not looked at and the drafts stay untouched.
  if (uploads && uploads->GetCount() > 0) {
    CScriptObject* files = EventFiles(record);
    for (int32_t i = 0; i < uploads->GetCount(); ++i) {
      const CUploadedFile* upload = uploads->GetAt(i);
      // The client's file name is a label only: no path is made of it.
      CScriptObject* file = AddFileRecord(files, upload->value, stamp);
      root.GetFileOperations().QueueWriteFile(upload, kEventFiles, nullptr, file->GetId(), 0);
    }
    return 1;
  }
  if (draft_ids.empty()) return 1;
  const int32_t user_id = root.GetCurrentUserId();
  CScriptObject* files = EventFiles(record);
  for (int32_t id : draft_ids) {
    CScriptObject* draft = DraftFile(id);
    // The name must be copied before the resets below, which empty the draft and make DraftFile
    // refuse it from then on.
    CScriptObject* file = AddFileRecord(files, CValue(draft->GetProperty("FileName")), stamp);
    draft->ResetProperty("FileName");
    draft->ResetProperty("TimeStamp");
    root.GetFileQueue().QueueCopy("Personal", user_id, id, kEventFiles, file->GetId(), 0, true);
  }
  return 1;
}

int32_t SetEventUsers(CScriptObject* calendar, CScriptObject* event, bool banner,
                      const std::vector<int32_t>& ids) {
  CValueCollection* values = FillIds(event, "Users", ids, {"Users", "Groups"});
  const int32_t count = values->GetCount();
  // Users are handed over for banners only, while SetEventFacilities does it for every kind of
  // event.
  if (count > 0 && banner) {
    calendar->SetObject("Users", RecordOf(event)->GetObject("Users"));
  }
  return count;
}

int32_t SetEventFacilities(CScriptObject* calendar, CScriptObject* event,
                           const std::vector<int32_t>& ids) {
  CValueCollection* values = FillIds(event, "Facilities", ids, {"Facilities"});
  const int32_t count = values->GetCount();
  if (count > 0) calendar->SetObject("Facilities", RecordOf(event)->GetObject("Facilities"));
  return count;
}
