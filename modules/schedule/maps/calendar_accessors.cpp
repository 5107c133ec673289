/*
 * Reaches the stored objects of the calendar and carries out the operations on them: holidays,
 * anniversaries, event texts, access lists, the purge of old events and date steps. RootRecord
 * opens "Calendar" for office-wide data and "Personal" for the user's own, and the getters built
 * on GetChildObject create a missing child on the way. Holidays are keyed by full date,
 * anniversaries by a date in year 0. Month steps share MonthIndex and SetMonth, after which the
 * day still has to be fitted to the month.
 */
#include "modules/schedule/maps/calendar_accessors.h"

#include <ctime>
#include <utility>

#include "framework/formats/arg_list.h"
#include "framework/formats/text_lines.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/office.h"
#include "framework/office/record_stamps.h"
#include "modules/schedule/base/event_formats.h"
#include "modules/schedule/base/schedule_errors.h"
#include "modules/schedule/maps/calendar_index.h"
#include "platform/time/time_zone.h"
#include "store/base/store_errors.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"
#include "store/values/date_parse.h"
#include "store/values/value_collection.h"

namespace {

constexpr int32_t kDefaultSaveMonths = 12;
constexpr int32_t kMaxAdvanceMonths = 6;
constexpr int32_t kDefaultLimitMonths = 3;
constexpr int kSaturday = 6;

// The root record of a database the root object opens by name; 501 when
// there is no request or the database has none.
CScriptObject* RootRecord(const char* name) {
  COffice* root = GetRoot();
  CScriptObject* record = root ? root->GetObject(name) : nullptr;
  if (!record) throw kErrorObjectNotFound;
  return record;
}

CScriptObject* CalendarRoot() { return RootRecord("Calendar"); }

CMapIndex* MapIndexOf(CScriptObject* object) {
  auto* index = object ? static_cast<CMapIndex*>(object->GetInterface(kInterfaceMapIndex)) : nullptr;
  if (!index) throw kErrorObjectNotFound;
  return index;
}

// The holiday map, made on first use.
CMapIndex* HolidayMap() {
  return MapIndexOf(GetChildObject(CalendarRoot(), "Holidays", kInterfaceMapIndex, "BannerMap"));
}

// The holiday map when there is one; nothing is made.
CMapIndex* FindHolidayMap() {
  // GetObject rather than GetChildObject: asking whether a day is a workday must not write to the
  // store.
  CScriptObject* map = CalendarRoot()->GetObject("Holidays");
  return map ? static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex)) : nullptr;
}

CMapIndex* AnniversaryMap() {
  return MapIndexOf(GetChildObject(GetPersonalCalendar(), "Anniversaries", kInterfaceMapIndex,
                                   "AnniversaryMap"));
}

// The key of an anniversary: month and day of year 0, which has a 29
// February. 10401 for a day that year lacks.
CValue AnniversaryKey(int32_t month, int32_t day) {
  CDate date;
  if (month < 1 || month > 12 || !date.Set(0, month, day)) throw kErrorScheduleDate;
  return DateValue(date);
}

// The value's text in the locale's encoding, as a text value.
CValue TextOf(const CValue& value) {
  CValue text;
  text.SetText(value.AsText());
  return text;
}

// A new "Object" with "Name" stored in the map under the key; `refused` is
// thrown when the map will not take it.
void AddNamedRecord(CScriptObject* map_object, CMapIndex* map, const CValue& key,
                    const CValue& name) {
  CScriptObject* record = CreateObjectIn("Object", map_object);
  if (map->Add(key, record) == 0) throw kErrorObjectNotCreated;
  record->SetProperty("Name", name);
}

// Only blanks and the controls 9 to 13 (or nothing at all).
bool IsBlankText(std::u16string_view text) {
  for (char16_t unit : text) {
    if (unit != u' ' && unit != u'\u3000' && (unit < 9 || unit > 13)) return false;
  }
  return true;
}

// Narrower than IsBlankText: U+3000, the ideographic space, counts as text here, so a title made
// of it is not blank.
bool IsBlankTitle(const CUString& title) {
  for (char16_t unit : title.text()) {
    if (unit != u' ' && (unit < 9 || unit > 13)) return false;
  }
  return true;
}

CValue WideText(const CUString& text) {
  CValue value;
  value.SetUString(text);
  return value;
}

// Months counted from year 0: the arithmetic behind the month steps.
int64_t MonthIndex(const CDate& date) { return int64_t{date.year} * 12 + (date.month - 1); }

// The date of the month index and day; false (date unchanged) when the
// year leaves the calendar.
bool SetMonth(CDate& date, int64_t index, int32_t day) {
  // Division truncates toward zero, so a negative index is lowered by 11 first to round down.
  // Index -1 gives (-1 - 11) / 12 = -1 and month -1 + 12 + 1 = 12, December of year -1; plain
  // division would give year 0 and month 0.
  const int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
  const auto month = static_cast<int32_t>(index - year * 12 + 1);
  if (year <= CDate::kNullYear || year > 32767) return false;
  date.year = static_cast<int16_t>(year);
  date.month = static_cast<int8_t>(month);
  // The day is stored as given, even if the month lacks it. Callers clamp it afterwards or, as
  // ShiftMonthsForward does, look for the overrun.
  date.day = static_cast<int8_t>(day);
  return true;
}

// Needs the year and month already in place: day 31 becomes 29 for February 2024, 28 for February
// 2023 and 30 for April.
int32_t ClampDay(const CDate& date, int32_t day) {
  const int32_t last = DaysInMonth(date.year, date.month);
  return day > last ? last : day;
}

// The start of a month step: the request date for an empty value.
CDate StepStart(const CValue& value) {
  return value.IsEmpty() ? GetScheduleRequestDate() : value.AsDate();
}

// The cast is unchecked: the import must pass a CNameValueList or null as its user data.
const CNameValueList* ParametersOf(void* parameters) {
  return static_cast<const CNameValueList*>(parameters);
}

std::unique_ptr<CDate>& DisplayedDate() {
  static std::unique_ptr<CDate> date;
  return date;
}

}  // namespace

// --- accessors ---------------------------------------------------------------------

CScriptObject* GetSharedCalendar() {
  return GetChildObject(CalendarRoot(), "SharedCalendar", kInterfaceDateMapIndex,
                        "SharedCalendarMap");
}

CScriptObject* GetSharedEvent(CScriptObject* calendar, const CValue& key, int32_t event_id) {
  CCalendarIndex* index = GetCalendarIndex(calendar);
  CScriptObject* view = index ? index->GetMember(key, event_id) : nullptr;
  if (!view || !view->GetObject("Inner")) throw kErrorObjectNotFound;
  return view;
}

CScriptObject* GetCalendarUsers() {
  return GetChildObject(CalendarRoot(), "Users", kInterfaceMapIndex, "DWordMap");
}

CScriptObject* FindOrCreateUserCalendar(CScriptObject* users, int32_t user_id) {
  CMapIndex* map = MapIndexOf(users);
  const CValue key(user_id);
  // An existing record is returned as it is; a new one gets its "UID" before the map holds it.
  if (CScriptObject* record = map->OpenRowSet(key)) return record;
  CScriptObject* record = CreateObjectIn("Object", users);
  record->SetProperty("UID", key);
  map->Add(key, record);
  return record;
}

CScriptObject* GetUserCalendar(int32_t user_id) {
  return FindOrCreateUserCalendar(GetCalendarUsers(), user_id);
}

CScriptObject* GetPersonalCalendar() {
  return GetChildObject(RootRecord("Personal"), "Calendar", kInterfaceNamedLists, "Object");
}

CScriptObject* GetPersonalEvents() {
  return GetChildObject(GetPersonalCalendar(), "Events", kInterfaceValueCollection, "Items");
}

// --- holidays -----------------------------------------------------------------------

void RequireCalendarAdministrator() {
  // dynamic_cast of null is null, so a call outside a request is refused like one that fails the
  // administrator check.
  auto* office = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!office || office->GetAdminAccess().CheckCookie() == 0) throw kErrorAdminRefused;
}

int32_t AddHoliday(const CDate& date, const CValue& name) {
  RequireCalendarAdministrator();
  // HolidayMap comes first because it creates "Holidays" when absent; the GetObject below relies
  // on it being there.
  CMapIndex* map = HolidayMap();
  AddNamedRecord(CalendarRoot()->GetObject("Holidays"), map, DateValue(date), TextOf(name));
  return 1;
}

int32_t DeleteHoliday(const CDate& date) {
  RequireCalendarAdministrator();
  return HolidayMap()->RemoveKey(DateValue(date));
}

int32_t DeleteHolidaysOfYear(int32_t year) {
  RequireCalendarAdministrator();
  CMapIndex* map = HolidayMap();
  CDate day;
  if (year <= CDate::kNullYear || year > 32767 || !day.Set(year, 1, 1)) return 1;
  // Goes through the year day by day, since the keys are whole dates. After 31 December NextDay
  // lands in the next year, or fails at the calendar's end, and the loop stops. The answer is 1
  // whether or not a holiday was found.
  do {
    map->RemoveKey(DateValue(day));
  } while (day.NextDay() && day.year == year);
  return 1;
}

// A bad date or a blank name is returned as a code, not thrown, and leaves the stored holidays as
// they were. The parameter list must carry a valid "Date", because rows without a year take theirs
// from it.
int32_t ImportHolidayRow(CArgList& row, void* parameters) {
  const CNameValueList* list = ParametersOf(parameters);
  if (!list) return kErrorUnexpected;
  const CValue& import_date = list->GetValue("Date");
  if (import_date.GetType() != CValue::kDateTime || !import_date.AsDate().IsValid()) {
    return kErrorUnexpected;
  }
  const int flags = list->GetValue("DateParseFormat").AsInt();
  int32_t position = 0;
  const CUString& date_text = CArgList::NextArg(row, position);
  CDate date;
  if (!ParseDateOrderU(date_text, date, flags) || !date.IsValid()) {
    // The full date is tried first, then month and day in the year of the import date. SetNull
    // drops what the failed attempt may have left behind.
    date.SetNull();
    if (!ParseMonthDayU(import_date.AsDate().year, date_text, date, flags) || !date.IsValid()) {
      return kErrorScheduleDate;
    }
  }
  const CUString& name = CArgList::NextArg(row, position);
  if (IsBlankText(name.text())) return kErrorBlankText;
  CMapIndex* map = HolidayMap();
  const CValue key = DateValue(date);
  // Removing the key first makes an import replace the holiday of that date, and of two rows with
  // the same date the later one wins.
  map->RemoveKey(key);
  CScriptObject* record = CreateObjectIn("Object", CalendarRoot()->GetObject("Holidays"));
  if (map->Add(key, record) == 0) return kErrorObjectNotCreated;
  record->SetProperty("Name", WideText(name));
  return 0;
}

// --- the personal calendar -------------------------------------------------------

int32_t SetPersonalEventMenu(const CValue& text) {
  COffice* root = GetRoot();
  if (!root || !root->GetCurrentUser()) throw kErrorNotLoggedIn;
  // The stamp is checked before the list is touched and the change is counted after it, so a throw
  // in between counts nothing.
  CheckEditStamp(GetPersonalCalendar());
  AddTextLinesToList(GetValueCollection(GetPersonalEvents()), text.AsText());
  CountChange(GetPersonalCalendar());
  return 1;
}

int32_t SetUserAnniversary(int32_t month, int32_t day, const CValue& name) {
  // Building the key first means a bad date is refused before the map is created.
  const CValue key = AnniversaryKey(month, day);
  CMapIndex* map = AnniversaryMap();
  AddNamedRecord(GetPersonalCalendar()->GetObject("Anniversaries"), map, key, TextOf(name));
  return 1;
}

int32_t DeleteUserAnniversaries(int32_t month, int32_t day) {
  const CValue key = AnniversaryKey(month, day);
  return AnniversaryMap()->RemoveKey(key);
}

int32_t DeleteAllUserAnniversaries() {
  AnniversaryMap()->RemoveAll();
  return 1;
}

int32_t ImportAnniversaryRow(CArgList& row, void* parameters) {
  const CNameValueList* list = ParametersOf(parameters);
  const int flags = list ? list->GetValue("DateParseFormat").AsInt() : 0;
  int32_t position = 0;
  const CUString& date_text = CArgList::NextArg(row, position);
  CDate date;
  if (ParseDateOrderU(date_text, date, flags) && date.IsValid()) {
    // The year is dropped so that the key has the form of AnniversaryKey: 1980-05-17 is stored as
    // 17 May of year 0, where DeleteUserAnniversaries will look for it.
    date.year = 0;
  } else {
    date.SetNull();
    ParseMonthDayU(0, date_text, date, flags);
  }
  if (!date.IsValid()) return kErrorScheduleDate;
  const CUString& name = CArgList::NextArg(row, position);
  if (IsBlankText(name.text())) return kErrorBlankText;
  CMapIndex* map = AnniversaryMap();
  const CValue key = DateValue(date);
  map->RemoveKey(key);
  AddNamedRecord(GetPersonalCalendar()->GetObject("Anniversaries"), map, key, WideText(name));
  return 0;
}

// --- events and users -------------------------------------------------------------

void SetEventTexts(CScriptObject* event, const CValue& event_text, const CValue& detail,
                   const CValue& memo, int32_t private_flag) {
  // The zone is stored only while the event has none, so later edits from another zone keep the
  // first one.
  if (event->GetProperty("CreatorLocalZone").GetType() == CValue::kNull) {
    CValue zone;
    zone.SetText(GetSessionTimeZone().c_str());
    event->SetProperty("CreatorLocalZone", zone);
  }
  event->SetProperty("Event", event_text);
  event->SetProperty("Detail", detail);
  event->SetProperty("Memo", memo);
  // An event whose "Title" is blank keeps neither "Event" nor "Detail", although both were just
  // set; "Memo" stays.
  if (IsBlankTitle(event->GetProperty("Title").AsUString())) {
    event->ResetProperty("Event");
    event->ResetProperty("Detail");
  }
  if (private_flag != 0) {
    event->SetProperty("Private", CValue::True);
  } else {
    event->ResetProperty("Private");
  }
}

int32_t SetUserCalendarAccess(int32_t user_id, const CNameValueList& parameters) {
  if (user_id == 0) return 0;
  COffice* root = GetRoot();
  // Users may change the access to their own calendar; for another user's the administrator check
  // applies.
  if (!root || root->GetCurrentUserId() != user_id) RequireCalendarAdministrator();
  CScriptObject* user_calendar = GetUserCalendar(user_id);
  // The list counts its own changes: the per-user record's count is the
  // memo forwarding's.
  CScriptObject* access = user_calendar->GetObject("Access");
  CheckEditStamp(access);
  SetAccessList(user_calendar, "Access", parameters);
  // Fetched anew, so the count lands on the list as SetAccessList leaves it and not on the pointer
  // taken before.
  CountChange(user_calendar->GetObject("Access"));
  return 1;
}

// For 2024-03-31 and 1 month, the month index 24290 becomes 24289, February 2024, and day 31 is
// clamped to 29, so the cutoff is 2024-02-29. An invalid result makes PurgeExpiredEvents delete
// nothing.
CDate PurgeCutoffDate(const CDate& request_date, int32_t save_months) {
  CDate cut;
  if (save_months < 1 || !request_date.IsValid()) return cut;
  // Each step lands on a month's last day; the day is set once at the end.
  if (!SetMonth(cut, MonthIndex(request_date) - save_months, 1)) return CDate::Null();
  cut.day = static_cast<int8_t>(ClampDay(cut, request_date.day));
  return cut.IsValid() ? cut : CDate::Null();
}

void PurgeExpiredEvents() {
  CScriptObject* root = CalendarRoot();
  const CValue& setting = root->GetProperty("SaveMonths");
  // An unset property means 12 months, while a stored 0 is passed on as 0 and not replaced by the
  // default.
  const int32_t months = setting.GetType() == CValue::kNull ? kDefaultSaveMonths : setting.AsInt();
  const CDate cut = PurgeCutoffDate(GetScheduleRequestDate(), months);
  if (!cut.IsValid()) return;
  // Read with GetObject, not GetSharedCalendar, so a purge does not create an empty calendar.
  CCalendarIndex* calendar = GetCalendarIndex(root->GetObject("SharedCalendar"));
  if (calendar) calendar->PurgeBefore(cut);
}

// The horizon day itself is still allowed. With "Advance" 6 on 2024-08-31 the horizon falls in
// February 2025 and day 31 is clamped to 28: 2025-02-28 passes and 2025-03-01 throws. An "Advance"
// of 0 sets no limit, even for an invalid date.
void CheckAdvanceLimit(const CDate& date) {
  const int32_t advance = CalendarRoot()->GetProperty("Advance").AsInt();
  if (advance == 0) return;
  if (!date.IsValid()) throw kErrorBeyondHorizon;
  const CDate today = GetScheduleRequestDate();
  CDate horizon = today;
  // Values above 6 act as 6. A negative one leaves the horizon at today, so later dates are
  // refused.
  const int32_t months = advance > kMaxAdvanceMonths ? kMaxAdvanceMonths : advance;
  if (months > 0 && !SetMonth(horizon, MonthIndex(today) + months, 1)) return;
  horizon.day = static_cast<int8_t>(ClampDay(horizon, today.day));
  if (horizon.Compare(date) < 0) throw kErrorBeyondHorizon;
}

int32_t IsWorkday(const CDate& date) {
  const int weekday = date.GetDayOfWeek();
  if (weekday == 0 || weekday == kSaturday) return 0;
  CMapIndex* holidays = FindHolidayMap();
  return holidays && holidays->ContainsKey(DateValue(date)) ? 0 : 1;
}

// --- dates ---------------------------------------------------------------------------

CDate ShiftMonthsForward(const CValue& value, int32_t count) {
  const CDate start = StepStart(value);
  if (!start.IsValid()) return CDate::Null();
  CDate date = start;
  // The day is kept unclamped so that the test below can see when the month lacks it. From
  // 2024-01-15 one month gives 2024-02-15 and then the day before, 2024-02-14; from 2024-01-31 it
  // gives 31 February, which becomes 2024-02-29 with no further step back.
  if (count > 0 && !SetMonth(date, MonthIndex(start) + count, start.day)) return CDate::Null();
  // The day before the same day of the month; a month without that day
  // ends on its last day.
  if (date.day > DaysInMonth(date.year, date.month)) {
    date.day = static_cast<int8_t>(DaysInMonth(date.year, date.month));
    return date;
  }
  return date.PrevDay() ? date : CDate::Null();
}

// Not the mirror of ShiftMonthsForward: the day is clamped but no day is taken off, so one month
// back from 2024-03-31 is 2024-02-29 and a count of 0 answers the start date.
CDate ShiftMonthsBack(const CValue& value, int32_t count) {
  const CDate start = StepStart(value);
  if (!start.IsValid()) return CDate::Null();
  CDate date = start;
  if (count > 0 && !SetMonth(date, MonthIndex(start) - count, start.day)) return CDate::Null();
  date.day = static_cast<int8_t>(ClampDay(date, start.day));
  return date.IsValid() ? date : CDate::Null();
}

// A count of 0 means 3 months; a negative count answers the date itself, as does a step out of the
// calendar. For example, 2023-11-30 with 0 gives February 2024, where day 30 becomes 29.
CDate DefaultLimitDate(const CDate& date, int32_t count) {
  if (!date.IsValid()) return date;
  const int32_t months = count == 0 ? kDefaultLimitMonths : count;
  CDate limit = date;
  if (months > 0 && !SetMonth(limit, MonthIndex(date) + months, 1)) return date;
  limit.day = static_cast<int8_t>(ClampDay(limit, date.day));
  return limit;
}

// --- the displayed date -----------------------------------------------------------

void SetDisplayedDateValue(std::unique_ptr<CDate> date) { DisplayedDate() = std::move(date); }

// Ownership stays here: the pointer is null while no date is set and must not be used after the
// next SetDisplayedDateValue, StoreDisplayedDate or ClearDisplayedDate.
const CDate* GetDisplayedDateValue() { return DisplayedDate().get(); }

void StoreDisplayedDate(const CDate& date) {
  SetDisplayedDateValue(std::make_unique<CDate>(date));
}

void ClearDisplayedDate() { SetDisplayedDateValue(nullptr); }

// --- days between two dates ------------------------------------------------------

namespace {

// Noon of the date at UTC: both dates of a difference get the same offset,
// so the difference is whole days.
int32_t UtcNoonTimestamp(int32_t year, int32_t month, int32_t day) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = 12;
  fields.tm_min = 0;
  fields.tm_sec = 0;
  return platform::MakeUtcTimeStamp(&fields);
}

}  // namespace

int32_t DaysBetween(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                    int32_t day2) {
  // Widened to 64 bits, as the difference of two 32-bit timestamps can overflow 32 bits.
  const int64_t first = UtcNoonTimestamp(year1, month1, day1);
  const int64_t second = UtcNoonTimestamp(year2, month2, day2);
  // Noon is 43200 seconds into its day, so -1, one second before 1970, cannot be a real result and
  // marks a failure. From 2024-02-28 to 2024-03-01 the difference is 172800 seconds, or 2 days;
  // swapped dates give -2.
  if (first != -1 && second != -1) return static_cast<int32_t>((second - first) / 86400);
  // A date outside the 32-bit clock has no timestamp (-1 would count from
  // 1969): the calendar's own day count, which the same noons would give.
  CDate a;
  CDate b;
  a.Set(year1, month1, day1);
  b.Set(year2, month2, day2);
  return static_cast<int32_t>(DayNumberOf(b) - DayNumberOf(a));
}
