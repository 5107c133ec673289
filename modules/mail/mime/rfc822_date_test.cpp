/*
 * Checks the date reader and writer mainly around one known instant, spelled with different zones,
 * spacing and year lengths. Refused texts must also leave the caller's value alone. The writer is
 * compared with exact text at a fixed time, then its output goes back through the reader, so the
 * two must agree on the sign and size of an offset.
 */
#include "modules/mail/mime/rfc822_date.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

constexpr int64_t kFirstAprilUtc = 1049160030;  // Tue, 1 Apr 2003 01:20:30 UTC

TEST(Rfc822DateTest, ReadsDatesWithTheirZones) {
  // A numeric zone is read at fixed positions, so "(JST)" after "+0900" is ignored. A named zone
  // is looked up as all the remaining text, so "JST (Japan)" matches no row and counts as UTC.
  struct Case {
    const char* text;
    int64_t seconds;
  } cases[] = {
      {"Tue, 1 Apr 2003 10:20:30 +0900", kFirstAprilUtc},
      {"1 Apr 2003 10:20:30 +0900", kFirstAprilUtc},
      {"  Tue,1   Apr 2003 10:20:30 +0900 (JST)  ", kFirstAprilUtc},
      {"1 apr 2003 10:20:30 jst", kFirstAprilUtc},
      {"1 Apr 2003 10:20:30 EDT", kFirstAprilUtc + 13 * 3600},
      {"1 Apr 2003 10:20:30 -0430", kFirstAprilUtc + 9 * 3600 + 270 * 60},
      {"1 Apr 2003 01:20:30", kFirstAprilUtc},          // no zone: UTC
      {"1 Apr 2003 01:20:30 XYZ", kFirstAprilUtc},      // unknown zone: UTC
      {"1 Apr 2003 01:20:30 JST (Japan)", kFirstAprilUtc},  // a name and a comment: UTC
      {"1 Apr 2003 01:20:30 +", kFirstAprilUtc},
      {"1 Apr 03 10:20:30 +0900", kFirstAprilUtc},
      {"1 Jan 99 00:00:00 GMT", 915148800},
      {"1 Jan 70 00:00:00", 0},
      {"0 Apr 2003 00:00:00", 1049068800},               // day 0 is the day before the 1st
      {"x Apr 2003 00:00:00", 1049068800},               // no digits read as 0
      {"31 Dec 2038 23:59:59 +0000", 2177452799},
      {"29 Feb 2004 12:00:00 AEDT", 1078056000 + 660 * 60},  // AEDT stays -660
  };
  for (const Case& c : cases) {
    // No case expects -1, so a success that never stored a result would show; 0 would hide it in
    // the 1970 case.
    int64_t seconds = -1;
    EXPECT_TRUE(ParseRfc822Date(seconds, c.text)) << c.text;
    EXPECT_EQ(seconds, c.seconds) << c.text;
  }
}

// The twenty-digit year stops growing at 9999999999 and then fails the range check instead of
// wrapping into a valid year.
TEST(Rfc822DateTest, RefusesDatesThatDoNotRead) {
  for (const char* text : {
           "1 Apr 2003 10:20 +0900",    // no seconds
           "1 Apr 2039 10:20:30",       // past 2038
           "1 Apr 69 10:20:30",         // 1969
           "1 Apr 1969 10:20:30",
           "1 April 2003 10:20:30",     // month names are three letters
           "32 Apr 2003 10:20:30",
           "-1 Apr 2003 10:20:30",
           "1 Apr 2003 24:00:00",
           "1 Apr 2003 10:60:00",
           "1 Apr 2003 10:20:60",
           "1 Apr 99999999999999999999 10:20:30",
           "1 Apr 2003",
           "Tue, 1",
           "",
       }) {
    int64_t seconds = 77;
    EXPECT_FALSE(ParseRfc822Date(seconds, text)) << text;
    EXPECT_EQ(seconds, 77) << text;
  }
}

TEST(Rfc822DateTest, WritesTheTimeAtAnOffset) {
  // At -300 the local time 01:20:30 becomes 20:20:30 of the day before, so weekday, day and month
  // must all change.
  struct Case {
    int32_t offset;
    const char* text;
  } cases[] = {
      {540, "Tue, 01 Apr 2003 10:20:30 +0900"},
      {0, "Tue, 01 Apr 2003 01:20:30 -0000"},
      {-300, "Mon, 31 Mar 2003 20:20:30 -0500"},
      {330, "Tue, 01 Apr 2003 06:50:30 +0530"},
  };
  for (const Case& c : cases) {
    std::string text;
    FormatRfc822DateAt(text, c.offset, kFirstAprilUtc);
    EXPECT_EQ(text, c.text);
    int64_t seconds = 0;
    ASSERT_TRUE(ParseRfc822Date(seconds, text));
    EXPECT_EQ(seconds, kFirstAprilUtc);
  }
  std::string now;
  // Taken before the call, so the written time cannot be earlier; the upper bound leaves room for
  // a slow run.
  int64_t before = std::time(nullptr);
  FormatRfc822Date(now, 540);
  int64_t seconds = 0;
  ASSERT_TRUE(ParseRfc822Date(seconds, now)) << now;
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, before + 5);
}

TEST(Rfc822DateTest, MonthNames) {
  EXPECT_EQ(LookupMonthNumber("Jan"), 1);
  EXPECT_EQ(LookupMonthNumber("DEC"), 12);
  EXPECT_EQ(LookupMonthNumber("sep"), 9);
  EXPECT_EQ(LookupMonthNumber("Sept"), 0);
  EXPECT_EQ(LookupMonthNumber(""), 0);
}

}  // namespace
