// The String functions: the locale's encoding of their Japanese texts, and
// the length parameter StrMid leaves for the page.
#include "framework/module_api/string_commands.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "framework/cgi/request_parameters.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"
#include "store/values/value_list.h"

namespace {

// The locale and the request parameters are state shared by the whole process, so each test starts
// from the same default locale with no current one, and leaves no "len" behind for the next.
class StringCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
  }
  void TearDown() override {
    SetCurrentLocaleObject(nullptr);
    GetRequestParameters().RemoveAll();
  }
};

// Passes every argument as text, numbers included, and returns the answer in the current locale's
// bytes. A null answer arrives as "".
std::string Call(const char* method, std::initializer_list<const char*> texts) {
  CValueList arguments;
  for (const char* text : texts) {
    CValue value;
    value.SetText(text);
    arguments.Add(value);
  }
  CStringCommands commands;
  CUString result = commands.Invoke(method, &arguments).AsUString();
  return result.ToLocal();
}

// The same letters are expected as Shift_JIS and then as UTF-8 bytes. 58 is the last kana place
// that is filled, and 63 is just past the range.
TEST_F(StringCommandsTest, KanaAndSymbolsAreTextsOfTheLocalesEncoding) {
  SetCurrentLocale("ja_JP.sjis");
  EXPECT_EQ(Call("Capital", {"62"}), "\x8b\x4c\x8d\x86");
  EXPECT_EQ(Call("Capital", {"1"}), "\x82\xa0");
  EXPECT_EQ(Call("Capital", {"58"}), "\x82\xf1");
  SetCurrentLocale("ja_JP.UTF-8");
  EXPECT_EQ(Call("Capital", {"62"}), "記号");
  EXPECT_EQ(Call("Capital", {"63"}), "ALL");
}

// Both slices are 2 units long, so the count of 1 is what shows that the parameter was reused.
TEST_F(StringCommandsTest, StrMidAddsItsLengthParameterOnce) {
  GetRequestParameters().RemoveAll();
  EXPECT_EQ(Call("StrMid", {"abcdef", "1", "2"}), "bc...");
  EXPECT_EQ(Call("StrMid", {"abcdef", "4", "9", "0"}), "ef");
  EXPECT_EQ(GetRequestParameters().GetCount(), 1);
  EXPECT_EQ(GetRequestParameters().GetValue("LEN").AsInt(), 2);
  EXPECT_EQ(Call("StrHead", {"abc"}), "") << "too few arguments";
}

}  // namespace
