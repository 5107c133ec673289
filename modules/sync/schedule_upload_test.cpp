// The schedule upload: the event keys records make, and what uploads do to
// the office calendar, in requests against a temporary instance (server
// zone UTC0) on 2030-05-01.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/events/event_entry.h"
#include "modules/schedule/events/participant_access.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/office_calendar/shared_calendar_map.h"
#include "modules/sync/sync_commands.h"
#include "platform/files/standard_output.h"
#include "store/base/error_of.h"
#include "store/records/record.h"
#include "store/time/time_zone.h"
#include "store/values/value_list.h"

namespace {

CDate Day(int year, int month, int day) {
  CDate date;
  date.Set(year, month, day);
  return date;
}

CTimeOfDay At(int hour, int minute = 0) {
  CTimeOfDay time;
  time.Set(hour, minute, 0, 0);
  return time;
}

// Numbers are printed without padding, so the first of May 2030 is "2030/5/1" in the expected
// strings. A date that is not valid prints as "-", which keeps a missing date visible in a
// compared line.
std::string Text(const CDate& date) {
  if (!date.IsValid()) return "-";
  return std::to_string(date.year) + "/" + std::to_string(date.month) + "/" +
         std::to_string(date.day);
}

// Seconds are dropped and nothing is padded: nine o'clock is "9:0". The end of a day prints as
// "24:0" and the start of the next as "0:0", so the tests can tell the two forms of midnight
// apart.
std::string Text(const CTimeOfDay& time) {
  if (!time.IsValid()) return "-";
  return std::to_string(time.hour) + ":" + std::to_string(time.minute);
}

// The key as "date time|date time" or "first|limit|start|end|pattern|day".
std::string Describe(const CValueList& keys) {
  // The type of each value picks its form, so the text also shows what kind of key was built. A
  // single event gives two date-times, and a day without times prints "2030/5/1 -|2030/5/1 -". A
  // series gives seven values; the last is the one MakeRepeatKey adds after the day. An empty
  // list, as a refusal leaves it, gives "".
  std::string text;
  for (int32_t i = 0; i < keys.GetCount(); ++i) {
    const CValue& value = keys.GetAt(i);
    if (i > 0) text += "|";
    switch (value.GetType()) {
      case CValue::kDateTime:
        text += Text(value.AsDateTime().date) + " " + Text(value.AsDateTime().time);
        break;
      case CValue::kDate:
        text += Text(value.AsDate());
        break;
      case CValue::kTime:
        text += Text(value.AsTime());
        break;
      // A series without a last date has a null limit, which must stay different from a limit that
      // is an invalid date and would print "-".
      case CValue::kNull:
        text += "null";
        break;
      // The pattern name and the plain numbers of a series key land here, as in "month|0|0".
      default:
        text += value.AsText();
        break;
    }
  }
  return text;
}

// Calls BuildEventTimes directly, without a calendar. The server zone is fixed at UTC0, so the
// expected keys are UTC times whatever zone the machine runs in.
class BuildEventTimesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetServerTimeZone("UTC0"); }
  // The zones are set through free functions and outlive the test object. The test body changes
  // the session zone with each case, so both are cleared here before another test runs.
  void TearDown() override {
    SetServerTimeZone("");
    SetSessionTimeZone("");
  }
};

// The table runs through the refusals and the zone shifts. From 23:00 to 01:00 without an end
// date, the end takes the start's date, lies before the start and is refused. The JST-9 series
// from 8:00 to 10:00 passes although its key reads 23:0|1:0, because a series' times are compared
// before they are converted. The 31st of a month becomes day 0, the month's last day, while 32 is
// out of range.
TEST_F(BuildEventTimesTest, KeysOfSingleEventsAndSeries) {
  const CDate may1 = Day(2030, 5, 1);
  const CDate may2 = Day(2030, 5, 2);
  // A default-constructed date or time is not valid, which is how a field the device never sent
  // reaches BuildEventTimes.
  const CDate none;
  const CTimeOfDay no_time;
  struct Case {
    const char* what;
    const char* zone;
    CDate sd, ed;
    CTimeOfDay st, et;
    // A repeat of -1 asks for a single event; other values index the repeat names, where the
    // expected keys show 0 as "day", 1 as "week" and 8 as "month". The day is a weekday from 0 to
    // 6 for a weekly series and a day of the month for a monthly one.
    int32_t repeat, day;
    const char* key;  // "" when refused
  } cases[] = {
      {"23:00 to 01:00 on one day", "", may1, none, At(23), At(1), -1, -1, ""},
      {"equal times", "", may1, none, At(9), At(9), -1, -1, "2030/5/1 9:0|2030/5/1 9:0"},
      {"a start date only", "", may1, none, no_time, no_time, -1, -1, "2030/5/1 -|2030/5/1 -"},
      {"an end time without a start time", "", may1, none, no_time, At(10), -1, -1, ""},
      {"a start over two days ends at 24:00", "", may1, may2, At(9), no_time, -1, -1,
       "2030/5/1 9:0|2030/5/2 24:0"},
      // The end is 24:00 where the user is: kept as 24:00 where that is the
      // server's midnight, else the server's time of that moment.
      {"over two days in the server's zone by name", "UTC0", may1, may2, At(9), no_time, -1, -1,
       "2030/5/1 9:0|2030/5/2 24:0"},
      {"over two days west of the server", "PST8PDT", may1, may2, At(9), no_time, -1, -1,
       "2030/5/1 16:0|2030/5/3 7:0"},
      {"over two days east of the server", "JST-9", may1, may2, At(9), no_time, -1, -1,
       "2030/5/1 0:0|2030/5/2 15:0"},
      {"over two days in Auckland", "Pacific/Auckland", may1, may2, At(9), no_time, -1, -1,
       "2030/4/30 21:0|2030/5/2 12:0"},
      {"a start without end on one day", "", may1, none, At(9), no_time, -1, -1,
       "2030/5/1 9:0|2030/5/1 -"},
      {"an end before the start", "", may2, may1, At(9), At(10), -1, -1, ""},
      {"no start date", "", none, may1, At(9), At(10), -1, -1, ""},
      {"JST-9 reads the times nine hours ahead", "JST-9", may1, none, At(8), At(10), -1, -1,
       "2030/4/30 23:0|2030/5/1 1:0"},
      {"monthly on the 31st is the last day", "", may1, none, At(9), At(10), 8, 31,
       "2030/5/1|null|9:0|10:0|month|0|0"},
      {"monthly on the 32nd", "", may1, none, At(9), At(10), 8, 32, ""},
      {"weekly on weekday 7", "", may1, none, At(9), At(10), 1, 7, ""},
      {"weekly on a Wednesday until a last date", "", may1, Day(2030, 6, 26), At(9), At(10), 1, 3,
       "2030/5/1|2030/6/26|9:0|10:0|week|3|0"},
      {"a series whose start is after its end", "", may1, none, At(11), At(10), 0, -1, ""},
      {"a series without times", "", may1, none, no_time, no_time, 0, -1, ""},
      {"a series in JST-9 runs past the server's midnight", "JST-9", may1, none, At(8), At(10), 0,
       -1, "2030/4/30|null|23:0|1:0|day|-1|0"},
      {"a repeat index past the table", "", may1, none, At(9), At(10), 10, 0, ""},
      {"17:00 in PST8PDT is the server's next day", "PST8PDT", may1, none, At(17), At(18), -1,
       -1, "2030/5/2 0:0|2030/5/2 1:0"},
      {"16:00 to 18:00 in PST8PDT ends after the server's midnight", "PST8PDT", may1, none,
       At(16), At(18), -1, -1, "2030/5/1 23:0|2030/5/2 1:0"},
      {"a day without times in PST8PDT keeps its date", "PST8PDT", may1, none, no_time, no_time,
       -1, -1, "2030/5/1 -|2030/5/1 -"},
  };
  for (const Case& c : cases) {
    // The zone must be set before the call, which reads the dates and times in it. In PST8PDT,
    // seven hours behind UTC in May, 9:00 is filed as 16:00, and 24:00 on the second of May
    // becomes 7:00 on the third.
    SetSessionTimeZone(c.zone);
    // Built anew for each case, since BuildEventTimes takes both moments by reference and
    // overwrites them with the server's dates and times.
    CDateTime start(c.sd, c.st);
    CDateTime end(c.ed, c.et);
    CValueList keys;
    const int32_t built = CSyncCommands::BuildEventTimes(start, end, c.repeat, c.day, keys);
    // The result and the key are checked separately: a refusal must return 0 and also leave the
    // list empty. BuildEventTimes adds its keys only after its last check, so a caller never sees
    // half a key.
    EXPECT_EQ(built, c.key[0] != '\0' ? 1 : 0) << c.what;
    EXPECT_EQ(Describe(keys), c.key) << c.what;
  }
}

// Sends records through the module command as a device would, then looks at the calendar in a
// later request. Most refusals are silent: Apply ignores what ModifyEvent and DeleteEvent return,
// so a successful upload does not prove that anything changed, and the tests have to read the
// event itself.
class ScheduleUploadTest : public CalendarRequestTest {
 protected:
  void SetUp() override {
    CalendarRequestTest::SetUp();
    // A fatal assertion in the base class only returns from the base SetUp, so this one has to
    // stop by itself instead of starting a request on an instance that was not set up.
    if (HasFatalFailure()) return;
    // The command prints a reply for the device. It is discarded here to keep it out of the test's
    // own output, and TearDown turns the output on again.
    platform::StandardOutput().SetDiscard(true);
    NewRequest(2030, 5, 1);
  }
  void TearDown() override {
    platform::StandardOutput().SetDiscard(false);
    CalendarRequestTest::TearDown();
  }

  // Runs "Sync" "Schedule" with the parameters as a new request of the
  // user; "" or "ERROR code".
  std::string Upload(int32_t user,
                     std::initializer_list<std::pair<const char*, std::string>> words) {
    // The request comes first, as the login and the parameters belong to it. The parameters are an
    // ordered list in which names repeat: an "i" opens a record, the fields after it belong to
    // that record, and the next "i" closes it. A last "i" of 0 therefore ends the list of records,
    // and several "e" fields can stand in one record.
    NewRequest(2030, 5, 1);
    LogIn(user);
    Params(words);
    const int error = ErrorOf([&] { RunModuleCommand("Sync", "Schedule", {}); });
    return error != 0 ? "ERROR " + std::to_string(error) : "";
  }

  // Gives the stored record behind the view of one date. ErrorOf swallows a failed lookup and the
  // view stays null, so the tests read null as "no occurrence on that date", whether the event was
  // deleted, moved, or has an exception there.
  CScriptObject* Event(const CDate& date, int32_t id) {
    NewRequest(2030, 5, 1);
    CValue key;
    key.SetDate(date);
    CScriptObject* view = nullptr;
    ErrorOf([&] { view = GetSharedEvent(GetSharedCalendar(), key, id); });
    return view != nullptr ? view->GetObject("Inner") : nullptr;
  }

  // A single event of the users, made as the calendar's pages do.
  int32_t MakeEvent(int32_t creator, const std::vector<int32_t>& users) {
    // The key is the two date-times of a single event, 9:00 to 10:00 on 8 May, so the event exists
    // without any upload having run. The creator is the user logged in and joins only if listed
    // among the users.
    NewRequest(2030, 5, 1);
    LogIn(creator);
    CValueList keys;
    CValue moment;
    moment.SetDateTime(CDateTime(Day(2030, 5, 8), At(9)));
    keys.Add(moment);
    moment.SetDateTime(CDateTime(Day(2030, 5, 8), At(10)));
    keys.Add(moment);
    CValue title;
    title.SetText("Review");
    return InsertCalendarEvent(false, keys, {title, CValue(), CValue()}, 0, users, {}, 0, 0);
  }

  static std::vector<int32_t> Users(CScriptObject* event) {
    std::vector<int32_t> ids;
    GetEventUserIds(event, ids);
    return ids;
  }
};

// The first of May 2030 is a Wednesday, weekday 3, so the series falls on the 1st, 8th, 15th and
// so on. Of the two exceptions only the 15th is one of its days. The title is sent with blanks on
// both sides to show that they are trimmed.
TEST_F(ScheduleUploadTest, ANewSeriesKeepsTheUserTheZoneAndItsExceptions) {
  ASSERT_EQ(Upload(ann_, {{"Label", "T"},
                          {"i", "0"},
                          {"sd", "da.2030.5.1"},
                          {"st", "tm.9.0.0"},
                          {"et", "tm.10.0.0"},
                          {"t", "w"},
                          {"n", "3"},
                          {"c", "  Weekly  "},
                          {"e", "da.2030.5.15"},
                          {"e", "da.2030.5.16"},
                          {"s", "4"},
                          {"i", "0"},
                          {"rt", "ts.-1"}}),
            "");
  NewRequest(2030, 5, 1);
  LogIn(ann_);
  CScriptObject* relation =
      root_->GetObject("Personal")->GetObject("Sync")->GetObject("Relation")->GetObject("Schedule");
  ASSERT_NE(relation, nullptr);
  CRecord* record = AsRecord(relation->GetObject("T"));
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->fields().GetCount(), 1);
  // The upload gives back only an error text here, so the new event's id is taken from the user's
  // relation record named by "Label". That record holds one field whose number is the event id and
  // whose value is the "s" the device sent.
  const int32_t event_id = record->fields().GetAt(0)->number;
  EXPECT_EQ(record->fields().GetAt(0)->value.AsInt(), 4);
  // The second Wednesday is an occurrence that neither exception touches.
  CScriptObject* event = Event(Day(2030, 5, 8), event_id);
  ASSERT_NE(event, nullptr);
  EXPECT_STREQ(event->GetProperty("Event").AsText(), "Weekly");
  EXPECT_EQ(Users(event), std::vector<int32_t>{ann_});
  // EventZoneMatchesSession answers 0 for a null zone. If an empty zone were not stored, later
  // changes and deletions of this series would be refused even from the same zone.
  EXPECT_NE(event->GetProperty("CreatorLocalZone").GetType(), CValue::kNull)
      << "the empty session zone is kept";
  CValueCollection* exceptions = GetValueCollection(event->GetObject("Exception"));
  ASSERT_NE(exceptions, nullptr);
  EXPECT_EQ(exceptions->GetCount(), 1) << "a Thursday is no day of the series";
}

TEST_F(ScheduleUploadTest, ASeriesWhoseFirstDateIsNoneOfItsDaysIsMade) {
  // Monthly on the last day, begun on the 1st: its first day is the 31st.
  ASSERT_EQ(Upload(ann_, {{"Label", "T"},
                          {"i", "0"},
                          {"sd", "da.2030.5.1"},
                          {"st", "tm.8.0.0"},
                          {"et", "tm.9.0.0"},
                          {"t", "m"},
                          {"n", "31"},
                          {"c", "Report"},
                          {"s", "2"},
                          {"i", "0"},
                          {"rt", "ts.1"}}),
            "");
  NewRequest(2030, 5, 1);
  LogIn(ann_);
  CRecord* relation = AsRecord(root_->GetObject("Personal")
                                   ->GetObject("Sync")
                                   ->GetObject("Relation")
                                   ->GetObject("Schedule")
                                   ->GetObject("T"));
  ASSERT_NE(relation, nullptr);
  ASSERT_EQ(relation->fields().GetCount(), 1);
  const int32_t id = relation->fields().GetAt(0)->number;
  CScriptObject* event = Event(Day(2030, 5, 31), id);
  ASSERT_NE(event, nullptr);
  EXPECT_STREQ(event->GetProperty("Event").AsText(), "Report");

  // The device deletes it under its first date, a month before its first day.
  ASSERT_EQ(Upload(ann_, {{"i", std::to_string(id)}, {"pd", "da.2030.5.1"}, {"i", "0"}}), "");
  // The deletion found the series by searching forward: neither 1 nor 2 May is an occurrence, the
  // first one met is 31 May, and its FirstDate equals the uploaded date. With one participant and
  // no facilities the whole event is removed.
  EXPECT_EQ(Event(Day(2030, 5, 31), id), nullptr);
}

// A weekly Wednesday series begun on a Saturday: the download names it by
// that Saturday, on which it has no occurrence, and so do the device's
// changes and deletions.
TEST_F(ScheduleUploadTest, ASeriesIsFoundUnderAFirstDateThatIsNoneOfItsDays) {
  ASSERT_EQ(Upload(ann_, {{"Label", "T"},
                          {"i", "0"},
                          {"sd", "da.2030.5.4"},
                          {"ed", "da.2030.6.26"},
                          {"st", "tm.9.0.0"},
                          {"et", "tm.10.0.0"},
                          {"t", "w"},
                          {"n", "3"},
                          {"c", "Weekly"},
                          {"s", "2"},
                          {"i", "0"},
                          {"rt", "ts.1"}}),
            "");
  NewRequest(2030, 5, 1);
  LogIn(ann_);
  CRecord* relation = AsRecord(root_->GetObject("Personal")
                                   ->GetObject("Sync")
                                   ->GetObject("Relation")
                                   ->GetObject("Schedule")
                                   ->GetObject("T"));
  ASSERT_NE(relation, nullptr);
  ASSERT_EQ(relation->fields().GetCount(), 1);
  const int32_t id = relation->fields().GetAt(0)->number;
  const std::string ids = std::to_string(id);
  {
    NewRequest(2030, 5, 1);
    CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(Day(2030, 5, 8)), id);
    ASSERT_EQ(Text(view->GetProperty("FirstDate").AsDate()), "2030/5/4")
        << "the date the download gives";
  }

  // Dates that are not the series' first date nor the day before it name
  // no event: a later day without an occurrence, two days before.
  for (const char* pd : {"da.2030.5.9", "da.2030.5.2"}) {
    // Both dates reach the forward search and fail there on the first date. From 9 May the next
    // view is that of the 15th, whose first date of 4 May is neither the 9th nor the 10th. From 2
    // May the view of the 8th is met, and 4 May is neither the 2nd nor the 3rd. The upload still
    // reports no error, so the event is checked.
    ASSERT_EQ(Upload(ann_, {{"i", ids}, {"pd", pd}, {"i", "0"}}), "");
    EXPECT_NE(Event(Day(2030, 5, 8), id), nullptr) << pd << " deletes nothing";
  }

  // A change under the first date, which also cancels the first occurrence.
  ASSERT_EQ(Upload(ann_, {{"i", ids},
                          {"pd", "da.2030.5.4"},
                          {"sd", "da.2030.5.4"},
                          {"ed", "da.2030.6.26"},
                          {"st", "tm.9.0.0"},
                          {"et", "tm.10.0.0"},
                          {"t", "w"},
                          {"n", "3"},
                          {"c", "Changed"},
                          {"e", "da.2030.5.8"},
                          {"i", "0"}}),
            "");
  EXPECT_EQ(Event(Day(2030, 5, 8), id), nullptr) << "the first Wednesday is an exception";
  CScriptObject* changed = Event(Day(2030, 5, 15), id);
  ASSERT_NE(changed, nullptr);
  EXPECT_STREQ(changed->GetProperty("Event").AsText(), "Changed");

  // The day before the first date, as a device a zone behind reads it; the
  // series' first occurrence is now the second Wednesday.
  ASSERT_EQ(Upload(ann_, {{"i", ids},
                          {"pd", "da.2030.5.3"},
                          {"sd", "da.2030.5.4"},
                          {"ed", "da.2030.6.26"},
                          {"st", "tm.11.0.0"},
                          {"et", "tm.12.0.0"},
                          {"t", "w"},
                          {"n", "3"},
                          {"c", "Later"},
                          {"i", "0"}}),
            "");
  // The uploaded 3 May matched as the day before: the search compares the first date with the
  // given day and with the one after it, here 4 May. It passed over the cancelled 8 May and
  // stopped at the 15th.
  changed = Event(Day(2030, 5, 15), id);
  ASSERT_NE(changed, nullptr);
  EXPECT_STREQ(changed->GetProperty("Event").AsText(), "Later");
  {
    NewRequest(2030, 5, 1);
    CScriptObject* view = GetSharedEvent(GetSharedCalendar(), DateValue(Day(2030, 5, 15)), id);
    EXPECT_EQ(Text(view->GetProperty("SetTime").AsTime()), "11:0");
  }

  // The deletion names the first date as well; the sole participant's series goes.
  ASSERT_EQ(Upload(ann_, {{"i", ids}, {"pd", "da.2030.5.4"}, {"i", "0"}}), "");
  // Both an early and the last occurrence are looked up, since removing a single occurrence would
  // leave the other one standing.
  EXPECT_EQ(Event(Day(2030, 5, 15), id), nullptr);
  EXPECT_EQ(Event(Day(2030, 6, 26), id), nullptr);
}

// ModifyEvent finds the event for both users, as the calendar is shared; IsOwnEvent then refuses
// Bob, who is neither a participant nor the creator. His upload ends without an error all the
// same.
TEST_F(ScheduleUploadTest, OnlyParticipantsAndTheCreatorChangeAnEvent) {
  const int32_t id = MakeEvent(ann_, {ann_});
  ASSERT_EQ(Upload(bob_, {{"i", std::to_string(id)},
                          {"pd", "da.2030.5.8"},
                          {"sd", "da.2030.5.9"},
                          {"st", "tm.9.0.0"},
                          {"et", "tm.10.0.0"},
                          {"c", "Taken"},
                          {"i", "0"}}),
            "");
  CScriptObject* kept = Event(Day(2030, 5, 8), id);
  ASSERT_NE(kept, nullptr) << "another user's upload moves nothing";
  EXPECT_STREQ(kept->GetProperty("Event").AsText(), "Review");
  // A change adds the uploading user to an event they are not yet part of, which is meant for a
  // creator who does not take part. The participants are therefore checked besides the text.
  EXPECT_EQ(Users(kept), std::vector<int32_t>{ann_}) << "and joins nobody";

  // The owner's record names the day before: found under the next day.
  ASSERT_EQ(Upload(ann_, {{"i", std::to_string(id)},
                          {"pd", "da.2030.5.7"},
                          {"sd", "da.2030.5.9"},
                          {"st", "tm.9.0.0"},
                          {"et", "tm.10.0.0"},
                          {"c", "Moved"},
                          {"i", "0"}}),
            "");
  // Nothing stands on 7 May, so FindEvent tries the 8th and finds the event there. The move must
  // clear the old date as well as fill the new one.
  EXPECT_EQ(Event(Day(2030, 5, 8), id), nullptr);
  CScriptObject* moved = Event(Day(2030, 5, 9), id);
  ASSERT_NE(moved, nullptr);
  EXPECT_STREQ(moved->GetProperty("Event").AsText(), "Moved");
}

// Apply turns only a facility clash into a silent result and passes other errors on, so this one
// leaves the command and reaches the device as a failed upload.
TEST_F(ScheduleUploadTest, ARecordThatChangesATemporaryEventEndsTheUpload) {
  const int32_t id = MakeEvent(ann_, {ann_});
  NewRequest(2030, 5, 1);
  CValue key;
  key.SetDate(Day(2030, 5, 8));
  GetSharedEvent(GetSharedCalendar(), key, id)
      ->GetObject("Inner")
      ->SetProperty("Temporary", CValue(1));
  EXPECT_EQ(Upload(ann_, {{"i", std::to_string(id)},
                          {"pd", "da.2030.5.8"},
                          {"sd", "da.2030.5.8"},
                          {"st", "tm.11.0.0"},
                          {"et", "tm.12.0.0"},
                          {"i", "0"},
                          {"rt", "ts.1"}}),
            "ERROR 14315");
}

// One upload carries two deletions, as a record with an id and only key fields is one. The shared
// event has two participants, so Ann is merely taken off its list; the other has Ann alone and no
// facilities, so it is removed.
TEST_F(ScheduleUploadTest, ADeletionTakesTheUserOutOrRemovesTheEvent) {
  const int32_t shared = MakeEvent(ann_, {ann_, bob_});
  const int32_t own = MakeEvent(ann_, {ann_});
  ASSERT_EQ(Upload(ann_, {{"i", std::to_string(shared)},
                          {"pd", "da.2030.5.8"},
                          {"i", std::to_string(own)},
                          {"pd", "da.2030.5.8"},
                          {"i", "0"}}),
            "");
  CScriptObject* kept = Event(Day(2030, 5, 8), shared);
  ASSERT_NE(kept, nullptr) << "the event stays for the others";
  EXPECT_EQ(Users(kept), std::vector<int32_t>{bob_});
  EXPECT_EQ(Event(Day(2030, 5, 8), own), nullptr) << "the sole participant's event goes";
  EXPECT_EQ(Upload(bob_, {{"i", "0"}, {"sd", "da.2030.5.8"}}), "") << "no closing i: nothing";
}

TEST_F(ScheduleUploadTest, LeavingASharedSeriesKeepsItForTheOthers) {
  // The series is made and left in one zone: uploads change series only so.
  SetSessionTimeZone("UTC0");
  NewRequest(2030, 5, 1);
  LogIn(ann_);
  CValueList keys;
  CValue weekly;
  weekly.SetText("week");
  // The session and the server are both in UTC0 here, so the key can be given directly in server
  // times. Weekday 3 makes 1 May itself an occurrence, and the deletion finds the series without a
  // search.
  MakeRepeatKey(Day(2030, 5, 1), Day(2030, 6, 26), weekly, 3, At(9), At(10), keys);
  CValue title;
  title.SetText("Weekly");
  const int32_t id =
      InsertCalendarEvent(false, keys, {title, CValue(), CValue()}, 0, {ann_, bob_}, {}, 0, 0);
  ASSERT_EQ(Upload(ann_, {{"i", std::to_string(id)}, {"pd", "da.2030.5.1"}, {"i", "0"}}), "");
  CScriptObject* kept = Event(Day(2030, 5, 8), id);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(Users(kept), std::vector<int32_t>{bob_});

  SetSessionTimeZone("JST-9");
  // Bob is now the only participant, so in the series' own zone this upload would remove it
  // altogether. The event's zone is UTC0 and the session's is JST-9, and DeleteEvent stops at that
  // difference before it looks at the participants.
  EXPECT_EQ(Upload(bob_, {{"i", std::to_string(id)}, {"pd", "da.2030.5.1"}, {"i", "0"}}), "");
  EXPECT_NE(Event(Day(2030, 5, 8), id), nullptr) << "another zone's upload leaves the series";
}

// The record is complete and closed, so the missing login is the only thing that can stop it. The
// command requires a user before it reads the parameters.
TEST_F(ScheduleUploadTest, WithoutALoginNothingIsRead) {
  NewRequest(2030, 5, 1);
  Params({{"i", "0"}, {"sd", "da.2030.5.8"}, {"i", "0"}});
  EXPECT_EQ(ErrorOf([&] { RunModuleCommand("Sync", "Schedule", {}); }), 10101);
}

// What a device west of the server uploads comes back from the download's
// search as it was sent, however the server files it: evening events that
// fall on the server's next date (which the search once showed a day
// early), one that ends after the server's midnight, one over two days, a
// day without times, a banner and a series.
TEST_F(ScheduleUploadTest, ADeviceWestOfTheServerGetsItsDatesBack) {
  SetSessionTimeZone("PST8PDT");  // seven hours behind UTC in May
  struct Case {
    const char* title;
    // The record's own fields, in the order they are sent. At seven hours behind, 17:00 on 7 May
    // is filed as 0:00 on the 8th and 16:00 as 23:00 on the 7th, so the cases lie on both sides of
    // the server's midnight.
    std::vector<std::pair<const char*, std::string>> fields;
    const char* filed;  // the server-zone start as the server files it; "" for a series
    const char* back;   // "sd|ed|st|et|t|n|b" as the download gives them
  } cases[] = {
      {"Evening", {{"sd", "da.2030.5.7"}, {"st", "tm.17.0.0"}, {"et", "tm.18.0.0"}},
       "2030/5/8 0:0", "2030/5/7|2030/5/7|17:0|18:0|||0"},
      {"Late", {{"sd", "da.2030.5.7"}, {"st", "tm.20.0.0"}, {"et", "tm.23.0.0"}},
       "2030/5/8 3:0", "2030/5/7|2030/5/7|20:0|23:0|||0"},
      {"Across", {{"sd", "da.2030.5.7"}, {"st", "tm.16.0.0"}, {"et", "tm.18.0.0"}},
       "2030/5/7 23:0", "2030/5/7|2030/5/7|16:0|18:0|||0"},
      {"Overnight",
       {{"sd", "da.2030.5.7"}, {"ed", "da.2030.5.8"}, {"st", "tm.20.0.0"}, {"et", "tm.9.0.0"}},
       "2030/5/8 3:0", "2030/5/7|2030/5/8|20:0|9:0|||0"},
      {"Untimed", {{"sd", "da.2030.5.7"}}, "2030/5/7 -", "2030/5/7|2030/5/7|-|-|||0"},
      {"Banner", {{"sd", "da.2030.5.7"}, {"ed", "da.2030.5.8"}, {"b", "1"}}, "2030/5/7 -",
       "2030/5/7|2030/5/8|-|-|||1"},
      {"Series",
       {{"sd", "da.2030.5.7"}, {"st", "tm.17.0.0"}, {"et", "tm.18.0.0"}, {"t", "w"}, {"n", "2"}},
       "", "2030/5/7||17:0|18:0|w|2|0"},
  };
  for (const Case& c : cases) {
    NewRequest(2030, 5, 1);
    LogIn(ann_);
    // Upload takes a fixed list, while the fields here differ by case, so the record is put
    // together piece by piece: the opening "i" and title, the case's fields, then the closing "i".
    Params({{"i", "0"}, {"c", c.title}});
    for (const auto& [name, text] : c.fields) Param(name, text);
    Param("i", "0");
    ASSERT_EQ(ErrorOf([&] { RunModuleCommand("Sync", "Schedule", {}); }), 0) << c.title;
  }

  // The download's search, as "SyncCalendar" runs it.
  NewRequest(2030, 5, 1);
  LogIn(ann_);
  auto* shared = dynamic_cast<CSharedCalendarMap*>(GetSharedCalendar());
  ASSERT_NE(shared, nullptr);
  shared->SetProperty("SID", CValue(ann_));
  shared->SetProperty("SearchAll", CValue(1));
  shared->SetProperty("IDCheck", CValue(1));
  shared->SetProperty("Rows", CValue(100000));
  // The range reaches well past 7 and 8 May on both sides, so that an event shifted by a day would
  // still be found and shown with its wrong date.
  shared->SetProperty("SearchSetDate", DateValue(Day(2030, 4, 1)));
  shared->SetProperty("SearchEndDate", DateValue(Day(2030, 8, 31)));
  std::map<std::string, std::string> back;
  std::map<std::string, int32_t> ids;
  // The search runs twice on the same calendar object. Views are converted to the session zone as
  // they are read, and a conversion that left something behind would show as a different line the
  // second time.
  for (int walk = 0; walk < 2; ++walk) {
    CObjectEnumerator* results = GetObjectCollection(shared->RunSearch())->GetEnumerator();
    while (results->HasNext()) {
      CScriptObject* view = results->Next();
      const std::string title = view->GetProperty("Event").AsText();
      std::string line;
      if (view->GetProperty("IsRegular").AsInt() != 0) {
        line = Text(view->GetProperty("FirstDate").AsDate()) + "|";
        // Without a last date the value is not a date and the field stays empty, as in
        // "2030/5/7||17:0". The reference is read before the next GetProperty call, because
        // computed answers share one result value.
        const CValue& last = view->GetProperty("LastDate");
        if (last.GetType() == CValue::kDate) line += Text(last.AsDate());
        line += "|" + Text(view->GetProperty("SetTime").AsTime()) + "|" +
                Text(view->GetProperty("EndTime").AsTime()) + "|" +
                view->GetProperty("TypeOmit").AsText() + "|" +
                std::to_string(view->GetProperty("Day").AsInt());
      } else {
        const CDateTime start = view->GetProperty("SetTime").AsDateTime();
        const CDateTime end = view->GetProperty("EndTime").AsDateTime();
        // A single event has no repeat type and no day. Their two empty fields and the banner flag
        // added below make the ending "|||0".
        line = Text(start.date) + "|" + Text(end.date) + "|" + Text(start.time) + "|" +
               Text(end.time) + "||";
      }
      line += "|" + std::to_string(view->GetProperty("Banner").AsInt() != 0 ? 1 : 0);
      if (walk == 0) {
        back[title] = line;
        ids[title] = view->GetId();
      } else {
        EXPECT_EQ(line, back[title]) << title << ": a second walk shows the same";
      }
    }
  }
  for (const Case& c : cases) {
    // A title the search did not return yields an empty string from the map and fails the
    // comparison.
    EXPECT_EQ(back[c.title], c.back) << c.title;
    if (c.filed[0] == '\0') continue;
    // Filed in the server zone: seen from there, the start is the server's.
    SetSessionTimeZone("UTC0");
    NewRequest(2030, 5, 1);
    CScriptObject* view = nullptr;
    // The filed start is on the 7th or the 8th depending on the case, such as 23:00 on the 7th for
    // "Across" and 0:00 on the 8th for "Evening". A date without the event only raises an error,
    // which is swallowed, and the next one is tried.
    for (int d = 7; d <= 8 && view == nullptr; ++d) {
      ErrorOf([&] {
        view = GetSharedEvent(GetSharedCalendar(), DateValue(Day(2030, 5, d)), ids[c.title]);
      });
    }
    ASSERT_NE(view, nullptr) << c.title;
    const CDateTime start = view->GetProperty("SetTime").AsDateTime();
    EXPECT_EQ(Text(start.date) + " " + Text(start.time), c.filed) << c.title;
    SetSessionTimeZone("PST8PDT");
  }
}

}  // namespace
