// Appointments of the calendar folder, kept as iCalendar files: one
// VCALENDAR per file holding the series' VEVENT and one VEVENT per modified
// occurrence (same UID, RECURRENCE-ID the original start).
//
// The desktop PIM's rules hold: setting Start keeps Duration, setting End
// changes it, setting Duration moves End, and AllDayEvent puts Start at
// 00:00. A series occurs from its pattern's StartTime for Duration on each
// of its dates; Start and End are those of its first occurrence. An
// occurrence is an appointment of its own: deleting it makes a deleted
// exception (EXDATE), saving it changed a modified one, and deleting a
// modified exception's item makes it a deleted one.
//
// An appointment's times are wall-clock times of its zone (TimeZoneName),
// or of the local zone when it has none: a series repeats at its hour
// there across every change of summer time. A file's timed appointment
// whose DTSTART names a zone of the tz database keeps that zone; UTC and
// other zones' times are turned into it, floating ones are local times.
// Times are written in the appointment's zone (the local zone under its
// name) with its VTIMEZONE, else as UTC, never floating; an all-day
// appointment's as dates, which no zone changes.
#ifndef PLATFORM_PIM_APPOINTMENT_ITEM_H_
#define PLATFORM_PIM_APPOINTMENT_ITEM_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pim/pim_item.h"
#include "platform/pim/recurrence_rule.h"

namespace platform::pim {

class RecurrencePattern;
class Exceptions;

struct EventFields {
  std::string subject, body, location;
  int sensitivity = 0;
  bool all_day = false;
  LocalTime start = 0;  // a series: the pattern's start date at its StartTime
  int64_t duration = 1800;  // seconds
};

struct ExceptionData {
  bool deleted = true;
  EventFields fields;  // a modified occurrence's own
  std::vector<ContentLine> kept;
};

class AppointmentItem : public Item {
 public:
  explicit AppointmentItem(const std::shared_ptr<FolderState>& folder);

  const std::string& Subject() const;
  void SetSubject(std::string_view text);
  const std::string& Body() const;
  void SetBody(std::string_view text);
  const std::string& Location() const;
  void SetLocation(std::string_view text);
  // 0 normal, 1 personal, 2 private, 3 confidential.
  int Sensitivity() const;
  void SetSensitivity(int sensitivity);
  bool AllDayEvent() const;
  void SetAllDayEvent(bool all_day);
  LocalTime Start() const;
  void SetStart(LocalTime start);
  LocalTime End() const;
  void SetEnd(LocalTime end);
  // Minutes.
  int64_t Duration() const;
  void SetDuration(int64_t minutes);
  bool IsRecurring() const;
  // The tz database name of the zone of the times; "" for the local zone.
  const std::string& TimeZoneName() const;
  // Keeps the wall-clock times as they are; refuses a name the database
  // does not hold, and on an occurrence.
  void SetTimeZoneName(std::string_view zone);
  // Events of other UIDs that the appointment's file holds beside it: the
  // file is no single appointment, and they are neither read nor lost.
  int OtherEventCount() const;

  UserProperties GetUserProperties();
  // A single appointment gets the default pattern: weekly, interval 1, on
  // Start's weekday from Start's date, no end.
  std::shared_ptr<RecurrencePattern> GetRecurrencePattern();
  // Makes a series a single appointment at its first occurrence.
  void ClearRecurrencePattern();

  std::string EntryID() const override;
  LocalTime LastModificationTime() const override;
  void Save() override;
  void Delete() override;

  // Reads a VCALENDAR; false when it holds no event.
  bool Parse(const std::vector<ContentLine>& lines);

 private:
  friend class RecurrencePattern;
  friend class Exceptions;
  friend class Exception;

  std::string Serialize(int64_t now_utc) const override;
  void CheckPattern() const;  // throws unless a series of a type the store holds
  void Change();
  // The occurrence of the day (a modified one's own values); throws.
  std::shared_ptr<AppointmentItem> MakeOccurrence(Day day);

  EventFields fields_;
  bool recurring_ = false;
  PatternData pattern_;
  std::map<Day, ExceptionData> exceptions_;
  std::vector<ContentLine> kept_;           // of the series' VEVENT
  std::vector<ContentLine> calendar_kept_;  // VCALENDAR properties
  struct ZoneComponent {
    std::string tzid;
    std::vector<ContentLine> lines;
  };
  // The file's VTIMEZONEs; the one of the zone the times are written in is
  // made anew.
  std::vector<ZoneComponent> zones_kept_;
  std::string zone_;
  // Other components (time zones, to-dos, events of other UIDs), written
  // after the series' events so that the series stays the first read.
  std::vector<ContentLine> components_kept_;
  std::string prodid_;
  std::shared_ptr<UserPropertyList> user_properties_ = std::make_shared<UserPropertyList>();

  // An occurrence: the series and the original date.
  std::shared_ptr<AppointmentItem> master_;
  Day original_day_ = 0;
  bool changed_ = false;
};

class RecurrencePattern {
 public:
  explicit RecurrencePattern(std::shared_ptr<AppointmentItem> item) : item_(std::move(item)) {}

  // 0, 1, 2, 3, 5, 6; -1 for a rule the store keeps as text.
  int RecurrenceType() const;
  void SetRecurrenceType(int type);
  int Interval() const;
  // Refused below 1.
  void SetInterval(int interval);
  int DayOfWeekMask() const;
  void SetDayOfWeekMask(int mask);
  int DayOfMonth() const;
  void SetDayOfMonth(int day);
  int MonthOfYear() const;
  void SetMonthOfYear(int month);
  int Instance() const;
  void SetInstance(int instance);
  LocalTime PatternStartDate() const;
  void SetPatternStartDate(LocalTime date);
  // 4501-01-01 when the series has no end.
  LocalTime PatternEndDate() const;
  void SetPatternEndDate(LocalTime date);
  bool NoEndDate() const;
  void SetNoEndDate(bool no_end);
  // Times of day, on 1970-01-01.
  LocalTime StartTime() const;
  void SetStartTime(LocalTime time);
  LocalTime EndTime() const;
  void SetEndTime(LocalTime time);
  int64_t Duration() const;
  void SetDuration(int64_t minutes);

  // The occurrence whose original start is `start`; fails when there is none.
  std::shared_ptr<AppointmentItem> GetOccurrence(LocalTime start);
  Exceptions GetExceptions() const;

 private:
  std::shared_ptr<AppointmentItem> item_;
};

class Exception {
 public:
  Exception(std::shared_ptr<pim::AppointmentItem> item, Day day) : item_(std::move(item)), day_(day) {}
  // The original start.
  LocalTime OriginalDate() const;
  bool Deleted() const;
  // The modified occurrence; fails for a deleted one.
  std::shared_ptr<pim::AppointmentItem> AppointmentItem() const;

 private:
  std::shared_ptr<pim::AppointmentItem> item_;
  Day day_;
};

class Exceptions {
 public:
  explicit Exceptions(std::shared_ptr<AppointmentItem> item) : item_(std::move(item)) {}
  int Count() const;
  // 1-based, in the order of the original dates.
  std::shared_ptr<Exception> Item(int index) const;

 private:
  std::shared_ptr<AppointmentItem> item_;
};

}  // namespace platform::pim

#endif  // PLATFORM_PIM_APPOINTMENT_ITEM_H_
