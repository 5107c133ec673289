// The calendar sync coordinator: it moves events between the desktop PIM's
// default calendar (COutlookScheduleImp) and the user's schedule on the
// server (CQuorvaneScheduleImp) one way or both ways, the server winning
// conflicts, and writes every change to the schedule log report. Here also
// its conversions between a desktop PIM appointment and a calendar record
// of the server's "SyncCalendar" page (texts, the private flag, dates and
// times, all-day events, recurrence patterns and their exception dates),
// the stand-alone copy of a modified occurrence, and the two makers of
// calendar log lines.
//
// The coordinator connects the PIM when it is made and disconnects it when
// it is destroyed. A run deletes or uploads nothing unless the server store
// loaded whole and the calendar folder opened, and answers E_FAIL when the
// upload fails; appointments that got a local id in a run whose upload
// failed get their earlier one back (0 for those that had none), so that
// the next run uploads them instead of deleting them as stale.
//
// A record's texts are UTF-8; the appointment's are the control's code
// page. Each conversion that calls the PIM reports its own failures to
// CActivexErrorHandler and returns E_FAIL; what it set before the failure
// stays. Record times that are absent (hour -1) are read as the server
// reads them: a missing start is 00:00, a missing end the start time,
// except that a single event over several days ends at 24:00 of its end
// date. A series' limit date is the record's "ed" both ways.
#ifndef SYNCCONTROL_SCHEDULE_SCHEDULE_SYNC_COORDINATOR_H_
#define SYNCCONTROL_SCHEDULE_SCHEDULE_SYNC_COORDINATOR_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/pim/appointment_item.h"
#include "platform/pim/pim_time.h"
#include "syncclient/sync_calendar_page.h"
#include "synccontrol/base/com_types.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/base/sync_coordinator_base.h"
#include "synccontrol/base/sync_coordinator_if.h"
#include "synccontrol/schedule/outlook_schedule.h"
#include "synccontrol/schedule/quorvane_schedule.h"

namespace synccontrol {

using Pattern = std::shared_ptr<platform::pim::RecurrencePattern>;

// The desktop PIM's values of a recurrence pattern, in the order they are set.
struct PatternValues {
  int type = 0;
  int interval = 0;
  int mask = 0;
  int day_of_month = 0;
  int instance = 0;
  bool operator==(const PatternValues&) const = default;
};

class CScheduleSyncCoordinatorImp
    : public TSyncCoordinator<CScheduleSyncCoordinatorIf, COutlookScheduleImp, CQuorvaneScheduleImp> {
 public:
  // Owns the stores it is given, or makes them; then connects the PIM (a
  // failed connect shows as a calendar that does not open at the first run).
  explicit CScheduleSyncCoordinatorImp(std::unique_ptr<COutlookScheduleImp> outlook_store = nullptr,
                                       std::unique_ptr<CQuorvaneScheduleImp> server_store = nullptr)
      : TSyncCoordinator(std::move(outlook_store), std::move(server_store)) {}

  // The desktop calendar is replaced by the server's events.
  HRESULT SyncServerToOutlook() override;
  // The server's events are replaced by the desktop's appointments.
  HRESULT SyncOutlookToServer() override;
  // The changes since the last sync travel both ways.
  HRESULT SyncBothWays() override;

  // The steps of the runs. Each catches and reports its own failures; a
  // failure ends the step's loop.
  void CopyServerToOutlook();
  void CopyOutlookToServer();
  // Every modified occurrence of a series becomes a single appointment,
  // and its date a deleted exception of the series.
  void DetachModifiedOccurrences();
  void ResolveConflicts() override;
  void ApplyServerAdded() override;
  void ApplyServerUpdated() override;
  void ApplyServerDeleted() override;
  void ApplyOutlookAdded() override;
  void ApplyOutlookUpdated() override;
  void ApplyOutlookDeleted() override;
  // The appointment as a record of the server id (0 a new one), under its
  // local id.
  HRESULT PutAppointmentToServer(const Appointment& appointment, int32_t server_id);

  // Record to appointment.
  // FillAppointmentFromRecord, then Save.
  HRESULT ApplyRecordToAppointment(const syncclient::SyncCalendarRecord& record, const Appointment& appointment);
  HRESULT FillAppointmentFromRecord(const syncclient::SyncCalendarRecord& record, const Appointment& appointment);
  // Subject "c:d" without a bracketed location, Location from "d"'s
  // "[...]" (left as it was when there is none), Body "m".
  HRESULT ApplyRecordTexts(const syncclient::SyncCalendarRecord& record, const Appointment& appointment);
  // The five pattern settings in order; the PIM's refusal of any is ignored.
  static void ApplyRepeatKind(const Pattern& pattern, const syncclient::SyncCalendarRecord& record);
  static PatternValues RepeatKindToPattern(int32_t kind, int32_t parameter);
  static bool HasNoLimitDate(const syncclient::SyncCalendarRecord& record);
  // Deletes the occurrence of each exception date; a date without one is
  // reported and the next date follows.
  HRESULT DeleteExceptionOccurrences(const Pattern& pattern, const syncclient::SyncCalendarRecord& record);

  // Appointment to record; the record's texts, dates and exception dates
  // are replaced.
  HRESULT FillRecordFromAppointment(const Appointment& appointment, syncclient::SyncCalendarRecord* record);
  HRESULT FillRecordTexts(const Appointment& appointment, syncclient::SyncCalendarRecord* record);
  HRESULT FillSingleRecordTimes(const Appointment& appointment, syncclient::SyncCalendarRecord* record);
  HRESULT FillAllDayRecordDates(const Appointment& appointment, syncclient::SyncCalendarRecord* record);
  HRESULT FillRecurringRecord(const Appointment& appointment, syncclient::SyncCalendarRecord* record);
  HRESULT FillRecordRepeatKind(const Pattern& pattern, syncclient::SyncCalendarRecord* record);
  // `kind` and `parameter` come in as the record's and are changed as the
  // pattern says; some patterns leave the parameter as it was.
  static void PatternToRepeatKind(int type, int interval, int mask, int day_of_month, int instance, int32_t* kind,
                                  int32_t* parameter);
  HRESULT FillRecordExceptionDates(const Pattern& pattern, syncclient::SyncCalendarRecord* record);
  // "ed" becomes the calendar day before `date`.
  static void SetEndDateToDayBefore(syncclient::SyncCalendarRecord* record, platform::pim::LocalTime date);

  // A new single appointment (local id 0, so that it counts as new) with
  // the occurrence's texts but its location, times and private flag; the
  // copy when `copy` is given.
  HRESULT CopyOccurrenceToAppointment(const Appointment& occurrence, Appointment* copy = nullptr);

  // 1 Sunday .. 64 Saturday to 0 .. 6; any other mask -1.
  static int MaskToWeekday(int mask);
  // 0 .. 6 to the day's bit; any other number 0.
  static int WeekdayToMask(int weekday);

  // Log lines. Null after a failure, which is reported.
  static std::unique_ptr<CLogReportScheduleNode> MakeOutlookScheduleLogNode(int32_t local_id, int32_t server_id,
                                                                            int32_t side,
                                                                            const Appointment& appointment);
  static std::unique_ptr<CLogReportScheduleNode> MakeServerScheduleLogNode(
      int32_t local_id, int32_t side, const syncclient::SyncCalendarRecord& record);

 private:
  void BeginRun() override { assigned_.clear(); }
  void EndRun() override { assigned_.clear(); }
  bool OutlookReady() override;
  // The added appointments were given their first id by the classification.
  void ClassifyOutlookChanges() override;
  // A new appointment of the record's kind, related, filled, saved and
  // logged; nothing when the PIM makes none.
  void CreateAppointmentFromRecord(int32_t server_id, const syncclient::SyncCalendarRecord& record);
  // Remembers an id given in this run and the one it replaced.
  void NoteAssigned(const Appointment& appointment, int32_t before);
  // Gives every id of this run back, last first.
  void RevokeAssignedIds() override;
  int32_t LocalIdOf(const Appointment& appointment);

  void LogOutlookLine(void (CLogReport::*add)(const CLogReportNode&), const Appointment& appointment,
                      int32_t server_id, int32_t side);
  void LogAddedInOutlook(const Appointment& appointment, int32_t server_id);
  void LogUpdatedInOutlook(const Appointment& appointment, int32_t server_id);
  void LogDeletedInOutlook(const Appointment& appointment, int32_t server_id);
  void LogAddedOnServer(const Appointment& appointment);
  void LogUpdatedOnServer(const Appointment& appointment, int32_t server_id);
  void LogDeletedOnServer(const syncclient::SyncCalendarRecord& record, int32_t local_id);

  std::vector<std::pair<Appointment, int32_t>> assigned_;
};

}  // namespace synccontrol

#endif  // SYNCCONTROL_SCHEDULE_SCHEDULE_SYNC_COORDINATOR_H_
