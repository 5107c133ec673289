// The calendar days of the session zone on which moments kept in the
// server zone fall, as the day queries of the schedule need them.
//
// The store's zone conversion reads 24:00 as 00:00 of the next day. An end
// at 24:00 means "to the end of this day", so an end whose converted moment
// lands exactly on a midnight stays 24:00 of the day before: an untimed
// event of 1-3 May covers 1-3 May, not 4 May. A start is a moment like any
// other (a start at 24:00 begins the next day).
//
// When the session zone is the server zone (same text, or no session zone)
// the dates are taken as they are: a conversion within one zone never moves
// a date, apart from the 24:00 it would turn into the next day.
#ifndef MODULES_SCHEDULE_BASE_SESSION_DAY_H_
#define MODULES_SCHEDULE_BASE_SESSION_DAY_H_

#include "store/objects/date_time.h"
#include "store/time/date.h"
#include "store/time/time_of_day.h"

bool SessionZoneIsServerZone();

// The session-zone date of the server-zone moment (date, time) that starts
// or ends a span. The time must be set (callers read an unset start as
// 00:00 and an unset end as 24:00).
CDate SessionStartDate(const CDate& date, const CTimeOfDay& time);
CDate SessionEndDate(const CDate& date, const CTimeOfDay& time);

// The session-zone day as server-zone fields: from its 00:00 to its 24:00.
// An end that lands exactly on a midnight stays 24:00 of the day before, so
// that a moment that starts the next day compares after it.
void SessionDayInServerZone(const CDate& day, CDateTime* from, CDateTime* to);

#endif  // MODULES_SCHEDULE_BASE_SESSION_DAY_H_
