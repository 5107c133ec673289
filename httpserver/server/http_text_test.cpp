/*
 * Checks percent decoding and header variable names against literal results, then the formatting
 * and parsing of HTTP dates. Inputs with many variants sit in tables, and a failure there prints
 * the input it concerns.
 */
#include "httpserver/server/http_text.h"

#include <gtest/gtest.h>

#include <string>

#include "httpserver/server/http_date.h"

namespace {

TEST(HttpTextTest, DecodePercentEscapes) {
  struct Case {
    std::string source;
    bool plus_to_blank;
    // A std::string rather than a C string, because "%00x" must give two bytes of which the first
    // is NUL.
    std::string want;
    bool well_formed;
  } cases[] = {
      {"/a%20b+c", false, "/a b+c", true},
      {"a+b%26c", true, "a b&c", true},
      {"100%%", false, "100%", true},
      {"%2541", false, "%41", true},  // a decoded "%" is not decoded again
      {"%4g", false, "\x04", false},  // the three characters become one byte
      {"%g1", false, "%g1", false},
      {"a%4", false, "a%4", false},
      {"a%", false, "a%", false},
      {"%00x", false, std::string("\0x", 2), true},
  };
  for (const Case& c : cases) {
    // Old text in the target shows that decoding replaces it instead of appending.
    std::string target = "junk";
    EXPECT_EQ(DecodePercentEscapes(&target, c.source, c.plus_to_blank), c.well_formed) << c.source;
    EXPECT_EQ(target, c.want) << c.source;
  }
}

TEST(HttpTextTest, CgiHeaderVariable) {
  EXPECT_EQ(MakeCgiHeaderVariable("user-agent"), "HTTP_USER_AGENT=");
  EXPECT_EQ(MakeCgiHeaderVariable("x-a1"), "HTTP_X_A1=");
}

TEST(HttpDateTest, FormatAndParseRoundTrip) {
  time_t t = 983801229;  // 5 March 2001 14:07:09 UTC
  EXPECT_EQ(FormatHttpDate(&t), "Mon, 05 Mar 2001 14:07:09 GMT");
  time_t parsed = 0;
  ASSERT_TRUE(ParseHttpDate("Mon, 05 Mar 2001 14:07:09 GMT", &parsed));
  EXPECT_EQ(parsed, t);
  // Day and month names match in any case, and a parameter after "GMT" does not spoil the date.
  ASSERT_TRUE(ParseHttpDate("mon, 05 MAR 2001 14:07:09 GMT; length=12", &parsed));
  EXPECT_EQ(parsed, t);
  // Only the length is compared here: the fixed form, as in the date above, has 29 characters.
  EXPECT_EQ(FormatHttpDate(nullptr).size(), 29u);
}

// Besides the two older date forms, the table holds years on both sides of the accepted range, a
// day February lacks, second 60, an unknown month, a one-digit day and a text cut off before
// "GMT".
TEST(HttpDateTest, ParseRefusesOtherForms) {
  const char* refused[] = {
      "Monday, 05-Mar-01 14:07:09 GMT",  // RFC 850
      "Mon Mar  5 14:07:09 2001",        // asctime
      "Mon, 05 Mar 1969 14:07:09 GMT", "Mon, 05 Mar 2039 14:07:09 GMT",
      "Mon, 31 Feb 2001 14:07:09 GMT", "Mon, 05 Mar 2001 14:07:60 GMT",
      "Mon, 05 Xyz 2001 14:07:09 GMT", "Mon, 5  Mar 2001 14:07:09 GMT",
      "Mon, 05 Mar 2001 14:07:0",      "",
  };
  for (const char* text : refused) {
    time_t parsed = 0;
    EXPECT_FALSE(ParseHttpDate(text, &parsed)) << text;
  }
  EXPECT_EQ(MonthFromName("dEc"), 12);
  // An unknown name gives 13, one past December.
  EXPECT_EQ(MonthFromName("xyz"), 13);
}

}  // namespace
