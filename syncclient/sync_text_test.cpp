/*
 * Checks the CSV field splitter, the readers of numbers, dates and times, and the text helpers.
 * The tests mainly run tables of inputs against expected results and print the input when a case
 * fails. Where a reader fills output variables, they are preset to values no case expects, so a
 * match proves the reader wrote them, also on refusal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syncclient/csv_field_list.h"
#include "syncclient/sync_fields.h"
#include "syncclient/sync_text.h"

namespace syncclient {
namespace {

// A trailing comma opens no further field: a line of "a," gives one field, a lone comma gives one
// empty field and an empty line gives none. The entity for a line feed is decoded inside and
// outside quotes alike.
TEST(CsvFieldListTest, SplitsLinesIntoFields) {
  struct Case {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {R"(a,"b ""c"",d",e)", {"a", R"(b "c",d)", "e"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a"}},
      {"", {}},
      {"\"", {}},
      {"x", {"x"}},
      {",", {""}},
      {"x&#010;y", {"x\ny"}},
      {"\"x&#010;y\",z", {"x\ny", "z"}},
      // Unterminated: the rest of the line, doubled quotes halved.
      {R"(a,"b ""c"", d)", {"a", R"(b "c", d)"}},
      // Bytes after a closing quote up to the next comma are dropped; quotes
      // inside an unquoted field are ordinary bytes.
      {R"("a"junk,b"c)", {"a", R"(b"c)"}},
      {R"("",x)", {"", "x"}},
  };
  for (const Case& c : cases) {
    CCsvFieldList list(c.line);
    EXPECT_EQ(list.GetFields(), c.fields) << c.line;
  }
}

// The end of the line has no signal of its own: NextField keeps answering with an empty text,
// which looks the same as an empty field.
TEST(CsvFieldListTest, ReadsPastTheLastFieldAsEmpty) {
  CCsvFieldList list("ErrorCode,10101");
  EXPECT_EQ(list.NextField(), "ErrorCode");
  EXPECT_EQ(list.NextField(), "10101");
  EXPECT_EQ(list.NextField(), "");
  EXPECT_EQ(list.NextField(), "");
}

TEST(SyncFieldsTest, ReadsNumbersAndTimestamps) {
  EXPECT_TRUE(IsNumberText("0123", false));
  EXPECT_FALSE(IsNumberText("", false));
  EXPECT_FALSE(IsNumberText("-5", false));
  EXPECT_TRUE(IsNumberText("-5", true));
  EXPECT_FALSE(IsNumberText("-", true));
  EXPECT_FALSE(IsNumberText("1 ", false));
  int32_t n = 7;
  EXPECT_FALSE(ReadUnsignedNumber("2147483648", &n));  // would wrap into another id
  // 2147483647 is the largest int32_t and still accepted; the value refused above is one more.
  EXPECT_TRUE(ReadUnsignedNumber("2147483647", &n));
  EXPECT_EQ(n, 2147483647);

  EXPECT_EQ(ParseTimestamp("ts.1234"), 1234);
  // Each text breaks one rule: no digits, a sign, trailing letters, a prefix in capitals, no
  // prefix, and a number too large for 32 bits. Zero therefore means no timestamp.
  for (const char* other : {"ts.", "ts.-1", "ts.12a", "TS.5", "1234", "ts.99999999999"}) {
    EXPECT_EQ(ParseTimestamp(other), 0) << other;
  }
  EXPECT_EQ(ReadLeadingNumber("57"), 57);
  // Reading stops at the first byte that is no digit, so "-3x" gives -3, while a number out of
  // range gives 0 and not a clipped value.
  EXPECT_EQ(ReadLeadingNumber("-3x"), -3);
  EXPECT_EQ(ReadLeadingNumber("x"), 0);
  EXPECT_EQ(ReadLeadingNumber("99999999999"), 0);
}

// An empty date or time is accepted and yields the same outputs as a refused one, zeros for dates
// and -1 for times, so only the return value tells them apart. 2000 is a leap year because 400
// divides it; 1900 is not.
TEST(SyncFieldsTest, ParsesDatesAndTimes) {
  struct DateCase {
    const char* text;
    bool ok;
    int year, month, day;
  } dates[] = {
      {"2004/2/29", true, 2004, 2, 29}, {"2003/2/29", false, 0, 0, 0},
      {"2000/2/29", true, 2000, 2, 29}, {"1900/2/29", false, 0, 0, 0},
      {"", true, 0, 0, 0},              {"2004/13/1", false, 0, 0, 0},
      {"2004/4/31", false, 0, 0, 0},    {"2004/1/2/3", false, 0, 0, 0},
      {"2004/1", false, 0, 0, 0},       {"2004/-1/2", false, 0, 0, 0},
      {"0/1/1", true, 0, 1, 1},
  };
  for (const DateCase& c : dates) {
    int year = -9, month = -9, day = -9;
    EXPECT_EQ(ParseSlashDate(c.text, &year, &month, &day), c.ok) << c.text;
    EXPECT_EQ(year, c.year) << c.text;
    EXPECT_EQ(month, c.month) << c.text;
    EXPECT_EQ(day, c.day) << c.text;
  }
  // 24:00 passes as the end of a day but 24:01 does not, and the seconds of "9:5:30" are read over
  // and dropped.
  struct TimeCase {
    const char* text;
    bool ok;
    int hour, minute;
  } times[] = {
      {"24:00", true, 24, 0}, {"24:01", false, -1, -1}, {"9:5:30", true, 9, 5},
      {"", true, -1, -1},     {"23:59", true, 23, 59},  {"12", false, -1, -1},
      {"12:60", false, -1, -1}, {":5", false, -1, -1},  {"1:", false, -1, -1},
  };
  for (const TimeCase& c : times) {
    int hour = 7, minute = 7;
    EXPECT_EQ(ParseColonTime(c.text, &hour, &minute), c.ok) << c.text;
    EXPECT_EQ(hour, c.hour) << c.text;
    EXPECT_EQ(minute, c.minute) << c.text;
  }
  EXPECT_EQ(MonthLength(2004, 0), 0);
  EXPECT_FALSE(IsValidDate(2004, 13, 1));
}

TEST(SyncTextTest, UrlEncodesEveryByteButLettersAndDigits) {
  struct Case {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"a b.c", "a+b%2Ec"},
      {"\xE3\x81\x82", "%E3%81%82"},  // "あ": its bytes stay together, nothing more
      {"-_*~/&=%+", "%2D%5F%2A%7E%2F%26%3D%25%2B"},
      {"Az09", "Az09"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The old content shows that the result replaces the string instead of being appended, also
    // for an empty text.
    std::string out = "old";
    ASSERT_EQ(UrlEncodeToString(c.text, &out), 1);
    EXPECT_EQ(out, c.encoded) << c.text;
  }
  // A text ending in a lead byte of Shift_JIS reads no byte past its end.
  char lead[] = {'\x82'};
  // One byte needs at most four here: three for the escape and one for the terminating zero, which
  // the returned 3 leaves out.
  char out[8];
  EXPECT_EQ(UrlEncodeSjis(lead, 1, out), 3u);
  EXPECT_STREQ(out, "%82");
}

TEST(SyncTextTest, DuplicatesTextsAndSharesTheEmptyOne) {
  char* copy = nullptr;
  DuplicateText("abcdef", 3, &copy);
  EXPECT_STREQ(copy, "abc");
  FreeText(copy);
  DuplicateText("abc", -1, &copy);
  EXPECT_STREQ(copy, "abc");
  FreeText(copy);
  for (const char* empty : {static_cast<const char*>(nullptr), "abc"}) {
    DuplicateText(empty, empty == nullptr ? -1 : 0, &copy);
    EXPECT_EQ(copy, SharedEmptyText());
    FreeText(copy);  // skipped
  }
  DuplicateText(SharedEmptyText(), -1, &copy);
  EXPECT_EQ(copy, SharedEmptyText());
  FreeText(nullptr);
  EXPECT_STREQ(SharedEmptyText(), "");
}

// Two rows differ only in case, with codes -2 and -9. An exact search for the lower-case name
// reaches -9, while a search that ignores case stops at the earlier row and gives -2.
TEST(SyncTextTest, LooksUpCodesAndNames) {
  static const SyncCodeName kTable[] = {{-1, "FirstName"}, {-2, "LastName"}, {-3, "Post"},
                                        {-9, "lastname"},  {0, nullptr}};
  EXPECT_EQ(LookupCodeByName("LastName", kTable, false, 99), -2);
  EXPECT_EQ(LookupCodeByName("lastname", kTable, false, 99), -9);
  EXPECT_EQ(LookupCodeByName("LASTNAME", kTable, true, 99), -2);
  EXPECT_EQ(LookupCodeByName("LASTNAME", kTable, false, 99), 99);
  EXPECT_EQ(LookupCodeByName(nullptr, kTable, true, 99), 99);
  EXPECT_STREQ(LookupNameByCode(-3, kTable), "Post");
  EXPECT_EQ(LookupNameByCode(5, kTable), nullptr);
}

}  // namespace
}  // namespace syncclient
