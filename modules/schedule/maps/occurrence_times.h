// COccurrenceTimes: where one series' occurrences fall in its creator's
// calendar, and when each of them happens, made for one entry and one
// query.
//
// A series is entered in its creator's zone (the event's
// "CreatorLocalZone"; an empty text is the server zone) and stored in the
// server zone as its first start's server date with the server times of
// that first occurrence; its pattern and its exception dates belong to the
// creator's calendar. Every occurrence keeps the creator's wall-clock times
// of the first one: the occurrence of a creator date is that date with
// those times in the creator's zone, each turned into its own instant, so
// across a change of summer time it moves in the server zone and in every
// other zone, never for its creator. A viewer in another zone sees an
// occurrence on the day on which it starts for them, so the day a viewer
// asks for is mapped to the creator's date of the occurrence that starts on
// it.
//
// Zones are compared as texts; the session zone's empty text stands for
// the server zone, as everywhere in the store. Equal texts convert nothing.
// A moment outside the range of timestamps keeps its fields.
#ifndef MODULES_SCHEDULE_MAPS_OCCURRENCE_TIMES_H_
#define MODULES_SCHEDULE_MAPS_OCCURRENCE_TIMES_H_

#include <string>

#include "store/objects/date_time.h"
#include "store/time/date.h"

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
  // The creator-zone end of the first occurrence (unset without an end
  // time).
  const CDateTime& GetCreatorEnd() const { return creator_end_; }
  const CDateTime& GetSessionStart() const { return session_start_; }
  bool CreatorZoneIsSessionZone() const { return creator_zone_ == session_zone_; }
  // The zone the series is repeated in (the server zone's text for a
  // series saved without one).
  const std::string& GetCreatorZone() const { return creator_zone_; }

  // The creator's date of the occurrence that starts on the viewer's day;
  // the day itself when the two zones are one. (Where a change of summer
  // time leaves no occurrence starting on the day, the nearest candidate.)
  CDate PatternDate(const CDate& day) const;
  // The creator's date of the occurrence that starts on a server-zone date.
  CDate CreatorDateOf(const CDate& server_date) const;

  // The occurrence of a creator date: its start and end as server-zone and
  // as session-zone fields. The end lies as many days after the start as
  // the first occurrence's did in the creator's calendar. A series without
  // times gives the date with unset times.
  CDateTime ServerStartOn(const CDate& creator_date) const;
  CDateTime ServerEndOn(const CDate& creator_date) const;
  CDateTime SessionStartOn(const CDate& creator_date) const;
  CDateTime SessionEndOn(const CDate& creator_date) const;
  // The occurrence that starts on the viewer's day, in the session zone.
  CDateTime SessionStartOnDay(const CDate& day) const { return SessionStartOn(PatternDate(day)); }
  CDateTime SessionEndOnDay(const CDate& day) const { return SessionEndOn(PatternDate(day)); }

 private:
  // The creator-zone moments of the occurrence on a creator date.
  CDateTime CreatorStartOn(const CDate& creator_date) const;
  CDateTime CreatorEndOn(const CDate& creator_date) const;
  // The creator date among `guess` and the days either side whose
  // occurrence starts on `day` of `zone`; `guess` when none does.
  CDate CreatorDateStartingOn(const CDate& day, const CDate& guess,
                              const std::string& zone) const;

  std::string server_zone_;
  std::string creator_zone_;
  std::string session_zone_;
  bool timed_ = false;
  bool has_end_ = false;
  CTimeOfDay start_time_;
  CDateTime creator_start_;
  CDateTime creator_end_;
  int32_t end_days_ = 0;
  CDateTime session_start_;
};

#endif  // MODULES_SCHEDULE_MAPS_OCCURRENCE_TIMES_H_
