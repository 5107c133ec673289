// CCalendarEvent ("CalendarEvent"): one schedule event, a generic stored
// record of the calendar's database. The calendar map's entry says when
// the event takes place; the record holds everything else (texts, flags,
// participants "Users", facilities "Facilities", files, exception dates,
// declines, stamps) under the names the other modules read.
//
// Its value lists ("Users", "Facilities", "TempEvents", "Exception") are
// kept inside its record: each took a record, a block and a table entry of
// its own, several times the bytes of its few ids.
//
// Five names are computed, never stored: "Title" (the "Event" and "Detail"
// texts joined, with "<" and ">" escaped and nothing else), "LineMemo"
// ("Memo" on one line), "Shared", "MembersCount" (participants plus
// facilities) and "Readable" (whether the logged-in user may read the
// event in full, event_privacy.h). Computed answers are written into CValue::Result, so a caller
// copies one before asking for the next. Every other name is the generic
// record's.
#ifndef MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_H_
#define MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_H_

#include <cstdint>

#include "store/objects/store_object.h"

class CCalendarEvent : public CStoreObject {
 public:
  explicit CCalendarEvent(CObjectDatabase* database) : CStoreObject(database) {}

  const CValue& GetProperty(const char* name) override;
  const char* GetClassName() override { return "CalendarEvent"; }
  bool KeepsChildInside(CPersistentObject* child) override { return child->IsEmbeddable(); }

  // The participants plus the facilities (when "Facilities" is a value
  // collection); -1 when "Users" is missing or no value collection.
  int32_t CountMembers();
};

#endif  // MODULES_SCHEDULE_MAPS_CALENDAR_EVENT_H_
