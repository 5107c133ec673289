/*
 * Two tables drive these tests: one runs each text through the integer and decimal checks, the
 * other through both conversions. Side by side, the columns show where the two functions of a pair
 * part ways, and a failure prints the text concerned. Inputs that a zero-terminated table entry
 * cannot express, such as a short length or an inner zero byte, follow separately.
 */
#include "store/base/number_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The sign is left out of the digit count, so "-123456789" is still an integer text.
TEST(NumberTextTest, IntegerAndDecimalTexts) {
  struct Case {
    const char* text;
    bool integer;
    bool decimal;
  } cases[] = {
      {"0", true, true},
      {"-0", false, false},
      {"007", false, false},
      {"+5", false, false},
      {"-", false, false},
      {"", false, false},
      {"5", true, true},
      {"-123456789", true, true},
      {"123456789", true, true},
      {"1234567890", false, true},  // ten digits: not an int32 text
      {"12345678901234", false, true},
      {"123456789012345", false, false},
      {"1234567890123.4", false, false},  // 15 digits and points
      {".5", false, true},
      {"-0.5", false, true},
      {"0.25", false, true},
      {"-.5", false, false},
      {"00.5", false, false},
      {"5.", false, false},
      {".", false, false},
      {"1.2.3", false, false},
      {"1e5", false, false},
      {"12,3", false, false},
      {"12 ", false, false},
  };
  for (const Case& c : cases) {
    int length = static_cast<int>(std::strlen(c.text));
    EXPECT_EQ(IsIntegerText(c.text, length), c.integer) << c.text;
    EXPECT_EQ(IsDecimalText(c.text, length), c.decimal) << c.text;
  }
  // Only the given length counts, and the terminator ends the text.
  EXPECT_TRUE(IsIntegerText("12x", 2));
  EXPECT_FALSE(IsIntegerText("12", 0));
  // The literal is split because "\02" would be read as one octal escape. With length 3 the zero
  // byte is examined like any other and refused as a non-digit.
  EXPECT_FALSE(IsIntegerText("1\0" "2", 3));
  EXPECT_FALSE(IsDecimalText("1\0" "2", 3));
}

// "1e5" is 1 for Atol, which stops at the letter, but 100000 for Atof. One past the int32 maximum
// is clamped by Atol and kept exactly by Atof.
TEST(NumberTextTest, ConversionsOfThe32BitRunTime) {
  struct Case {
    const char* text;
    int32_t integer;
    double number;
  } cases[] = {
      {"12abc", 12, 12.0},
      {"  -7", -7, -7.0},
      {"+8", 8, 8.0},
      {"2147483647", 2147483647, 2147483647.0},
      {"2147483648", INT32_MAX, 2147483648.0},
      {"99999999999999999999", INT32_MAX, 1e20},
      {"-99999999999", INT32_MIN, -99999999999.0},
      {"1e5", 1, 100000.0},
      {"1.5e-1", 1, 0.15},
      {"-.5", 0, -0.5},
      {"12,3", 12, 12.0},
      {"0x10", 0, 0.0},  // no hexadecimal
      {"nan", 0, 0.0},
      {"inf", 0, 0.0},
      {"1e", 1, 1.0},
      {"", 0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Atol(c.text), c.integer) << c.text;
    // This comparison allows a few units in the last place, so values such as 0.15 need not match
    // bit for bit.
    EXPECT_DOUBLE_EQ(Atof(c.text), c.number) << c.text;
  }
  EXPECT_EQ(Atol(nullptr), 0);
  EXPECT_EQ(Atof(nullptr), 0.0);
}

}  // namespace
