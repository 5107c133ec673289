// The schedule upload: each record a device sends becomes a new event of
// the current user in the office calendar, a change of an event the user
// takes part in or created, or the user's leaving of an event.
//
// Uploaded dates and times are read in the session zone (which the device
// type may have set) and filed in the server zone, as the calendar keeps
// them.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/events/calendar_notify.h"
#include "modules/schedule/events/event_change.h"
#include "modules/schedule/events/event_delete.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/sync/sync_commands.h"
#include "modules/sync/sync_support.h"
#include "modules/sync/sync_upload.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/script_object.h"
#include "store/objects/u_string.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

// The date and time, read in the session zone, in the server zone; a
// moment without a valid time keeps its date (a day has no instant).
CDateTime ToServer(const CDate& date, const CTimeOfDay& time) {
  CDateTime moment(date, time);
  if (!date.IsValid() || !time.IsValid()) return moment;
  ConvertToServerZone(&moment, "");
  moment.SetZone("");
  return moment;
}

CValue TrimmedText(const CValue& value) {
  CUString text = value.AsUString();
  text.TrimLeft();
  text.TrimRight();
  CValue trimmed;
  trimmed.SetUString(text);
  return trimmed;
}

CValue PlainText(const CValue& value) {
  CValue text;
  text.SetUString(value.AsUString());
  return text;
}

int32_t UserId() { return sync_service::Root().GetCurrentUserId(); }

bool HoldsId(const std::vector<int32_t>& ids, int32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

CCalendarIndex& IndexOf(CScriptObject* calendar) {
  CCalendarIndex* index = GetCalendarIndex(calendar);
  if (index == nullptr) throw kErrorObjectNotFound;
  return *index;
}

// How far after the date a device names a series by its first occurrence
// is looked for: a year, so that a series whose first occurrences the user
// cancelled is still found.
constexpr int32_t kSeriesSearchDays = 366;

// A series' first date need not be one of its days (a weekly Wednesday
// series begun on a Saturday), yet the download names a series by that
// date and devices send it back. Such a date, or the day before it, names
// the series at its first occurrence after it; the calendar finds a series
// only under an occurrence. Any other view of the id ends the search: the
// date then names some other day of that event, which is not there.
CScriptObject* FindSeriesByFirstDate(CCalendarIndex& index, const CDate& date, int32_t id,
                                     CDate* found) {
  CDate day_after = date;
  if (!day_after.NextDay()) return nullptr;
  CDate day = day_after;
  for (int32_t n = 0; n < kSeriesSearchDays && day.NextDay(); ++n) {
    CScriptObject* view = index.GetMember(DateValue(day), id);
    if (view == nullptr) continue;
    if (view->GetProperty("IsRegular").AsInt() == 0) return nullptr;
    // (Computed answers share one result value: copied at once.)
    const CValue& first_value = view->GetProperty("FirstDate");
    if (first_value.GetType() != CValue::kDate) return nullptr;
    const CDate first = first_value.AsDate();
    if (first.Compare(date) != 0 && first.Compare(day_after) != 0) return nullptr;
    *found = day;
    return view;
  }
  return nullptr;
}

// The event view of (date, id), else of (the day after, id): a device that
// reads times in another zone may name the day before the calendar's. Else
// the series whose first date that is, at its first occurrence.
CScriptObject* FindEvent(CScriptObject* calendar, const CDate& date, int32_t id, CDate* found) {
  CCalendarIndex& index = IndexOf(calendar);
  *found = date;
  if (CScriptObject* view = index.GetMember(DateValue(*found), id)) return view;
  if (!found->NextDay()) return nullptr;
  if (CScriptObject* view = index.GetMember(DateValue(*found), id)) return view;
  return FindSeriesByFirstDate(index, date, id, found);
}

CScriptObject* InnerOf(CScriptObject* view) {
  CScriptObject* record = view->GetObject("Inner");
  if (record == nullptr) throw kErrorObjectNotFound;
  return record;
}

// Whether the current user may change the event: a participant, or who
// created it. Anybody else's events are not found for the upload.
bool IsOwnEvent(CScriptObject* record) {
  std::vector<int32_t> users;
  GetEventUserIds(record, users);
  const int32_t me = UserId();
  return HoldsId(users, me) || record->GetProperty("UID").AsInt() == me;
}

bool HasFacilities(CScriptObject* record) {
  CValueCollection* facilities = GetValueCollection(record->GetObject("Facilities"));
  return facilities != nullptr && facilities->GetCount() > 0;
}

bool IsValidDateValue(const CValue& value) {
  return value.GetType() == CValue::kDate && value.AsDate().IsValid();
}

bool IsValidTimeValue(const CValue& value) {
  return value.GetType() == CValue::kTime && value.AsTime().IsValid();
}

// A record's own zone ("z", a tz database name the download gave a series
// in) is the session zone while the record is applied: its dates and times
// are read there, and a new series belongs to it. An unknown name refuses
// the upload (8193) rather than file the times hours off.
class CRecordZone {
 public:
  explicit CRecordZone(const std::string& zone) {
    if (zone.empty()) return;
    if (CSyncCommands::SeriesZoneName(zone) != zone) throw kErrorBadZoneText;
    request_zone_ = GetSessionTimeZone();
    switched_ = true;
    SetSessionTimeZone(zone.c_str());
  }
  CRecordZone(const CRecordZone&) = delete;
  CRecordZone& operator=(const CRecordZone&) = delete;
  ~CRecordZone() {
    if (switched_) SetSessionTimeZone(request_zone_.c_str());
  }

 private:
  std::string request_zone_;
  bool switched_ = false;
};

// The fields of one uploaded schedule record and what it does.
class CScheduleKind : public sync_service::CUploadKind {
 public:
  explicit CScheduleKind(CScriptObject* calendar) : calendar_(calendar) {}

  void Reset() override {
    occurrence_.SetNull();
    zone_.clear();
    fields_ = CSyncCommands::EventFields();
  }

  FieldUse ReadField(const char* name, const CValue& value) override {
    if (NameEquals(name, "pd")) {
      if (IsValidDateValue(value)) occurrence_ = value.AsDate();
      return kKeyField;
    }
    if (NameEquals(name, "sd") || NameEquals(name, "ed")) {
      CDateTime& moment = NameEquals(name, "sd") ? fields_.start : fields_.end;
      if (IsValidDateValue(value)) moment.date = value.AsDate();
      return kField;
    }
    if (NameEquals(name, "st") || NameEquals(name, "et")) {
      CDateTime& moment = NameEquals(name, "st") ? fields_.start : fields_.end;
      if (IsValidTimeValue(value)) moment.time = value.AsTime();
      return kField;
    }
    if (NameEquals(name, "z")) {
      // Names the record's terms, as "pd" does: a deletion may carry it.
      zone_ = value.GetTrimmedText();
      return kKeyField;
    }
    if (NameEquals(name, "t")) {
      fields_.repeat = RepeatTypeFromCode(value.AsText());
    } else if (NameEquals(name, "n")) {
      fields_.day = value.AsInt();
    } else if (NameEquals(name, "p")) {
      fields_.private_flag = value.AsInt();
    } else if (NameEquals(name, "b")) {
      fields_.banner = value.AsInt();
    } else if (NameEquals(name, "c")) {
      fields_.title = TrimmedText(value);
    } else if (NameEquals(name, "d")) {
      fields_.detail = TrimmedText(value);
    } else if (NameEquals(name, "m")) {
      fields_.memo = PlainText(value);
    } else if (NameEquals(name, "e")) {
      if (IsValidDateValue(value)) fields_.exceptions.push_back(value.AsDate());
    } else {
      return kNotAField;
    }
    return kField;
  }

  int32_t Apply(int32_t server_id, bool only_id) override {
    const bool has_occurrence = occurrence_.IsValid();
    if (!has_occurrence && !fields_.start.date.IsValid()) return 0;
    const CRecordZone zone(zone_);
    try {
      if (only_id) {
        if (has_occurrence) {
          CSyncCommands::DeleteEvent(calendar_, occurrence_, server_id, fields_.banner);
        }
        return 0;
      }
      if (server_id != 0) {
        if (has_occurrence) CSyncCommands::ModifyEvent(calendar_, occurrence_, server_id, fields_);
        return 0;
      }
      return CSyncCommands::CreateEvent(calendar_, fields_);
    } catch (int error) {
      if (error == kErrorFacilityClash) return 0;
      throw;
    }
  }

 private:
  CScriptObject* calendar_;
  CDate occurrence_;
  std::string zone_;
  CSyncCommands::EventFields fields_;
};

}  // namespace

const CValue& CSyncCommands::Schedule(CValueCollection*) {
  sync_service::RequireUser();
  ApplyDeviceType();
  CScheduleKind kind(GetSharedCalendar());
  sync_service::PrintUploadReply(
      sync_service::ReadUpload(GetRequestParameters(), kind, "Schedule"));
  return CValue::Null;
}

// --- event keys ----------------------------------------------------------------------

int32_t CSyncCommands::BuildEventTimes(CDateTime& start, CDateTime& end, int32_t repeat,
                                       int32_t day, CValueCollection& keys) {
  if (!start.date.IsValid()) return 0;
  if (repeat == -1) {
    // An end time without an end date is a time of the start's day, read
    // in the same zone as the start.
    if (!end.date.IsValid() && end.time.IsValid()) end.date = start.date;
    // A timed event that runs to a later day without an end time ends at
    // 24:00 of its last day where the user is, not where the server is.
    if (start.time.IsValid() && !end.time.IsValid() && end.date.IsValid() &&
        start.date.Compare(end.date) < 0) {
      end.time.Set(24, 0, 0, 0);
    }
    const bool ends_at_midnight = end.time.IsValid() && end.time.hour == 24;
    start = ToServer(start.date, start.time);
    if (end.date.IsValid() && end.time.IsValid()) {
      end = ToServer(end.date, end.time);
      // A 24:00 that lands on a midnight stays the end of the day before.
      if (ends_at_midnight && end.time.hour == 0 && end.time.minute == 0 && end.time.second == 0 &&
          end.date.PrevDay()) {
        end.time.Set(24, 0, 0, 0);
      }
    }
    if (!start.date.IsValid()) return 0;
    if (!end.date.IsValid()) end.date = start.date;
    if (start.date.Compare(end.date) > 0) return 0;
    if (!start.time.IsValid()) {
      if (end.time.IsValid()) return 0;
      start.time.SetNull();
      end.time.SetNull();
    } else if (!end.time.IsValid()) {
      if (start.date.Compare(end.date) != 0) end.time.Set(24, 0, 0, 0);
    } else if (start.date.Compare(end.date) == 0 && start.time.Compare(end.time) > 0) {
      return 0;
    }
    keys.Add(DateTimeValue(start));
    keys.Add(DateTimeValue(end));
    return 1;
  }
  if (repeat < 0 || repeat >= kRepeatTypeCount) return 0;
  if (RepeatTypeTakesWeekday(repeat) && (day < 0 || day > 6)) return 0;
  if (repeat == kRepeatMonth) {
    if (day < 1 || day > 31) return 0;
    if (day == 31) day = 0;
  }
  // The calendar keeps a series only with both times.
  if (!start.time.IsValid() || !end.time.IsValid()) return 0;
  if (start.time.Compare(end.time) > 0) return 0;
  CDate limit;
  // The limit is the server date of the last occurrence's start: its end
  // may lie on the next server day (09:00 to 10:00 in Sydney ends on the
  // next UTC date), which would add an occurrence.
  if (end.date.IsValid()) limit = ToServer(end.date, start.time).date;
  const CDateTime first = ToServer(start.date, start.time);
  const CTimeOfDay end_time = ToServer(start.date, end.time).time;
  CValue pattern;
  pattern.SetText(kRepeatTypeNames[repeat]);
  MakeRepeatKey(first.date, limit, pattern, day, first.time, end_time, keys);
  return 1;
}

// --- the records' changes ----------------------------------------------------------------

void CSyncCommands::SetEventTexts(CScriptObject* event, const CValue& title, const CValue& detail,
                                  const CValue& memo, int32_t private_flag) {
  event->SetPropertyUString("Event", title.AsUString());
  event->SetPropertyUString("Detail", detail.AsUString());
  event->SetPropertyUString("Memo", memo.AsUString());
  if (private_flag != 0) {
    event->SetProperty("Private", CValue::True);
  } else {
    event->ResetProperty("Private");
  }
}

void CSyncCommands::AddExceptionDates(CScriptObject* calendar, int32_t id,
                                      const std::vector<CDate>& dates) {
  CCalendarIndex& index = IndexOf(calendar);
  for (const CDate& date : dates) index.AddException(date, id, date);
}

int32_t CSyncCommands::EventZoneMatchesSession(CScriptObject* calendar, const CDate& date,
                                               int32_t id) {
  CScriptObject* record = GetSharedEvent(calendar, DateValue(date), id)->GetObject("Inner");
  if (record == nullptr) return 0;
  const CValue& zone = record->GetProperty("CreatorLocalZone");
  if (zone.GetType() == CValue::kNull) return 0;
  return GetSessionTimeZone() == zone.AsText() ? 1 : 0;
}

int32_t CSyncCommands::CreateEvent(CScriptObject* calendar, EventFields fields) {
  const EventTexts texts{fields.title, fields.detail, fields.memo};
  if (fields.banner != 0) {
    CScriptObject* banner = EntryBannerEvent(fields.start.date, fields.end.date, texts);
    return banner != nullptr ? banner->GetId() : 0;
  }
  CValueList keys;
  if (BuildEventTimes(fields.start, fields.end, fields.repeat, fields.day, keys) == 0) return 0;
  const int32_t id =
      InsertCalendarEvent(false, keys, texts, fields.private_flag, {UserId()}, {}, 0, 0);
  // By id: a series' first date need not be one of its days.
  auto* stored = static_cast<CPersistentObject*>(calendar->GetInterface(kInterfaceStoredObject));
  CPersistentObject* record = stored != nullptr ? stored->GetDatabase()->LoadObject(id) : nullptr;
  if (record == nullptr) throw kErrorObjectNotFound;
  SetEventTexts(record, fields.title, fields.detail, fields.memo, fields.private_flag);
  // Kept even when empty: a later upload of a series compares it.
  record->SetPropertyText("CreatorLocalZone", GetSessionTimeZone().c_str());
  AddExceptionDates(calendar, id, fields.exceptions);
  return id;
}

int32_t CSyncCommands::ModifyEvent(CScriptObject* calendar, const CDate& occurrence, int32_t id,
                                   EventFields fields) {
  CDate found;
  CScriptObject* view = FindEvent(calendar, occurrence, id, &found);
  if (view == nullptr || !IsOwnEvent(InnerOf(view))) return 0;
  if (fields.banner != 0) {
    return ModifyBannerEventField(id, found, fields.start.date, fields.end.date, &fields.title,
                                  &fields.detail, &fields.memo);
  }
  const bool series = view->GetProperty("IsRegular").AsInt() != 0;
  if (fields.repeat >= 0 && EventZoneMatchesSession(calendar, found, id) == 0) return 0;
  // The view is positioned again by the zone check: read it afresh.
  view = IndexOf(calendar).GetMember(DateValue(found), id);
  if (view == nullptr) return 0;
  CScriptObject* record = InnerOf(view);

  CDate decline_date = found;
  if (record->GetProperty("Banner").AsInt() == 0) {
    decline_date = ToServer(found, view->GetProperty("SetTime").AsTime()).date;
  }
  std::vector<CDate> declined;
  IndexOf(calendar).GetDeclinedDates(decline_date, id, UserId(), declined);
  for (const CDate& date : declined) {
    auto match = std::find_if(fields.exceptions.begin(), fields.exceptions.end(),
                              [&](const CDate& e) { return e.Compare(date) == 0; });
    if (match != fields.exceptions.end()) fields.exceptions.erase(match);
  }

  CValueList keys;
  if (BuildEventTimes(fields.start, fields.end, fields.repeat, fields.day, keys) == 0) return 0;
  // A single event cannot become a series by a move, nor the other way.
  if (series != (keys.GetCount() > 2)) return 0;
  if (CScriptObject* booked = record->GetObject("Facilities")) {
    calendar->SetObject("Facilities", booked);
  }
  if (IndexOf(calendar).ChangeKey(DateValue(found), id, keys) == 0) return 0;
  if (record->GetProperty("Temporary").AsInt() != 0) throw kErrorTemporary;

  std::vector<int32_t> former;
  GetEventUserIds(record, former);
  SetEventTexts(record, fields.title, fields.detail, fields.memo, fields.private_flag);
  CValueCollection* users =
      GetValueCollection(GetChildObject(record, "Users", kInterfaceValueCollection, "Items"));
  if (users == nullptr) throw kErrorObjectNotCreated;
  if (!HoldsId(former, UserId())) users->Add(CValue(UserId()));
  StampModified(record);
  AddExceptionDates(calendar, id, fields.exceptions);
  NotifyCalendarModify(calendar, id, keys, former);
  return 1;
}

int32_t CSyncCommands::DeleteEvent(CScriptObject* calendar, const CDate& occurrence, int32_t id,
                                   int32_t banner) {
  if (banner != 0) return RemoveMyselfFromBannerEvent(id, occurrence);
  CDate found;
  CScriptObject* view = FindEvent(calendar, occurrence, id, &found);
  if (view == nullptr) return 0;
  const bool series = view->GetProperty("IsRegular").AsInt() != 0;
  if (series && EventZoneMatchesSession(calendar, found, id) == 0) return 0;
  view = IndexOf(calendar).GetMember(DateValue(found), id);
  if (view == nullptr) return 0;
  CScriptObject* record = InnerOf(view);
  std::vector<int32_t> users;
  GetEventUserIds(record, users);
  const int32_t me = UserId();
  if (!HoldsId(users, me)) return 1;
  if (users.size() == 1 && !HasFacilities(record)) {
    return ::DeleteEvent(found, id, 0);
  }

  // The event stays for the others; they hear that the user left.
  CDateTime start;
  CDateTime end;
  int32_t repeat = -1;
  int32_t day = -1;
  if (series) {
    // The series' dates and times as the session zone shows them, which
    // BuildEventTimes reads.
    // (Computed answers share one result value: each is copied at once.)
    const CDate first = view->GetProperty("FirstDate").AsDate();
    const CDate last = view->GetProperty("LastDate").AsDate();
    // The first occurrence's times: those of the occurrence found move with
    // summer time for a reader in another zone than the series'.
    start = CDateTime(first, view->GetProperty("FirstSetTime").AsTime());
    end = CDateTime(last, view->GetProperty("FirstEndTime").AsTime());
    repeat = RepeatTypeFromName(view->GetProperty("Type").AsText());
    day = view->GetProperty("Day").AsInt();
    if (repeat == kRepeatMonth && day == 0) day = 31;
  } else {
    start = view->GetProperty("SetTime").AsDateTime();
    end = view->GetProperty("EndTime").AsDateTime();
  }
  CValueList keys;
  if (BuildEventTimes(start, end, repeat, day, keys) == 0) return 0;
  StampModified(record);
  CValueCollection* members = GetValueCollection(record->GetObject("Users"));
  if (members != nullptr) members->RemoveValue(CValue(me));
  NotifyCalendarModify(calendar, id, keys, users);
  return 1;
}
