/*
 * Keeps each participant's list of calendar notices in step with what happens to an event. A
 * notifier settles which occurrence to report, reads the event's participants, and then gives
 * other office users a filled notice record while the acting user's own notice is, in most cases,
 * dropped. FindNoticeOccurrence does the search and also leaves the occurrence's start, in session
 * time, in the request parameter "FirstDate"; the delete notifier is handed the event and day
 * instead. Records taken off a list as dropped or expired go to a recycle list, and
 * NewNoticeRecord draws on that before it creates another, so FillNotice has to write every
 * property anew.
 */
#include "modules/schedule/events/calendar_notify.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/office/office.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "store/base/store_errors.h"
#include "store/file/class_registry.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_collection.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"
#include "store/records/record.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// UserNotices names the same class for the relation that holds a user's notices, so the two texts
// have to stay equal.
TClassFactory<CCalendarNotifyList> notify_list_factory("CalendarNotifyList");

// A series' occurrence is looked for this many days after its first date.
constexpr int32_t kOccurrenceSearchDays = 61;

// These texts are stored as a notice's "Type", and three of them also name the integers in a
// user's "Notify" record. Decline and Fix are never looked up there: a decline follows the user's
// "Modify" setting and a fix follows "Entry".
constexpr const char* kEntry = "Entry";
constexpr const char* kModify = "Modify";
constexpr const char* kDecline = "Decline";
constexpr const char* kDelete = "Delete";
constexpr const char* kFix = "Fix";

COffice& Root() {
  COffice* root = GetRoot();
  if (!root) throw kErrorObjectNotFound;
  return *root;
}

CScriptObject* CalendarRoot() {
  CScriptObject* root = Root().GetObject("Calendar");
  if (!root) throw kErrorObjectNotFound;
  return root;
}

// Like the two helpers above, it turns a missing object into an error, so callers use the result
// without a check.
CObjectCollection* Collection(CScriptObject* object) {
  CObjectCollection* collection = GetObjectCollection(object);
  if (!collection) throw kErrorObjectNotFound;
  return collection;
}

CScriptObject* NotifyItems() {
  return GetChildObject(CalendarRoot(), "NotifyItems", kInterfaceObjectCollection, "List");
}

// Notices no longer in use wait here. They remain members of the "NotifyItems" collection, which
// is why a reused one is not added to it again.
CObjectCollection* Recycle() {
  return Collection(GetRelationObject(CalendarRoot(), "NotifyRecycle", 2, "Calendar", "Relation"));
}

CScriptObject* UserNotices(CScriptObject* user_calendar) {
  return GetRelationObject(user_calendar, "NotifyEvents", 2, "Profile", "CalendarNotifyList");
}

void Append(CScriptObject* notices, CScriptObject* notice) {
  if (Collection(notices)->Add(notice) == 0) throw kErrorObjectNotCreated;
}

// The result is a copy of its own, so it stays good while later property reads overwrite the value
// they share.
CValue TextOf(const CValue& value) {
  CValue text;
  text.SetText(value.AsText());
  return text;
}

// The ids of the event's participants; false when "Users" is no value
// collection.
bool ParticipantsOf(CScriptObject* event, std::vector<int32_t>& ids) {
  // Ids are appended without clearing the vector, so callers pass an empty one. An event with an
  // empty collection still gives true.
  CValueCollection* users = GetValueCollection(event->GetObject("Users"));
  if (!users) return false;
  for (int32_t i = 0; i < users->GetCount(); ++i) ids.push_back(users->GetAt(i).AsInt());
  return true;
}

bool Holds(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Who is acting and who may be notified, for one notifier's run.
class Audience {
 public:
  // An acting id of 0 means nobody is acting, and IsActing is then false for everyone. Without a
  // "Users" collection nobody counts as an office user, so no one is notified.
  Audience()
      : acting_(Root().GetCurrentUserId()),
        users_(GetObjectCollection(Root().GetObject("Users"))) {}

  bool IsActing(int32_t user_id) const { return acting_ != 0 && user_id == acting_; }
  bool IsOfficeUser(int32_t user_id) const { return users_ && users_->Contains(user_id); }
  // The acting user's "Name" as a text value.
  static CValue ActingName() {
    CScriptObject* user = Root().GetCurrentUser();
    return TextOf(user ? user->GetProperty("Name") : CValue::Null);
  }

 private:
  int32_t acting_;
  CObjectCollection* users_;
};

// Whether the user's preference record switches the kind off: the record
// is there and the kind's integer is 0.
bool SwitchedOff(CScriptObject* user_calendar, const char* kind) {
  CScriptObject* preferences = user_calendar->GetObject("Notify");
  return preferences && preferences->GetProperty(kind).AsInt() == 0;
}

// Refills the user's notice of the event, or a fresh one, and puts it at
// the end of the user's list.
void ReplaceNotice(CScriptObject* user_calendar, const CNoticeOccurrence& found,
                   CScriptObject* event, const char* kind, const CValue& user) {
  // The old notice leaves its place before it is refilled, so the change moves to the end of the
  // list instead of standing there twice. Only the first notice found for the event is taken.
  CScriptObject* notices = UserNotices(user_calendar);
  CScriptObject* notice = TakeNoticeOfEvent(notices, event->GetId());
  if (!notice) notice = NewNoticeRecord();
  FillNotice(notice, event, found.day, kind, found.repeats, user);
  Append(notices, notice);
}

void AppendNewNotice(CScriptObject* user_calendar, const CNoticeOccurrence& found,
                     const char* kind, bool repeats, const CValue& user) {
  // No earlier notice of the event is looked for here. The repeats flag is passed apart from the
  // occurrence because a fixed event is reported as a single one even when the search says
  // otherwise.
  CScriptObject* notices = UserNotices(user_calendar);
  CScriptObject* notice = NewNoticeRecord();
  FillNotice(notice, found.event, found.day, kind, repeats, user);
  Append(notices, notice);
}

// A time of the event, joined with the notice's day in the session zone and
// taken to the server zone; the event's value as it is without a time.
CValue ServerTimeOf(const CValue& value, const CDate& day) {
  // Only the time of day is kept. With a session nine hours ahead of the server, 08:00 becomes
  // 23:00 and the step back to the previous date is dropped. The day is still needed, since a
  // zone's offset can differ by date.
  CValue result;
  const bool has_time = value.GetType() == CValue::kTime || value.GetType() == CValue::kDateTime;
  if (!has_time || !value.AsTime().IsValid()) {
    result.Assign(value);
    return result;
  }
  result.SetTime(SessionToServer(day, value.AsTime()).time);
  return result;
}

// The event is read after the change, so former must hold the participants from before it. With
// former 1, 2, 3, present 2, 3, 4 and user 2 acting: 1 gets a Delete notice, 2 loses their own, 3
// gets one of the given kind and 4 gets an Entry, each subject to that user's settings.
void NotifyCalendarChange(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                          const std::vector<int32_t>& former, const char* kind) {
  const CNoticeOccurrence found = FindNoticeOccurrence(calendar, event_id, keys);
  std::vector<int32_t> now;
  if (!found.event || !ParticipantsOf(found.event, now)) return;
  const CValue modifier = TextOf(found.event->GetProperty("Modifier"));
  const Audience audience;

  // Those who left the event.
  for (int32_t user_id : former) {
    if (!audience.IsOfficeUser(user_id) || Holds(now, user_id)) continue;
    CScriptObject* user_calendar = GetUserCalendar(user_id);
    if (audience.IsActing(user_id)) {
      DropOwnNotice(user_calendar, event_id);
    } else if (!SwitchedOff(user_calendar, kDelete)) {
      ReplaceNotice(user_calendar, found, found.event, kDelete, modifier);
    }
  }
  // Those who take part now, new or staying.
  for (int32_t user_id : now) {
    if (!audience.IsOfficeUser(user_id)) continue;
    const bool is_new = !Holds(former, user_id);
    if (audience.IsActing(user_id)) {
      if (!is_new) DropOwnNotice(GetUserCalendar(user_id), event_id);
      continue;
    }
    CScriptObject* user_calendar = GetUserCalendar(user_id);
    if (SwitchedOff(user_calendar, is_new ? kEntry : kModify)) continue;
    if (is_new) {
      AppendNewNotice(user_calendar, found, kEntry, found.repeats, modifier);
    } else {
      ReplaceNotice(user_calendar, found, found.event, kind, modifier);
    }
  }
}

}  // namespace

// --- the steps ----------------------------------------------------------------------

CNoticeOccurrence FindNoticeOccurrence(CScriptObject* calendar, int32_t event_id,
                                       const CValueCollection& keys) {
  // The parameter is added even if the search then finds nothing.
  CNameValueList& parameters = GetRequestParameters();
  CNameValuePair* first_date = parameters.Find("FirstDate");
  if (!first_date) first_date = parameters.AddNamed("FirstDate");
  CNoticeOccurrence found;
  CCalendarIndex* index = GetCalendarIndex(calendar);
  if (!index) return found;

  // Two keys mean a single event, the first being its start in server time. Any other count is
  // read as a series with first date, limit date and start time, so at least three keys are needed
  // there.
  if (keys.GetCount() == 2) {
    const CDateTime& start = keys.GetAt(0).AsDateTime();
    found.day = start.date;
    // An untimed start shows the event at the present hour of its day.
    const CDateTime session = start.time.IsValid()
                                  ? ServerToSession(start.date, start.time)
                                  : CDateTime(start.date, GetScheduleRequestDateTime().time);
    first_date->value.SetDateTime(session);
    // The index is asked by session date while found.day stays the server date. A start at 23:00
    // on 4 May, seen nine hours ahead, is looked up on 5 May but reported with day 4 May.
    found.event = index->GetMember(DateValue(session.date), event_id);
    return found;
  }

  found.repeats = true;
  found.day = keys.GetAt(0).AsDate();
  const CDateTime session = ServerToSession(found.day, keys.GetAt(2).AsTime());
  // The first date need not hold an occurrence, for instance when the weekday of the series falls
  // later; then the days after it are tried.
  if ((found.event = index->GetMember(DateValue(session.date), event_id))) {
    first_date->value.SetDateTime(session);
    return found;
  }
  CDate day = session.date;
  // The day advances before each lookup, so the first pass tries the day after the first date.
  // From 1 March the last day tried is 1 May.
  for (int32_t i = 0; i < kOccurrenceSearchDays && day.NextDay(); ++i) {
    if (!(found.event = index->GetMember(DateValue(day), event_id))) continue;
    first_date->value.SetDateTime(CDateTime(day, session.time));
    // The hit was on a session date; FillNotice expects the server's.
    found.day = SessionToServer(day, session.time).date;
    return found;
  }
  // Nothing was found: the event is null though the day is set, so callers must test the event.
  return found;
}

// Whole days are compared, so an event that started earlier today still counts as current.
bool HasCurrentOccurrence(CScriptObject* event, const CValueCollection& keys) {
  const CDate today = GetScheduleRequestDateTime().date;
  const CValue& first = keys.GetAt(0);
  // A banner's date is compared as it stands, with no zone conversion.
  if (event->GetProperty("Banner").AsInt() != 0) return first.AsDate().Compare(today) >= 0;
  if (keys.GetCount() == 2) {
    const CDateTime& start = first.AsDateTime();
    return ServerToSession(start.date, start.time).date.Compare(today) >= 0;
  }
  // An open-ended series always has occurrences ahead.
  const CValue& limit = keys.GetAt(1);
  const bool has_limit = (limit.GetType() == CValue::kDate ||
                          limit.GetType() == CValue::kDateTime) &&
                         limit.AsDate().IsValid();
  if (!has_limit) return true;
  // The limit is a server date and needs the start time to become the session's. With a 23:00
  // start and a session nine hours ahead, a limit of 4 May reaches to 5 May.
  return ServerToSession(limit.AsDate(), keys.GetAt(2).AsTime()).date.Compare(today) >= 0;
}

bool IsNotPastDay(const CDate& day) {
  return day.Compare(GetScheduleRequestDateTime().date) >= 0;
}

// A recycled record still carries its former values, so the caller must pass it through FillNotice
// before listing it. If it cannot be taken off the recycle list, a new record is made.
CScriptObject* NewNoticeRecord() {
  CObjectCollection* recycle = Recycle();
  if (!recycle->IsEmpty()) {
    CScriptObject* notice = recycle->GetHead();
    if (notice && recycle->RemoveObject(notice)) return notice;
  }
  CScriptObject* items = NotifyItems();
  CScriptObject* notice = CreateObjectIn("Object", items);
  if (Collection(items)->Add(notice) == 0) throw kErrorObjectNotCreated;
  return notice;
}

// The walk ends as soon as a notice is removed, so the enumerator is not used on a changed list. A
// refused removal gives null, which callers treat as no notice.
CScriptObject* TakeNoticeOfEvent(CScriptObject* notices, int32_t event_id) {
  CObjectCollection* list = Collection(notices);
  CObjectEnumerator* walk = list->GetEnumerator();
  while (walk->HasNext()) {
    CScriptObject* notice = walk->Next();
    if (!notice || notice->GetProperty("EID").AsInt() != event_id) continue;
    return list->RemoveObject(notice) ? notice : nullptr;
  }
  return nullptr;
}

void DropOwnNotice(CScriptObject* user_calendar, int32_t event_id) {
  CScriptObject* notice = TakeNoticeOfEvent(UserNotices(user_calendar), event_id);
  if (notice && Recycle()->Add(notice) == 0) throw kErrorObjectNotCreated;
}

// Only the run of past notices at the head goes. With today 10 May and notices dated 8, 9, 12 and
// 7 May, the first two are recycled; the one of 12 May stops the walk and keeps the last one in
// place.
void PurgePastNotices(CScriptObject* notices) {
  const CDate today = GetScheduleRequestDate();
  CObjectCollection* list = Collection(notices);
  // Each pass takes one notice out, so the count bounds the walk.
  for (int32_t left = list->GetCount(); left > 0; --left) {
    CScriptObject* notice = list->GetHead();
    if (!notice || notice->GetProperty("Date").AsDate().Compare(today) >= 0) return;
    if (!list->RemoveObject(notice)) return;
    if (Recycle()->Add(notice) == 0) throw kErrorObjectNotCreated;
  }
}

void FillNotice(CScriptObject* notice, CScriptObject* event, const CDate& day, const char* kind,
                bool repeats, const CValue& user) {
  // Computed properties answer in one shared value: each is copied first.
  CValue value;
  notice->SetProperty("Date", DateValue(day));
  value = ServerTimeOf(event->GetProperty("SetTime"), day);
  notice->SetProperty("SetTime", value);
  // The start of a timed occurrence as an instant, so that every reader
  // sees it in their own zone, not the zone of whoever made the change.
  CValue start;
  // Untimed events and banners skip this and get an empty "Start".
  if (value.GetType() == CValue::kTime && value.AsTime().IsValid() &&
      event->GetProperty("Banner").AsInt() == 0) {
    // A single event's view holds its whole start in the acting session's
    // zone; a series' day here is the occurrence's server day.
    CDateTime moment(day, value.AsTime());
    // This may refer to the shared value, so no other property should be read until its date and
    // time have been used.
    const CValue& own = event->GetProperty("SetTime");
    if (!repeats && own.GetType() == CValue::kDateTime && own.AsDate().IsValid()) {
      const CDateTime session = own.AsDateTime();
      moment = SessionToServer(session.date, session.time);
      moment.SetZone(std::string());
    }
    // An invalid moment or one with a negative stamp leaves "Start" empty.
    const int32_t stamp = moment.IsValid() ? moment.GetTimeStamp() : -1;
    if (stamp >= 0) start.SetTimeStamp(stamp);
  }
  // Written even when empty, so a reused record does not keep the instant of its former event.
  notice->SetProperty("Start", start);
  // A decline tells the others why, in the decliner's own words.
  CValue note;
  // The text comes from the current request. Other kinds store an empty note, which clears an
  // earlier decline's reason.
  if (std::strcmp(kind, kDecline) == 0) note.Assign(GetRequestParameters().GetValue("UserNote"));
  notice->SetProperty("Note", note);
  value = ServerTimeOf(event->GetProperty("EndTime"), day);
  notice->SetProperty("EndTime", value);
  value.SetText(kind);
  notice->SetProperty("Type", value);
  notice->SetProperty("EID", CValue(event->GetId()));
  value.Assign(event->GetProperty("Title"));
  notice->SetProperty("Title", value);
  value.Assign(event->GetProperty("Banner"));
  notice->SetProperty("Banner", value);
  notice->SetProperty("Regular", repeats ? CValue::True : CValue::Null);
  value.Assign(event->GetProperty("Temporary"));
  notice->SetProperty("Temporary", value);
  notice->SetProperty("User", user);
  // The request's time is used, so all notices made in one request carry the same stamp.
  value.SetTimeStamp(Root().GetRequestTime());
  notice->SetProperty("TimeStamp", value);
}

// --- the notifiers ------------------------------------------------------------------

void NotifyCalendarEntry(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                         int32_t modify_flag) {
  // The search comes first because the later checks need the event it finds. A series or event
  // with no day left from today on is not announced.
  const CNoticeOccurrence found = FindNoticeOccurrence(calendar, event_id, keys);
  std::vector<int32_t> users;
  if (!found.event || !HasCurrentOccurrence(found.event, keys)) return;
  if (!ParticipantsOf(found.event, users)) return;
  const CValue creator = TextOf(found.event->GetProperty("Creator"));
  const Audience audience;
  for (int32_t user_id : users) {
    if (audience.IsActing(user_id) || !audience.IsOfficeUser(user_id)) continue;
    CScriptObject* user_calendar = GetUserCalendar(user_id);
    if (SwitchedOff(user_calendar, kEntry)) continue;
    PurgePastNotices(UserNotices(user_calendar));
    // The flag changes only the kind written in the notice; the setting tested above is "Entry"
    // either way.
    AppendNewNotice(user_calendar, found, modify_flag != 0 ? kModify : kEntry, found.repeats,
                    creator);
  }
}

void NotifyCalendarModify(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                          const std::vector<int32_t>& former_users) {
  NotifyCalendarChange(calendar, event_id, keys, former_users, kModify);
}

// Participants who stay get the Decline notice. A decliner who is the acting user only has their
// own notice of the event dropped.
void NotifyCalendarDecline(CScriptObject* calendar, int32_t event_id,
                           const CValueCollection& keys,
                           const std::vector<int32_t>& former_users) {
  NotifyCalendarChange(calendar, event_id, keys, former_users, kDecline);
}

// Participants, title and times are read from the event itself, so this has to run while the event
// can still be read.
void NotifyCalendarDelete(CScriptObject*, CScriptObject* event, const CDate& day,
                          int32_t repeats) {
  std::vector<int32_t> users;
  if (!event || !IsNotPastDay(day) || !ParticipantsOf(event, users)) return;
  const CValue actor = Audience::ActingName();
  const Audience audience;
  CNoticeOccurrence occurrence;
  occurrence.event = event;
  occurrence.day = day;
  occurrence.repeats = repeats != 0;
  for (int32_t user_id : users) {
    if (!audience.IsOfficeUser(user_id)) continue;
    CScriptObject* user_calendar = GetUserCalendar(user_id);
    if (audience.IsActing(user_id)) {
      DropOwnNotice(user_calendar, event->GetId());
    } else if (!SwitchedOff(user_calendar, kDelete)) {
      ReplaceNotice(user_calendar, occurrence, event, kDelete, actor);
    }
  }
}

// The ids name the candidates whose notices the fixed event replaces.
void NotifyCalendarFix(CScriptObject* calendar, int32_t event_id, const CValueCollection& keys,
                       const std::vector<int32_t>& candidate_ids) {
  const CNoticeOccurrence found = FindNoticeOccurrence(calendar, event_id, keys);
  std::vector<int32_t> users;
  if (!found.event || !HasCurrentOccurrence(found.event, keys)) return;
  if (!ParticipantsOf(found.event, users)) return;
  const CValue actor = Audience::ActingName();
  const Audience audience;
  for (int32_t user_id : users) {
    if (!audience.IsOfficeUser(user_id)) continue;
    CScriptObject* user_calendar = GetUserCalendar(user_id);
    // Done before the tests below, so the acting user and those who switched entries off also lose
    // their notices of the candidates.
    for (int32_t candidate : candidate_ids) DropOwnNotice(user_calendar, candidate);
    if (audience.IsActing(user_id) || SwitchedOff(user_calendar, kEntry)) continue;
    AppendNewNotice(user_calendar, found, kFix, false, actor);
  }
}

// The event's id serves as the field number in the "Read" record of the personal calendar, so
// reading an event again replaces its earlier time.
void StampEventRead(int32_t event_id) {
  CRecord* read =
      AsRecord(GetChildObject(GetPersonalCalendar(), "Read", kInterfaceRecord, "Record"));
  if (!read) throw kErrorObjectNotFound;
  CValue stamp;
  stamp.SetTimeStamp(Root().GetRequestTime());
  read->SetField(event_id, stamp);
}
