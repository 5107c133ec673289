/*
 * Checks the standard rows by sample, then the rules for adding and finding on a table of its own:
 * whole-text matches, cut abbreviations and the order of equal rows.
 */
#include "modules/mail/mime/time_zone_table.h"

#include <gtest/gtest.h>

namespace {

TEST(TimeZoneTableTest, HoldsTheStandardRowsAndAddsAsTold) {
  CTimeZoneTable table = CTimeZoneTable::Standard();
  EXPECT_EQ(table.size(), 63u);
  struct Case {
    const char* abbreviation;
    int32_t minutes;
  } cases[] = {
      {"EDT", -240}, {"jst", 540}, {"AEDT", -660}, {"IDLW", -720}, {"NZDT", 780},
      {"IST", 330},  {"JT", 450},  {"UT", 0},      {"", 0},        {"UNKNOWN", 0},
      {"JS", 0},     {"JSTX", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(table.Lookup(c.abbreviation), c.minutes) << c.abbreviation;

  CTimeZoneTable own;
  own.Add(100, "");
  EXPECT_EQ(own.size(), 0u);
  own.Add(123, "ABCDEFGHIJKLMNOPQRS");  // kept as its first 16 characters
  EXPECT_EQ(own.Lookup("abcdefghijklmnop"), 123);
  // The 19 characters exceed the limit, so the search refuses them although this very text made
  // the row.
  EXPECT_EQ(own.Lookup("ABCDEFGHIJKLMNOPQRS"), 0);
  own.Add(5, "X");
  own.Add(6, "x");
  EXPECT_EQ(own.Lookup("X"), 5);  // the first row that matches
}

}  // namespace
