// Where the schedule keeps its data, and the small model operations on it
// that the "Calendar" commands and the event code call.
//
// The Calendar database's root record holds the office calendar
// ("SharedCalendar", a "SharedCalendarMap"), the holidays ("Holidays", a
// "BannerMap" of one-day spans keyed by date), the per-user calendar
// records ("Users", a "DWordMap" by user id; each an "Object" with "UID"
// and the access list "Access") and the settings "SaveMonths" and
// "Advance". The logged-in user's Personal root record holds "Calendar",
// the personal calendar record, with the event menu ("Events", "Items")
// and the anniversaries ("Anniversaries", an "AnniversaryMap" keyed by
// dates of year 0).
//
// Every accessor walks its path afresh from the request's root object and
// makes what is missing on first use (501 when an object is there with the
// wrong interface or may not be made, 502 when it cannot be made). Lookups
// that only read (the working-day test, the purge) make nothing.
//
// Changes to office-wide data (holidays, another user's access list) need
// the administrator check: the administrator's cookie, or an office
// without an administrator password; otherwise 10104 and nothing changes.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_ACCESSORS_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_ACCESSORS_H_

#include <cstdint>
#include <memory>

#include "store/time/date.h"

class CArgList;
class CMapIndex;
class CNameValueList;
class CScriptObject;
class CValue;
class CValueCollection;

// --- accessors ---
// The office calendar (its calendar index answers kind 8).
CScriptObject* GetSharedCalendar();
// The calendar's event view on the event of that key (a date or date-time,
// whose date counts) and id; 501 when there is none or its record cannot
// be loaded.
CScriptObject* GetSharedEvent(CScriptObject* calendar, const CValue& key, int32_t event_id);
// The per-user calendar records by user id.
CScriptObject* GetCalendarUsers();
// The record stored under the user id, made (with "UID") when missing.
CScriptObject* FindOrCreateUserCalendar(CScriptObject* users, int32_t user_id);
CScriptObject* GetUserCalendar(int32_t user_id);
// The logged-in user's personal calendar record; 501 when nobody is
// logged in.
CScriptObject* GetPersonalCalendar();
// Its event menu, a value collection of texts.
CScriptObject* GetPersonalEvents();

// --- holidays ---
// 10104 unless the request passes the administrator check.
void RequireCalendarAdministrator();
// Stores a holiday on the date; 10412 when the date has one, 10401 for an
// invalid date. 1.
int32_t AddHoliday(const CDate& date, const CValue& name);
// Removes the holiday covering the date; 1 when one went.
int32_t DeleteHoliday(const CDate& date);
// Removes every holiday of the year. 1.
int32_t DeleteHolidaysOfYear(int32_t year);
// One row of a holiday import (date, name), the request parameters as
// `parameters` (a CNameValueList): 0 when stored, else the row's error
// code (101 no usable "Date" parameter, 10401 no date, 10204 no name, 502).
// A row for a date that has a holiday replaces it.
int32_t ImportHolidayRow(CArgList& row, void* parameters);

// --- the personal calendar ---
// Replaces the event menu by the text's lines, counting a change of the
// personal calendar record; 10102 when nobody is logged in, 10110
// (CheckEditStamp) when the record changed after its form was opened. 1.
int32_t SetPersonalEventMenu(const CValue& text);
// Stores an anniversary on the month and day; 10401 for a day that year 0
// lacks (29 February exists), 10412 when the day has one. 1.
int32_t SetUserAnniversary(int32_t month, int32_t day, const CValue& name);
// Removes the anniversary of the month and day (10401 as above); 1 when
// one went.
int32_t DeleteUserAnniversaries(int32_t month, int32_t day);
int32_t DeleteAllUserAnniversaries();
// One row of an anniversary import (date or month/day, name); the request
// parameters (a CNameValueList) may be absent. 0, 10401 or 10204; a failed
// add throws 502. A row for a day that has an anniversary replaces it.
int32_t ImportAnniversaryRow(CArgList& row, void* parameters);

// --- events and users ---
// The text fields of an event record: the creator's zone when unset,
// "Event", "Detail", "Memo" (the first two removed again when they make a
// blank title) and "Private".
void SetEventTexts(CScriptObject* event, const CValue& event_text, const CValue& detail,
                   const CValue& memo, int32_t private_flag);
// Rebuilds the user's calendar access list from the parameters; 0 for
// user id 0, else 1. Another user's list needs the administrator check.
int32_t SetUserCalendarAccess(int32_t user_id, const CNameValueList& parameters);
// Removes the events that ended more than "SaveMonths" (default 12)
// months before the request date; nothing for a setting below 1.
void PurgeExpiredEvents();
// The date the purge cuts at for the request date and the setting; the
// null date when there is none.
CDate PurgeCutoffDate(const CDate& request_date, int32_t save_months);
// 14313 for an invalid date, or one past the horizon of "Advance" months
// (at most 6) from the request date; nothing without a setting.
void CheckAdvanceLimit(const CDate& date);
// 0 for Saturdays, Sundays and holidays, else 1.
int32_t IsWorkday(const CDate& date);

// --- dates ---
// The start is the request date for an empty value, else the value's date.
// Forward: `count` months on, the day before the same day of the month
// (the month's last day when that day does not exist). Back: `count`
// months back on the same day, or the month's last day. A value without a
// valid date, or a step beyond the calendar, gives the null date.
CDate ShiftMonthsForward(const CValue& value, int32_t count);
CDate ShiftMonthsBack(const CValue& value, int32_t count);
// The default limit of a series begun on the date: `count` months later (0
// means 3), on the same day or the month's last day.
CDate DefaultLimitDate(const CDate& date, int32_t count);

// --- the displayed date of the request ---
void StoreDisplayedDate(const CDate& date);
void ClearDisplayedDate();
// Replaces (and frees) the kept date; nullptr clears it.
void SetDisplayedDateValue(std::unique_ptr<CDate> date);
// The kept date, or nullptr.
const CDate* GetDisplayedDateValue();

// Whole days from the first date to the second, each taken at local noon
// of the present moment's daylight-saving state.
int32_t DaysBetween(int32_t year1, int32_t month1, int32_t day1, int32_t year2, int32_t month2,
                    int32_t day2);

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_ACCESSORS_H_
