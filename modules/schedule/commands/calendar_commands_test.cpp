// The "Calendar" command object: its dispatcher, the hour span of a day
// view, times from integers, month steps, the displayed date and the
// commands on holidays and anniversaries.
#include "modules/schedule/commands/calendar_commands.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <map>
#include <string>

#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_accessors.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/objects/map_index.h"

namespace {

// An event as a day view sees it: "IsRegular", "SetTime", "EndTime".
class FakeEvent : public CScriptObject {
 public:
  // Names are matched exactly, case included, and a property the test left unset reads as null.
  // The answer is a reference into the map, so the event has to outlive whatever reads it.
  const CValue& GetProperty(const char* name) override {
    auto found = values.find(name);
    return found == values.end() ? CValue::Null : found->second;
  }
  std::map<std::string, CValue> values;
};

using CommandsTest = CalendarRequestTest;

// Two spellings of one name must give the same answer. The value itself pins the forward step:
// from 15 January it lands on 14 February, a day short of the same day, while the backward step
// keeps the day.
TEST_F(CommandsTest, CommandsAreFoundByNameInAnyCase) {
  EXPECT_EQ(RunText("nextmonthdate", {"da.2024.1.15"}), "da.2024.2.14");
  EXPECT_EQ(RunText("NEXTMONTHDATE", {"da.2024.1.15"}), "da.2024.2.14");
  // A null value reads as empty text here, so an unknown name and a command with unusable input
  // look alike to RunText.
  EXPECT_EQ(RunText("NoSuchCommand"), "");
  EXPECT_EQ(RunText("GetCurrentStatus"), "") << "no user id";
  Params({{"UID", "3"}, {"EID", "4"}, {"Date", "da.2024.5.1"}});
  EXPECT_EQ(RunText("RemoveMember"), "");
  EXPECT_EQ(RunText("SetUserAssitant"), "");
}

// The view starts as 9 to 18 and may only grow. A start is rounded down to its hour and an end up,
// so 08:30 to 19:15 gives 8 to 20. An event begun the day before counts from 0, and one that runs
// on into the next day counts to 24. An end at 02:00 leaves 18 alone, being inside the view
// already. For a series only the clock times count: 07:00 to 06:00 ends before it starts, hence
// runs past midnight and gives 7 to 24.
TEST_F(CommandsTest, UpdateViewSpanWidensTheDayViewToShowTheEvent) {
  const CDate h = MakeDate(2024, 5, 3);
  struct Case {
    const char* what;
    int32_t regular;
    CDateTime start, end;
    int32_t vs, ve;
  } cases[] = {
      {"08:30 to 19:15", 0, MakeDateTime(2024, 5, 3, 8, 30), MakeDateTime(2024, 5, 3, 19, 15), 8, 20},
      {"from the day before to 02:00", 0, MakeDateTime(2024, 5, 2, 22, 0),
       MakeDateTime(2024, 5, 3, 2, 0), 0, 18},
      {"through the day", 0, MakeDateTime(2024, 5, 2, 22, 0), MakeDateTime(2024, 5, 4, 2, 0), 0,
       24},
      {"10:00 to 11:00 inside the view", 0, MakeDateTime(2024, 5, 3, 10, 0),
       MakeDateTime(2024, 5, 3, 11, 0), 9, 18},
      {"a series overnight from 07:00", 1, MakeDateTime(2024, 1, 1, 7, 0),
       MakeDateTime(2024, 1, 1, 6, 0), 7, 24},
  };
  for (const Case& c : cases) {
    // The command writes its result back into the request, so without clearing, the 8 and 20 of
    // the first case would become the starting span of the next.
    ClearRequest();
    Params({{"Vs", "9"}, {"Ve", "18"}});
    FakeEvent event;
    event.values["IsRegular"].SetInt(c.regular);
    event.values["SetTime"].SetDateTime(c.start);
    event.values["EndTime"].SetDateTime(c.end);
    // The first two arguments are the names of the request parameters to widen, not their values.
    // The list is built by hand because the third argument is an object, which the string form of
    // the other calls has no way to carry.
    CValueList list;
    list.Add(Value("Vs"));
    list.Add(Value("Ve"));
    CValue object;
    object.SetObjectRef(&event);
    list.Add(object);
    list.Add(DateValue(h.year, h.month, h.day));
    EXPECT_EQ(RunWith("UpdateViewSpan", list).GetType(), CValue::kNull);
    EXPECT_EQ(GetRequestParameters().GetValue("Vs").AsInt(), c.vs) << c.what;
    EXPECT_EQ(GetRequestParameters().GetValue("Ve").AsInt(), c.ve) << c.what;
  }
  // Unusable arguments change nothing.
  ClearRequest();
  // "Ve" is missing from the request and the third argument is a number where an event belongs;
  // "Vs" must come through untouched.
  Params({{"Vs", "9"}});
  EXPECT_EQ(RunText("UpdateViewSpan", {"Vs", "Ve", "1", "da.2024.5.3"}), "");
  EXPECT_EQ(GetRequestParameters().GetValue("Vs").AsInt(), 9);
}

// Hour 24 is accepted on its own and stays 24 on today's date instead of becoming hour 0 of
// tomorrow.
TEST_F(CommandsTest, GetTimeFromIntTakesAnHourAndAMinuteOfToday) {
  CDate today;
  ASSERT_TRUE(today.SetToday());
  const CValue midnight = Run("GetTimeFromInt", {"24"});
  EXPECT_EQ(midnight.GetType(), CValue::kDateTime);
  EXPECT_EQ(midnight.AsDate().Compare(today), 0);
  EXPECT_EQ(midnight.AsTime().hour, 24);
  const CValue morning = Run("GetTimeFromInt", {"9", "5"});
  EXPECT_EQ(morning.AsTime().hour, 9);
  EXPECT_EQ(morning.AsTime().minute, 5);
  // Refused in turn: a minute past hour 24, minute 60, a negative hour, a word, no argument at all
  // and one argument too many.
  for (auto arguments : {std::initializer_list<std::string>{"24", "30"}, {"7", "60"}, {"-1"},
                         {"nine"}, {}, {"1", "2", "3"}}) {
    EXPECT_EQ(ErrorOf([&] { Run("GetTimeFromInt", arguments); }), 301);
  }
}

TEST_F(CommandsTest, MonthStepsStartFromTheRequestDateWithoutArguments) {
  // The last day of a 31-day month shows the clipping: 31 March goes forward to 30 April and back
  // to 29 February, 2024 being a leap year.
  NewRequest(2024, 3, 31);
  EXPECT_EQ(RunText("NextMonthDate"), "da.2024.4.30");
  EXPECT_EQ(RunText("PrevMonthDate"), "da.2024.2.29");
  // A date-time is accepted as the start, but the answer is a plain date. Two months back from 15
  // March is 15 January.
  EXPECT_EQ(RunText("PrevMonthDate", {"dt.2024.3.15.10.0.0", "2"}), "da.2024.1.15");
  EXPECT_EQ(RunText("PrevMonthDate", {"da.2024.3.15", "2", "x"}), "da.2024.2.15")
      << "a count only with exactly two arguments";
  // The limit date needs both a date and a month count. One argument, or a first argument that is
  // no date, answers null instead of raising an error.
  EXPECT_EQ(RunText("GetDefaultLimitDate", {"da.2024.1.31"}), "");
  EXPECT_EQ(RunText("GetDefaultLimitDate", {"2024", "0"}), "");
  EXPECT_EQ(RunText("GetDefaultLimitDate", {"dt.2024.1.31.9.0.0", "1"}), "da.2024.2.29");
}

TEST_F(CommandsTest, TheDisplayedDateTakesOneDate) {
  // The displayed date is read outside the command object, so the test clears it first to be sure
  // that the null check below speaks for its own calls.
  ClearDisplayedDate();
  EXPECT_EQ(RunText("SetDisplayedDate"), "ERROR 301");
  EXPECT_EQ(RunText("SetDisplayedDate", {"da.2024.5.1", "da.2024.5.2"}), "ERROR 301");
  // The count is right but the type is not: this answers null without an error and leaves the date
  // unset, unlike the two calls above.
  EXPECT_EQ(RunText("SetDisplayedDate", {"May"}), "");
  EXPECT_EQ(GetDisplayedDateValue(), nullptr);
  EXPECT_EQ(RunText("SetDisplayedDate", {"dt.2024.5.1.10.0.0"}), "");
  ASSERT_NE(GetDisplayedDateValue(), nullptr);
  EXPECT_EQ(GetDisplayedDateValue()->Compare(MakeDate(2024, 5, 1)), 0);
  // The refused call must not clear anything; the date set above is still there afterwards.
  EXPECT_EQ(RunText("UnsetDisplayedDate", {"x"}), "ERROR 301");
  EXPECT_NE(GetDisplayedDateValue(), nullptr);
  EXPECT_EQ(RunText("UnsetDisplayedDate"), "");
  EXPECT_EQ(GetDisplayedDateValue(), nullptr);
}

TEST_F(CommandsTest, HolidayAndAnniversaryCommandsTakeTheirParameters) {
  Params({{"Name", "May Day"}, {"HDate", "da.2024.5.1"}});
  EXPECT_EQ(RunText("SetHoliday"), "");
  NewRequest();
  Params({{"Name", "Other"}, {"HDate", "da.2024.5.2"}});
  EXPECT_EQ(RunText("SetHoliday"), "");
  NewRequest();
  // 1 May 2024 is a Wednesday and 2 May a Thursday, so only the stored holiday can make either a
  // day off, and deleting it makes both workdays again.
  EXPECT_EQ(IsWorkday(MakeDate(2024, 5, 1)), 0);
  // The two parameters differ only in case, yet both dates are deleted: the command gathers every
  // value of the name whatever its spelling.
  Params({{"Item", "da.2024.5.1"}, {"item", "da.2024.5.2"}});
  EXPECT_EQ(RunText("DeleteHolidays"), "");
  EXPECT_EQ(IsWorkday(MakeDate(2024, 5, 1)), 1);
  EXPECT_EQ(IsWorkday(MakeDate(2024, 5, 2)), 1);

  NewRequest();
  // Anniversaries belong to the logged-in user, so this has to come before the commands below.
  LogIn(ann_);
  Params({{"Name", "12"}, {"Month", "7"}, {"Day", "14"}});
  EXPECT_EQ(RunText("SetUserAnniversary"), "");
  const CValue config = Run("GetPersonalConfig");
  ASSERT_NE(config.AsObject(), nullptr);
  CScriptObject* map = config.AsObject()->GetObject("Anniversaries");
  auto* index = static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
  // The index is asked by a full date and answers null when no anniversary falls on it.
  CScriptObject* view = index->OpenRowSet(DateValue(2024, 7, 14));
  ASSERT_NE(view, nullptr);
  EXPECT_STREQ(view->GetProperty("Name").AsText(), "12") << "the name is taken as text";
  ClearRequest();
  // The year differs from the one looked up on purpose: deletion goes by month and day, so 14 July
  // 2030 removes the entry found for 14 July 2024.
  Params({{"Item", "da.2030.7.14"}});
  EXPECT_EQ(RunText("DeleteUserAnniversaries"), "");
  EXPECT_EQ(index->OpenRowSet(DateValue(2024, 7, 14)), nullptr);
  ClearRequest();
  // Each line of the text becomes one menu entry, so the single parameter yields two.
  Params({{"Event", "Visit\nCall"}});
  EXPECT_EQ(RunText("SetUserEventMenu"), "");
  EXPECT_EQ(GetValueCollection(GetPersonalEvents())->GetCount(), 2);
}

// Every command in its place, by its name and by the name in lower case,
// from a request with nobody logged in (so that commands that need a user
// show that they ran) and no administrator password (so that the office
// settings may change).
TEST_F(CommandsTest, EveryCommandRunsByItsNameInAnyCase) {
  struct Case {
    const char* name;
    std::initializer_list<std::string> arguments;
    std::initializer_list<std::pair<const char*, std::string>> parameters;
    const char* answer;  // "" also where the command answers nothing
  };
  // The id is only known at run time, and both arguments and parameters are passed as text.
  const std::string ann = std::to_string(ann_);
  const Case cases[] = {
      {"GetTimeFromInt", {}, {}, "ERROR 301"},
      {"UpdateViewSpan", {"Vs", "Ve"}, {}, ""},
      {"Entry", {}, {}, "ERROR 10102"},
      {"Modify", {}, {}, "ERROR 10102"},
      {"Delete", {}, {}, "ERROR 10102"},
      {"Decline", {}, {}, "ERROR 10102"},
      {"RemoveMember", {}, {{"EID", "1"}}, ""},
      {"GetDefaultLimitDate", {"da.2024.1.31", "1"}, {}, "da.2024.2.29"},
      {"GetCurrentEvent", {ann, "da.2024.5.1", "tm.9.0.0", "0", "1", "1"}, {}, ""},
      {"GetCurrentStatus", {ann}, {}, "Pre"},
      {"EntryMemo", {}, {{"ID", ann}}, "ERROR 10102"},
      {"SetContactMemo", {}, {{"ID", ann}, {"Memo", "away"}}, ""},
      {"GetUserTimeCard", {}, {{"ID", ann}}, "ERROR 10102"},
      {"SetTimeCard", {}, {{"PIn", "1"}}, "ERROR 501"},
      {"ModifyTimeCard", {}, {{"ID", "999"}}, "ERROR 501"},
      {"GetDateHour", {}, {}, "4"},
      {"SetDateHour", {}, {{"DateHour", "4"}}, "ERROR 403"},  // Office stays unwritten
      {"GetWorkedHours", {}, {}, "ERROR 10102"},
      {"SetHoliday", {}, {{"Name", "x"}}, "ERROR 10401"},
      {"DeleteHolidays", {}, {}, ""},
      {"DeleteAllHolidays", {}, {{"Year", "1999"}}, ""},
      {"ImportHolidayCSV", {}, {}, "ERROR 501"},
      {"SetAccess", {}, {}, ""},
      {"GetPersonalConfig", {}, {}, "ERROR 501"},
      {"SetUserEventMenu", {}, {}, "ERROR 10102"},
      {"SetUserAssitant", {}, {}, ""},
      {"SetUserMemoForward", {}, {}, "ERROR 10102"},
      {"SetUserAnniversary", {}, {}, "ERROR 10401"},
      {"DeleteUserAnniversaries", {}, {}, ""},
      {"DeleteAllUserAnniversaries", {}, {}, "ERROR 501"},
      {"ImportUserAnniversaryCSV", {}, {}, "ERROR 10102"},
      {"LookupFreeTime", {}, {}, "ERROR 10102"},
      {"FixTempEvent", {}, {}, "ERROR 10102"},
      {"UpdateAccessTime", {}, {}, "ERROR 501"},
      {"PrevMonthDate", {"da.2024.3.31"}, {}, "da.2024.2.29"},
      {"NextMonthDate", {"da.2024.1.31"}, {}, "da.2024.2.29"},
      {"DeleteAttachment", {}, {}, "ERROR 10102"},
      {"EntryBannerEvent", {}, {}, "ERROR 301"},
      {"ModifyBannerEventField", {}, {}, "ERROR 301"},
      {"RemoveMyselfFromBannerEvent", {}, {}, "ERROR 301"},
      {"SetDisplayedDate", {}, {}, "ERROR 301"},
      {"UnsetDisplayedDate", {"x"}, {}, "ERROR 301"},
  };
  // One row for each handler the class declares. A new command needs a row here and a higher
  // count.
  ASSERT_EQ(std::size(cases), 42u);
  for (const Case& c : cases) {
    std::string lower(c.name);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const std::string& name : {std::string(c.name), lower}) {
      SCOPED_TRACE(name);
      // Each spelling gets a request of its own, so parameters do not carry over. Stored data
      // does, as the contact memo checked at the end shows, so a row's answer has to hold on its
      // second run too.
      NewRequest(2024, 5, 1);
      Params(c.parameters);
      EXPECT_EQ(RunText(name.c_str(), c.arguments), c.answer);
    }
  }
  NewRequest(2024, 5, 1);
  // "SetContactMemo" answers nothing whether it worked or not, so its effect is read back from the
  // user's calendar.
  EXPECT_STREQ(GetUserCalendar(ann_)->GetProperty("Contact").AsText(), "away");
  EXPECT_EQ(RunText("GetTimeCard"), "") << "not a command";
}

// A wrong count and a wrong type are told apart for the banner commands: four arguments to
// "EntryBannerEvent" raise 301, while five with "May" as a date answer null. "GetCurrentEvent" and
// "GetDefaultLimitDate" answer null even when an argument is missing.
TEST_F(CommandsTest, CallArgumentsAreCountedAndTyped) {
  struct Case {
    const char* name;
    std::initializer_list<std::string> arguments;
    const char* answer;
  };
  const Case cases[] = {
      {"GetCurrentEvent", {"1", "da.2024.5.1", "tm.9.0.0", "0", "1"}, ""},
      {"EntryBannerEvent", {"da.2024.5.1", "da.2024.5.2", "a", "b"}, "ERROR 301"},
      {"EntryBannerEvent", {"May", "da.2024.5.2", "a", "b", "c"}, ""},
      {"ModifyBannerEventField", {"1", "da.2024.5.1", "da.2024.5.1", "da.2024.5.2", "a", "b"},
       "ERROR 301"},
      {"ModifyBannerEventField",
       {"one", "da.2024.5.1", "da.2024.5.1", "da.2024.5.2", "a", "b", "c"}, ""},
      {"ModifyBannerEventField", {"1", "da.2024.5.1", "May", "da.2024.5.2", "a", "b", "c"}, ""},
      {"RemoveMyselfFromBannerEvent", {"1"}, "ERROR 301"},
      {"RemoveMyselfFromBannerEvent", {"1", "May"}, ""},
      {"RemoveMyselfFromBannerEvent", {"one", "da.2024.5.1"}, ""},
      {"GetDefaultLimitDate", {"da.2024.1.31"}, ""},
      {"PrevMonthDate", {}, "da.2024.4.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The request date matters to the last row, where "PrevMonthDate" has no argument and steps
    // from 1 May to 1 April.
    NewRequest(2024, 5, 1);
    EXPECT_EQ(RunText(c.name, c.arguments), c.answer);
  }
}

}  // namespace
