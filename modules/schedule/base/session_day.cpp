/*
 * Converts server-zone moments to calendar dates of the session zone, and a session day back to
 * server-zone bounds. Each conversion first asks whether the two zones match and then leaves the
 * zone tables alone; otherwise a closing midnight is pulled back one day after the conversion.
 */
#include "modules/schedule/base/session_day.h"

#include <string>

#include "modules/schedule/base/event_formats.h"
#include "store/objects/date_time.h"
#include "store/objects/locale.h"
#include "store/time/time_zone.h"

namespace {

const CTimeOfDay kEndOfDay{24, 0, 0, 0};

CDateTime ToSession(const CDate& date, const CTimeOfDay& time) {
  return ServerToSession(date, time);
}

bool IsMidnight(const CTimeOfDay& time) {
  return time.hour == 0 && time.minute == 0 && time.second == 0 && time.hundredths == 0;
}

}  // namespace

bool SessionZoneIsServerZone() {
  const std::string& session = GetSessionTimeZone();
  return session.empty() || session == GetServerTimeZone();
}

CDate SessionStartDate(const CDate& date, const CTimeOfDay& time) {
  if (SessionZoneIsServerZone()) {
    if (time.hour != 24) return date;
    CDate next = date;
    next.NextDay();
    return next;
  }
  return ToSession(date, time).date;
}

CDate SessionEndDate(const CDate& date, const CTimeOfDay& time) {
  if (SessionZoneIsServerZone()) return date;
  CDateTime moment = ToSession(date, time);
  // Only an end given as 24:00 is pulled back: with equal offsets, 24:00 on 3 May converts to
  // 00:00 on 4 May and returns to 3 May, while 00:00 on 4 May stays there.
  if (time.hour == 24 && IsMidnight(moment.time)) moment.date.PrevDay();
  return moment.date;
}

void SessionDayInServerZone(const CDate& day, CDateTime* from, CDateTime* to) {
  *from = CDateTime(day, CTimeOfDay::Midnight());
  *to = CDateTime(day, kEndOfDay);
  if (SessionZoneIsServerZone()) return;
  for (CDateTime* moment : {from, to}) *moment = SessionToServer(moment->date, moment->time);
  // PrevDay runs inside the condition, so the time becomes 24:00 only when the date did step back.
  if (IsMidnight(to->time) && to->date.PrevDay()) to->time = kEndOfDay;
}
