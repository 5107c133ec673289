/*
 * Checks CSearchCondition::Evaluate with one table of cases, each giving an operator code, a
 * comparison value, a tested value and the exact answer. Small helpers build the values in the
 * types that Evaluate tells apart: narrow text, wide text, date and timestamp. The fixture sets
 * the locale and the server's time zone first, since text conversion and the date of a timestamp
 * depend on them.
 */
#include "modules/address/search_condition.h"

#include <gtest/gtest.h>

#include <string>

#include "store/objects/locale.h"
#include "store/objects/u_string.h"
#include "store/objects/value.h"
#include "store/time/date.h"

namespace {

// 2024-03-01 00:00:00 UTC.
constexpr int32_t kMarchFirst = 1709251200;

CValue Narrow(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

// FromLocal reads the text in the current locale, so it must run after SetUp, as it does for a
// table built inside the test body.
CValue Wide(const char* text) {
  CValue value;
  value.SetUString(CUString::FromLocal(text));
  return value;
}

CValue Date(int year, int month, int day) {
  CDate date;
  date.Set(year, month, day);
  CValue value;
  value.SetDate(date);
  return value;
}

// Seconds since 1970 in UTC: kMarchFirst + 15 * 3600 is 15:00 on 2024-03-01, still that date in
// the fixture's zone.
CValue Stamp(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

class SearchConditionTest : public ::testing::Test {
 protected:
  // The UTF-8 locale makes the accented and Japanese texts readable, and the zone without an
  // offset keeps the timestamps on the expected calendar day.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
  }
  void TearDown() override { SetServerTimeZone(""); }
};

TEST_F(SearchConditionTest, EvaluatesEveryOperator) {
  struct Case {
    const char* what;
    int32_t op;
    CValue comparison;
    CValue tested;
    int32_t expected;
  };
  // The comparison value stands before the tested one. Rows worth knowing: wide "abc" counts as 0
  // as a comparison number, so 1 is greater; a tested null is no number, so "at most 10" fails
  // instead of reading it as 0; text against a date satisfies neither "equals" nor "does not
  // equal"; and a date never matches a timestamp comparison, though a timestamp matches a date.
  const Case cases[] = {
      {"contains empty: empty value", 1, Wide(""), Narrow(""), 1},
      {"contains empty: a value", 1, Wide(""), Narrow("x"), 0},
      {"contains empty: null", 1, Wide(""), CValue(), 1},
      {"does not contain empty: a value", 2, Wide(""), Narrow("x"), 1},
      {"does not contain empty: empty value", 2, Wide(""), Narrow(""), 0},
      {"equals empty: empty value", 3, Wide(""), Narrow(""), 1},
      {"equals empty: a value", 3, Wide(""), Narrow("x"), 0},
      {"does not equal empty: a value", 4, Wide(""), Narrow("x"), 1},
      {"contains folds ASCII", 1, Wide("b"), Narrow("ABC"), 1},
      {"does not contain folds ASCII", 2, Wide("b"), Narrow("ABC"), 0},
      {"equals abc: ABC", 3, Wide("abc"), Narrow("ABC"), 1},
      {"equals abc: ABCD", 3, Wide("abc"), Narrow("ABCD"), 0},
      {"does not equal abc: ABC", 4, Wide("abc"), Narrow("ABC"), 0},
      {"equals é: É", 3, Wide("é"), Narrow("É"), 0},
      {"equals 東京: 東京", 3, Wide("東京"), Narrow("東京"), 1},
      {"contains ä: Ä", 1, Wide("ä"), Narrow("Ä"), 0},
      {"contains 京 in 東京都", 1, Wide("京"), Narrow("東京都"), 1},
      {"equals a date: text", 3, Date(2024, 3, 1), Narrow("2024/03/01"), 0},
      {"does not equal a date: text", 4, Date(2024, 3, 1), Narrow("x"), 0},
      {"does not equal a date: another date", 4, Date(2024, 3, 1), Date(2024, 3, 2), 1},
      {"equals a date: a timestamp of that day", 3, Date(2024, 3, 1), Stamp(kMarchFirst + 3600),
       1},
      {"equals a timestamp: the date", 3, Stamp(kMarchFirst), Date(2024, 3, 1), 0},
      {"equals a timestamp: the same", 3, Stamp(kMarchFirst), Stamp(kMarchFirst), 1},
      {"does not equal a timestamp: a second later", 4, Stamp(kMarchFirst),
       Stamp(kMarchFirst + 1), 1},
      {"on or after 2024-03-01: that date", 5, Date(2024, 3, 1), Date(2024, 3, 1), 1},
      {"on or after 2024-03-01: a timestamp of that day", 5, Date(2024, 3, 1),
       Stamp(kMarchFirst + 15 * 3600), 1},
      {"on or after 2024-03-01: the day before", 5, Date(2024, 3, 1), Date(2024, 2, 29), 0},
      {"on or after 2024-03-01: text", 5, Date(2024, 3, 1), Narrow("2024/03/02"), 0},
      {"on or after a text: anything", 5, Wide("2024/03/01"), Date(2024, 3, 2), 0},
      {"on or before 2024-03-01: the day after", 6, Date(2024, 3, 1), Date(2024, 3, 2), 0},
      {"on or before a timestamp: a second earlier", 6, Stamp(kMarchFirst),
       Stamp(kMarchFirst - 1), 1},
      {"on or before a timestamp: a date", 6, Stamp(kMarchFirst), Date(2024, 2, 1), 0},
      {"greater than wide 10: integer 12", 7, Wide("10"), CValue(12), 1},
      {"greater than wide 10: text 12.5", 7, Wide("10"), Narrow("12.5"), 1},
      {"greater than wide 10: text abc", 7, Wide("10"), Narrow("abc"), 0},
      {"greater than wide 10: integer 10", 7, Wide("10"), CValue(10), 0},
      {"greater than wide abc: integer 1", 7, Wide("abc"), CValue(1), 1},
      {"greater than 10: a date", 7, CValue(10), Date(2024, 3, 1), 0},
      {"at least 10: 10", 8, CValue(10), CValue(10), 1},
      {"less than 10: text 9.5", 9, CValue(10), Narrow("9.5"), 1},
      {"at most 10: 11", 10, CValue(10), CValue(11), 0},
      {"at most 10: null", 10, CValue(10), CValue(), 0},
      {"set: 5", 11, CValue(), CValue(5), 5},
      {"set: text 0", 11, CValue(), Narrow("0"), 0},
      {"not set: text 0", 12, CValue(), Narrow("0"), 1},
      {"not set: 5", 12, CValue(), CValue(5), 0},
      {"code 0", 0, Wide(""), Narrow(""), 0},
      {"code 13", 13, Wide(""), Narrow(""), 0},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows share the one EXPECT_EQ below.
    SCOPED_TRACE(c.what);
    CSearchCondition condition;
    condition.op = c.op;
    condition.value.Assign(c.comparison);
    // Compares the exact number, not just zero or non-zero, because code 11 hands back the tested
    // integer, such as 5. A failed row does not stop those after it.
    EXPECT_EQ(condition.Evaluate(c.tested), c.expected);
  }
}

}  // namespace
