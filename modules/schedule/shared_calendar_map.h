// CSharedCalendarMap ("SharedCalendarMap"): the office calendar, the one
// calendar map that holds every user's events (the Calendar database's
// "SharedCalendar"). It is stored exactly as a calendar map; what sets it
// apart (its search and its conflict checks) is added to it here as the
// schedule grows, through the calendar map's hooks.
#ifndef MODULES_SCHEDULE_SHARED_CALENDAR_MAP_H_
#define MODULES_SCHEDULE_SHARED_CALENDAR_MAP_H_

#include "modules/schedule/calendar_map.h"

class CSharedCalendarMap : public CCalendarMap {
 public:
  using CCalendarMap::CCalendarMap;

  const char* GetClassName() override { return "SharedCalendarMap"; }
};

#endif  // MODULES_SCHEDULE_SHARED_CALENDAR_MAP_H_
