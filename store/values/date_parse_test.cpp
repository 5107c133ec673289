/*
 * Checks the date and time parsers with tables of texts, giving for each the expected result and,
 * in most tables, the fields left behind. The Text helpers turn those fields into one string, so a
 * single comparison covers valid, invalid and null values alike. After its table each test tries a
 * U form, and the tests that take order flags also check that contradictory ones throw.
 */
#include "store/values/date_parse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "store/objects/locale.h"
#include "store/objects/u_string.h"

namespace {

// The separator is also the minus sign, so the null date, year -32768 with month and day -1,
// prints as "-32768--1--1".
std::string Text(const CDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%d-%d-%d", d.year, d.month, d.day);
  return text;
}

std::string Text(const CTimeOfDay& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%d:%d:%d.%d", t.hour, t.minute, t.second, t.hundredths);
  return text;
}

TEST(DateParseTest, Dates) {
  struct Case {
    const char* text;
    int result;
    const char* fields;
  } cases[] = {
      {"2024/2/29", 1, "2024-2-29"},
      {"2024/2/30", 0, "2024-2-30"},      // stored, not valid
      {" 2024/ 02/03", 1, "2024-2-3"},
      {"/2/3", 0, "-32768--1--1"},        // the null date
      {"2024//3", 0, "-32768--1--1"},
      {"2024/3", 0, "-32768--1--1"},
      {"2024/3/", 0, "2024-3-0"},
      {"70000/1/1", 0, "-32768-1-1"},     // no wrap into year 4464
      {"2024/257/1", 0, "2024--1-1"},     // no wrap into January
      {"abc", 0, "-32768--1--1"},
  };
  for (const Case& c : cases) {
    // Starting from a valid date shows that a refused text clears the old value: "abc" must give
    // the null date, not 2000-1-1.
    CDate date{2000, 1, 1};
    EXPECT_EQ(ParseDate(c.text, date), c.result) << c.text;
    EXPECT_EQ(Text(date), c.fields) << c.text;
  }
  CDate date;
  EXPECT_EQ(ParseDateU(CUString::FromUTF16(u"1999/12/31"), date), 1);
  EXPECT_EQ(Text(date), "1999-12-31");
}

// Rows with result 0 differ in what they leave: "12:60" can be split, so its fields are stored
// though invalid, while "12::30" fails at the split and leaves every field -1. 24:00 is the last
// valid time; one second more is refused.
TEST(DateParseTest, Times) {
  struct Case {
    const char* text;
    int result;
    const char* fields;
  } cases[] = {
      {"9:5", 1, "9:5:0.0"},
      {"12:30:15", 1, "12:30:15.0"},
      {"12:30:", 1, "12:30:0.0"},  // a trailing colon
      {"24:00", 1, "24:0:0.0"},
      {"24:00:01", 0, "24:0:1.0"},
      {"25:00", 0, "25:0:0.0"},
      {"12:60", 0, "12:60:0.0"},
      {":30", 0, "-1:-1:-1.-1"},
      {"12::30", 0, "-1:-1:-1.-1"},
      {"1230", 0, "-1:-1:-1.-1"},
      {"300:00", 0, "-1:0:0.0"},
  };
  for (const Case& c : cases) {
    CTimeOfDay time{1, 1, 1, 1};
    EXPECT_EQ(ParseTime(c.text, time), c.result) << c.text;
    EXPECT_EQ(Text(time), c.fields) << c.text;
  }
  CTimeOfDay time;
  EXPECT_EQ(ParseTimeU(CUString::FromUTF16(u"7:08"), time), 1);
  EXPECT_EQ(Text(time), "7:8:0.0");
}

// " 2024/1/2 9:05" fails although ParseDate takes a leading space, because the split happens at
// the first space and finds no date before it.
TEST(DateParseTest, DateTimes) {
  struct Case {
    const char* text;
    int result;
  } cases[] = {
      {"2024/1/2 9:05", 1},  {"2024/1/2 9:05:30", 1}, {"2024/1/2", 0},  {"2024/1/2 ", 0},
      {" 2024/1/2 9:05", 0}, {"2024/2/30 9:05", 0},   {"2024/1/2 x", 0}, {"2024/1/2 25:00", 0},
  };
  for (const Case& c : cases) {
    CDateTime dt;
    EXPECT_EQ(ParseDateTime(c.text, dt), c.result) << c.text;
  }
  CDateTime dt;
  dt.SetZone("JST-9");
  ASSERT_EQ(ParseDateTimeU(CUString::FromUTF16(u"2024/1/2 9:05:30"), dt), 1);
  EXPECT_EQ(Text(dt.date) + " " + Text(dt.time), "2024-1-2 9:5:30.0");
  EXPECT_EQ(dt.GetZone(), "JST-9");  // the zone is not the parser's
  // The object still holds the valid values of the parse above, so this shows that a text without
  // a space clears both date and time.
  ParseDateTime("bad", dt);
  EXPECT_FALSE(dt.date.IsValid());
  EXPECT_FALSE(dt.time.IsValid());
}

// "13/4/2024" with flags 0 fails twice, as year 13 and then as month 13, and the null date remains
// because failed tries are not stored. Flag 4 reads the same text as April 13.
TEST(DateParseTest, DateOrders) {
  struct Case {
    const char* text;
    int flags;
    int result;
    const char* fields;
  } cases[] = {
      // Year 3 is below 1900, so year/month/day fails and month/day/year wins.
      {"3/4/2024", 0, 1, "2024-3-4"},
      {"2024/3/4", 0, 1, "2024-3-4"},
      {"3/4/2024", 4, 1, "2024-4-3"},
      {"3/4/2024", 5, 1, "2024-4-3"},
      {"13/4/2024", 0, 0, "-32768--1--1"},
      {"13/4/2024", 4, 1, "2024-4-13"},
      {"3/4/1899", 2, 0, "-32768--1--1"},
      {"1899/3/4", 1, 0, "-32768--1--1"},
      {"2024/3", 0, 0, "-32768--1--1"},
  };
  for (const Case& c : cases) {
    CDate date;
    EXPECT_EQ(ParseDateOrder(c.text, date, c.flags), c.result) << c.text << " " << c.flags;
    EXPECT_EQ(Text(date), c.fields) << c.text << " " << c.flags;
  }
  CDate date;
  EXPECT_THROW(ParseDateOrder("3/4/2024", date, 6), int);
  int code = 0;
  // EXPECT_THROW compares just the type, so the number is caught by hand. Flags 7 contain both 2
  // and 4, and adding 1 does not lift the conflict.
  try {
    ParseDateOrderU(CUString::FromUTF16(u"3/4/2024"), date, 7);
  } catch (int thrown) {
    code = thrown;
  }
  EXPECT_EQ(code, 101);
  EXPECT_EQ(ParseDateOrderU(CUString::FromUTF16(u"2024/12/31"), date, 1), 1);

  CDateTime dt;
  EXPECT_EQ(ParseDateTimeOrder("31/12/2024 23:59", dt, 4), 1);
  EXPECT_EQ(Text(dt.date) + " " + Text(dt.time), "2024-12-31 23:59:0.0");
  // The same object is parsed into again; with flags 0 the text is refused as year 12 and then
  // read as month/day/year.
  EXPECT_EQ(ParseDateTimeOrderU(CUString::FromUTF16(u"12/31/2024 7:00"), dt, 0), 1);
  EXPECT_EQ(Text(dt.date), "2024-12-31");
  EXPECT_THROW(ParseDateTimeOrder("1/2/2024 1:00", dt, 6), int);
}

// "25/12" separates the flags: with 1 there is no month 25, while 5 goes on to day/month and finds
// December 25.
TEST(DateParseTest, MonthDays) {
  struct Case {
    const char* text;
    int flags;
    int result;
    const char* fields;
  } cases[] = {
      {"2/29", 0, 1, "2024-2-29"}, {"2/29", 2, 1, "2024-2-29"}, {"29/2", 4, 1, "2024-2-29"},
      {"2/30", 0, 0, "-32768--1--1"}, {"/5", 0, 0, "-32768--1--1"},
      {"25/12", 1, 0, "-32768--1--1"}, {"25/12", 5, 1, "2024-12-25"},
  };
  for (const Case& c : cases) {
    CDate date;
    EXPECT_EQ(ParseMonthDay(2024, c.text, date, c.flags), c.result) << c.text;
    EXPECT_EQ(Text(date), c.fields) << c.text;
  }
  CDate date;
  // February 29 passed above for 2024 and fails here, since 2023 is no leap year.
  EXPECT_EQ(ParseMonthDayU(2023, CUString::FromUTF16(u"2/29"), date, 0), 0);
  EXPECT_THROW(ParseMonthDay(2024, "1/2", date, 6), int);
}

}  // namespace
