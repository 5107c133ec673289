// Display helpers of the schedule's views: locale formats of dates and
// times, the request date, and server/session conversions of entry times.
//
// The conversions give exactly what CDateTime's zone conversion gives; they
// remember recent answers for the zone pair in force, because a day view
// converts the same few moments over and over and every conversion
// otherwise switches the process's zone twice.
#ifndef MODULES_SCHEDULE_BASE_EVENT_FORMATS_H_
#define MODULES_SCHEDULE_BASE_EVENT_FORMATS_H_

#include <cstdint>

#include "store/objects/date_time.h"
#include "store/objects/u_string.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

// Formats the date-time with the current locale's format of that key into
// at most 128 bytes and decodes it into `out`; 0 (and `out` empty) when the
// locale has no such format.
int32_t FormatLocaleDateTime(const char* key, const CDateTime& value, CUString& out);
int32_t FormatTimeMiddle(const CDateTime& value, CUString& out);
int32_t FormatDateShort(const CDateTime& value, CUString& out);

// The date of the request in the server zone: the root object's request
// time, else the running page's root, else today.
CDate GetScheduleRequestDate();
// The same moment in the session zone.
CDateTime GetScheduleRequestDateTime();

// (date, time) read in the server zone, as session-zone fields, and the
// reverse. Fields that are not a valid date-time come back unchanged.
CDateTime ServerToSession(const CDate& date, const CTimeOfDay& time);
CDateTime SessionToServer(const CDate& date, const CTimeOfDay& time);

// A date and a time packed into one number, for remembering conversions.
uint64_t DateTimeKey(const CDate& date, const CTimeOfDay& time);

// Whole days from 1970-01-01 (proleptic Gregorian calendar).
int64_t DayNumberOf(const CDate& date);

#endif  // MODULES_SCHEDULE_BASE_EVENT_FORMATS_H_
