// The calendar tests' desktop PIM: a calendar and a contacts folder of
// their own for every test, connected by the test's coordinator as a sync
// run connects, local ids from a registry store of the test program's own,
// and the process in UTC.
#ifndef SYNCCONTROL_SCHEDULE_CALENDAR_TEST_FIXTURE_H_
#define SYNCCONTROL_SCHEDULE_CALENDAR_TEST_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/pim/application.h"
#include "platform/pim/pim_time.h"
#include "synccontrol/base/connection.h"
#include "synccontrol/base/log_report.h"
#include "synccontrol/schedule/outlook_schedule.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {

namespace pim = platform::pim;

class CalendarTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (std::filesystem::temp_directory_path() / "calendar_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Before the registry manager's first use, which fixes its root.
    setenv("FENWARP_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  void SetUp() override {
    const std::string dir = root_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(dir + "/contacts");
    std::filesystem::create_directories(dir + "/calendar");
    calendar_dir_ = dir + "/calendar";
    CConnection::GetInstance().SetPimDirectories(dir + "/contacts", calendar_dir_);
    // The coordinator connects the PIM; it disconnects it when destroyed.
    coordinator_ = MakeCoordinator();
    ASSERT_TRUE(CConnection::GetInstance().GetApplication());
    CLogReport::GetScheduleReport().Reset();
  }
  void TearDown() override { coordinator_.reset(); }

  virtual std::unique_ptr<CScheduleSyncCoordinatorImp> MakeCoordinator() {
    return std::make_unique<CScheduleSyncCoordinatorImp>();
  }

  COutlookScheduleImp* store() { return coordinator_->GetOutlookStore(); }

  // A saved single appointment.
  Appointment NewAppointment(const std::string& subject, pim::LocalTime start, pim::LocalTime end) {
    auto appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(
        CConnection::GetInstance().GetApplication()->CreateItem(pim::kAppointmentItemType));
    appointment->SetSubject(subject);
    appointment->SetStart(start);
    appointment->SetEnd(end);
    appointment->Save();
    return appointment;
  }

  // A saved series from `start`, of the type, interval and mask given.
  Appointment NewSeries(const std::string& subject, pim::LocalTime start, int type, int interval, int mask) {
    Appointment appointment = NewAppointment(subject, start, start + 3600);
    auto pattern = appointment->GetRecurrencePattern();
    pattern->SetRecurrenceType(type);
    pattern->SetInterval(interval);
    if (mask != 0) pattern->SetDayOfWeekMask(mask);
    appointment->Save();
    return appointment;
  }

  // The calendar's appointments, as the folder lists them.
  std::vector<Appointment> CalendarItems() {
    std::optional<pim::Items> items;
    EXPECT_EQ(store()->GetCalendarItems(&items), S_OK);
    std::vector<Appointment> list;
    if (!items) return list;
    for (int index = 1; index <= items->Count(); ++index) {
      if (auto appointment = std::dynamic_pointer_cast<pim::AppointmentItem>(items->Item(index)))
        list.push_back(appointment);
    }
    return list;
  }

  int32_t LocalId(const Appointment& appointment) {
    int32_t id = -2;
    store()->GetRecordId(appointment, &id);
    return id;
  }

  // Every schedule log line (added, updated, deleted, exceptions).
  static int32_t LogLines() { return CLogReport::GetScheduleReport().GetTotalScheduleDetailLogCount(); }

  static inline std::string root_;
  std::string calendar_dir_;
  std::unique_ptr<CScheduleSyncCoordinatorImp> coordinator_;
};

inline pim::LocalTime At(int year, int month, int day, int hour = 0, int minute = 0) {
  return pim::MakeLocalTime(year, month, day, hour, minute, 0);
}

}  // namespace synccontrol

#endif  // SYNCCONTROL_SCHEDULE_CALENDAR_TEST_FIXTURE_H_
