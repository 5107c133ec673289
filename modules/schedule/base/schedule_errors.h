// The integer errors of the schedule, each number under one name. They are
// thrown as plain int and end the request with the error page. Numbers the
// store and the framework name (not logged in, administration refused, an
// object not found, a refused commit, ...) are used under those names,
// which this header brings along.
#ifndef MODULES_SCHEDULE_BASE_SCHEDULE_ERRORS_H_
#define MODULES_SCHEDULE_BASE_SCHEDULE_ERRORS_H_

#include "framework/files/files_errors.h"
#include "framework/office/office_errors.h"
#include "framework/request/request_errors.h"
#include "store/base/store_errors.h"

// A date that is missing or not valid, a day key whose first value is no
// date, a series whose first date lies after its limit, an unknown pattern
// or a Day out of its pattern's range.
constexpr int kErrorScheduleDate = 10401;
// The first value of a repeating key is no date value.
constexpr int kErrorRepeatFirstDate = 10402;
// A facility booking whose start or end lacks a valid date or time of day.
constexpr int kErrorBookingTime = 10404;
// The start time value of a day or repeating key is no time.
constexpr int kErrorKeyStartTime = 10405;
// The end time value of a day or repeating key is no time.
constexpr int kErrorKeyEndTime = 10406;
// The start value of a spot key is no date-time.
constexpr int kErrorKeyStartDateTime = 10407;
// The end value of a spot key is no date-time.
constexpr int kErrorKeyEndDateTime = 10408;
// The pattern name of a repeating key is no wide text.
constexpr int kErrorRepeatPatternName = 10409;
// The Day of a repeating key is no integer.
constexpr int kErrorRepeatDay = 10410;
// A span that ends before it starts, or a time that is not valid.
constexpr int kErrorScheduleSpan = 10411;
// A day span (a holiday, an anniversary) that shares a day with another.
constexpr int kErrorDayTaken = 10412;
// Users who do not let the current user add events to their calendars.
constexpr int kErrorEntryRefused = 14302;
// Participants who do not let the current user change the event.
constexpr int kErrorEveryoneRefuses = 14303;
// A participant who does not let the current user delete the event.
constexpr int kErrorDeleteRefused = 14304;
// Users who do not let the current user add them to the event.
constexpr int kErrorAddedRefuses = 14305;
// Users who do not let the current user take them out of the event.
constexpr int kErrorRemovedRefuses = 14306;
// An event without participant or facility, a free-time lookup without members.
constexpr int kErrorNoMembers = 14309;
// A facility that the event books is booked by another event at an
// overlapping time; the request parameter "ErrorFID" names it.
constexpr int kErrorFacilityClash = 14312;
// A reservation beyond the office's horizon, or with an invalid date.
constexpr int kErrorBeyondHorizon = 14313;
// A free-time entry that picks no window of the list.
constexpr int kErrorNoFreeTime = 14314;
// A temporary event cannot be declined: it is fixed or deleted.
constexpr int kErrorTemporary = 14315;
// A temporary event without its candidate list.
constexpr int kErrorNoCandidates = 14317;
// Time card: the arrival comes after going out.
constexpr int kErrorCheckInAfterOut = 14401;
// Time card: going out comes after coming back.
constexpr int kErrorOutAfterIn = 14402;
// Time card: the arrival comes after leaving.
constexpr int kErrorCheckInAfterCheckOut = 14403;
// Time card: coming back comes after leaving.
constexpr int kErrorInAfterCheckOut = 14404;
// Time card: a day with other times has no arrival.
constexpr int kErrorNoCheckIn = 14405;
// Time card: coming back without a time of going out.
constexpr int kErrorInWithoutOut = 14406;
// Time card: going out before leaving without a time of coming back.
constexpr int kErrorOutWithoutIn = 14407;

#endif  // MODULES_SCHEDULE_BASE_SCHEDULE_ERRORS_H_
