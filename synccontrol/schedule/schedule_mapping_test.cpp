/*
 * Checks how calendar records become appointments and come back as records, and which texts the
 * log gives for both. The repeat-kind tests call the coordinator's static conversions directly
 * with tables of values. The mapping tests work on the fixture's store and coordinator: Fill makes
 * an appointment from a record, Back reads a record from an appointment, and one after the other
 * shows what survives the round trip and what returns in another form. The log tests first set the
 * locale through environment variables, because the expected date and time texts depend on it.
 */
#include <gtest/gtest.h>

#include <string>

#include "synccontrol/base/activex_utilities.h"
#include "synccontrol/schedule/calendar_test_fixture.h"
#include "synccontrol/schedule/schedule_sync_coordinator.h"

namespace synccontrol {
namespace {

using syncclient::SyncCalendarRecord;
using syncclient::SyncDate;
using syncclient::SyncTime;
using C = CScheduleSyncCoordinatorImp;

// The defaults, kind 0 and parameter -1, describe a record that does not repeat. An empty end date
// {} means that no end or limit is given. Flags, texts and exception dates are left for the test
// to set.
SyncCalendarRecord Record(SyncDate start, SyncDate end, SyncTime start_time, SyncTime end_time, int kind = 0,
                          int parameter = -1) {
  SyncCalendarRecord record;
  record.start_date = start;
  record.end_date = end;
  record.start_time = start_time;
  record.end_time = end_time;
  record.repeat_kind = kind;
  record.repeat_parameter = parameter;
  return record;
}

// The absent time, as opposed to {0, 0}, which is midnight.
constexpr SyncTime kNoTime{-1, -1};

TEST(RepeatKindTest, KindsBecomePatterns) {
  struct Row {
    int kind, parameter;
    PatternValues values;
  };
  // The values are type, interval, weekday mask, day of month and instance. Bit 0 of the mask is
  // weekday 0, so 62 = 2+4+8+16+32 is Monday to Friday. Kinds 5 to 9 give instance kind - 4 and
  // mask 1 << parameter: {7, 6} becomes instance 3 with mask 64. Kind 4 with parameter 0 is the
  // last of all seven weekdays, mask 127 with instance 5. Parameters or kinds out of range give
  // zeros, either in the mask alone, as for {3, 7}, or throughout, as for {10, 1}.
  const Row rows[] = {
      {1, 1, {0, 1, 0, 0, 0}},     {1, 2, {0, 0, 0, 0, 0}},   {2, -1, {1, 0, 62, 0, 0}},
      {3, 3, {1, 1, 8, 0, 0}},     {3, 7, {1, 1, 0, 0, 0}},   {4, 0, {3, 1, 127, 0, 5}},
      {4, 15, {2, 0, 0, 15, 0}},   {5, 1, {3, 0, 2, 0, 1}},   {6, 0, {3, 0, 1, 0, 2}},
      {7, 6, {3, 0, 64, 0, 3}},    {8, 2, {3, 0, 4, 0, 4}},   {9, 5, {3, 0, 32, 0, 5}},
      {-1, 3, {0, 0, 0, 0, 0}},    {0, -1, {0, 0, 0, 0, 0}},  {10, 1, {0, 0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.kind) + "/" + std::to_string(row.parameter));
    EXPECT_EQ(C::RepeatKindToPattern(row.kind, row.parameter), row.values);
  }
}

TEST(RepeatKindTest, PatternsBecomeKinds) {
  struct Row {
    int type, interval, mask, day, instance;
    int kind, parameter;  // from kind 0, parameter -1
  };
  // Not the exact inverse of the table above. Mask 127 makes the instance a day of the month: 2
  // stays 2, and 5, the last, becomes 31. A weekly mask of several days other than 62 has no
  // single weekday, so 127 gives kind 3 with parameter -1. With instance 0 the kind stays 0
  // although the parameter is already 2, so a parameter alone does not prove that a record
  // repeats.
  const Row rows[] = {
      {0, 1, 0, 0, 0, 1, 1},     {0, 2, 0, 0, 0, 0, -1},    {1, 1, 62, 0, 0, 2, -1},
      {1, 1, 127, 0, 0, 3, -1},  {1, 1, 16, 0, 0, 3, 4},    {1, 0, 16, 0, 0, 0, -1},
      {2, 1, 0, 15, 0, 4, 15},   {3, 1, 127, 0, 5, 4, 31},  {3, 1, 127, 0, 2, 4, 2},
      {3, 1, 2, 0, 1, 5, 1},     {3, 1, 64, 0, 4, 8, 6},    {3, 1, 4, 0, 5, 9, 2},
      {3, 1, 4, 0, 0, 0, 2},     {5, 1, 0, 1, 0, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.mask) + "/" + std::to_string(row.instance));
    // Both are set before each call, since the function gets them by pointer and the rows without
    // a matching kind expect exactly these values afterwards.
    int32_t kind = 0;
    int32_t parameter = -1;
    C::PatternToRepeatKind(row.type, row.interval, row.mask, row.day, row.instance, &kind, &parameter);
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(parameter, row.parameter);
  }
}

TEST(RepeatKindTest, WeekdaysAndMasks) {
  for (int weekday = 0; weekday <= 6; ++weekday) {
    EXPECT_EQ(C::WeekdayToMask(weekday), 1 << weekday);
    EXPECT_EQ(C::MaskToWeekday(1 << weekday), weekday);
  }
  for (int other : {-1, 7, 31}) EXPECT_EQ(C::WeekdayToMask(other), 0);
  // A mask must have exactly one bit set within the seven weekdays: 3, 62 and 127 have several, 0
  // has none, and 128 is one bit too high.
  for (int other : {0, 3, 62, 127, 128}) EXPECT_EQ(C::MaskToWeekday(other), -1);
}

class MappingTest : public CalendarTest {
 protected:
  // The appointment is created for the record's own event kind before the record is applied, so
  // the stored kind and the contents agree. The checks here do not stop the test; a failure is
  // reported and the appointment is still returned.
  Appointment Fill(const SyncCalendarRecord& record) {
    Appointment appointment;
    int32_t id = -1;
    store()->CreateAppointmentOfKind(&appointment, &id, GetRecordEventKind(record));
    EXPECT_TRUE(appointment);
    EXPECT_EQ(coordinator_->ApplyRecordToAppointment(record, appointment), S_OK);
    return appointment;
  }
  // Starts from a fresh record, so whatever a test finds in it was either read from the
  // appointment or is a default.
  SyncCalendarRecord Back(const Appointment& appointment) {
    SyncCalendarRecord record;
    EXPECT_EQ(coordinator_->FillRecordFromAppointment(appointment, &record), S_OK);
    return record;
  }
};

TEST_F(MappingTest, KindsThePimRefusesKeepTheirEarlierValues) {
  // "n" and the n-th kinds set Interval 0, which the PIM refuses.
  Appointment weekdays = Fill(Record({2027, 1, 4}, {}, {9, 0}, {10, 0}, 2));
  auto pattern = weekdays->GetRecurrencePattern();
  EXPECT_EQ(pattern->RecurrenceType(), 1);
  // The conversion gives interval 0 for kind 2, so this 1 is the pattern's own earlier value. The
  // way back relies on it: a weekly pattern with interval 0 is read as not repeating, as the table
  // of patterns above shows.
  EXPECT_EQ(pattern->Interval(), 1);
  EXPECT_EQ(pattern->DayOfWeekMask(), 62);
  EXPECT_EQ(Back(weekdays).repeat_kind, 2);

  // 15 January 2027 is the third Friday of its month, so the start date fits the rule: kind 7
  // means instance 3, and parameter 5 gives mask 1 << 5 = 32.
  Appointment third_friday = Fill(Record({2027, 1, 15}, {}, {9, 0}, {10, 0}, 7, 5));
  pattern = third_friday->GetRecurrencePattern();
  EXPECT_EQ(pattern->RecurrenceType(), 3);
  EXPECT_EQ(pattern->Instance(), 3);
  EXPECT_EQ(pattern->DayOfWeekMask(), 32);
  const SyncCalendarRecord back = Back(third_friday);
  EXPECT_EQ(back.repeat_kind, 7);
  EXPECT_EQ(back.repeat_parameter, 5);

  // "m" 0, the month's last day, comes back as "m" 31.
  const SyncCalendarRecord last_day = Back(Fill(Record({2027, 1, 31}, {}, {9, 0}, {10, 0}, 4, 0)));
  // Parameter 0 is stored as instance 5 of mask 127, and that pair reads back as 31. The rule is
  // the same but the number is not, so comparing parameters before and after would show a
  // difference.
  EXPECT_EQ(last_day.repeat_kind, 4);
  EXPECT_EQ(last_day.repeat_parameter, 31);
}

TEST_F(MappingTest, SubjectsDetailsAndLocations) {
  struct Row {
    const char* event;
    const char* detail;
    const char* subject;
    const char* location;
  };
  // The subject is the event, a colon and the detail up to the first "[". The location runs from
  // there to the last "]", which is why "a[b]c]" gives "b]c". Without any "]" nothing is split and
  // "A[B" stays whole. A "]" that stands before the bracket still allows the split, and the
  // location is then the rest of the text, as in "x]y[z".
  const Row rows[] = {
      {"Meet", "Room[R1]", "Meet:Room", "R1"},
      {"", "Lunch", ":Lunch", ""},
      {"Plan", "A[B", "Plan:A[B", ""},
      {"Plan", "x]y[z", "Plan:x]y", "z"},
      {"Plan", "a[b]c]", "Plan:a", "b]c"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.detail);
    SyncCalendarRecord record = Record({2027, 1, 4}, {2027, 1, 4}, {9, 0}, {10, 0});
    record.event.Set(row.event);
    record.detail.Set(row.detail);
    Appointment appointment = Fill(record);
    EXPECT_EQ(appointment->Subject(), row.subject);
    EXPECT_EQ(appointment->Location(), row.location);
  }

  // And back: the event text before the first colon, the location in brackets.
  Appointment meeting = NewAppointment("Meet:Room", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  meeting->SetLocation("R1");
  meeting->SetBody("Agenda");
  SyncCalendarRecord record = Back(meeting);
  EXPECT_STREQ(record.event.c_str(), "Meet");
  EXPECT_STREQ(record.detail.c_str(), "Room[R1]");
  EXPECT_STREQ(record.memo.c_str(), "Agenda");
  Appointment lunch = NewAppointment("Lunch", At(2027, 1, 4, 12), At(2027, 1, 4, 13));
  // A subject without a colon goes entirely into the detail, and the event stays empty.
  record = Back(lunch);
  EXPECT_TRUE(record.event.empty());
  EXPECT_STREQ(record.detail.c_str(), "Lunch");
  EXPECT_TRUE(record.memo.empty());
  // The colon is written even when the event is empty, so a subject that had none gains one on its
  // first trip through a record.
  EXPECT_EQ(Fill(record)->Subject(), ":Lunch");

  // A refill without a bracket keeps the appointment's location.
  record.detail.Set("Lunch moved");
  // The same appointment as before, with location "R1", now gets a record that names no location.
  ASSERT_EQ(coordinator_->ApplyRecordToAppointment(record, meeting), S_OK);
  EXPECT_EQ(meeting->Subject(), ":Lunch moved");
  EXPECT_EQ(meeting->Location(), "R1");
}

TEST_F(MappingTest, PrivateFlag) {
  SyncCalendarRecord record = Record({2027, 1, 4}, {2027, 1, 4}, {9, 0}, {10, 0});
  record.private_flag = true;
  Appointment appointment = Fill(record);
  EXPECT_EQ(appointment->Sensitivity(), 2);
  EXPECT_TRUE(Back(appointment).private_flag);
  record.private_flag = false;
  // Applied to the appointment that is already private: a refill has to take the mark back as well
  // as set it, or a record made public would stay private here.
  coordinator_->ApplyRecordToAppointment(record, appointment);
  EXPECT_EQ(appointment->Sensitivity(), 0);
}

TEST_F(MappingTest, AllDayDurationsAndDates) {
  SyncCalendarRecord one_day = Record({2027, 5, 1}, {2027, 5, 1}, kNoTime, kNoTime);
  one_day.banner_flag = true;
  one_day.repeat_kind = 3;  // not looked at for an all-day record
  Appointment appointment = Fill(one_day);
  EXPECT_TRUE(appointment->AllDayEvent());
  EXPECT_FALSE(appointment->IsRecurring());
  // Durations are in minutes, so one day is 1440. The record's end date is the last day itself,
  // and equal start and end dates therefore make a full day, not an empty one.
  EXPECT_EQ(appointment->Duration(), 1440);
  UserPropertyMap properties;
  store()->GetUserProperties(appointment, &properties);
  // The stored event type is "3" for an all-day record, even though this one also carries a repeat
  // kind.
  EXPECT_EQ(properties[kEventTypeProperty], "3");

  SyncCalendarRecord two_days = one_day;
  two_days.end_date = {2027, 5, 2};
  EXPECT_EQ(Fill(two_days)->Duration(), 2880);

  SyncCalendarRecord three_days = one_day;
  three_days.end_date = {2027, 5, 3};
  Appointment may = Fill(three_days);
  // The appointment ends at 00:00 of the day after the last one: 1 to 3 May is three days and ends
  // on 4 May. The way back takes that day off again, giving 3 May.
  EXPECT_EQ(may->End(), At(2027, 5, 4));
  const SyncCalendarRecord back = Back(may);
  EXPECT_TRUE(back.banner_flag);
  EXPECT_EQ(back.start_date, (SyncDate{2027, 5, 1}));
  EXPECT_EQ(back.end_date, (SyncDate{2027, 5, 3}));
  EXPECT_EQ(back.occurrence_date, back.start_date);
  EXPECT_EQ(back.start_time, kNoTime);
  EXPECT_EQ(back.end_time, kNoTime);
  // The record went in with repeat kind 3, which is lost: the appointment never became a series,
  // so there is no pattern to read it from.
  EXPECT_EQ(back.repeat_kind, 0);
  EXPECT_EQ(back.repeat_parameter, -1);
}

TEST_F(MappingTest, ALimitDateStaysTheSameBothWays) {
  Appointment daily = Fill(Record({2027, 3, 1}, {2027, 3, 31}, {9, 0}, {9, 30}, 1, 1));
  auto pattern = daily->GetRecurrencePattern();
  EXPECT_FALSE(pattern->NoEndDate());
  // For a series the end date is the last day on which it may occur. Unlike an all-day end, no day
  // is added on the way in or taken off on the way back.
  EXPECT_EQ(pim::DayOf(pattern->PatternEndDate()), pim::DayOf(At(2027, 3, 31)));
  // The pattern's times are seconds since midnight: 9 * 3600 = 32400 for 09:00, and 1800 more for
  // 09:30.
  EXPECT_EQ(pattern->StartTime(), 9 * 3600);
  EXPECT_EQ(pattern->EndTime(), 9 * 3600 + 1800);
  const SyncCalendarRecord back = Back(daily);
  EXPECT_EQ(back.end_date, (SyncDate{2027, 3, 31}));
  EXPECT_EQ(back.start_date, (SyncDate{2027, 3, 1}));
  // A series carries its start date here as well; a single appointment leaves the field empty, as
  // a later test checks.
  EXPECT_EQ(back.repeat_date, back.start_date);
  EXPECT_EQ(back.start_time, (SyncTime{9, 0}));
  EXPECT_EQ(back.end_time, (SyncTime{9, 30}));
  EXPECT_EQ(back.repeat_kind, 1);

  // Without a limit the series has no end, and comes back without "ed".
  Appointment open = Fill(Record({2027, 3, 1}, {}, {9, 0}, {9, 30}, 3, 1));
  EXPECT_TRUE(open->GetRecurrencePattern()->NoEndDate());
  EXPECT_EQ(Back(open).end_date, SyncDate{});
}

TEST_F(MappingTest, RecordsWithoutTimesReadAsTheServerReadsThem) {
  struct Row {
    const char* name;
    SyncCalendarRecord record;
    pim::LocalTime start, end;
  };
  // A missing start time is read as 00:00. A missing end time depends on the dates: on a single
  // day the end equals the start, over several days it is midnight after the last day, so 4 to 6
  // January ends on 7 January at 00:00. A missing end date counts as the start date.
  const Row rows[] = {
      {"one day, no times", Record({2027, 1, 4}, {2027, 1, 4}, kNoTime, kNoTime), At(2027, 1, 4), At(2027, 1, 4)},
      {"one day, a start", Record({2027, 1, 4}, {2027, 1, 4}, {9, 0}, kNoTime), At(2027, 1, 4, 9), At(2027, 1, 4, 9)},
      {"one day, an end", Record({2027, 1, 4}, {2027, 1, 4}, kNoTime, {10, 0}), At(2027, 1, 4), At(2027, 1, 4, 10)},
      {"three days, no times", Record({2027, 1, 4}, {2027, 1, 6}, kNoTime, kNoTime), At(2027, 1, 4), At(2027, 1, 7)},
      {"three days, a start", Record({2027, 1, 4}, {2027, 1, 6}, {9, 0}, kNoTime), At(2027, 1, 4, 9), At(2027, 1, 7)},
      {"no end date", Record({2027, 1, 4}, {}, {9, 0}, {10, 0}), At(2027, 1, 4, 9), At(2027, 1, 4, 10)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Appointment appointment = Fill(row.record);
    EXPECT_EQ(appointment->Start(), row.start);
    EXPECT_EQ(appointment->End(), row.end);
  }
  // A series without times occurs at 00:00 for no time.
  Appointment series = Fill(Record({2027, 1, 4}, {2027, 1, 25}, kNoTime, kNoTime, 3, 1));
  EXPECT_EQ(series->GetRecurrencePattern()->StartTime(), 0);
  EXPECT_EQ(series->Duration(), 0);
  // A record without a start date is refused, and its appointment left as it was.
  SyncCalendarRecord no_start = Record({}, {}, {9, 0}, {10, 0});
  Appointment untouched = NewAppointment("Kept", At(2027, 1, 4, 9), At(2027, 1, 4, 10));
  // The refusal has to come before the first write to the appointment; otherwise a bad record
  // would leave a half-changed appointment behind.
  EXPECT_EQ(coordinator_->FillAppointmentFromRecord(no_start, untouched), E_FAIL);
  EXPECT_EQ(untouched->Start(), At(2027, 1, 4, 9));
}

TEST_F(MappingTest, SingleTimesAndRefillsOfOtherKinds) {
  Appointment appointment = NewAppointment("Single", At(2027, 1, 4, 9, 15), At(2027, 1, 5, 11, 45));
  SyncCalendarRecord record = Back(appointment);
  EXPECT_EQ(record.start_date, (SyncDate{2027, 1, 4}));
  EXPECT_EQ(record.start_time, (SyncTime{9, 15}));
  EXPECT_EQ(record.end_date, (SyncDate{2027, 1, 5}));
  EXPECT_EQ(record.end_time, (SyncTime{11, 45}));
  EXPECT_EQ(record.occurrence_date, record.start_date);
  EXPECT_EQ(record.repeat_date, SyncDate{});
  EXPECT_EQ(record.repeat_parameter, -1);
  // The record comes back with id 0, which the server's list takes as a new record. To change a
  // stored one, the caller has to put in its id.
  EXPECT_EQ(record.id, 0);

  // A series refilled from a single record, or an all-day appointment from
  // a timed one, becomes what the record is.
  Appointment series = NewSeries("Series", At(2027, 1, 4, 9), 1, 1, 2);
  // Both refills use the record read from the single appointment above, so the old recurrence and
  // the old all-day flag have to be cleared, not just left unmentioned.
  ASSERT_EQ(coordinator_->ApplyRecordToAppointment(record, series), S_OK);
  EXPECT_FALSE(series->IsRecurring());
  EXPECT_EQ(series->Start(), At(2027, 1, 4, 9, 15));
  Appointment all_day = NewAppointment("All day", At(2027, 1, 4), At(2027, 1, 5));
  all_day->SetAllDayEvent(true);
  ASSERT_EQ(coordinator_->ApplyRecordToAppointment(record, all_day), S_OK);
  EXPECT_FALSE(all_day->AllDayEvent());
  EXPECT_EQ(all_day->End(), At(2027, 1, 5, 11, 45));
}

TEST_F(MappingTest, ExceptionDatesAreAppliedOneByOne) {
  // A weekly Monday series with occurrences on 4, 11, 18 and 25 January.
  SyncCalendarRecord record = Record({2027, 1, 4}, {2027, 1, 25}, {9, 0}, {10, 0}, 3, 1);
  record.exception_dates = {{2027, 1, 11}, {2027, 1, 12}, {2027, 1, 18}};  // the 12th is a Tuesday
  Appointment series = Fill(record);
  auto exceptions = series->GetRecurrencePattern()->GetExceptions();
  // The 12th has no occurrence to delete. It is passed over without ending the loop, so the 18th
  // is still applied. Item counts from 1.
  ASSERT_EQ(exceptions.Count(), 2);
  EXPECT_TRUE(exceptions.Item(1)->Deleted());
  EXPECT_EQ(pim::DayOf(exceptions.Item(1)->OriginalDate()), pim::DayOf(At(2027, 1, 11)));
  EXPECT_EQ(pim::DayOf(exceptions.Item(2)->OriginalDate()), pim::DayOf(At(2027, 1, 18)));
  const SyncCalendarRecord back = Back(series);
  EXPECT_EQ(back.exception_dates, (std::vector<SyncDate>{{2027, 1, 11}, {2027, 1, 18}}));
  EXPECT_EQ(back.repeat_kind, 3);
  EXPECT_EQ(back.repeat_parameter, 1);

  // A modified occurrence counts with its new start's date.
  auto occurrence = series->GetRecurrencePattern()->GetOccurrence(At(2027, 1, 25, 9));
  // The occurrence is looked up by its original start, the 25th at 09:00, but once moved it is
  // reported as the 26th. Deleted occurrences are reported by their original date instead.
  occurrence->SetStart(At(2027, 1, 26, 9));
  occurrence->Save();
  EXPECT_EQ(Back(series).exception_dates,
            (std::vector<SyncDate>{{2027, 1, 11}, {2027, 1, 18}, {2027, 1, 26}}));
}

TEST_F(MappingTest, ACopiedOccurrenceLosesItsLocationAndKeepsItsKind) {
  Appointment series = NewSeries("Team:Weekly", At(2027, 1, 4, 9), 1, 1, 2);
  series->SetLocation("Room 1");
  series->SetBody("Notes");
  series->SetSensitivity(2);
  series->Save();
  auto occurrence = series->GetRecurrencePattern()->GetOccurrence(At(2027, 1, 11, 9));
  // Only the start is moved; the end follows and keeps the hour's length, which is why the copy is
  // expected to end at 15:00.
  occurrence->SetStart(At(2027, 1, 11, 14));
  occurrence->Save();

  Appointment copy;
  ASSERT_EQ(coordinator_->CopyOccurrenceToAppointment(occurrence, &copy), S_OK);
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->IsRecurring());
  EXPECT_EQ(copy->Subject(), "Team:Weekly");
  EXPECT_EQ(copy->Body(), "Notes");
  EXPECT_EQ(copy->Sensitivity(), 2);
  EXPECT_EQ(copy->Start(), At(2027, 1, 11, 14));
  EXPECT_EQ(copy->End(), At(2027, 1, 11, 15));
  // Subject, body and sensitivity are carried over and the location is not, although the series
  // has "Room 1".
  EXPECT_EQ(copy->Location(), "");
  UserPropertyMap properties;
  store()->GetUserProperties(copy, &properties);
  EXPECT_EQ(properties[kRecordIdProperty], "0");
  // The copy is stored with event type "1", that of an appointment standing alone, where the
  // all-day record above had "3".
  EXPECT_EQ(properties[kEventTypeProperty], "1");
}

// Expected texts are written out literally, so the locale must not come from the machine that runs
// the tests.
class LogLineTest : public CalendarTest {
 protected:
  void SetUp() override {
    CalendarTest::SetUp();
    // Year/month/day, a 24-hour clock with leading zeros.
    setenv("FENWARP_LOCALE_IDATE", "2", 1);
    setenv("FENWARP_LOCALE_ITIME", "1", 1);
    setenv("FENWARP_LOCALE_ITLZERO", "1", 1);
  }
  void TearDown() override {
    // Environment variables belong to the whole process; left set, they would reach the tests that
    // run after this one.
    for (const char* name : {"FENWARP_LOCALE_IDATE", "FENWARP_LOCALE_ITIME", "FENWARP_LOCALE_ITLZERO"}) unsetenv(name);
    CalendarTest::TearDown();
  }
};

TEST_F(LogLineTest, AppointmentLines) {
  Appointment single = NewAppointment("Meet:Room", At(2027, 1, 4, 9, 5), At(2027, 1, 4, 10, 30));
  store()->SetRecordId(single, 12);
  // The local id comes first and the server id second. Two different numbers are used so that a
  // mix-up inside the node would show.
  auto node = C::MakeOutlookScheduleLogNode(12, 34, kOutlookSide, single);
  ASSERT_TRUE(node);
  EXPECT_EQ(node->kind_text, "Non-Recurring");
  EXPECT_EQ(node->title, "Meet:Room");
  EXPECT_EQ(node->start_text, "2027/1/4  09:05:00");
  EXPECT_EQ(node->end_text, "2027/1/4  10:30:00");
  EXPECT_EQ(node->local_id, 12);
  EXPECT_EQ(node->server_id, 34);
  EXPECT_EQ(node->side, kOutlookSide);

  Appointment all_day = NewAppointment("Holiday", At(2027, 5, 1), At(2027, 5, 4));
  all_day->SetAllDayEvent(true);
  node = C::MakeOutlookScheduleLogNode(-1, -1, kOutlookSide, all_day);
  EXPECT_EQ(node->kind_text, "All Day");
  // Without a time the text still ends in the two blanks that otherwise separate date and time.
  // The end is shown as the last day, 3 May, not the stored 4 May.
  EXPECT_EQ(node->start_text, "2027/5/1  ");
  EXPECT_EQ(node->end_text, "2027/5/3  ");

  // The recurrence test comes first.
  all_day->GetRecurrencePattern();
  // Asking for the pattern is enough to make the appointment recurring, so it is now both all-day
  // and recurring.
  EXPECT_EQ(C::MakeOutlookScheduleLogNode(-1, -1, kOutlookSide, all_day)->kind_text, "Recurring");
  // A null appointment gives a null node; the exception raised for it does not reach the caller.
  EXPECT_FALSE(C::MakeOutlookScheduleLogNode(-1, -1, kOutlookSide, nullptr));
}

TEST_F(LogLineTest, RecordLines) {
  struct Row {
    bool banner;
    int kind;
    const char* text;
  };
  // The row with the banner and kind 3 is the telling one: for a record all-day wins, where the
  // appointment above was logged as recurring.
  for (const Row& row : {Row{true, 0, "All Day"}, Row{true, 3, "All Day"}, Row{false, 0, "Non-Recurring"},
                         Row{false, 3, "Recurring"}}) {
    SyncCalendarRecord record = Record({2027, 1, 4}, {2027, 1, 5}, {9, 0}, kNoTime, row.kind, 1);
    record.banner_flag = row.banner;
    record.id = 77;
    record.detail.Set("Room[R1]");
    auto node = C::MakeServerScheduleLogNode(5, kServerSide, record);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->kind_text, row.text);
    EXPECT_EQ(node->server_id, 77);
    EXPECT_EQ(node->local_id, 5);
    EXPECT_EQ(node->title, "Room[R1]");
    EXPECT_EQ(node->start_text, "2027/1/4  09:00:00");
    // The end time was given as absent, -1 for hour and minute, and is printed as midnight. The
    // rows with the banner show times too, unlike an all-day appointment's line.
    EXPECT_EQ(node->end_text, "2027/1/5  00:00:00");
  }
}

}  // namespace
}  // namespace synccontrol
