// The integer errors of the schedule's keys and dates. They are thrown as
// plain int and end the request with the error page.
#ifndef MODULES_SCHEDULE_BASE_SCHEDULE_ERRORS_H_
#define MODULES_SCHEDULE_BASE_SCHEDULE_ERRORS_H_

// A date that is missing or not valid, a day key whose first value is no
// date, a series whose first date lies after its limit, an unknown pattern
// or a Day out of its pattern's range.
constexpr int kErrorScheduleDate = 10401;
// The first value of a repeating key is no date value.
constexpr int kErrorRepeatFirstDate = 10402;
// The start and end time values of a day or repeating key are no times.
constexpr int kErrorKeyStartTime = 10405;
constexpr int kErrorKeyEndTime = 10406;
// The start and end values of a spot key are no date-times.
constexpr int kErrorKeyStartDateTime = 10407;
constexpr int kErrorKeyEndDateTime = 10408;
// The pattern name of a repeating key is no wide text.
constexpr int kErrorRepeatPatternName = 10409;
// The Day of a repeating key is no integer.
constexpr int kErrorRepeatDay = 10410;
// A facility booking whose start or end lacks a valid date or time of day.
constexpr int kErrorBookingTime = 10404;
// A span that ends before it starts, or a time that is not valid.
constexpr int kErrorScheduleSpan = 10411;
// A day span (a holiday, an anniversary) that shares a day with another.
constexpr int kErrorDayTaken = 10412;
// Nobody is logged in, where the operation needs a user.
constexpr int kErrorNotLoggedIn = 10102;
// The visitor has not passed the administrator check.
constexpr int kErrorNotAdministrator = 10104;
// A facility that the event books is booked by another event at an
// overlapping time; the request parameter "ErrorFID" names it.
constexpr int kErrorFacilityClash = 14312;
// A reservation beyond the office's horizon, or with an invalid date.
constexpr int kErrorBeyondHorizon = 14313;
// An object the schedule keeps below an event (its exception dates, its
// decline list) cannot be created or is of the wrong kind: the system's
// code for an unexpected failure.
constexpr int kErrorScheduleObject = 101;

#endif  // MODULES_SCHEDULE_BASE_SCHEDULE_ERRORS_H_
