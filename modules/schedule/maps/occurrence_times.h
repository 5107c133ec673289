// COccurrenceTimes: where one series' occurrences fall in its creator's
// calendar, made for one entry and one query.
//
// A series is entered in its creator's zone (the event's
// "CreatorLocalZone"; an empty text is the machine's own zone) and stored
// in the server zone; its pattern and its exception dates belong to the
// creator's calendar. A viewer in another zone sees an occurrence on the
// day on which it starts for them, so the day a viewer asks for is mapped
// to the creator's date of the occurrence that starts on it.
//
// Zones are compared as texts; the session zone's empty text stands for
// the server zone, as everywhere in the store. Equal texts convert nothing.
// A moment outside the range of timestamps keeps its fields.
#ifndef MODULES_SCHEDULE_MAPS_OCCURRENCE_TIMES_H_
#define MODULES_SCHEDULE_MAPS_OCCURRENCE_TIMES_H_

#include <string>

#include "store/date.h"
#include "store/date_time.h"

class CObjectDatabase;
class CPersistentObject;
class CRegularEntry;

class COccurrenceTimes {
 public:
  // For the entry, reading its event's creator zone (the session zone when
  // the event cannot be loaded).
  static COccurrenceTimes FromRegularEntry(CRegularEntry& entry, CObjectDatabase* database);
  // The creator zone text of an event.
  static std::string CreatorZoneOf(CPersistentObject* event);

  // The creator start: (first date, start time) of the server zone in the
  // creator's zone; the session start: the creator start in the session
  // zone.
  void Compute(const CRegularEntry& entry, const std::string& creator_zone);

  const CDateTime& GetCreatorStart() const { return creator_start_; }
  const CDateTime& GetSessionStart() const { return session_start_; }
  bool CreatorZoneIsSessionZone() const { return creator_zone_ == session_zone_; }

  // The creator's date of the occurrence that starts on the viewer's day
  // (at the session start's time); the day itself when the two zones are
  // one.
  CDate PatternDate(const CDate& day) const;
  // The creator's date of the occurrence that starts on a server-zone date.
  CDate CreatorDateOf(const CDate& server_date) const;

 private:
  std::string server_zone_;
  std::string creator_zone_;
  std::string session_zone_;
  CTimeOfDay start_time_;
  CDateTime creator_start_;
  CDateTime session_start_;
};

#endif  // MODULES_SCHEDULE_MAPS_OCCURRENCE_TIMES_H_
