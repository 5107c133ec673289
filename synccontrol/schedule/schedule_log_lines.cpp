// The schedule log report's lines of an appointment and of a server record.
#include <algorithm>
#include <string>

#include "syncclient/sync_calendar_page.h"
#include "synccontrol/base/activex_error_handler.h"
#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/base/sync_constants.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

namespace pim = platform::pim;

std::string DateText(const pim::CivilDate& date) { return FormatDateText(date.year, date.month, date.day); }

// A time that a record does not give holds -1 for hour and minute; raising it to 0 prints 00:00:00
// instead of passing a negative number to the formatter.
std::string TimeText(int hour, int minute, int second) {
  return FormatTimeText(std::max(hour, 0), std::max(minute, 0), std::max(second, 0));
}

// The date, two blanks and, unless the line is all-day, the time.
std::string MomentText(pim::LocalTime t, bool all_day) {
  std::string text = DateText(pim::CivilFromDay(pim::DayOf(t))) + "  ";
  if (all_day) return text;
  // Split from the seconds since midnight: 09:05:00 is 32700, so 32700 / 3600 = 9, 32700 % 3600 /
  // 60 = 5 and 32700 % 60 = 0.
  const int64_t second = pim::SecondOfDay(t);
  return text + TimeText(static_cast<int>(second / 3600), static_cast<int>(second % 3600 / 60),
                         static_cast<int>(second % 60));
}

// Unlike MomentText, this prints a time for all-day records too. Only hour and minute are read
// from the record, hence the fixed 0 for the seconds.
std::string RecordMomentText(const syncclient::SyncDate& date, const syncclient::SyncTime& time) {
  return FormatDateText(date.year, date.month, date.day) + "  " + TimeText(time.hour, time.minute, 0);
}

std::string ToUtf8(const std::string& ansi) {
  std::string out;
  AnsiToUtf8(ansi, &out);
  return out;
}

}  // namespace

// Gives null on failure, a null appointment included, because the throw below ends in the same
// handler as a failing property call. Callers have to test the node before using it.
std::unique_ptr<CLogReportScheduleNode> CScheduleSyncCoordinatorImp::MakeOutlookScheduleLogNode(
    int32_t local_id, int32_t server_id, int32_t side, const Appointment& appointment) {
  try {
    if (!appointment) throw ComError(E_POINTER, "No appointment");
    const bool all_day = appointment->AllDayEvent();
    // A recurring all-day appointment is "Recurring": the recurrence counts first.
    const char* kind = appointment->IsRecurring() ? kRecurringText : all_day ? kAllDayText : kNonRecurringText;
    const std::string start = MomentText(appointment->Start(), all_day);
    // An all-day appointment ends at 00:00 of the day after its last day.
    const pim::LocalTime end = all_day ? appointment->End() - pim::kSecondsPerDay : appointment->End();
    // The node takes the server id before the local id, the reverse of this function's own
    // parameters. Both are plain integers, so a swap would still compile.
    return std::make_unique<CLogReportScheduleNode>(server_id, local_id, ToUtf8(kind), start,
                                                    MomentText(end, all_day), ToUtf8(appointment->Subject()),
                                                    side);
  } catch (...) {
    CActivexErrorHandler::GetInstance().HandleCurrentException();
    return nullptr;
  }
}

// The banner flag outranks the repeat kind, the opposite of the appointment's line: a flagged
// record with repeat kind 3 is logged as all-day. The title is the detail text alone, with any
// bracketed location still in it.
std::unique_ptr<CLogReportScheduleNode> CScheduleSyncCoordinatorImp::MakeServerScheduleLogNode(
    int32_t local_id, int32_t side, const syncclient::SyncCalendarRecord& record) {
  try {
    const char* kind = record.banner_flag ? kAllDayText : record.repeat_kind == 0 ? kNonRecurringText
                                                                                 : kRecurringText;
    return std::make_unique<CLogReportScheduleNode>(
        record.id, local_id, kind, RecordMomentText(record.start_date, record.start_time),
        RecordMomentText(record.end_date, record.end_time), record.detail.c_str(), side);
  } catch (...) {
    // The caller gets null instead of an exception, so a loop that logs and deletes records can
    // skip this line and go on.
    CActivexErrorHandler::GetInstance().HandleCurrentException();
    return nullptr;
  }
}

}  // namespace synccontrol
