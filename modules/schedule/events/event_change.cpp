#include "modules/schedule/events/event_change.h"

#include <algorithm>
#include <set>

#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/maps/decline_member_info.h"
#include "store/base/store_errors.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/values/value_list.h"

namespace {

CValue WideText(const CValue& value) {
  CValue text;
  text.SetUString(value.AsUString());
  return text;
}

CCalendarIndex& IndexOf(CScriptObject* calendar) {
  CCalendarIndex* index = GetCalendarIndex(calendar);
  if (!index) throw kErrorObjectNotFound;
  return *index;
}

CScriptObject* RecordOf(CScriptObject* view) {
  CScriptObject* record = view->GetObject("Inner");
  if (!record) throw kErrorUnexpected;
  return record;
}

int32_t CurrentUserId() {
  COffice* root = GetRoot();
  return root ? root->GetCurrentUserId() : 0;
}

// A candidate of a temporary event is fixed or dropped as a whole, never
// changed on its own.
void RefuseTemporary(CScriptObject* record) {
  if (record->GetProperty("Temporary").AsInt() != 0) throw kErrorTemporary;
}

// The server date of an occurrence on the session date `date` at the
// session time `time` (an untimed event: the date itself).
CDate ServerDateAt(const CDate& date, const CTimeOfDay& time) {
  return SessionToServer(date, time).date;
}

// The server date of the occurrence of a series on the session date `date`
// that starts at the server time `start`.
CDate SeriesOccurrence(const CDate& date, const CTimeOfDay& start) {
  return ServerDateAt(date, ServerToSession(date, start).time);
}

// The occurrence that the event view stands for on `date`.
CDate ViewOccurrence(CScriptObject* view, const CDate& date) {
  return ServerDateAt(date, view->GetProperty("SetTime").AsTime());
}

// A series' key without its second day, which the calendar works out.
void MakeSeriesKey(const CDate& first, const CDate& limit, const CValue& pattern, int32_t day,
                   const CTimeOfDay& start, const CTimeOfDay& end, CValueList& keys) {
  keys.Add(DateValue(first));
  keys.Add(limit.IsValid() ? DateValue(limit) : CValue::Null);
  CValue value;
  value.SetTime(start);
  keys.Add(value);
  value.SetTime(end);
  keys.Add(value);
  value.SetUString(pattern.AsUString());
  keys.Add(value);
  keys.Add(CValue(day));
}

void MakeSpanKey(const CDateTime& start, const CDateTime& end, CValueList& keys) {
  keys.Add(DateTimeValue(start));
  keys.Add(DateTimeValue(end));
}

// --- in-place updates ----------------------------------------------------------------

enum class Revoke { kNone, kAtOccurrence, kOnDate };

struct InPlaceChange {
  const CDate& date;
  int32_t id;
  bool banner;
  const CValueCollection& keys;
  const EventTexts& texts;
  int32_t private_flag;
  const std::vector<int32_t>& users;
  const std::vector<int32_t>& facilities;
};

// Rewrites the record of (date, id) and moves its entry to the new key.
// A move the calendar does not make (the entry is of another kind than the
// key, or it is gone) is 501: the new texts and participants must not be
// stored at the old time.
template <class Attach>
void UpdateInPlace(const InPlaceChange& change, Revoke revoke, Attach attach) {
  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* view = GetSharedEvent(calendar, DateValue(change.date), change.id);
  CScriptObject* record = RecordOf(view);
  RefuseTemporary(record);
  if (revoke == Revoke::kAtOccurrence) {
    RevokeDeclinesAtOccurrence(view, change.date, change.id, change.users);
  } else if (revoke == Revoke::kOnDate) {
    RevokeDeclinesOnDate(change.date, change.id, change.users);
  }
  CheckMemberChangeAccess(record, change.users);
  SetEventTexts(record, change.texts.event, change.texts.detail, change.texts.memo,
                change.private_flag);
  std::vector<int32_t> former;
  GetEventUserIds(record, former);
  const int32_t user_count = SetEventUsers(calendar, view, change.banner, change.users);
  const int32_t facility_count = SetEventFacilities(calendar, view, change.facilities);
  if (user_count == 0 && facility_count == 0) throw kErrorNoMembers;
  StampModified(record);
  if (IndexOf(calendar).ChangeKey(DateValue(change.date), change.id, change.keys) == 0) {
    throw kErrorObjectNotFound;
  }
  attach(record);
  NotifyCalendarModify(calendar, change.id, change.keys, former);
}

// A single event: its caller has taken the declines back already.
void UpdateEventWithFiles(const InPlaceChange& change, const CUploadedFiles* uploads,
                          const std::vector<int32_t>& draft_ids) {
  UpdateInPlace(change, Revoke::kNone,
                [&](CScriptObject* record) { AttachEventFiles(record, uploads, draft_ids); });
}

void UpdateEvent(const InPlaceChange& change) {
  UpdateInPlace(change, Revoke::kAtOccurrence, [](CScriptObject*) {});
}

void UpdateBannerEvent(const InPlaceChange& change) {
  UpdateInPlace(change, Revoke::kOnDate, [](CScriptObject*) {});
}

// --- declines ----------------------------------------------------------------------------

enum class Occurrence { kSeriesStart, kDate, kViewStart };

// The current user leaves the event of (date, id); the decline of its
// occurrence is recorded with the note.
void DeclineAndLeave(const CDate& date, const CTimeOfDay& start, int32_t id, bool banner,
                     const CValueCollection& keys, const CValue& note, int32_t notify,
                     Occurrence occurrence) {
  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* view = GetSharedEvent(calendar, DateValue(date), id);
  CScriptObject* record = RecordOf(view);
  RefuseTemporary(record);
  std::vector<int32_t> users;
  std::vector<int32_t> facilities;
  GetEventUserIds(record, users);
  GetEventFacilityIds(record, facilities);
  CheckMemberChangeAccess(record, users);
  RemoveCurrentUserId(users);
  CDate day = date;
  if (occurrence == Occurrence::kSeriesStart) day = SeriesOccurrence(date, start);
  if (occurrence == Occurrence::kViewStart) day = ViewOccurrence(view, date);
  if (SetEventUsers(calendar, view, banner, users) == 0 && facilities.empty()) {
    throw kErrorNoMembers;
  }
  StampModified(record);
  CDeclineMemberInfo info;
  FillDeclineNote(info, note);
  IndexOf(calendar).AddDecline(date, id, day, info);
  if (notify) NotifyCalendarDecline(calendar, id, keys, users);
}

void DeclineAndLeaveSeries(const CDate& date, const CTimeOfDay& start, int32_t id,
                           const CValueCollection& keys, const CValue& note, int32_t notify) {
  DeclineAndLeave(date, start, id, false, keys, note, notify, Occurrence::kSeriesStart);
}

void DeclineAndLeaveBanner(const CDate& date, int32_t id, const CValueCollection& keys,
                           const CValue& note, int32_t notify) {
  DeclineAndLeave(date, CTimeOfDay(), id, true, keys, note, notify, Occurrence::kDate);
}

void DeclineAndLeaveSingle(const CDate& date, int32_t id, const CValueCollection& keys,
                           const CValue& note, int32_t notify) {
  DeclineAndLeave(date, CTimeOfDay(), id, false, keys, note, notify, Occurrence::kViewStart);
}

// The view's start and end, session-zone date-times, as server-zone ones.
void ViewSpanKey(CScriptObject* view, CValueList& keys) {
  const CDateTime& start = view->GetProperty("SetTime").AsDateTime();
  const CDateTime& end = view->GetProperty("EndTime").AsDateTime();
  MakeSpanKey(SessionToServer(start.date, start.time), SessionToServer(end.date, end.time), keys);
}

}  // namespace

int32_t ScopeFromText(const CValue& text) {
  const CUString& scope = text.AsUString();
  if (scope.CompareNoCase(u"this") == 0) return kScopeThis;
  if (scope.CompareNoCase(u"after") == 0) return kScopeAfter;
  return kScopeSeries;
}

// --- changes ---------------------------------------------------------------------------

int32_t ModifySingleEvent(const CDate& date, int32_t id, const CDateTime& start,
                          const CDateTime& end, const EventTexts& texts, int32_t private_flag,
                          const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities, const CUploadedFiles* uploads,
                          const std::vector<int32_t>& draft_ids) {
  if (!facilities.empty() && end.date.IsValid()) CheckAdvanceLimit(end.date);
  if (start.date.Compare(end.date) != 0 && start.time.IsValid() && !end.time.IsValid()) {
    throw kErrorKeyEndTime;
  }
  CValueList keys;
  MakeSpanKey(start, end, keys);
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(date), id);
  RevokeDeclinesAtOccurrence(view, date, id, users);
  UpdateEventWithFiles({date, id, false, keys, texts, private_flag, users, facilities}, uploads,
                       draft_ids);
  return 1;
}

int32_t ModifyBannerEvent(const CDate& date, int32_t id, const CDate& start, const CDate& end,
                          const EventTexts& texts, const std::vector<int32_t>& users,
                          const std::vector<int32_t>& facilities) {
  CValueList keys;
  MakeSpanKey(CDateTime(start, CTimeOfDay::Null()), CDateTime(end, CTimeOfDay::Null()), keys);
  UpdateBannerEvent({date, id, true, keys, texts, 0, users, facilities});
  return 1;
}

int32_t ModifyRepeatingEvent(const CDate& date, int32_t id, const CValue& scope_text,
                             const CDate& apply, const CDate& first, const CDate& limit,
                             const CValue& pattern, int32_t day, const CTimeOfDay& start,
                             const CTimeOfDay& end, const EventTexts& texts,
                             int32_t private_flag, const std::vector<int32_t>& users,
                             const std::vector<int32_t>& facilities) {
  const int32_t scope = ScopeFromText(scope_text);
  if (!facilities.empty()) CheckAdvanceLimit(scope == kScopeThis ? apply : limit);
  CValueList keys;
  if (scope == kScopeSeries) {
    MakeSeriesKey(first, limit, pattern, day, start, end, keys);
    // The declines are found through an occurrence on the date, which the
    // new rule may no longer have.
    ClearSeriesDeclines(date, id);
    UpdateEvent({date, id, false, keys, texts, private_flag, users, facilities});
    return id;
  }

  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* series = GetSharedEvent(calendar, DateValue(date), id);
  // The series kept before the date ends with the occurrence of the day
  // before, whose start the limit names by its server date: east of the
  // server that is the date before that day, and the day itself as the
  // limit kept the changed occurrence in the old series too.
  CDate day_before = date;
  day_before.PrevDay();
  const CDate new_limit = ViewOccurrence(series, day_before);
  CheckMemberChangeAccess(series, users);
  StampModified(RecordOf(series));
  CCalendarIndex& index = IndexOf(calendar);
  // Who declined the occurrence, and the declines themselves, are found
  // through the occurrence: before the date is excepted or cut off.
  const CDate& occurrence_date = scope == kScopeThis ? date : apply;
  const std::vector<int32_t> kept = KeepUndeclinedMembers(start, occurrence_date, id, users);
  ClearSeriesDeclines(occurrence_date, id);

  if (scope == kScopeThis) {
    index.AddException(date, id, date);
    CDate start_date = apply;
    if (start.IsValid() && end.IsValid() && start.Compare(end) > 0) start_date.PrevDay();
    MakeSpanKey(CDateTime(start_date, start), CDateTime(apply, end), keys);
    return InsertCalendarEvent(false, keys, texts, private_flag, kept, facilities, 1, 1);
  }

  // The calendar checks the shortened series against the facilities it
  // books; it keeps copies of the ids, for the cut may delete the series.
  if (CScriptObject* booked = RecordOf(series)->GetObject("Facilities")) {
    calendar->SetObject("Facilities", booked);
  }
  // Nothing of the series may be used past this point: the cut removes it
  // when no occurrence is left before the date. The series is found on the
  // occurrence's own day (the server date of its end, east of the server a
  // day off, found none there); a series that does not occur on it is not
  // cut, and the new part would double it.
  if (index.SetLimit(date, id, new_limit) == 0) throw kErrorObjectNotFound;
  // The new part starts on the server date of its first start: the day
  // before the end's when the occurrence runs over the server's midnight,
  // or it would begin a day late and lose the changed occurrence.
  CDate new_first = apply;
  if (start.IsValid() && end.IsValid() && start.Compare(end) > 0) new_first.PrevDay();
  MakeSeriesKey(new_first, limit, pattern, day, start, end, keys);
  return InsertCalendarEvent(false, keys, texts, private_flag, kept, facilities, 1, 1);
}

int32_t ModifyBannerEventField(int32_t id, const CDate& date, const CDate& start,
                               const CDate& end, const CValue* event_text, const CValue* detail,
                               const CValue* memo) {
  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* view = GetSharedEvent(calendar, DateValue(date), id);
  CScriptObject* record = RecordOf(view);
  std::vector<int32_t> users;
  GetEventUserIds(record, users);
  CheckMemberChangeAccess(record, users);

  CDate new_start = start;
  CDate new_end = end;
  bool moves = true;
  if (!end.IsValid()) {
    if (start.Compare(date) != 0) {
      // The banner keeps its length.
      const CDate from = view->GetProperty("SetTime").AsDateTime().date;
      const int32_t shift =
          DaysBetween(from.year, from.month, from.day, start.year, start.month, start.day);
      new_start = from;
      new_end = view->GetProperty("EndTime").AsDateTime().date;
      if (!new_start.AddDays(shift) || !new_end.AddDays(shift)) throw kErrorScheduleDate;
    } else {
      moves = false;
    }
  }
  if (moves) {
    record->SetProperty("SetTime", DateValue(new_start));
    record->SetProperty("EndTime", DateValue(new_end));
    record->SetProperty("Date", DateValue(new_start));
    CValueList keys;
    MakeSpanKey(CDateTime(new_start, CTimeOfDay::Null()), CDateTime(new_end, CTimeOfDay::Null()),
                keys);
    if (IndexOf(calendar).ChangeKey(DateValue(date), id, keys) == 0) throw kErrorObjectNotFound;
  }
  if (event_text) record->SetProperty("Event", *event_text);
  if (detail) record->SetProperty("Detail", *detail);
  if (memo) record->SetProperty("Memo", *memo);
  StampModified(record);
  return 1;
}

int32_t DetachRegularOccurrence(const CDate& date, int32_t id) {
  CScriptObject* calendar = GetSharedCalendar();
  CCalendarIndex& index = IndexOf(calendar);
  CScriptObject* series = index.GetMember(DateValue(date), id);
  if (!series || series->GetProperty("IsRegular").AsInt() == 0) return 0;
  CScriptObject* record = RecordOf(series);
  const EventTexts texts = {CValue(record->GetProperty("Event")),
                            CValue(record->GetProperty("Detail")),
                            CValue(record->GetProperty("Memo"))};
  std::vector<int32_t> users;
  std::vector<int32_t> facilities;
  GetEventUserIds(record, users);
  GetEventFacilityIds(record, facilities);
  // The view's times are the session zone's, like the date.
  const CTimeOfDay start = series->GetProperty("SetTime").AsTime();
  const CTimeOfDay end = series->GetProperty("EndTime").AsTime();
  const int32_t private_flag = record->GetProperty("Private").AsInt();
  const int32_t company = record->GetProperty("CompanyID").AsInt();

  // An occurrence past midnight ends on the next day, as the series shows
  // it: on its own date the end would come before the start.
  CDate end_date = date;
  if (start.IsValid() && end.IsValid() && end.Compare(start) < 0) end_date.NextDay();

  StampModified(record);
  index.AddException(date, id, date);
  CValueList keys;
  MakeSpanKey(SessionToServer(date, start), SessionToServer(end_date, end), keys);
  const int32_t new_id =
      InsertCalendarEvent(false, keys, texts, private_flag, users, facilities, 0, 0);
  auto* stored = dynamic_cast<CPersistentObject*>(calendar);
  CPersistentObject* detached = stored ? stored->GetDatabase()->LoadObject(new_id) : nullptr;
  if (!detached) throw kErrorObjectNotFound;
  detached->SetProperty("CompanyID", CValue(company));
  return new_id;
}

// --- declines ------------------------------------------------------------------------------

int32_t DeclineBannerEvent(const CDate& date, int32_t id, const CValue& note) {
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(date), id);
  CValueList keys;
  MakeSpanKey(view->GetProperty("SetTime").AsDateTime(), view->GetProperty("EndTime").AsDateTime(),
              keys);
  DeclineAndLeaveBanner(date, id, keys, note, 1);
  return 1;
}

int32_t DeclineSingleEvent(const CDate& date, int32_t id, const CValue& note) {
  CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(date), id);
  CValueList keys;
  ViewSpanKey(view, keys);
  DeclineAndLeaveSingle(date, id, keys, note, 1);
  return 1;
}

int32_t DeclineRepeatingEvent(const CDate& date, int32_t id, const CValue& scope_text,
                              const CDate& apply, const CDate& first, const CDate& limit,
                              const CValue& pattern, int32_t day, const CTimeOfDay& start,
                              const CTimeOfDay& end, const CValue& note, int32_t notify) {
  const int32_t scope = ScopeFromText(scope_text);
  if (scope == kScopeSeries) {
    CValueList keys;
    MakeSeriesKey(first, limit, pattern, day, start, end, keys);
    DeclineAndLeaveSeries(date, start, id, keys, note, notify);
    return id;
  }
  // What leaving "this and the later occurrences" should record is not
  // settled; the pages offer only the occurrence and the whole series.
  if (scope != kScopeThis) return id;

  CScriptObject* calendar = GetSharedCalendar();
  CScriptObject* series = GetSharedEvent(calendar, DateValue(date), id);
  CScriptObject* record = RecordOf(series);
  std::vector<int32_t> users;
  GetEventUserIds(record, users);
  CheckMemberChangeAccess(record, users);
  StampModified(record);
  CDeclineMemberInfo info;
  FillDeclineNote(info, note);
  IndexOf(calendar).AddDecline(date, id, ViewOccurrence(series, date), info);
  if (notify) {
    CValueList keys;
    MakeSpanKey(CDateTime(apply, start), CDateTime(apply, end), keys);
    RemoveCurrentUserId(users);
    NotifyCalendarDecline(calendar, id, keys, users);
  }
  return id;
}

// --- shared steps ------------------------------------------------------------------------

void RevokeDeclinesAtOccurrence(CScriptObject* view, const CDate& date, int32_t id,
                                const std::vector<int32_t>& users) {
  const CDate occurrence = ViewOccurrence(view, date);
  CCalendarIndex& index = IndexOf(GetSharedCalendar());
  for (int32_t user : users) index.RemoveDecline(date, id, occurrence, user);
}

void RevokeDeclinesOnDate(const CDate& date, int32_t id, const std::vector<int32_t>& users) {
  CCalendarIndex& index = IndexOf(GetSharedCalendar());
  for (int32_t user : users) index.RemoveDecline(date, id, date, user);
}

std::vector<int32_t> KeepUndeclinedMembers(const CTimeOfDay& start, const CDate& date,
                                           int32_t id, const std::vector<int32_t>& users) {
  std::set<uint32_t> declining;
  IndexOf(GetSharedCalendar()).GetDecliningUsers(SeriesOccurrence(date, start), date, id,
                                                 declining);
  if (declining.empty()) return users;
  std::vector<int32_t> kept;
  for (int32_t user : users) {
    if (declining.count(static_cast<uint32_t>(user)) == 0) kept.push_back(user);
  }
  return kept;
}

void ClearSeriesDeclines(const CDate& date, int32_t id) {
  IndexOf(GetSharedCalendar()).ClearDeclines(date, id);
}

void FillDeclineNote(CDeclineMemberInfo& info, const CValue& note) {
  COffice* root = GetRoot();
  CScriptObject* user = root ? root->GetCurrentUser() : nullptr;
  const CValue name = user ? WideText(user->GetProperty("Name")) : CValue();
  info = CDeclineMemberInfo(name, CValue(CurrentUserId()), WideText(note));
}

void RemoveCurrentUserId(std::vector<int32_t>& users) {
  const auto found = std::find(users.begin(), users.end(), CurrentUserId());
  if (found != users.end()) users.erase(found);
}
