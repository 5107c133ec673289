/*
 * Checks how item definitions are filled from request parameters, how they are copied into a work
 * with the filer's values, and how calculated items are then computed. The first three tests call
 * free functions directly with tables of cases. The others share a fixture that puts one form and
 * one work in the store: Define adds a definition, Fill adds the work item made from it, and
 * RecalculateWorkItems runs over both lists. Operands must be filled before the calculation that
 * uses them, since the list order decides what it sees. Thrown int codes are read through ErrorOf,
 * where 0 stands for no error.
 */
#include "modules/workflow/item_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "modules/workflow/workflow_test_support.h"
#include "store/records/store_access.h"

namespace {

// The whole name has to match: "Strings" gives -1 although it begins with a known name, and so
// does the empty name.
TEST(ItemValues, TypeNamesIgnoreCase) {
  const struct {
    const char* name;
    int32_t code;
  } cases[] = {{"string", 0}, {"STRING", 0}, {"String", 0}, {"text", 1},   {"Date", 2},
               {"boolean", 3}, {"Radio", 4}, {"select", 5}, {"FILE", 6},   {"Number", 7},
               {"calculation", 8}, {"Memo", -1}, {"", -1}, {"Strings", -1}};
  for (const auto& c : cases) {
    CValue type;
    type.SetText(c.name);
    EXPECT_EQ(GetItemTypeCode(type), c.code) << c.name;
  }
}

// Integers ignore the decimals, so -1234 with 2 stays "-1,234". A double is rounded first and
// loses its fraction when nothing is left of it: 2.996 becomes "3", and -0.004 becomes "0" without
// a minus sign, while 1234.5 is padded to "1,234.50". With -1 decimals a double keeps its own
// places and 1234.5 gets no comma. INT_MIN is there because its positive counterpart does not fit
// in 32 bits.
TEST(ItemValues, NumbersAreShownWithDecimalsAndCommas) {
  auto number = [](double value) {
    CValue v;
    v.SetDouble(value);
    return v;
  };
  const struct {
    CValue value;
    int32_t decimals;
    bool commas;
    const char* text;
  } cases[] = {
      {CValue(1234567), -1, true, "1,234,567"},
      {CValue(1234567), -1, false, "1234567"},
      {CValue(-1234), 2, true, "-1,234"},
      {CValue(INT_MIN), 0, true, "-2,147,483,648"},
      {CValue(999), 0, true, "999"},
      {number(1234.5), 2, true, "1,234.50"},
      {number(2.996), 2, true, "3"},
      {number(-0.004), 2, true, "0"},
      {number(-1.5), 1, false, "-1.5"},
      {number(1234.5), -1, true, "1234.5"},
      {number(3.0), -1, true, "3"},
      {number(1e15), 0, true, "1,000,000,000,000,000"},
      {number(-4e9), 0, true, "-4,000,000,000"},
  };
  for (const auto& c : cases) {
    // The old content shows that the output string is replaced, not appended to.
    std::string text = "stale";
    WorkFlow::ValueToString(c.value, c.decimals, c.commas, text);
    EXPECT_EQ(text, c.text) << c.value.AsText() << " d" << c.decimals;
  }
  CValue words;
  words.SetText("1234 words");
  std::string text;
  WorkFlow::ValueToString(words, 2, true, text);
  EXPECT_EQ(text, "1234 words");
  // The same words that ValueToString passes through come out empty here, so the text left by the
  // call before has to be cleared.
  FormatNumberValue(words, 2, true, text);
  EXPECT_EQ(text, "");
}

// An empty date on either side passes, and so do equal dates. Validity is judged before order:
// 2023-02-29 with 2022-01-01 gives 10402, not 10411, although the pair is also out of order.
TEST(ItemValues, DatePairs) {
  auto date = [](int year, int month, int day) {
    CDate d;
    d.year = static_cast<int16_t>(year);
    d.month = static_cast<int8_t>(month);
    d.day = static_cast<int8_t>(day);
    return d;
  };
  const CDate none;
  const struct {
    CDate first, second;
    int error;
  } cases[] = {
      {none, none, 0},
      {date(2024, 3, 2), date(2024, 3, 1), 10411},
      {date(2024, 3, 1), date(2024, 3, 2), 0},
      {date(2024, 3, 1), date(2024, 3, 1), 0},
      {date(2024, 2, 30), none, 10402},
      {date(2024, 2, 29), date(2024, 13, 1), 10403},
      {none, date(2024, 3, 1), 0},
      {date(2025, 1, 1), none, 0},
      {date(2023, 2, 29), date(2022, 1, 1), 10402},
  };
  for (const auto& c : cases) {
    // The int{} conversions below are needed because month and day are eight-bit values, which a
    // stream would print as characters.
    EXPECT_EQ(ErrorOf([&] { WorkFlow::DateCheck(c.first, c.second); }), c.error)
        << c.first.year << "-" << int{c.first.month} << "-" << int{c.first.day} << " / "
        << c.second.year << "-" << int{c.second.month} << "-" << int{c.second.day};
  }
}

class ItemTest : public WorkFlowTest {
 protected:
  // A failed ASSERT here ends the set-up and keeps the test body from running, so the tests can
  // use the three pointers without checking them.
  void SetUp() override {
    WorkFlowTest::SetUp();
    CScriptObject* form = CreateObjectIn("Object", GetFormList());
    ASSERT_TRUE(GetObjectCollection(GetFormList())->Add(form));
    definitions_ = GetChildObject(form, "Items", 5, "List");
    CScriptObject* works = GetWorkCollection();
    work_ = CreateObjectIn("WorkFlowWork", works);
    ASSERT_TRUE(GetObjectCollection(works)->Add(work_));
    work_items_ = GetChildObject(work_, "Items", 5, "List");
  }

  // A definition item filled from the given parameters.
  CScriptObject* Define(const char* type,
                        std::initializer_list<std::pair<const char*, std::string>> pairs) {
    // The name is filled in for every definition because a blank one raises 10204. Values go
    // through Parse, not SetText, so "da.2024.2.29" arrives as a date and "7" as an integer, as
    // the typed checks below rely on.
    CNameValueList parameters;
    parameters.AddNamed("Name")->value.SetText("item");
    for (const auto& [name, text] : pairs) {
      parameters.AddNamed(name)->value.Parse(text.c_str(), static_cast<int>(text.size()));
    }
    // The item joins the list before it is filled, so a definition that is refused has already
    // been added when the error is thrown.
    CScriptObject* item = CreateObjectIn("Object", definitions_);
    EXPECT_TRUE(GetObjectCollection(definitions_)->Add(item));
    CValue type_value;
    type_value.SetText(type);
    SetItemDefinition(definitions_, item, parameters, type_value);
    return item;
  }
  // The work item copied from the definition, its value the parameter of
  // the definition's id.
  CScriptObject* Fill(CScriptObject* definition, const char* input, bool check) {
    CNameValueList parameters;
    // A null input sends no parameter at all, which differs from "", a parameter that is present
    // but empty.
    if (input) {
      parameters.AddNamed(std::to_string(definition->GetId()).c_str())
          ->value.Parse(input, static_cast<int>(strlen(input)));
    }
    // New work items go to the end of the list, so the order of Fill calls in a test is the order
    // in which calculations meet their operands.
    CScriptObject* item = CreateObjectIn("Object", work_items_);
    EXPECT_TRUE(GetObjectCollection(work_items_)->Add(item));
    CopyItemToWork(item, definition, parameters, work_, check);
    return item;
  }
  // The decimal id serves both as a parameter name and as an operand reference. The result is a
  // temporary: its c_str() may be passed inside a Define or Params call, since it lives until that
  // full expression ends, but must not be kept longer.
  std::string Id(CScriptObject* item) { return std::to_string(item->GetId()); }

  CScriptObject* definitions_ = nullptr;
  CScriptObject* work_ = nullptr;
  CScriptObject* work_items_ = nullptr;
};

// A checked input is stored as a double even when whole, and text after the number is dropped:
// "12.5 EUR" gives 12.5. Unchecked input keeps whatever type parsing gave it, so "-5" stays an
// integer and "1,234" a string. No input leaves the value null without an error, because this
// definition is not marked "Necessary".
TEST_F(ItemTest, NumberInputsAreCutAndCheckedOnlyWhenAsked) {
  CScriptObject* number = Define("Number", {});
  const struct {
    const char* input;
    bool check;
    int error;
    int32_t type;
    const char* stored;
  } cases[] = {
      {"12.5 EUR", true, 0, CValue::kDouble, "12.500000"},
      {"-5", true, 0, CValue::kDouble, "-5.000000"},
      {"42", true, 0, CValue::kDouble, "42.000000"},
      {"abc", false, 0, CValue::kUString, "abc"},
      {"abc", true, 16307, 0, nullptr},
      // The user's own digit grouping is read as such.
      {"14,720", true, 0, CValue::kDouble, "14720.000000"},
      {"1,234,567.25 EUR", true, 0, CValue::kDouble, "1234567.250000"},
      {"1,234", false, 0, CValue::kUString, "1,234"},
      {"-5", false, 0, CValue::kInt, "-5"},
      {nullptr, true, 0, CValue::kNull, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input ? c.input : "(none)") + (c.check ? " checked" : ""));
    CScriptObject* item = nullptr;
    EXPECT_EQ(ErrorOf([&] { item = Fill(number, c.input, c.check); }), c.error);
    // After a throw, item is still null, so the value checks must be skipped.
    if (c.error != 0) continue;
    const CValue& value = item->GetProperty("Value");
    EXPECT_EQ(value.GetType(), c.type);
    EXPECT_STREQ(value.AsText(), c.stored);
    EXPECT_EQ(item->GetProperty("IID").AsInt(), number->GetId());
  }
}

// 2024 is a leap year, so February 29 is valid and February 30 is not. A bad default is refused
// while defining, whereas a bad work value is refused only in checked mode.
TEST_F(ItemTest, DatesAndRequiredValues) {
  CScriptObject* date = Define("Date", {{"Default", "da.2024.2.29"}});
  EXPECT_EQ(date->GetProperty("Default").AsDate().day, 29);
  EXPECT_EQ(ErrorOf([&] { Define("date", {{"Default", "da.2024.2.30"}}); }), 10401);
  EXPECT_EQ(ErrorOf([&] { Define("Date", {{"Current", "1"}}); }), 0) << "today needs no default";
  EXPECT_EQ(ErrorOf([&] { Define("Memo", {}); }), 10201);

  EXPECT_EQ(ErrorOf([&] { Fill(date, "da.2024.2.30", true); }), 10401);
  // Unchecked copying stores even the impossible day 30; SetWorkItemValues, tested further down,
  // leaves the earlier date in place instead.
  EXPECT_EQ(Fill(date, "da.2024.2.30", false)->GetProperty("Value").AsDate().day, 30);
  EXPECT_EQ(Fill(date, "da.2024.3.1", true)->GetProperty("Value").GetType(), CValue::kDate);

  CScriptObject* required = Define("String", {{"Necessary", "1"}});
  EXPECT_EQ(ErrorOf([&] { Fill(required, "", true); }), 10204);
  EXPECT_EQ(ErrorOf([&] { Fill(required, "", false); }), 0);
  EXPECT_STREQ(Fill(required, "x", true)->GetProperty("Value").AsText(), "x");
}

// Choices are split at either kind of line end and blank lines are skipped, so the four lines give
// three entries, with "blue" at index 2.
TEST_F(ItemTest, ChoicesAndNumberDefaultsComeFromTheRequest) {
  CScriptObject* select = Define("Select", {{"Items", "red\r\ngreen\n\nblue"}, {"Default", "green"}});
  CValueCollection* choices = GetValueCollection(select->GetObject("Items"));
  ASSERT_NE(choices, nullptr);
  ASSERT_EQ(choices->GetCount(), 3);
  EXPECT_STREQ(choices->GetAt(2).AsText(), "blue");
  CScriptObject* copy = Fill(select, "red", true);
  EXPECT_EQ(GetValueCollection(copy->GetObject("Items"))->GetCount(), 3);
  EXPECT_STREQ(copy->GetProperty("Value").AsText(), "red");

  EXPECT_EQ(Define("Number", {{"Default", "2.5"}})->GetProperty("Default").AsDouble(), 2.5);
  EXPECT_EQ(Define("Number", {{"Default", "7"}})->GetProperty("Default").GetType(), CValue::kInt);
  // A default is not cut the way a checked work value is: the trailing unit makes it no number,
  // and null is stored.
  EXPECT_EQ(Define("Number", {{"Default", "7 kg"}})->GetProperty("Default").GetType(),
            CValue::kNull);
}

// The result is rounded to the given decimals and becomes an integer when it is whole and fits: 1
// - 3 with one decimal is the integer -2, and 2.5 + 2.5 is 5. The sum 4,000,000,000 exceeds the
// 32-bit range and stays a double. Dividing by an empty value or by 0 gives null. Operator names
// ignore case, as "multi" shows.
TEST_F(ItemTest, OperationsKeepTheirDecimals) {
  const struct {
    const char* x;
    const char* y;
    const char* op;
    int decimals;
    int32_t type;
    double value;
  } cases[] = {
      {"10", "3", "Divide", 2, CValue::kDouble, 3.33},
      {"2.5", "2.5", "Plus", 0, CValue::kInt, 5},
      {"6", "7", "multi", 0, CValue::kInt, 42},
      {"1", "3", "Minus", 1, CValue::kInt, -2},
      {"10", nullptr, "Divide", 2, CValue::kNull, 0},
      {"10", "0", "Divide", 2, CValue::kNull, 0},
      {"2000000000", "2000000000", "Plus", 0, CValue::kDouble, 4e9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.x) + " " + c.op + " " + (c.y ? c.y : "(empty)"));
    CScriptObject* x = Define("Number", {});
    CScriptObject* y = Define("Number", {});
    CScriptObject* result =
        Define("Calculation", {{"CalcType", "Operation"}, {"Operand1", Id(x)}, {"Operand2", Id(y)},
                               {"Operator", c.op}, {"Decimal", std::to_string(c.decimals)}});
    // Definitions pile up over the cases, but the work starts empty each time, so only this case's
    // three items are recalculated.
    GetObjectCollection(work_items_)->RemoveAll();
    Fill(x, c.x, true);
    Fill(y, c.y, true);
    // The request offers 99 for the calculated item; the expected results show that a sent value
    // does not survive the recalculation.
    CScriptObject* computed = Fill(result, "99", true);
    RecalculateWorkItems(definitions_, work_items_);
    EXPECT_EQ(computed->GetProperty("Value").GetType(), c.type);
    EXPECT_DOUBLE_EQ(computed->GetProperty("Value").AsDouble(), c.value);
  }
}

TEST_F(ItemTest, SumsConstantsAndLaterOperands) {
  CScriptObject* a = Define("Number", {});
  CScriptObject* b = Define("Number", {});
  // A sum names its terms by parameters whose names are the ids of the definitions to add, each
  // set to "1"; they end up in "SumTerms".
  CScriptObject* one = Define("Calculation", {{"CalcType", "Sum"}, {Id(a).c_str(), "1"},
                                              {Id(b).c_str(), "1"}, {"Decimal", "1"}});
  CScriptObject* none = Define("Calculation", {{"CalcType", "Sum"}, {Id(a).c_str(), "1"},
                                               {Id(b).c_str(), "1"}, {"Decimal", "0"}});
  // The second operand is the constant in "Number2" instead of an item id, so 0.1 gives 0.1 * 0.5
  // = 0.05.
  CScriptObject* constant = Define("Calculation", {{"CalcType", "Operation"}, {"Operand1", Id(a)},
                                                   {"Number2", "0.5"}, {"Operator", "Multi"},
                                                   {"Decimal", "2"}});
  CValueCollection* terms = GetValueCollection(one->GetObject("SumTerms"));
  ASSERT_EQ(terms->GetCount(), 2);
  EXPECT_EQ(constant->GetProperty("Number2").AsDouble(), 0.5);

  // The calculation before b sees 0 for it.
  CScriptObject* early = nullptr;
  Fill(a, "0.1", true);
  CScriptObject* sum1 = Fill(one, nullptr, true);
  CScriptObject* sum0 = Fill(none, nullptr, true);
  CScriptObject* product = Fill(constant, nullptr, true);
  early = sum1;
  Fill(b, "0.2", true);
  // By now b already holds 0.2. It still counts as 0 in the sums because of its place in the list,
  // not because it lacks a value.
  RecalculateWorkItems(definitions_, work_items_);
  EXPECT_EQ(early->GetProperty("Value").GetType(), CValue::kDouble);
  EXPECT_DOUBLE_EQ(sum1->GetProperty("Value").AsDouble(), 0.1) << "b stands after the sum";
  EXPECT_EQ(sum0->GetProperty("Value").GetType(), CValue::kInt);
  EXPECT_DOUBLE_EQ(product->GetProperty("Value").AsDouble(), 0.05);

  // In order, 0.1 + 0.2 keeps one decimal as 0.3 and none as the integer 0.
  GetObjectCollection(work_items_)->RemoveAll();
  Fill(a, "0.1", true);
  Fill(b, "0.2", true);
  // The pointers are taken again because RemoveAll dropped the items they referred to.
  sum1 = Fill(one, nullptr, true);
  sum0 = Fill(none, nullptr, true);
  RecalculateWorkItems(definitions_, work_items_);
  EXPECT_EQ(sum1->GetProperty("Value").GetType(), CValue::kDouble);
  EXPECT_DOUBLE_EQ(sum1->GetProperty("Value").AsDouble(), 0.3);
  EXPECT_EQ(sum0->GetProperty("Value").GetType(), CValue::kInt);
  EXPECT_EQ(sum0->GetProperty("Value").AsInt(), 0);

  // The terms are read from the definition at each recalculation, so taking them away after the
  // work items were copied still raises 501.
  one->RemoveObject("SumTerms");
  EXPECT_EQ(ErrorOf([&] { RecalculateWorkItems(definitions_, work_items_); }), 501);
}

// Here parameters are named by the id of the work item, whereas Fill names them by the id of the
// definition.
TEST_F(ItemTest, WorkValuesAreTakenByWorkItemId) {
  CScriptObject* number = Define("Number", {{"Necessary", "1"}});
  CScriptObject* date = Define("Date", {{"Current", "1"}});
  CScriptObject* total = Define("Calculation", {{"CalcType", "Operation"}, {"Operand1", Id(number)},
                                                {"Number2", "2"}, {"Operator", "Multi"}});
  CScriptObject* number_item = Fill(number, "1", true);
  CScriptObject* date_item = Fill(date, "da.2024.1.1", true);
  CScriptObject* total_item = Fill(total, nullptr, true);

  ClearRequest();
  Params({{Id(number_item).c_str(), "21 units"}, {Id(date_item).c_str(), "da.2024.2.31"}});
  EXPECT_EQ(ErrorOf([&] { SetWorkItemValues(work_, true, GetRequestParameters()); }), 10401);
  // Without checks the number item takes "21 units" as plain text, and the invalid date is
  // skipped, so January from the first Fill remains.
  SetWorkItemValues(work_, false, GetRequestParameters());
  EXPECT_EQ(date_item->GetProperty("Value").AsDate().month, 1) << "a bad date leaves it";
  EXPECT_STREQ(number_item->GetProperty("Value").AsText(), "21 units");

  ClearRequest();
  Params({{Id(number_item).c_str(), "21 units"}, {Id(date_item).c_str(), "da.2024.2.29"}});
  SetWorkItemValues(work_, true, GetRequestParameters());
  EXPECT_EQ(number_item->GetProperty("Value").AsDouble(), 21.0);
  EXPECT_EQ(date_item->GetProperty("Value").AsDate().month, 2);
  // Taking the values does not compute the total; this separate step does, as 21 * 2 = 42.
  RecalculateWorkItems(definitions_, work_items_);
  EXPECT_EQ(total_item->GetProperty("Value").AsInt(), 42);

  ClearRequest();
  // The number is left out altogether, and as it is "Necessary", the checked call fails even
  // though the item still holds 21 from before.
  Params({{Id(date_item).c_str(), "da.2024.2.29"}});
  EXPECT_EQ(ErrorOf([&] { SetWorkItemValues(work_, true, GetRequestParameters()); }), 10204);
}

}  // namespace
