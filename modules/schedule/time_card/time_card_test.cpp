// The time card at fixed request times with the working day changing at
// 04:00: the stamps and the automatic ones, corrections and their order
// checks, the worked time, the presence word and the card's own map.
#include "modules/schedule/time_card/time_card.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/module_api/module_services.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "store/objects/object_collection.h"
#include "store/objects/object_database.h"
#include "store/records/store_access.h"
#include "store/time/time_zone.h"

namespace {

std::string TimeText(CScriptObject* record, const char* name) {
  const CValue& value = record->GetProperty(name);
  return value.GetType() == CValue::kTime ? value.AsText() : "-";
}

// "PIn POut Out In" of a day as "tm.h.m.s" texts, "-" for an absent one.
std::string Day(CScriptObject* record) {
  if (!record) return "none";
  return TimeText(record, "PIn") + " " + TimeText(record, "POut") + " " +
         TimeText(record, "Out") + " " + TimeText(record, "In");
}

CDate MakeDate(int year, int month, int day) {
  CDate date;
  date.Set(year, month, day);
  return date;
}

CValue DateValue(int year, int month, int day) {
  CValue value;
  value.SetDate(MakeDate(year, month, day));
  return value;
}

class TimeCardTest : public CalendarRequestTest {
 protected:
  // The next request at the moment (UTC, the server and session zone),
  // with Ann logged in.
  void At(int year, int month, int day, int hour, int minute, int32_t user = -1) {
    const int64_t days = DayNumberOf(MakeDate(year, month, day));
    ModuleTest::NewRequest(static_cast<int32_t>(days * 86400 + hour * 3600 + minute * 60));
    LogIn(user < 0 ? ann_ : user);
  }
  CScriptObject* AnnsDay(int year, int month, int day) {
    auto* map = dynamic_cast<CTimeCardMap*>(GetTimeCardMap());
    return map ? map->GetRecordOfDate(DateValue(year, month, day)) : nullptr;
  }
  // A correction of a card through "ModifyTimeCard"; times are "h.m" or
  // empty.
  std::string Correct(int32_t user, const char* p_in, const char* out, const char* in,
                      const char* p_out, const char* memo = "noted", const char* admin = "0") {
    Params({{"ID", std::to_string(user)}, {"Date", "da.2030.5.6"}, {"Memo", memo},
            {"Admin", admin}});
    const std::pair<const char*, const char*> times[] = {
        {"PIn", p_in}, {"Out", out}, {"In", in}, {"POut", p_out}};
    for (const auto& [name, time] : times) {
      if (*time) Param(name, std::string("tm.") + time + ".0");
    }
    return RunText("ModifyTimeCard");
  }
  // Ann's own zone for the request (not stored).
  void SetAnnsZone(const char* zone) {
    GetObjectCollection(root_->GetObject("Users"))->Get(ann_)->SetPropertyCString("Timezone", zone);
  }
  void SetLastAccess(int year, int month, int day, int hour, int minute) {
    CDateTime last;
    last.Set(year, month, day, hour, minute, 0, 0);
    GetPersonalConfig()->SetPropertyTimeStamp("LastAccessTime", last.GetTimeStamp());
  }
};

TEST_F(TimeCardTest, StampsLandOnTheWorkingDay) {
  struct Case {
    int hour, minute;
    const char* stamp;
    int card_day;
    const char* day;
  };
  const Case cases[] = {
      {3, 59, "PIn", 5, "tm.3.59.0 - - -"},
      {4, 0, "PIn", 6, "tm.4.0.0 - - -"},
      {23, 10, "PIn", 6, "tm.23.10.0 - - -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
    At(2030, 5, 6, c.hour, c.minute);
    Param(c.stamp, "1");
    ASSERT_EQ(RunText("SetTimeCard"), "");
    EXPECT_EQ(Day(AnnsDay(2030, 5, c.card_day)), c.day);
    static_cast<CMapIndex*>(GetTimeCardMap()->GetInterface(kInterfaceMapIndex))
        ->RemoveKey(DateValue(2030, 5, c.card_day));
  }

  // Several names: the first of PIn, POut, Out, In counts.
  At(2030, 5, 6, 9, 0);
  Params({{"POut", "1"}, {"PIn", "1"}});
  RunText("SetTimeCard");
  EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.9.0.0 - - -");
  // Leaving while out also comes back in.
  At(2030, 5, 6, 12, 0);
  Param("Out", "");
  RunText("SetTimeCard");
  At(2030, 5, 6, 18, 0);
  Param("POut", "");
  RunText("SetTimeCard");
  EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.9.0.0 tm.18.0.0 tm.12.0.0 tm.18.0.0");

  // A stamp that would contradict the day is refused as its correction
  // would be, and the day stays as it was.
  struct Refused {
    int hour;
    const char* stamp;
    const char* error;
  };
  for (const Refused& r : {Refused{19, "PIn", "ERROR 14401"}, Refused{8, "POut", "ERROR 14403"},
                           Refused{19, "Out", "ERROR 14402"}}) {
    SCOPED_TRACE(r.stamp);
    At(2030, 5, 6, r.hour, 0);
    Param(r.stamp, "1");
    EXPECT_EQ(RunText("SetTimeCard"), r.error);
    EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.9.0.0 tm.18.0.0 tm.12.0.0 tm.18.0.0");
  }
  At(2030, 5, 7, 9, 0);
  Param("Out", "1");
  EXPECT_EQ(RunText("SetTimeCard"), "ERROR 14405") << "out before arriving";
}

TEST_F(TimeCardTest, TheFirstAccessOfADayArrivesAndClosesTheDayBefore) {
  At(2030, 5, 6, 8, 30);
  StampTimeCardOnAccess();
  At(2030, 5, 6, 9, 15);
  StampTimeCardOnAccess();
  EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.8.30.0 - - -") << "the first access counts";
  Param("PIn", "1");
  RunText("SetTimeCard");
  EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.9.15.0 - - -") << "a manual stamp overwrites";

  // Monday's last access 18:00, Tuesday 09:00: Monday closes at 18:00,
  // unless it has no arrival or a departure already.
  struct Case {
    const char* monday_in;
    const char* monday_out;
    const char* monday_after;
  };
  const Case cases[] = {
      {"tm.8.0.0", "", "tm.8.0.0 tm.18.0.0 - -"},
      {"", "", "- - - -"},
      {"tm.8.0.0", "tm.17.0.0", "tm.8.0.0 tm.17.0.0 - -"},
  };
  int tuesday = 14;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.monday_in);
    At(2030, 5, tuesday - 1, 12, 0);
    CScriptObject* monday = GetTimeCardDay(GetTimeCardMap(), MakeDate(2030, 5, tuesday - 1));
    if (*c.monday_in) monday->SetProperty("PIn", Value(c.monday_in));
    if (*c.monday_out) monday->SetProperty("POut", Value(c.monday_out));
    SetLastAccess(2030, 5, tuesday - 1, 18, 0);
    At(2030, 5, tuesday, 9, 0);
    StampTimeCardOnAccess();
    EXPECT_EQ(Day(AnnsDay(2030, 5, tuesday)), "tm.9.0.0 - - -");
    EXPECT_EQ(Day(AnnsDay(2030, 5, tuesday - 1)), c.monday_after);
    tuesday += 7;
  }

  // Switched off, nothing is stamped.
  ModuleTest::NewRequest();
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  root_->GetObject("Office")->SetPropertyInt("UseTimeCard", 0);
  At(2030, 6, 3, 9, 0);
  StampTimeCardOnAccess();
  EXPECT_EQ(AnnsDay(2030, 6, 3), nullptr);
}

TEST_F(TimeCardTest, CorrectionsKeepTheTimesInOrder) {
  struct Case {
    const char *p_in, *out, *in, *p_out;
    const char* answer;
  };
  const Case cases[] = {
      {"22.0", "1.0", "2.0", "3.0", ""},  // after midnight counts as later
      {"9.0", "", "", "", ""},
      {"10.0", "9.0", "", "", "ERROR 14401"},
      {"9.0", "13.0", "12.0", "", "ERROR 14402"},
      {"10.0", "", "", "9.0", "ERROR 14403"},
      {"9.0", "12.0", "18.0", "17.0", "ERROR 14404"},
      {"", "", "13.0", "", "ERROR 14405"},
      {"9.0", "", "13.0", "", "ERROR 14406"},
      {"9.0", "12.0", "", "18.0", "ERROR 14407"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.p_in) + " " + c.out + " " + c.in + " " + c.p_out);
    At(2030, 5, 6, 12, 0);
    EXPECT_EQ(Correct(ann_, c.p_in, c.out, c.in, c.p_out), c.answer);
  }
  At(2030, 5, 6, 12, 0);
  EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.9.0.0 - - -") << "the last good correction";

  // The administrator corrects Bob's card in Bob's own database; a refused
  // one leaves it as it was, memo included.
  EXPECT_EQ(Correct(bob_, "9.0", "", "", "18.0", "late bus", "1"), "");
  At(2030, 5, 7, 12, 0);
  EXPECT_EQ(Correct(bob_, "9.0", "", "13.0", "", "changed", "1"), "ERROR 14406");
  At(2030, 5, 7, 12, 0, bob_);
  EXPECT_EQ(Day(GetTimeCardDay(GetTimeCardMap(), MakeDate(2030, 5, 6))),
            "tm.9.0.0 tm.18.0.0 - -");
  EXPECT_STREQ(GetTimeCardDay(GetTimeCardMap(), MakeDate(2030, 5, 6))
                   ->GetProperty("Memo")
                   .AsText(),
               "late bus");
}

TEST_F(TimeCardTest, WithoutTheAdministratorOnlyTheOwnCardAndWithTheLockOnlyItsMemo) {
  NewRequestWithoutAdministrator();
  At(2030, 5, 6, 12, 0);
  EXPECT_EQ(Correct(bob_, "9.0", "", "", "", "not mine", "1"), "");
  At(2030, 5, 6, 12, 0);
  EXPECT_EQ(Correct(ann_, "9.0", "", "", "17.0", "own"), "");
  At(2030, 5, 6, 12, 0);
  Params({{"DateHour", "5"}});
  EXPECT_EQ(RunText("SetDateHour"), "ERROR 10104");
  At(2030, 5, 6, 12, 0, bob_);
  CScriptObject* bobs = dynamic_cast<CTimeCardMap*>(GetTimeCardMap())
                            ->GetRecordOfDate(DateValue(2030, 5, 6));
  EXPECT_EQ(bobs, nullptr) << "Ann's correction of Bob's card stored nothing";

  // "TW" on: Ann's own correction changes the memo only.
  CalendarRoot()->SetPropertyInt("TW", 1);
  At(2030, 5, 6, 13, 0);
  EXPECT_EQ(Correct(ann_, "8.0", "", "", "", "locked", "1"), "");
  At(2030, 5, 6, 14, 0);
  EXPECT_EQ(Day(AnnsDay(2030, 5, 6)), "tm.9.0.0 tm.17.0.0 - -");
  EXPECT_STREQ(AnnsDay(2030, 5, 6)->GetProperty("Memo").AsText(), "locked");
}

TEST_F(TimeCardTest, WorkedHoursAndPresence) {
  struct Case {
    const char *p_in, *out, *in, *p_out;
    const char* worked;
  };
  const Case cases[] = {
      {"9.0", "12.0", "13.0", "18.30", "tm.8.30.0"},
      {"22.0", "", "", "2.0", "tm.4.0.0"},
      {"9.45", "11.50", "12.10", "18.5", "tm.8.0.0"},
      {"9.0", "", "", "", ""},  // still at work: no worked time yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.worked);
    At(2030, 5, 6, 12, 0);
    ASSERT_EQ(Correct(ann_, c.p_in, c.out, c.in, c.p_out), "");
    At(2030, 5, 7, 12, 0, bob_);  // Bob asks: Ann's database is opened
    Params({{"WorkedDate", "da.2030.5.6"}, {"WorkedUser", std::to_string(ann_)}});
    EXPECT_EQ(RunText("GetWorkedHours"), c.worked);
  }
  ModuleTest::NewRequest();
  Params({{"WorkedDate", "da.2030.5.6"}, {"WorkedUser", std::to_string(ann_)}});
  EXPECT_EQ(RunText("GetWorkedHours"), "ERROR 10102");
  Param("ID", std::to_string(ann_));
  EXPECT_EQ(RunText("GetUserTimeCard"), "ERROR 10102");

  // Presence takes the calendar date: at 01:00 today's card is empty.
  At(2030, 5, 8, 1, 0);
  Param("PIn", "1");
  RunText("SetTimeCard");
  EXPECT_EQ(RunText("GetCurrentStatus", {std::to_string(ann_)}), "Pre");
  const char* const steps[][2] = {{"", "Pre"}, {"PIn", "Come"}, {"Out", "Out"},
                                  {"In", "Come"}, {"POut", "Quit"}};
  int hour = 9;
  for (const auto& step : steps) {
    At(2030, 5, 8, hour++, 0);
    if (*step[0]) {
      Param(step[0], "1");
      RunText("SetTimeCard");
    }
    EXPECT_EQ(RunText("GetCurrentStatus", {std::to_string(ann_)}), step[1]) << step[0];
    At(2030, 5, 8, hour, 0, bob_);
    EXPECT_EQ(RunText("GetCurrentStatus", {std::to_string(ann_)}), step[1]) << "seen by Bob";
  }
  EXPECT_EQ(RunText("GetCurrentStatus"), "");
}

// A night of 22:00 to 03:00 on the evening before each change of summer
// time of 2027 in New York, London and Sydney is the time that went by on
// the wall, an hour less or more than the clock times say (as zoneinfo
// counts it), for the card's owner and for a colleague reading it.
TEST_F(TimeCardTest, ANightAcrossAChangeOfSummerTimeCountsTheTimeThatWentBy) {
  struct Case {
    const char* zone;
    int year, month, day;
    const char* worked;
  } cases[] = {
      {"America/New_York", 2027, 3, 13, "tm.4.0.0"}, {"America/New_York", 2027, 11, 6, "tm.6.0.0"},
      {"Europe/London", 2027, 3, 27, "tm.4.0.0"},    {"Europe/London", 2027, 10, 30, "tm.6.0.0"},
      {"Australia/Sydney", 2027, 4, 3, "tm.6.0.0"},  {"Australia/Sydney", 2027, 10, 2, "tm.4.0.0"},
      {"America/New_York", 2027, 5, 6, "tm.5.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month) + "/" + std::to_string(c.day));
    At(c.year, c.month, c.day, 12, 0);
    const std::string date = "da." + std::to_string(c.year) + "." + std::to_string(c.month) + "." +
                             std::to_string(c.day);
    Params({{"ID", std::to_string(ann_)}, {"Date", date}, {"Memo", "night"}, {"Admin", "0"},
            {"PIn", "tm.22.0.0"}, {"POut", "tm.3.0.0"}});
    ASSERT_EQ(RunText("ModifyTimeCard"), "");
    for (int32_t reader : {ann_, bob_}) {
      At(c.year, c.month, c.day + 1, 12, 0, reader);
      // The request's session zone is the reader's own.
      SetSessionTimeZone(reader == ann_ ? c.zone : "Asia/Tokyo");
      SetAnnsZone(c.zone);
      Params({{"WorkedDate", date}, {"WorkedUser", std::to_string(ann_)}});
      EXPECT_EQ(RunText("GetWorkedHours"), c.worked) << (reader == ann_ ? "own" : "colleague");
    }
    // Away from 23:00 to 01:00 of the same night is two hours or one less.
    At(c.year, c.month, c.day + 1, 12, 0);
    Params({{"ID", std::to_string(ann_)}, {"Date", date}, {"Memo", "night"}, {"Admin", "0"},
            {"PIn", "tm.22.0.0"}, {"Out", "tm.23.0.0"}, {"In", "tm.1.0.0"}, {"POut", "tm.3.0.0"}});
    ASSERT_EQ(RunText("ModifyTimeCard"), "");
    At(c.year, c.month, c.day + 1, 13, 0, bob_);
    SetAnnsZone(c.zone);
    Params({{"WorkedDate", date}, {"WorkedUser", std::to_string(ann_)}});
    const int away_less = c.worked[3] - '0' - 2;
    EXPECT_EQ(RunText("GetWorkedHours"), "tm." + std::to_string(away_less) + ".0.0");
  }
  SetSessionTimeZone("");
}

TEST_F(TimeCardTest, AnotherUsersCardIsOpenedOrMadeForAnOfficeUserOnly) {
  // Carol has never signed in: her Personal database is made.
  root_->CloseAll();
  root_.reset();
  const int32_t carol = AddOfficeUser("carol", "Carol");
  std::filesystem::remove(instance_ + "/qrv4v2/data/personal/" + std::to_string(carol) + ".odb");
  At(2030, 5, 6, 12, 0);
  {
    CObjectDatabase database(kTimeCardGrowthUnit);
    CScriptObject* map = GetUserTimeCardMap(carol, database, CDatabaseEntry::kReadOnly);
    ASSERT_NE(map, nullptr);
    EXPECT_NE(dynamic_cast<CTimeCardMap*>(map), nullptr);
    database.Close();
  }
  CObjectDatabase database(kTimeCardGrowthUnit);
  EXPECT_EQ(ErrorOf([&] { GetUserTimeCardMap(999, database, CDatabaseEntry::kReadOnly); }), 501);
  Param("ID", std::to_string(bob_));
  const CValue card = Run("GetUserTimeCard");
  EXPECT_NE(dynamic_cast<CTimeCardMap*>(card.AsObject()), nullptr);
  ModuleTest::NewRequest();
  Params({{"ID", std::to_string(bob_)}, {"Memo", "at the Osaka office"}});
  EXPECT_EQ(RunText("SetContactMemo"), "");
  EXPECT_STREQ(GetUserCalendar(bob_)->GetProperty("Contact").AsText(), "at the Osaka office");
  EXPECT_EQ(RunText("GetDateHour"), "4");
  Param("DateHour", "5");
  EXPECT_EQ(RunText("SetDateHour"), "ERROR 403") << "a request that does not write Office";
  ModuleTest::NewRequest();
  root_->GetOfficeEntry().open_mode = CDatabaseEntry::kWritable;
  LogIn(ann_);
  Param("DateHour", "5");
  EXPECT_EQ(RunText("SetDateHour"), "5");
  ModuleTest::NewRequest();
  EXPECT_EQ(RunText("GetDateHour"), "5");
}

TEST_F(TimeCardTest, TheMapHoldsOneRecordADate) {
  At(2030, 5, 6, 12, 0);
  CScriptObject* map = GetTimeCardMap();
  auto* index = static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
  CScriptObject* first = GetTimeCardDay(map, MakeDate(2030, 5, 6));
  EXPECT_NE(dynamic_cast<CTimeCard*>(first), nullptr);
  EXPECT_EQ(GetTimeCardDay(map, MakeDate(2030, 5, 6)), first);
  EXPECT_EQ(index->Add(DateValue(2030, 5, 6), CreateObjectIn("TimeCard", map)), 0);
  EXPECT_EQ(map->GetProperty("Count").AsInt(), 1);
  CValue date_time;
  date_time.SetDateTime(CDateTime(MakeDate(2030, 5, 6), CTimeOfDay::Midnight()));
  EXPECT_EQ(index->OpenRowSet(date_time), first) << "a date-time's date";
  EXPECT_EQ(index->RemoveKey(DateValue(2030, 5, 7)), 0);
  EXPECT_EQ(index->RemoveKey(DateValue(2030, 5, 6)), 1);
  EXPECT_EQ(index->OpenRowSet(DateValue(2030, 5, 6)), nullptr);
  EXPECT_EQ(map->GetProperty("Count").AsInt(), 0);
}

}  // namespace
