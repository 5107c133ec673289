// The user-data records of the schedule: the personal calendar settings,
// the event menu, anniversaries, memo forwarding, phone memos and the
// user's events.
#include <algorithm>
#include <string>

#include "framework/formats/arg_list.h"
#include "framework/module_api/user_data_records.h"
#include "framework/office/office.h"
#include "modules/schedule/base/repeat_type.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/time_card/time_card.h"
#include "store/objects/date_time.h"
#include "store/objects/object_collection.h"
#include "store/objects/script_object.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/date.h"
#include "store/values/value_collection.h"
#include "store/values/value_list.h"

namespace {

CScriptObject* ImportedUserCalendar(CUserDataImport& import) {
  return GetUserCalendar(import.user->GetId());
}

void General(const CArgList& row, CUserDataImport&) {
  CScriptObject* calendar = GetPersonalCalendar();
  const char* const kNames[] = {"SetHour", "EndHour", "SundayAlign", "HideEndTime"};
  for (int32_t i = 0; i < 4; ++i) SetIntOrRemove(calendar, kNames[i], row, 2 + i);
}

void Menu(const CArgList& row, CUserDataImport&) {
  CValue text;
  text.SetUString(UserDataColumn(row, 2));
  GetValueCollection(GetPersonalEvents())->Add(text);
}

void Anniversary(const CArgList& row, CUserDataImport&) {
  const CValue date = UserDataValue(row, 2);
  if (date.GetType() != CValue::kDate || !date.AsDate().IsValid()) return;
  CValue name;
  name.SetUString(UserDataColumn(row, 3));
  const CDate& day = date.AsDate();
  DeleteUserAnniversaries(day.month, day.day);
  SetUserAnniversary(day.month, day.day, name);
}

void MemoForward(const CArgList& row, CUserDataImport& import) {
  CScriptObject* calendar = ImportedUserCalendar(import);
  SetIntOrRemove(calendar, "MemoForward", row, 2);
  SetTextOrRemove(calendar, "MemoForwardType", row, 3);
  SetTextOrRemove(calendar, "MemoForwardAddress", row, 4);
}

// A phone memo as the memo page would have stored it: written at column
// 2, read at column 3, then "Read", "Whom", "Request", "Tel", "Memo" and
// "Writer" (the office user of that name is its "UID").
void Memo(const CArgList& row, CUserDataImport& import) {
  const CValue written = UserDataValue(row, 2);
  if (written.GetType() != CValue::kTimeStamp) return;
  CScriptObject* calendar = ImportedUserCalendar(import);
  CScriptObject* memos = GetChildObject(calendar, "Memos", kInterfaceObjectCollection, "List");
  CScriptObject* memo = CreateObjectIn("Object", memos);
  if (!GetObjectCollection(memos)->Add(memo)) throw kErrorObjectNotCreated;
  memo->SetPropertyTimeStamp("CTime", written.AsTimeStamp());
  SetIntOrRemove(memo, "Read", row, 4);
  const char* const kTexts[] = {"Whom", "Request", "Tel", "Memo", "Writer"};
  for (int32_t i = 0; i < 5; ++i) SetTextOrRemove(memo, kTexts[i], row, 5 + i);
  const std::string writer = UserDataText(row, 9);
  if (!writer.empty()) {
    if (CScriptObject* user = GetMemberObject(GetRoot()->GetObject("Users"), writer.c_str())) {
      memo->SetPropertyInt("UID", user->GetId());
    }
  }
  if (memo->GetProperty("Read").AsInt() == 0) {
    const int32_t unread = std::max(0, calendar->GetProperty("UnreadMemos").AsInt());
    calendar->SetPropertyInt("UnreadMemos", unread + 1);
  } else {
    const CValue read = UserDataValue(row, 3);
    if (read.GetType() == CValue::kTimeStamp) memo->SetPropertyTimeStamp("MTime", read.AsTimeStamp());
  }
}

// A day of the time card: date, then "PIn", "POut", "Out", "In" and the
// memo. A day without a valid arrival is no day of work and is skipped.
void TimeCardDay(const CArgList& row, CUserDataImport&) {
  const CValue date = UserDataValue(row, 2);
  const CValue arrival = UserDataValue(row, 3);
  if (date.GetType() != CValue::kDate || !date.AsDate().IsValid()) return;
  if (arrival.GetType() != CValue::kTime || !arrival.AsTime().IsValid()) return;
  CScriptObject* record = GetTimeCardDay(GetTimeCardMap(), date.AsDate());
  const char* const kTimes[] = {"PIn", "POut", "Out", "In"};
  for (int32_t i = 0; i < 4; ++i) {
    const CValue time = UserDataValue(row, 3 + i);
    if (time.GetType() == CValue::kTime && time.AsTime().IsValid()) {
      record->SetPropertyTime(kTimes[i], time.AsTime());
    }
  }
  SetTextOrRemove(record, "Memo", row, 7);
}

void Contact(const CArgList& row, CUserDataImport& import) {
  SetTextOrRemove(ImportedUserCalendar(import), "Contact", row, 2);
}

CValue TextColumn(const CArgList& row, int32_t column) {
  CValue text;
  text.SetUString(UserDataColumn(row, column));
  return text;
}

EventTexts TextColumns(const CArgList& row) {
  return {TextColumn(row, 8), TextColumn(row, 9), TextColumn(row, 10)};
}

CDateTime MomentColumn(const CArgList& row, int32_t column) {
  const CValue value = UserDataValue(row, column);
  if (value.GetType() == CValue::kDate) return CDateTime(value.AsDate(), CTimeOfDay::Null());
  if (value.GetType() == CValue::kDateTime) return value.AsDateTime();
  return CDateTime();
}

// Whether the user has a banner on a day from start to end: the office
// calendar's days cut down to the user's events.
bool HasBannerBetween(CScriptObject* calendar, int32_t user_id, const CDate& start,
                      const CDate& end) {
  CCalendarIndex* index = GetCalendarIndex(calendar);
  if (!index) return false;
  calendar->SetProperty("SID", CValue(user_id));
  bool found = false;
  for (CDate day = start; !found && day.Compare(end) <= 0;) {
    CValue key;
    key.SetDate(day);
    CObjectCollection* list = GetObjectCollection(index->OpenRowSet(key));
    CObjectEnumerator* walk = list ? list->GetEnumerator() : nullptr;
    while (walk && walk->HasNext()) {
      if (walk->Next()->GetProperty("Banner").AsInt() != 0) found = true;
    }
    if (!day.NextDay()) break;
  }
  calendar->SetProperty("SID", CValue::Null);
  return found;
}

// Whether the calendar takes the span; a row it would refuse is skipped
// before its record is made, so that the import goes on without it.
bool FitsSpan(const CDateTime& start, const CDateTime& end) {
  if (!end.date.IsValid()) return false;
  if (start.time.IsValid() && end.time.IsValid()) return start.Compare(end) <= 0;
  if (!start.time.IsValid() && end.time.IsValid()) return false;
  return start.date.Compare(end.date) <= 0;
}

// The same for a series.
bool FitsSeries(const CDate& first, const CDate& limit, const CTimeOfDay& start,
                const CTimeOfDay& end, int32_t pattern, int32_t day) {
  if (!first.IsValid() || !start.IsValid() || !end.IsValid()) return false;
  if (limit.IsValid() && first.Compare(limit) > 0) return false;
  if (RepeatTypeTakesWeekday(pattern)) return day >= 0 && day <= 6;
  return pattern != kRepeatMonth || (day >= 0 && day <= 31);
}

// A single or banner event of the imported user: columns 2 the banner flag,
// 6 and 7 start and end (dates or date-times), 8-10 the texts, 11 private.
void SingleEvent(const CArgList& row, int32_t user_id) {
  CDateTime start = MomentColumn(row, 6);
  CDateTime end = MomentColumn(row, 7);
  if (!start.date.IsValid()) return;
  bool banner = UserDataValue(row, 2).AsInt() != 0;
  if (banner) {
    if (!end.date.IsValid()) end.date = start.date;
    start.time.SetNull();
    end.time.SetNull();
    // Banners of one user never share a day: a second one is an ordinary
    // event over the same days.
    banner = !HasBannerBetween(GetSharedCalendar(), user_id, start.date, end.date);
  } else if (end.date.Compare(start.date) != 0 && start.time.IsValid() && !end.time.IsValid()) {
    return;
  }
  if (!FitsSpan(start, end)) return;
  CValueList keys;
  keys.Add(DateTimeValue(start));
  keys.Add(DateTimeValue(end));
  InsertCalendarEvent(banner, keys, TextColumns(row), UserDataValue(row, 11).AsInt(), {user_id},
                      {}, 0, 0);
}

// A series of the imported user: column 3 the pattern's code, 4 its Day, 6
// and 7 the times, 8-10 the texts, 11 private, 12 the first date, 13 the
// limit (open-ended when no date), then its exception dates.
void RepeatingEvent(const CArgList& row, int32_t user_id, int32_t pattern) {
  const CDate first = UserDataValue(row, 12).AsDate();
  const CValue limit_value = UserDataValue(row, 13);
  const CDate limit = limit_value.GetType() == CValue::kDate ? limit_value.AsDate() : CDate();
  const int32_t day = UserDataValue(row, 4).AsInt();
  const CTimeOfDay start = UserDataValue(row, 6).AsTime();
  const CTimeOfDay end = UserDataValue(row, 7).AsTime();
  if (!FitsSeries(first, limit, start, end, pattern, day)) return;
  CValue name;
  name.SetText(kRepeatTypeNames[pattern]);
  CValueList keys;
  MakeRepeatKey(first, limit, name, day, start, end, keys);
  const int32_t id = InsertCalendarEvent(false, keys, TextColumns(row),
                                         UserDataValue(row, 11).AsInt(), {user_id}, {}, 0, 0);
  CCalendarIndex* index = GetCalendarIndex(GetSharedCalendar());
  for (int32_t column = 14;; ++column) {
    const CValue date = UserDataValue(row, column);
    if (date.GetType() != CValue::kDate || !date.AsDate().IsValid()) break;
    index->AddException(first, id, date.AsDate());
  }
}

// An event of the imported user, who is its only participant and, as the
// current user of the row, its creator. Nobody is notified.
void Event(const CArgList& row, CUserDataImport& import) {
  const int32_t user_id = import.user->GetId();
  const std::string code = UserDataText(row, 3);
  if (code.empty()) {
    SingleEvent(row, user_id);
    return;
  }
  const int32_t pattern = RepeatTypeFromCode(code.c_str());
  if (pattern < 0) return;
  RepeatingEvent(row, user_id, pattern);
}

const TUserDataRecord kRecords[] = {
    {"PersonalCalendarGeneral", &General},
    {"PersonalCalendarMenu", &Menu},
    {"PersonalCalendarAnniversary", &Anniversary},
    {"PersonalCalendarMemoForward", &MemoForward},
    {"CalendarMemo", &Memo},
    {"PersonalCalendarMemo", &Contact},
    {"TimeCard", &TimeCardDay},
    {"Calendar", &Event},
};

}  // namespace
