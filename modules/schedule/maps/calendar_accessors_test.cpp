// Where the schedule keeps its data, holidays, anniversaries, the purge
// cut-off, the reservation horizon, working days, month steps and the text
// fields of an event, as a request reaches them.
#include "modules/schedule/maps/calendar_accessors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/formats/arg_list.h"
#include "modules/schedule/base/calendar_request_test_support.h"
#include "modules/schedule/maps/calendar_index.h"
#include "modules/schedule/maps/calendar_test_support.h"
#include "store/objects/map_index.h"
#include "store/records/store_access.h"
#include "store/values/value_collection.h"

namespace {

// Fixture for the accessor tests. Its helpers read stored data back through the maps' own index,
// so a result is checked in what was stored and not only in what the call returned.
class AccessorsTest : public CalendarRequestTest {
 protected:
  // A CSV row of the texts.
  static void Row(CArgList& row, std::initializer_list<const char*> cells) {
    // The tests refill one CArgList for row after row, so the cells of the row before must go
    // first.
    row.RemoveAll();
    for (const char* cell : cells) {
      row.Add(std::make_unique<CUString>(CUString::FromLocal(cell)));
    }
  }
  // Reads the Calendar root without making anything, so nullptr shows that no holiday map exists
  // yet.
  CMapIndex* Holidays() {
    CScriptObject* map = CalendarRoot()->GetObject("Holidays");
    return map ? static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex)) : nullptr;
  }
  // The name of the holiday on the date, "" when none.
  std::string HolidayOn(int year, int month, int day) {
    // A missing map and a date without a holiday both give "", so callers need not tell them
    // apart.
    CMapIndex* map = Holidays();
    CScriptObject* view = map ? map->OpenRowSet(DateValue(year, month, day)) : nullptr;
    return view ? view->GetProperty("Name").AsText() : "";
  }
  // The year in the key plays no part in the match: 2031 has no 29 February, yet the lookup for
  // 2/29 finds "Leap". Needs a logged-in user who already has an anniversary map.
  std::string AnniversaryOn(int month, int day) {
    CScriptObject* map = GetPersonalCalendar()->GetObject("Anniversaries");
    auto* index = static_cast<CMapIndex*>(map->GetInterface(kInterfaceMapIndex));
    CScriptObject* view = index->OpenRowSet(DateValue(2031, month, day));
    return view ? view->GetProperty("Name").AsText() : "";
  }
  // An invalid date becomes "null", which lets the case tables write every expected date as a
  // string.
  static std::string Text(const CDate& date) {
    CValue value;
    value.SetDate(date);
    return date.IsValid() ? value.AsText() : "null";
  }
};

TEST_F(AccessorsTest, AccessorsMakeTheirObjectsOnceAndFindThemAfter) {
  CScriptObject* calendar = GetSharedCalendar();
  EXPECT_EQ(GetSharedCalendar(), calendar);
  EXPECT_STREQ(static_cast<CPersistentObject*>(calendar)->GetClassName(), "SharedCalendarMap");
  EXPECT_NE(GetCalendarIndex(calendar), nullptr);
  EXPECT_EQ(GetCalendarUsers(), GetCalendarUsers());
  CScriptObject* record = GetUserCalendar(bob_);
  EXPECT_EQ(record->GetProperty("UID").AsInt(), bob_);
  // The id is kept rather than the pointer, because the comparison after NewRequest must show that
  // the stored record itself was found again.
  const int32_t record_id = record->GetId();
  EXPECT_EQ(ErrorOf([] { GetPersonalCalendar(); }), 501) << "nobody logged in";
  LogIn(ann_);
  CScriptObject* personal = GetPersonalCalendar();
  EXPECT_EQ(GetPersonalCalendar(), personal);
  EXPECT_EQ(GetPersonalEvents(), GetPersonalEvents());

  NewRequest();
  EXPECT_EQ(GetUserCalendar(bob_)->GetId(), record_id) << "found again, not made anew";
  CScriptObject* again = GetSharedCalendar();
  EXPECT_STREQ(static_cast<CPersistentObject*>(again)->GetClassName(), "SharedCalendarMap");
  CCalendarIndex* index = GetCalendarIndex(again);
  auto* event = static_cast<CPersistentObject*>(CreateObjectIn("CalendarEvent", again));
  ASSERT_EQ(index->InsertByKey(Keys().DateTime(2024, 5, 3, 10, 0).DateTime(2024, 5, 3, 11, 0),
                               event),
            1);
  // The event runs from 10:00 to 11:00 on 3 May, and the bare date is enough to find it. The
  // answer is a view, so the event itself is read from its "Inner". On 4 May the same id is not
  // covered and gives 501.
  EXPECT_EQ(GetSharedEvent(again, DateValue(2024, 5, 3), event->GetId())->GetObject("Inner"),
            event);
  EXPECT_EQ(ErrorOf([&] { GetSharedEvent(again, DateValue(2024, 5, 4), event->GetId()); }), 501);
}

TEST_F(AccessorsTest, HolidaysAreOneADayAndMakeTheirDaysNoWorkdays) {
  // Must run before the first AddHoliday, since only then can the next line show that asking for a
  // workday leaves the map unmade.
  EXPECT_EQ(IsWorkday(MakeDate(2024, 5, 1)), 1) << "no holiday map yet, and none is made";
  EXPECT_EQ(Holidays(), nullptr);
  ASSERT_EQ(AddHoliday(MakeDate(2024, 5, 1), Value("May Day")), 1);
  EXPECT_EQ(ErrorOf([&] { AddHoliday(MakeDate(2024, 5, 1), Value("Twice")); }), 10412);
  EXPECT_EQ(ErrorOf([&] { AddHoliday(MakeDate(2024, 2, 30), Value("None")); }), 10401);
  struct Case {
    CDate date;
    int32_t workday;
  } cases[] = {
      {MakeDate(2024, 5, 4), 0},   // a Saturday
      {MakeDate(2024, 5, 5), 0},   // a Sunday
      {MakeDate(2024, 5, 1), 0},   // a Wednesday holiday
      {MakeDate(2024, 5, 2), 1},   // a Thursday
      {MakeDate(2040, 5, 5), 1},   // a Saturday beyond the clock's years
      {MakeDate(2024, 2, 30), 1},  // no date
  };
  for (const Case& c : cases) EXPECT_EQ(IsWorkday(c.date), c.workday) << Text(c.date);

  ASSERT_EQ(AddHoliday(MakeDate(2024, 12, 25), Value("Christmas")), 1);
  ASSERT_EQ(AddHoliday(MakeDate(2025, 1, 1), Value("New Year")), 1);
  EXPECT_EQ(DeleteHoliday(MakeDate(2024, 5, 1)), 1);
  EXPECT_EQ(DeleteHoliday(MakeDate(2024, 5, 1)), 0);
  // 1 May is already gone, so Christmas is the one holiday left in 2024. The result is 1 however
  // many were removed, so the two lookups that follow carry the proof: 2024 is emptied and 2025 is
  // untouched.
  EXPECT_EQ(DeleteHolidaysOfYear(2024), 1);
  EXPECT_EQ(HolidayOn(2024, 12, 25), "");
  EXPECT_EQ(HolidayOn(2025, 1, 1), "New Year");

  // Adding, deleting one day and deleting a year each have to be refused on their own. The lookup
  // at the end shows that the refused deletions left New Year in place.
  NewRequestWithoutAdministrator();
  EXPECT_EQ(ErrorOf([] { AddHoliday(MakeDate(2024, 6, 1), CValue()); }), 10104);
  EXPECT_EQ(ErrorOf([] { DeleteHoliday(MakeDate(2025, 1, 1)); }), 10104);
  EXPECT_EQ(ErrorOf([] { DeleteHolidaysOfYear(2025); }), 10104);
  EXPECT_EQ(HolidayOn(2025, 1, 1), "New Year");
}

TEST_F(AccessorsTest, HolidayRowsTakeTheImportYearUnlessTheyNameTheirOwn) {
  // Stored beforehand so that the first row meets an occupied date. AddHoliday would answer 10412
  // there, while the import has to replace the name.
  ASSERT_EQ(AddHoliday(MakeDate(2024, 12, 25), Value("Old name")), 1);
  CNameValueList parameters;
  // The "dt." prefix makes this a date-time value, from which rows without a year take theirs:
  // "12/25" becomes 25 December 2024, while "2025/1/1" keeps 2025.
  parameters.AddNamed("Date")->value.Assign(Value("dt.2024.1.1.0.0.0"));
  // A name of blanks counts as no name (10204), like an empty one. "2/30" is completed to 30
  // February 2024, which does not exist, and so fails like the unreadable "Boxing" (10401).
  struct Case {
    const char* date;
    const char* name;
    int32_t result;
  } cases[] = {
      {"12/25", "Christmas", 0},  // replaces the stored one
      {"2025/1/1", "New Year", 0},
      {"12/26", "  ", 10204},
      {"12/27", "", 10204},
      {"Boxing", "Day", 10401},
      {"2/30", "None", 10401},
  };
  CArgList row;
  for (const Case& c : cases) {
    Row(row, {c.date, c.name});
    EXPECT_EQ(ImportHolidayRow(row, &parameters), c.result) << c.date;
  }
  EXPECT_EQ(HolidayOn(2024, 12, 25), "Christmas");
  EXPECT_EQ(HolidayOn(2025, 1, 1), "New Year");
  EXPECT_EQ(HolidayOn(2024, 12, 26), "");

  // Day/month order, and a "Date" that is no date-time.
  parameters.AddNamed("DateParseFormat")->value.SetInt(4);
  Row(row, {"3/2", "March"});
  EXPECT_EQ(ImportHolidayRow(row, &parameters), 0);
  EXPECT_EQ(HolidayOn(2024, 2, 3), "March");
  CNameValueList plain;
  plain.AddNamed("Date")->value.SetText("2024");
  EXPECT_EQ(ImportHolidayRow(row, &plain), 101);
  // Missing parameters are an error here, because a row may need their year. The anniversary
  // import accepts nullptr.
  EXPECT_EQ(ImportHolidayRow(row, nullptr), 101);
}

TEST_F(AccessorsTest, AnniversariesAreKeptByMonthAndDay) {
  EXPECT_EQ(ErrorOf([] { SetUserAnniversary(2, 29, CValue()); }), 501) << "nobody logged in";
  LogIn(ann_);
  // 29 February is accepted because the dates are kept in year 0, which is a leap year. 30
  // February and month 13 fail in any year.
  EXPECT_EQ(SetUserAnniversary(2, 29, Value("Leap")), 1);
  EXPECT_EQ(ErrorOf([] { SetUserAnniversary(2, 29, Value("Again")); }), 10412);
  EXPECT_EQ(ErrorOf([] { SetUserAnniversary(2, 30, Value("No")); }), 10401);
  EXPECT_EQ(ErrorOf([] { SetUserAnniversary(13, 1, Value("No")); }), 10401);
  EXPECT_EQ(AnniversaryOn(2, 29), "Leap");

  CArgList row;
  // The year 1980 is dropped and the entry is kept under 14 July. The next row, "7/14", therefore
  // meets the same day and replaces "Wedding" instead of adding a second entry.
  Row(row, {"1980/7/14", "Wedding"});
  EXPECT_EQ(ImportAnniversaryRow(row, nullptr), 0);
  Row(row, {"7/14", "Replaced"});
  EXPECT_EQ(ImportAnniversaryRow(row, nullptr), 0);
  Row(row, {"7/15", " "});
  EXPECT_EQ(ImportAnniversaryRow(row, nullptr), 10204);
  Row(row, {"July", "x"});
  EXPECT_EQ(ImportAnniversaryRow(row, nullptr), 10401);
  EXPECT_EQ(AnniversaryOn(7, 14), "Replaced");

  EXPECT_EQ(DeleteUserAnniversaries(7, 14), 1);
  EXPECT_EQ(DeleteUserAnniversaries(7, 14), 0);
  // A day that cannot exist is an error, whereas a valid day without an anniversary just gives 0.
  EXPECT_EQ(ErrorOf([] { DeleteUserAnniversaries(4, 31); }), 10401);
  EXPECT_EQ(DeleteAllUserAnniversaries(), 1);
  EXPECT_EQ(AnniversaryOn(2, 29), "");
}

TEST_F(AccessorsTest, PurgeCutsSaveMonthsBeforeTheRequestDate) {
  // Three months before 31 May is a 31 February, so the cut falls on the 29th in 2024 and on the
  // 28th in 2023. A setting of 0, or one that steps out of the calendar, gives the null date.
  struct Case {
    CDate today;
    int32_t months;
    const char* cut;
  } cases[] = {
      {MakeDate(2024, 5, 31), 12, "da.2023.5.31"},
      {MakeDate(2024, 5, 31), 3, "da.2024.2.29"},
      {MakeDate(2023, 5, 31), 3, "da.2023.2.28"},
      {MakeDate(2024, 1, 15), 1, "da.2023.12.15"},
      {MakeDate(2024, 5, 31), 0, "null"},
      {MakeDate(2024, 5, 31), 2000000000, "null"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(PurgeCutoffDate(c.today, c.months)), c.cut) << Text(c.today) << c.months;
  }

  // SaveMonths unset: twelve months.
  NewRequest(2024, 5, 31);
  CCalendarIndex* index = GetCalendarIndex(GetSharedCalendar());
  auto add = [&](int month, int day) {
    CScriptObject* event = CreateObjectIn("CalendarEvent", GetSharedCalendar());
    EXPECT_EQ(index->InsertByKey(
                  Keys().DateTime(2023, month, day, 9, 0).DateTime(2023, month, day, 10, 0), event),
              1);
    // Answers the id, which can still be asked for after the purge has removed the event.
    return event->GetId();
  };
  const int32_t old_event = add(5, 30);
  const int32_t kept = add(5, 31);
  PurgeExpiredEvents();
  EXPECT_FALSE(index->Contains(DateValue(2023, 5, 30), old_event));
  EXPECT_TRUE(index->Contains(DateValue(2023, 5, 31), kept));
  // By 2030 the remaining event would be long past a twelve-month cut of 1 January 2029, so its
  // survival shows that 0 turns the purge off.
  CalendarRoot()->SetProperty("SaveMonths", CValue(0));
  NewRequest(2030, 1, 1);
  PurgeExpiredEvents();
  EXPECT_TRUE(GetCalendarIndex(GetSharedCalendar())->Contains(DateValue(2023, 5, 31), kept));
}

TEST_F(AccessorsTest, ReservationsReachAtMostSixMonthsAhead) {
  NewRequest(2024, 1, 15);
  EXPECT_NO_THROW(CheckAdvanceLimit(MakeDate(2030, 1, 1))) << "no horizon set";
  // A setting of 12 is held to 6 months: from 15 January the last allowed day is 15 July, and 16
  // July is refused.
  CalendarRoot()->SetProperty("Advance", CValue(12));
  EXPECT_EQ(ErrorOf([] { CheckAdvanceLimit(MakeDate(2024, 7, 15)); }), 0);
  EXPECT_EQ(ErrorOf([] { CheckAdvanceLimit(MakeDate(2024, 7, 16)); }), 14313);
  EXPECT_EQ(ErrorOf([] { CheckAdvanceLimit(CDate::Null()); }), 14313);
  // A negative setting acts like 0 and leaves just the request date open, not a horizon in the
  // past.
  CalendarRoot()->SetProperty("Advance", CValue(-1));
  EXPECT_EQ(ErrorOf([] { CheckAdvanceLimit(MakeDate(2024, 1, 15)); }), 0);
  EXPECT_EQ(ErrorOf([] { CheckAdvanceLimit(MakeDate(2024, 1, 16)); }), 14313);
}

TEST_F(AccessorsTest, MonthStepsKeepTheDayOrEndOnTheMonthsLast) {
  // The request date matters for the row with an empty value: one month back from 31 March ends on
  // 29 February.
  NewRequest(2024, 3, 31);
  // Forward steps end a day early, as 15 January goes to 15 February and then to the 14th. No day
  // is taken off when the target month is too short, so 31 January gives 29 February and not the
  // 28th.
  struct Case {
    const char* what;
    std::string value;
    int32_t count;
    bool forward;
    const char* result;
  } cases[] = {
      {"15 January on", "da.2024.1.15", 1, true, "da.2024.2.14"},
      {"31 January on", "da.2024.1.31", 1, true, "da.2024.2.29"},
      {"a count of 0", "da.2024.1.15", 0, true, "da.2024.1.14"},
      {"a date-time", "dt.2024.11.30.10.0.0", 2, true, "da.2025.1.29"},
      {"31 March back", "da.2024.3.31", 1, false, "da.2024.2.29"},
      {"15 March back", "da.2024.3.15", 1, false, "da.2024.2.15"},
      {"across a year", "da.2024.1.10", 13, false, "da.2022.12.10"},
      {"no value: the request date", "", 1, false, "da.2024.2.29"},
      {"a text", "abc", 1, true, "null"},
      {"an invalid date", "da.2024.2.30", 1, false, "null"},
      {"past the calendar's end", "da.2024.1.1", 2000000000, true, "null"},
  };
  for (const Case& c : cases) {
    const CValue value = c.value.empty() ? CValue() : Value(c.value);
    const CDate date = c.forward ? ShiftMonthsForward(value, c.count)
                                 : ShiftMonthsBack(value, c.count);
    EXPECT_EQ(Text(date), c.result) << c.what;
  }
  // A count of 0 means three months, and 31 April falls back to 30 April. Unlike the two shifts, a
  // step that would pass the year 32767 returns the date unchanged instead of null.
  EXPECT_EQ(Text(DefaultLimitDate(MakeDate(2024, 1, 31), 0)), "da.2024.4.30");
  EXPECT_EQ(Text(DefaultLimitDate(MakeDate(2024, 1, 31), 1)), "da.2024.2.29");
  EXPECT_EQ(Text(DefaultLimitDate(MakeDate(32767, 12, 1), 3)), "da.32767.12.1") << "no step";
  // 31 days of January and 29 of February make 60; swapped dates give the same number below zero.
  EXPECT_EQ(DaysBetween(2024, 1, 1, 2024, 3, 1), 60);
  EXPECT_EQ(DaysBetween(2024, 3, 1, 2024, 1, 1), -60);
  EXPECT_EQ(DaysBetween(2037, 12, 31, 2040, 1, 1), 731) << "beyond the 32-bit clock";
}

TEST_F(AccessorsTest, EventTextsDropABlankTitle) {
  SetSessionTimeZone("JST-9");
  CScriptObject* event = CreateObjectIn("CalendarEvent", GetSharedCalendar());
  // Text and detail are both blank, so both are removed, while the memo and the private flag stay.
  SetEventTexts(event, Value(" "), Value(""), Value("Memo"), 1);
  EXPECT_EQ(event->GetProperty("Event").GetType(), CValue::kNull);
  EXPECT_EQ(event->GetProperty("Detail").GetType(), CValue::kNull);
  EXPECT_STREQ(event->GetProperty("Memo").AsText(), "Memo");
  EXPECT_EQ(event->GetProperty("Private").AsInt(), 1);
  EXPECT_STREQ(event->GetProperty("CreatorLocalZone").AsText(), "JST-9");

  SetSessionTimeZone("EST5");
  // A flag of 0 removes the "Private" that the first call had set, rather than storing 0.
  SetEventTexts(event, Value("Meeting"), Value("room 2"), Value(""), 0);
  EXPECT_STREQ(event->GetProperty("Event").AsText(), "Meeting");
  EXPECT_STREQ(event->GetProperty("Detail").AsText(), "room 2");
  EXPECT_EQ(event->GetProperty("Private").GetType(), CValue::kNull);
  EXPECT_STREQ(event->GetProperty("CreatorLocalZone").AsText(), "JST-9") << "kept once set";
}

TEST_F(AccessorsTest, AnotherUsersAccessNeedsTheAdministrator) {
  NewRequestWithoutAdministrator();
  LogIn(ann_);
  CNameValueList parameters;
  parameters.AddNamed("All")->value.SetInt(100);
  // User id 0 answers 0 before the administrator check, so it does not throw even in this request.
  EXPECT_EQ(SetUserCalendarAccess(0, parameters), 0);
  EXPECT_EQ(ErrorOf([&] { SetUserCalendarAccess(bob_, parameters); }), 10104);
  // GetUserCalendar may make bob's record here, so the missing "Access" is what shows that the
  // refused call changed nothing.
  EXPECT_EQ(GetUserCalendar(bob_)->GetObject("Access"), nullptr);
  EXPECT_EQ(SetUserCalendarAccess(ann_, parameters), 1);
  CScriptObject* access = GetUserCalendar(ann_)->GetObject("Access");
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->GetProperty("All").AsInt(), 100);
  root_->GetAdminAccess().AssumePasswordGiven();
  EXPECT_EQ(SetUserCalendarAccess(bob_, parameters), 1);
}

TEST_F(AccessorsTest, TheEventMenuAndTheDisplayedDate) {
  EXPECT_EQ(ErrorOf([] { SetPersonalEventMenu(Value("x")); }), 10102);
  LogIn(ann_);
  // Both "\r\n" and "\n" end a line and the empty line is dropped, which leaves three entries
  // counted from 0.
  EXPECT_EQ(SetPersonalEventMenu(Value("Meeting\r\nVisit\n\nCall")), 1);
  CValueCollection* menu = GetValueCollection(GetPersonalEvents());
  ASSERT_EQ(menu->GetCount(), 3);
  EXPECT_STREQ(menu->GetAt(1).AsText(), "Visit");

  StoreDisplayedDate(MakeDate(2024, 5, 1));
  ASSERT_NE(GetDisplayedDateValue(), nullptr);
  EXPECT_EQ(GetDisplayedDateValue()->Compare(MakeDate(2024, 5, 1)), 0);
  ClearDisplayedDate();
  EXPECT_EQ(GetDisplayedDateValue(), nullptr);
}

}  // namespace
