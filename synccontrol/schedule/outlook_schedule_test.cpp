/*
 * Runs the calendar store against a PIM folder of its own per test and checks which series it
 * calls unsupported, how it keeps ids and kinds, what a full deletion spares and how it sorts
 * changes. The tests save appointments through the fixture, give them ids through the store, run a
 * scan or a classification, and then read back both the store's sets and the folder. The schedule
 * log is one shared report, so tests reset it where a scan's lines would disturb a later count.
 */
#include "synccontrol/schedule/outlook_schedule.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "synccontrol/schedule/calendar_test_fixture.h"

namespace synccontrol {
namespace {

class OutlookScheduleTest : public CalendarTest {};

// One row of the table: shape turns a plain weekly Monday series into the pattern under test, and
// unsupported is the expected answer.
struct RecurrenceCase {
  const char* name;
  std::function<void(pim::RecurrencePattern&, pim::AppointmentItem&)> shape;
  bool unsupported;
};

TEST_F(OutlookScheduleTest, RecurrencesTheServerCannotHoldAreUnsupported) {
  using P = pim::RecurrencePattern;
  using A = pim::AppointmentItem;
  // A row sets only what differs from the starting series. "every second week", for example,
  // changes the interval alone and keeps the Monday mask, so the interval must be what makes it
  // unsupported.
  const RecurrenceCase cases[] = {
      {"all-day weekly", [](P&, A& a) { a.SetAllDayEvent(true); }, true},
      {"every second week", [](P& p, A&) { p.SetInterval(2); }, true},
      {"every other day", [](P& p, A&) { p.SetRecurrenceType(0); p.SetInterval(2); }, true},
      {"yearly", [](P& p, A&) { p.SetRecurrenceType(5); }, true},
      {"yearly on the n-th weekday", [](P& p, A&) { p.SetRecurrenceType(6); }, true},
      {"monthly every second month", [](P& p, A&) { p.SetRecurrenceType(2); p.SetInterval(2); }, true},
      {"Monday and Wednesday", [](P& p, A&) { p.SetDayOfWeekMask(2 | 8); }, true},
      {"n-th Monday to Friday", [](P& p, A&) { p.SetRecurrenceType(3); p.SetDayOfWeekMask(62); }, true},
      {"Monday to Friday", [](P& p, A&) { p.SetDayOfWeekMask(62); }, false},
      {"every day of the week", [](P& p, A&) { p.SetDayOfWeekMask(127); }, false},
      {"one weekday", [](P& p, A&) { p.SetDayOfWeekMask(16); }, false},
      {"every day", [](P& p, A&) { p.SetRecurrenceType(0); p.SetInterval(1); }, false},
      {"a day of the month", [](P& p, A&) { p.SetRecurrenceType(2); p.SetDayOfMonth(15); }, false},
      {"first Monday", [](P& p, A&) { p.SetRecurrenceType(3); p.SetDayOfWeekMask(2); p.SetInstance(1); }, false},
      {"fourth Friday", [](P& p, A&) { p.SetRecurrenceType(3); p.SetDayOfWeekMask(32); p.SetInstance(4); }, false},
      {"last Sunday", [](P& p, A&) { p.SetRecurrenceType(3); p.SetDayOfWeekMask(1); p.SetInstance(5); }, false},
      {"second day (mask 127)",
       [](P& p, A&) { p.SetRecurrenceType(3); p.SetDayOfWeekMask(127); p.SetInstance(2); }, false},
  };
  for (const RecurrenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last three arguments mean weekly, every week, on Monday (mask 2); 4 January 2027 is a
    // Monday.
    Appointment series = NewSeries(c.name, At(2027, 1, 4, 9), 1, 1, 2);
    auto pattern = series->GetRecurrencePattern();
    c.shape(*pattern, *series);
    series->Save();
    EXPECT_EQ(store()->IsUnsupportedRecurrence(series), c.unsupported);
  }
}

TEST_F(OutlookScheduleTest, AnAppointmentWithoutALocalIdReadsZeroAndFails) {
  Appointment single = NewAppointment("No id", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  // A start value of -5 shows that GetRecordId writes its 0 even when it fails.
  int32_t id = -5;
  EXPECT_EQ(store()->GetRecordId(single, &id), E_FAIL);
  EXPECT_EQ(id, 0);
  ASSERT_EQ(store()->SetRecordId(single, 42), S_OK);
  EXPECT_EQ(LocalId(single), 42);
}

TEST_F(OutlookScheduleTest, AKindChangeClearsTheLocalIdAndUnsupportedSeriesStaySo) {
  Appointment changed = NewAppointment("Made recurring", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  int32_t changed_id = 0;
  ASSERT_EQ(store()->AssignRecordIdAndKind(changed, &changed_id, 1), S_OK);
  Appointment kept = NewAppointment("Still single", At(2027, 1, 5, 9), At(2027, 1, 5, 10));
  int32_t kept_id = 0;
  ASSERT_EQ(store()->AssignRecordIdAndKind(kept, &kept_id, 1), S_OK);
  // Fetching the pattern is what makes this single appointment recurring. Its stored kind is still
  // 1, so the scan finds a difference and sets the id to 0.
  changed->GetRecurrencePattern();
  changed->Save();
  // Weekly with interval 2 on Wednesday (mask 8): the interval alone makes it unsupported.
  Appointment biweekly = NewSeries("Biweekly", At(2027, 1, 6, 9), 1, 2, 8);

  ASSERT_EQ(store()->ScanAppointments(), S_OK);
  EXPECT_EQ(LocalId(changed), 0);
  EXPECT_EQ(LocalId(kept), kept_id);
  EXPECT_FALSE(store()->IsSupported(biweekly));
  EXPECT_TRUE(store()->IsSupported(changed));
  EXPECT_EQ(LogLines(), 1);  // the exception line of the biweekly series

  // Made weekly, which the server holds: the store keeps it unsupported.
  biweekly->GetRecurrencePattern()->SetInterval(1);
  biweekly->Save();
  CLogReport::GetScheduleReport().Reset();
  ASSERT_EQ(store()->ScanAppointments(), S_OK);
  EXPECT_FALSE(store()->IsSupported(biweekly));
  // The one entry dates from the first scan; the second finds a supported pattern and neither adds
  // nor removes anything.
  EXPECT_EQ(store()->unsupported_entry_ids().size(), 1u);
}

TEST_F(OutlookScheduleTest, DeletingAllKeepsTheUnsupportedSeries) {
  // Type 5 is yearly. A mask of 0 tells NewSeries to leave the weekday mask unset.
  Appointment yearly = NewSeries("Yearly", At(2027, 2, 1, 9), 5, 1, 0);
  Appointment biweekly = NewSeries("Biweekly", At(2027, 1, 6, 9), 1, 2, 8);
  // The scan has to come first: without it both series would count as supported and be deleted.
  ASSERT_EQ(store()->ScanAppointments(), S_OK);
  CLogReport::GetScheduleReport().Reset();

  ASSERT_EQ(store()->DeleteAllAppointments(), S_OK);
  EXPECT_EQ(CalendarItems().size(), 2u);
  EXPECT_EQ(LogLines(), 0);

  // A supported appointment, even one without a local id, goes and is logged.
  NewAppointment("Single", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  // The new appointment was saved after the scan, so it is not in the unsupported set and is
  // deleted without another scan.
  ASSERT_EQ(store()->DeleteAllAppointments(), S_OK);
  std::vector<Appointment> left = CalendarItems();
  ASSERT_EQ(left.size(), 2u);
  for (const Appointment& appointment : left) EXPECT_FALSE(store()->IsSupported(appointment));
  EXPECT_EQ(LogLines(), 1);
}

// The cases by local id: 11 has a relation and no later change, 12 has a relation and a later
// change, 13 has no relation, and the fresh appointment has no id. Relation 14 has no appointment,
// so it must turn up as deleted.
TEST_F(OutlookScheduleTest, ClassifyingSortsTheCalendarAgainstTheRelations) {
  Appointment unchanged = NewAppointment("Unchanged", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  Appointment changed = NewAppointment("Changed", At(2027, 1, 5, 9), At(2027, 1, 5, 10));
  Appointment orphan = NewAppointment("No relation", At(2027, 1, 6, 9), At(2027, 1, 6, 10));
  Appointment fresh = NewAppointment("New", At(2027, 1, 7, 9), At(2027, 1, 7, 10));
  // SetRecordId saves the appointment, so the order of these calls sets the order of the
  // modification times: the unchanged one must come before the changed one.
  ASSERT_EQ(store()->SetRecordId(unchanged, 11), S_OK);
  ASSERT_EQ(store()->SetRecordId(changed, 12), S_OK);
  ASSERT_EQ(store()->SetRecordId(orphan, 13), S_OK);

  // The last sync's timestamp is exactly the unchanged one's modification.
  const int64_t stamp = pim::UtcFromLocal(unchanged->LastModificationTime());
  ASSERT_GE(pim::UtcFromLocal(changed->LastModificationTime()), stamp);
  store()->SetTimestamp(static_cast<int32_t>(stamp));
  if (pim::UtcFromLocal(changed->LastModificationTime()) == stamp) {
    // Saved within the same second: the changed one is stamped later.
    std::filesystem::path file = std::filesystem::path(calendar_dir_) / changed->FileName();
    // Moving the file's write time five seconds on puts the appointment after the timestamp
    // without altering its content.
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  }
  store()->SetLocalToServerMap({{11, 101}, {12, 102}, {14, 104}});
  store()->SetServerToLocalMap({{101, 11}, {102, 12}, {104, 14}});

  ASSERT_EQ(store()->ClassifyChanges(), S_OK);
  // A modification time equal to the timestamp does not count as a change.
  EXPECT_EQ(store()->GetUpdatedAppointments().count(11), 0u);
  ASSERT_EQ(store()->GetUpdatedAppointments().count(12), 1u);
  EXPECT_EQ(store()->GetUpdatedAppointments()[12], changed);
  ASSERT_EQ(store()->GetAddedAppointments().size(), 1u);
  const auto& [new_id, added] = *store()->GetAddedAppointments().begin();
  EXPECT_EQ(added, fresh);
  EXPECT_EQ(LocalId(fresh), new_id);
  EXPECT_GT(new_id, 0);
  EXPECT_EQ(store()->GetDeletedIds(), std::vector<int32_t>{14});
  // The appointment whose id has no relation is gone, without a log line.
  std::vector<Appointment> left = CalendarItems();
  // Four appointments were saved and only the one with id 13 was removed.
  EXPECT_EQ(left.size(), 3u);
  for (const Appointment& appointment : left) EXPECT_NE(appointment->Subject(), "No relation");
  EXPECT_EQ(LogLines(), 0);

  ASSERT_EQ(store()->Clear(), S_OK);
  EXPECT_TRUE(store()->GetAddedAppointments().empty());
  EXPECT_TRUE(store()->GetUpdatedAppointments().empty());
  EXPECT_TRUE(store()->GetDeletedIds().empty());
  // The relations 11, 12 and 14 outlive Clear, which empties the change sets only.
  EXPECT_EQ(store()->GetLocalToServerMap().size(), 3u);
}

TEST_F(OutlookScheduleTest, RelationCopiesAreMergedNotReplaced) {
  store()->SetLocalToServerMap({{1, 10}, {2, 20}});
  // The second call replaces 20 by 21 for key 2, enters key 3 and leaves key 1 as it was.
  store()->SetLocalToServerMap({{2, 21}, {3, 30}});
  EXPECT_EQ(store()->GetLocalToServerMap(), (IdMap{{1, 10}, {2, 21}, {3, 30}}));
}

TEST_F(OutlookScheduleTest, UserPropertiesReplaceValuesAndAddText) {
  Appointment appointment = NewAppointment("Props", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  ASSERT_EQ(store()->SetRecordId(appointment, 7), S_OK);
  // One name the appointment already has and one it lacks, so both passes of SetUserProperties are
  // run.
  UserPropertyMap properties{{kRecordIdProperty, "9"}, {"Colour", "red"}};
  ASSERT_EQ(store()->SetUserProperties(appointment, &properties), S_OK);
  EXPECT_TRUE(properties.empty());
  UserPropertyMap read;
  ASSERT_EQ(store()->GetUserProperties(appointment, &read), S_OK);
  EXPECT_EQ(read, (UserPropertyMap{{kRecordIdProperty, "9"}, {"Colour", "red"}}));
  auto list = appointment->GetUserProperties();
  // The id was given as the text "9", yet the property keeps the number type it was created with.
  EXPECT_EQ(list.Find(kRecordIdProperty)->Type(), pim::kNumberProperty);
  EXPECT_EQ(list.Find("Colour")->Type(), pim::kTextProperty);
}

TEST_F(OutlookScheduleTest, CreatedAppointmentsCarryANewIdAndKindAndAreFound) {
  Appointment first;
  Appointment second;
  int32_t first_id = -1;
  int32_t second_id = -1;
  ASSERT_EQ(store()->CreateAppointmentOfKind(&first, &first_id, 2), S_OK);
  ASSERT_EQ(store()->CreateAppointment(&second, &second_id), S_OK);
  ASSERT_TRUE(first && second);
  // The ids come one after the other from the registry, so nothing between the two creations may
  // draw one.
  EXPECT_EQ(second_id, first_id + 1);
  UserPropertyMap read;
  store()->GetUserProperties(first, &read);
  EXPECT_EQ(read[kEventTypeProperty], "2");
  Appointment found;
  ASSERT_EQ(store()->FindAppointment(&found, second_id), S_OK);
  EXPECT_EQ(found, second);
  // found still points to the second appointment here, so this also checks that a search without a
  // match resets it.
  ASSERT_EQ(store()->FindAppointment(&found, 999999), S_OK);
  EXPECT_FALSE(found);
}

}  // namespace
}  // namespace synccontrol
