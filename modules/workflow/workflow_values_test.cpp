/*
 * Pins down the edge cases of the shared value operations, mostly as tables of input and expected
 * result. The text and number tests work on bare values, while the ordering test needs the
 * workflow fixture because it links stored works into a user's box.
 */
#include "modules/workflow/workflow_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "modules/workflow/workflow_test_support.h"
#include "store/objects/u_string.h"
#include "store/records/store_access.h"

namespace {

// An empty text is not blank, and neither a tab nor the no-break space U+00A0 counts as a blank.
TEST(WorkFlowValues, BlankTextIsBlanksAndIdeographicSpacesOnly) {
  const struct {
    std::u16string text;
    bool blank;
  } cases[] = {
      {u"   \u3000", true}, {u"\u3000", true}, {u" ", true},     {u"", false},
      {u" a ", false},     {u"\t", false},    {u"\u3000x", false}, {u"\u00a0", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsBlankText(CUString::FromUTF16(c.text)), c.blank)
        << std::string(c.text.begin(), c.text.end());
  }
}

// Whatever stands between the first and last number character stays, so "1,234 yen" keeps its
// comma, and "a.b" comes out as a lone ".". The result is a text even when the input was an
// integer.
TEST(WorkFlowValues, KeepNumberCharsCutsToTheNumberAndKeepsItsSign) {
  const struct {
    const char* input;
    const char* kept;
  } cases[] = {
      {"12.5 EUR", "12.5"}, {"-5", "-5"},         {"1234", "1234"},   {"50%", "50"},
      {"USD -3.5", "-3.5"}, {"- 5", "5"},         {"1,234 yen", "1,234"}, {"a.b", "."},
      {"x-.5", "-.5"},      {"--7", "-7"},
  };
  for (const auto& c : cases) {
    CValue value;
    value.SetText(c.input);
    KeepNumberChars(value);
    EXPECT_EQ(value.GetType(), CValue::kUString) << c.input;
    EXPECT_STREQ(value.AsText(), c.kept) << c.input;
  }
  CValue integer(1234);
  KeepNumberChars(integer);
  EXPECT_STREQ(integer.AsText(), "1234");
  CValue words;
  words.SetText("abc");
  EXPECT_EQ(ErrorOf([&] { KeepNumberChars(words); }), 101);
}

// The type follows the digits left after rounding or cutting: 3.0001 at 2 places is "3.00" and so
// the integer 3, and -0.001 cut is "-0.00" and so 0. 4e9 is whole but outside int32, so it stays a
// double.
TEST(WorkFlowValues, RoundedNumbersAreIntegersWhenWhole) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double number;
    int32_t decimals;
    bool truncate;
    int32_t type;
    double expected;
  } cases[] = {
      {1.239, 2, false, CValue::kDouble, 1.24},
      {1.239, 2, true, CValue::kDouble, 1.23},
      {3.0001, 2, false, CValue::kInt, 3},
      {3.0001, 2, true, CValue::kInt, 3},
      {2.5, 1, true, CValue::kDouble, 2.5},
      {2.0, 1, true, CValue::kInt, 2},
      {7.999, 2, true, CValue::kDouble, 7.99},
      {10.0 / 3, 2, true, CValue::kDouble, 3.33},
      {-2.5, 0, true, CValue::kInt, -2},
      {-0.001, 2, true, CValue::kInt, 0},
      {2e9 + 2e9, 0, true, CValue::kDouble, 4e9},
      {-3e9, 2, false, CValue::kDouble, -3e9},
      {2147483647.0, 0, true, CValue::kInt, 2147483647},
      {inf, 2, true, CValue::kNull, 0},
      {std::nan(""), 0, false, CValue::kNull, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " d" + std::to_string(c.decimals) +
                 (c.truncate ? " cut" : " rounded"));
    // Starting from 99 makes a value that was not written visible, above all in the rows that must
    // become null.
    CValue value(99);
    SetRoundedNumber(value, c.number, c.decimals, c.truncate);
    EXPECT_EQ(value.GetType(), c.type);
    EXPECT_DOUBLE_EQ(value.AsDouble(), c.expected);
  }
}

class HandlerTest : public WorkFlowTest {};

TEST_F(HandlerTest, HandleListStaysInSerialOrder) {
  CScriptObject* box = GetWorkBox(mia_);
  CScriptObject* works = GetWorkCollection();
  std::vector<int32_t> ids;
  // The repeated 3 tests the tie: it must come after the first 3, giving 3, 3, 5, 9 and the ids in
  // the order 1, 3, 0, 2.
  for (int32_t serial : {5, 3, 9, 3}) {
    CScriptObject* work = CreateObjectIn("WorkFlowWork", works);
    ASSERT_TRUE(GetObjectCollection(works)->Add(work));
    work->SetPropertyInt("SerialNo", serial);
    EXPECT_EQ(LinkHandlerBySerial(box, work), 1);
    ids.push_back(work->GetId());
  }
  // Linking again answers 1 as well, and the four ids expected below show that it adds no second
  // entry.
  EXPECT_EQ(LinkHandlerBySerial(box, GetWork(ids[0])), 1) << "already linked";
  std::vector<int32_t> order;
  ForEachMember(GetRelationObject(box, "Handle", 3, "Handler", "Relation"),
                [&](CScriptObject* work) {
                  order.push_back(work->GetId());
                  return true;
                });
  EXPECT_EQ(order, (std::vector<int32_t>{ids[1], ids[3], ids[0], ids[2]}));
}

}  // namespace
