/*
 * Checks the tagged value class CValue: how it parses and prints text, compares, converts between
 * kinds, takes new contents, and is written to and read from object streams. Small builders turn
 * plain C++ data into values, and most tests then walk a table of such values beside the expected
 * answers. The results depend on global state, namely the default and current locale and the
 * server and session time zones, which the fixture pins before each test and some tests switch for
 * a few lines. Storage is covered in a fixed form and in a compact form; a stream uses the fixed
 * one unless set_compact(true) is called, on the writing and the reading side alike.
 */
#include "store/objects/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "platform/files/file_error.h"
#include "platform/files/memory_stream.h"
#include "store/objects/locale.h"
#include "store/objects/object_stream.h"
#include "store/time/time_zone.h"

namespace {

// Runs each test with UTF-8 as the default locale and both zones at UTC. SetUp is repeated before
// every test, so a locale or zone that one test switched does not reach the expected bytes and
// hours of the next.
class ValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    // Null drops a locale chosen with SetCurrentLocale. The tests that switch to Shift JIS use the
    // same call to switch back.
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    SetSessionTimeZone("UTC0");
  }
  void TearDown() override {
    SetServerTimeZone("");
    SetSessionTimeZone("");
  }
};

// Builds a value by guessing its kind from the text: an integer, a timestamp, a date, a time or a
// date with time where the whole form fits, otherwise a wide text.
CValue Parsed(const char* text) {
  CValue value;
  value.Parse(text, static_cast<int>(std::strlen(text)));
  return value;
}

// Gives a wide text (kUString) whatever the characters look like, so Wide("12") is a text while
// Parsed("12") is an integer. The bytes are read as UTF-8 under the fixture's locale.
CValue Wide(const char* text) {
  CValue value;
  value.SetText(text);
  return value;
}

CValue Double(double d) {
  CValue value;
  value.SetDouble(d);
  return value;
}

CValue TimeStamp(int32_t seconds) {
  CValue value;
  value.SetTimeStamp(seconds);
  return value;
}

CValue Date(int y, int m, int d) {
  CValue value;
  CDate date;
  date.Set(y, m, d);
  value.SetDate(date);
  return value;
}

// Gives a narrow text (kText), which holds plain bytes. Several operations treat it differently
// from a wide text: assignment and reading back turn it into a wide one, and ConvertToDouble
// refuses it.
CValue Narrow(const char* text) {
  CValue value;
  value.SetNarrowText(text, static_cast<int32_t>(std::strlen(text)));
  return value;
}

// A text becomes a number only if printing the number gives the same text back: "007", "+5" and
// "-0" would come out as 7, 5 and 0, so they stay texts. Nine digits are the most taken as an
// integer; the ten of "1234567890" stay text although the number would fit 32 bits. Prefixes are
// matched in lower case, and -1 is the lowest timestamp accepted.
TEST_F(ValueTest, ParseAndTextForm) {
  struct Case {
    const char* text;
    int32_t type;
    const char* printed;  // AsText of the parsed value
  } cases[] = {
      {"0", CValue::kInt, "0"},
      {"-0", CValue::kUString, "-0"},
      {"007", CValue::kUString, "007"},
      {"+5", CValue::kUString, "+5"},
      {"12", CValue::kInt, "12"},
      {"123456789", CValue::kInt, "123456789"},
      {"-123456789", CValue::kInt, "-123456789"},
      {"1234567890", CValue::kUString, "1234567890"},
      {"1.5", CValue::kUString, "1.5"},
      {"ts.12", CValue::kTimeStamp, "ts.12"},
      {"ts.-1", CValue::kTimeStamp, "ts.-1"},
      {"ts.", CValue::kUString, "ts."},
      {"ts.x", CValue::kUString, "ts.x"},
      {"ts.-2", CValue::kUString, "ts.-2"},
      {"da.2024.2.30", CValue::kDate, "da.2024.2.30"},  // kept, though not valid
      {"da.2024.2", CValue::kDate, "da.2024.2.0"},
      {"da.-32768.-1.-1", CValue::kUString, "da.-32768.-1.-1"},  // the null date's text
      {"tm.-1.-1.-1", CValue::kTime, "tm.-1.-1.-1"},             // the null time's text
      {"tm.10.20.30", CValue::kTime, "tm.10.20.30"},
      {"dt.2024.1.2.3.4.5", CValue::kDateTime, "dt.2024.1.2.3.4.5"},
      {"DA.2024.1.1", CValue::kUString, "DA.2024.1.1"},
      {"", CValue::kUString, ""},
  };
  for (const Case& c : cases) {
    CValue value = Parsed(c.text);
    EXPECT_EQ(value.GetType(), c.type) << c.text;
    EXPECT_STREQ(value.AsText(), c.printed) << c.text;
  }
  CValue invalid = Parsed("da.2024.2.30");
  EXPECT_FALSE(invalid.AsDate().IsValid());
  EXPECT_EQ(invalid.AsDate().day, 30);
  // The text form has no place for hundredths, so a parsed time has 0 there, even when the other
  // fields are those of the null time.
  EXPECT_EQ(Parsed("tm.-1.-1.-1").AsTime().hundredths, 0);
  // The length bounds what is read.
  CValue cut;
  // Two of the five characters are read, giving 12. A length beyond the text is not tried here, so
  // callers must pass one that the text really has.
  cut.Parse("12345", 2);
  EXPECT_EQ(cut.GetType(), CValue::kInt);
  EXPECT_EQ(cut.AsInt(), 12);
  // A null pointer gives an empty wide text even with a length of 3, and replaces the integer held
  // before.
  cut.Parse(nullptr, 3);
  EXPECT_EQ(cut.GetType(), CValue::kUString);
  EXPECT_TRUE(cut.IsEmpty());
}

TEST_F(ValueTest, TextFormOfEveryKind) {
  CValue time;
  time.SetTime(CTimeOfDay{10, 20, 30, 55});
  EXPECT_STREQ(time.AsText(), "tm.10.20.30");  // hundredths are not written
  // Printing and parsing again loses the 55 hundredths, so the value that comes back equals
  // 10:20:30.00. The stored forms keep them.
  CValue back = Parsed(time.AsText());
  EXPECT_EQ(back.AsTime().Compare(CTimeOfDay{10, 20, 30, 0}), 0);

  CDateTime dt;
  dt.Set(2024, 12, 31, 23, 59, 58, 0);
  CValue date_time;
  date_time.SetDateTime(dt);
  EXPECT_STREQ(date_time.AsText(), "dt.2024.12.31.23.59.58");
  EXPECT_STREQ(Date(2024, 1, 5).AsText(), "da.2024.1.5");
  EXPECT_STREQ(CValue().AsText(), "");
  EXPECT_STREQ(CValue(-7).AsText(), "-7");
  EXPECT_STREQ(Double(1.5).AsText(), "1.500000");
  EXPECT_STREQ(Narrow("bytes").AsText(), "bytes");
  CValue ref;
  ref.SetObjectRef(nullptr);
  EXPECT_STREQ(ref.AsText(), "");
  EXPECT_STREQ(CValue::Null.AsText(), "");

  // Texts longer than the value's own buffer are whole.
  for (double d : {1e24, -std::numeric_limits<double>::max(), 1e300}) {
    // The longest case is the negative maximum: a sign, 309 digits, a point and six decimals, 317
    // characters, which 400 holds with its terminator.
    char expected[400];
    std::snprintf(expected, sizeof expected, "%f", d);
    EXPECT_STREQ(Double(d).AsText(), expected);
    EXPECT_EQ(Double(d).AsCString(), expected);
  }
  CValue extreme;
  CDateTime far;
  // Each field has a long negative number, 34 characters in all. The year stays one above -32768,
  // the year in the null date's text.
  far.Set(-32767, -128, -128, -128, -128, -128, 0);
  extreme.SetDateTime(far);
  EXPECT_STREQ(extreme.AsText(), "dt.-32767.-128.-128.-128.-128.-128");
}

// Values of different kinds are ordered by their type codes, and the result is the difference of
// the codes: integer 1 against wide text 8 gives -7, nothing against a date gives 0 - 5. Within
// one kind the result is -1, 0 or 1. A NaN on either side gives -1 here, even against another NaN,
// so such values have no consistent order for sorting. Date fields compare as numbers: hour 10
// comes after hour 9, though as text "10" would sort first.
TEST_F(ValueTest, Compare) {
  struct Case {
    CValue a;
    CValue b;
    int result;
  } cases[] = {
      {CValue(1), Wide("1"), 1 - 8},
      {Wide("a"), Wide("B"), 1},  // UTF-16 order: B first
      {Wide("a"), Wide("a"), 0},
      {CValue(INT32_MIN), CValue(1), -1},  // the difference would overflow
      {CValue(INT32_MAX), CValue(-1), 1},
      {TimeStamp(INT32_MAX), TimeStamp(INT32_MIN), 1},
      {CValue(3), CValue(3), 0},
      {Double(1.0), Double(2.0), -1},
      {Double(std::nan("")), Double(std::nan("")), -1},
      {Double(2.0), Double(std::nan("")), -1},
      {Double(2.0), Double(2.0), 0},
      {Narrow("\xE0"), Narrow("a"), 1},  // unsigned bytes
      {Narrow("ab"), Narrow("abc"), -1},
      {Date(2024, 1, 2), Date(2024, 1, 1), 1},
      {Parsed("dt.2024.1.1.10.0.0"), Parsed("dt.2024.1.1.9.0.0"), 1},
      {Parsed("tm.1.2.3"), Parsed("tm.1.2.3"), 0},
      {CValue(), CValue(), 0},
      {CValue(), Date(2024, 1, 1), -5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Compare(c.b), c.result) << c.a.AsText() << " / " << c.b.AsText();
  }
  // The address of a plain int serves as the reference, so Compare must work on the pointers
  // themselves and not look into the object. Equal pointers give 0, and a non-null one comes after
  // null.
  int object = 0;
  CValue r1, r2;
  r1.SetObjectRef(reinterpret_cast<CScriptObject*>(&object));
  r2.SetObjectRef(reinterpret_cast<CScriptObject*>(&object));
  EXPECT_EQ(r1.Compare(r2), 0);
  r2.SetObjectRef(nullptr);
  EXPECT_EQ(r1.Compare(r2), 1);
}

// Doubles are cut toward zero, and one outside the 32-bit range gives INT32_MIN whichever its
// sign: 3e9 as well as -3e9. Texts behave differently, as "99999999999" stops at INT32_MAX. AsInt
// reads leading digits only, so "1e5" is 1 there but 100000 as a double. Kinds without a number,
// such as a date, give 0.
TEST_F(ValueTest, NumericAccessors) {
  struct Case {
    CValue value;
    int32_t integer;
    double number;
  } cases[] = {
      {Double(2.9), 2, 2.9},
      {Double(-2.9), -2, -2.9},
      {Double(3e9), INT32_MIN, 3e9},
      {Double(-3e9), INT32_MIN, -3e9},
      {Double(2147483647.5), INT32_MAX, 2147483647.5},
      {Wide("12abc"), 12, 12.0},
      {Wide("99999999999"), INT32_MAX, 99999999999.0},
      {Wide("1e5"), 1, 100000.0},
      {Narrow("-42"), -42, -42.0},
      {TimeStamp(77), 77, 77.0},
      {CValue(), 0, 0.0},
      {Date(2024, 1, 1), 0, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.AsInt(), c.integer) << c.value.AsText();
    EXPECT_EQ(c.value.AsLong(), c.integer) << c.value.AsText();
    EXPECT_DOUBLE_EQ(c.value.AsDouble(), c.number) << c.value.AsText();
  }
  // NaN stands outside the table because the table also compares the double, and NaN is not equal
  // to itself.
  EXPECT_EQ(Double(std::nan("")).AsInt(), INT32_MIN);
}

TEST_F(ValueTest, DateAccessors) {
  // Timestamps are read in the server zone.
  SetServerTimeZone("JST-9");
  CValue ts = TimeStamp(0);
  EXPECT_STREQ(Date(ts.AsDate().year, ts.AsDate().month, ts.AsDate().day).AsText(),
               "da.1970.1.1");
  // JST-9 means nine hours east of UTC, so instant 0 is 09:00 on 1 January 1970.
  EXPECT_EQ(ts.AsTime().hour, 9);
  EXPECT_EQ(ts.AsDateTime().time.hour, 9);
  // A timestamp without fields gives the null date, not an earlier result.
  CValue negative = TimeStamp(-1);
  EXPECT_FALSE(negative.AsDate().IsValid());
  EXPECT_EQ(negative.AsDate().year, CDate::kNullYear);
  // The zone must be back at UTC before the conversions below: with JST-9 still set, midnight of 2
  // January 1970 would be 86400 - 32400 = 54000.
  SetServerTimeZone("UTC0");

  EXPECT_EQ(Date(1970, 1, 2).AsTimeStamp(), 86400);
  // A valid date before 1970 gives -1, the same number as a timestamp without fields, so the two
  // cannot be told apart afterwards.
  EXPECT_EQ(Date(1960, 1, 1).AsTimeStamp(), -1);
  // Midnight of 1 January 2024 in UTC is 1704067200; nine hours add 32400.
  EXPECT_EQ(Parsed("dt.2024.1.1.9.0.0").AsTimeStamp(), 1704099600);
  EXPECT_EQ(TimeStamp(5).AsTimeStamp(), 5);
  // A text gives 0, unlike an invalid date, which gives the present time.
  EXPECT_EQ(Wide("x").AsTimeStamp(), 0);
  // Taken before the conversion, so the clock can only have moved forward when the two are
  // compared.
  int32_t before = static_cast<int32_t>(time(nullptr));
  int32_t now = Date(2024, 2, 30).AsTimeStamp();  // invalid: the present
  EXPECT_GE(now, before);

  EXPECT_EQ(Date(2024, 5, 6).AsTime().Compare(CTimeOfDay::Null()), 0);  // a date has no time
  // The same date gives midnight here but the null time from AsTime, so callers that need to know
  // whether a time was given must ask AsTime.
  EXPECT_EQ(Date(2024, 5, 6).AsDateTime().time.Compare(CTimeOfDay::Midnight()), 0);
  EXPECT_EQ(CValue(3).AsDate().year, CDate::kNullYear);
  EXPECT_FALSE(CValue(3).AsDateTime().IsValid());
  CValue time;
  time.SetTime(CTimeOfDay{1, 2, 3, 4});
  EXPECT_EQ(time.AsTime().hundredths, 4);
  EXPECT_FALSE(time.AsDate().IsValid());
}

// A value is empty when it holds nothing or a text of length zero. Zero, the null time and the
// null date are contents and do not count as empty.
TEST_F(ValueTest, EmptinessTrimAndDoubleConversion) {
  EXPECT_TRUE(CValue().IsEmpty());
  EXPECT_TRUE(Wide("").IsEmpty());
  EXPECT_TRUE(Narrow("").IsEmpty());
  EXPECT_FALSE(CValue(0).IsEmpty());
  EXPECT_FALSE(Parsed("tm.-1.-1.-1").IsEmpty());
  CValue null_date;
  null_date.SetDate(CDate());
  EXPECT_FALSE(null_date.IsEmpty());

  CValue text = Wide("  ab ");
  EXPECT_EQ(text.GetTrimmedText(), "ab");
  EXPECT_STREQ(text.Trim().AsText(), "ab");
  // A text of nothing but spaces is left whole by Trim, so trimming does not make a blank value
  // empty.
  CValue spaces = Wide("   ");
  EXPECT_STREQ(spaces.Trim().AsText(), "   ");
  CValue number(5);
  EXPECT_EQ(number.Trim().GetType(), CValue::kInt);
  // GetTrimmedText answers for texts; an integer gives an empty string rather than its digits.
  EXPECT_EQ(number.GetTrimmedText(), "");

  // ConvertToDouble takes a sign, digits and a point, and the whole text must fit. "1e5" is
  // refused although AsDouble reads it as 100000, and a refused value keeps its kind and text.
  struct Case {
    const char* text;
    int converted;
  } cases[] = {{"-0.5", 1}, {"12", 1}, {".25", 1}, {"1e5", 0}, {"12,3", 0}, {"", 0}};
  for (const Case& c : cases) {
    CValue value = Wide(c.text);
    EXPECT_EQ(value.ConvertToDouble(), c.converted) << c.text;
    EXPECT_EQ(value.GetType(), c.converted ? CValue::kDouble : CValue::kUString) << c.text;
    if (c.converted) {
      EXPECT_DOUBLE_EQ(value.AsDouble(), std::atof(c.text));
    }
  }
  // Even a well-formed number is refused when the text is narrow.
  CValue narrow = Narrow("1.5");
  EXPECT_EQ(narrow.ConvertToDouble(), 0);
  EXPECT_EQ(narrow.GetType(), CValue::kText);
}

TEST_F(ValueTest, SettersAssignAndSharedValues) {
  EXPECT_EQ(CValue::Null.GetType(), CValue::kNull);
  EXPECT_EQ(CValue::True.AsInt(), 1);
  EXPECT_EQ(CValue::False.GetType(), CValue::kInt);
  EXPECT_EQ(CValue::False.AsInt(), 0);

  int32_t language = 77;
  CValue wide;
  // A length of 1 is passed, yet the whole "abc" is kept: SetText reads up to the terminator.
  wide.SetText("abc", 1, &language);  // the length is not used
  EXPECT_STREQ(wide.AsText(), "abc");
  EXPECT_EQ(wide.GetLanguageId(), 77);
  CValue copy(wide);
  EXPECT_EQ(copy.GetLanguageId(), 77);
  EXPECT_EQ(copy.Compare(wide), 0);
  copy = copy;  // self-assignment keeps the value
  EXPECT_STREQ(copy.AsText(), "abc");

  CValue from_narrow = Narrow("xyz");
  CValue assigned;
  assigned = from_narrow;  // a narrow text becomes wide text
  EXPECT_EQ(assigned.GetType(), CValue::kUString);
  // Assignment labels the new wide text with the current locale's language id, whereas reading a
  // stored narrow text uses the default locale's.
  EXPECT_EQ(assigned.GetLanguageId(), GetCurrentLocale()->language_id());
  // The argument points at bytes the value itself owns, so the setter must take them over before
  // it gives up or overwrites its old contents.
  from_narrow.SetText(from_narrow.AsText());  // its own bytes as the source
  EXPECT_STREQ(from_narrow.AsText(), "xyz");
  // Every text setter fed from the value itself: its converted text, its
  // formatted number, its own units.
  const std::function<void(CValue&)> from_itself[] = {
      [](CValue& v) { v.SetText(v.AsText()); },
      [](CValue& v) { v.SetCString(v.AsCString()); },
      [](CValue& v) { v.SetUTF16(v.AsUTF16()); },
      [](CValue& v) { v.SetUString(v.AsUString()); },
      [](CValue& v) { v.Assign(v); },
  };
  // Each function runs on a wide text with a character outside ASCII and on an integer, whose text
  // exists only as a formatted result inside the value. A setter that cleared the value before
  // reading its argument would lose either one.
  for (const auto& set : from_itself) {
    CValue wide_text;
    wide_text.SetUTF16(u"あbc");
    set(wide_text);
    EXPECT_EQ(wide_text.GetType(), CValue::kUString);
    EXPECT_EQ(wide_text.AsUString().text(), u"あbc");
    CValue number(-1234567);
    set(number);
    EXPECT_EQ(number.AsUString().text(), u"-1234567");
    EXPECT_STREQ(number.AsText(), "-1234567");
  }

  CValue value;
  // A null string pointer gives an empty wide text, not the null kind. The cast picks the
  // assignment from const char*.
  value = static_cast<const char*>(nullptr);
  EXPECT_EQ(value.GetType(), CValue::kUString);
  EXPECT_TRUE(value.IsEmpty());
  value.SetUTF16(u"\u3042");
  EXPECT_EQ(value.AsUString().text(), u"\u3042");
  EXPECT_STREQ(value.AsText(), "\xE3\x81\x82");
  value.SetInt(12);
  EXPECT_EQ(value.AsUString().text(), u"12");
  EXPECT_EQ(std::u16string(value.AsUTF16()), u"12");
  value.SetCString("s");
  EXPECT_STREQ(value.AsText(), "s");
  value.SetUString(CUString::FromUTF16(u"u"));
  EXPECT_STREQ(value.AsText(), "u");
  value.Clear();
  EXPECT_EQ(value.GetType(), CValue::kNull);

  // Result is one object shared by all users, so a caller must copy it before the next use; the
  // copy keeps 4 when Result changes.
  CValue::Result.SetInt(4);
  CValue kept = CValue::Result;
  CValue::Result.SetText("next");
  EXPECT_EQ(kept.AsInt(), 4);
}

// Writes the value, checks the stored size and reads it back.
CValue RoundTrip(const CValue& value, size_t expected_size) {
  platform::MemoryStream memory;
  CObjectStream out(memory);
  value.Write(out);
  EXPECT_EQ(memory.bytes().size(), expected_size) << value.AsText();
  EXPECT_EQ(value.GetStoredSize(), static_cast<int32_t>(expected_size)) << value.AsText();
  memory.Rewind();
  CObjectStream in(memory);
  CValue back;
  back.Read(in);
  EXPECT_EQ(memory.position(), expected_size);
  return back;
}

TEST_F(ValueTest, StoredFormOfEveryKind) {
  CValue time;
  time.SetTime(CTimeOfDay{10, 20, 30, 55});
  // Neither 30 February nor hour 25 exists; the fields are stored and read back as they are,
  // without correction.
  CValue date_time = Parsed("dt.2024.2.30.25.0.0");
  // Each size starts with four bytes of type code. A wide text adds a language id and a length of
  // four bytes each, then two bytes per unit: 12 when empty, 16 for the two units of the last
  // case.
  struct Case {
    CValue value;
    size_t size;
  } cases[] = {
      {CValue(), 4},
      {CValue(-5), 8},
      {TimeStamp(-1), 8},
      {Double(-0.25), 12},
      {Date(2024, 2, 29), 8},
      {time, 8},
      {date_time, 12},
      {Wide(""), 12},
      {Wide("\xE3\x81\x82" "b"), 16},
  };
  for (const Case& c : cases) {
    CValue back = RoundTrip(c.value, c.size);
    EXPECT_EQ(back.GetType(), c.value.GetType()) << c.value.AsText();
    EXPECT_EQ(back.Compare(c.value), 0) << c.value.AsText();
    EXPECT_EQ(back.GetLanguageId(), c.value.GetLanguageId()) << c.value.AsText();
  }
  EXPECT_EQ(RoundTrip(time, 8).AsTime().hundredths, 55);
  EXPECT_EQ(RoundTrip(Date(2024, 1, 1), 8).AsDateTime().time.Compare(CTimeOfDay::Midnight()), 0);

  // A wide text keeps its stored language id, even an empty one.
  int32_t language = 12345;
  CValue empty;
  empty.SetText("", 0, &language);
  CValue back = RoundTrip(empty, 12);
  EXPECT_TRUE(back.IsEmpty());
  EXPECT_EQ(back.GetLanguageId(), 12345);

  // A narrow text comes back as wide text of the default locale.
  CValue narrow = Narrow("abc");
  // Type code, length and three bytes make 4 + 4 + 3 = 11. There is no language id, which is why
  // the reader has to take one from a locale.
  CValue reloaded = RoundTrip(narrow, 11);
  EXPECT_EQ(reloaded.GetType(), CValue::kUString);
  EXPECT_EQ(reloaded.GetLanguageId(), GetDefaultLocale()->language_id());
  EXPECT_STREQ(reloaded.AsText(), "abc");
  // The texts are the same but the kinds are not, so Compare gives the difference of the type
  // codes.
  EXPECT_EQ(reloaded.Compare(narrow), 8 - 3);
  // ... decoded in the default locale's encoding, whatever the current one is.
  SetCurrentLocale("ja_JP.sjis");
  CValue utf8 = RoundTrip(Narrow("\xE3\x81\x82"), 11);
  EXPECT_EQ(utf8.AsUString().text(), u"\u3042");
  EXPECT_EQ(utf8.GetLanguageId(), GetDefaultLocale()->language_id());
  SetCurrentLocaleObject(nullptr);

  // An object reference stores its type code only and reads back as nothing.
  CValue ref;
  ref.SetObjectRef(nullptr);
  // Starts with 9 to show that Read leaves the target alone for a reference, instead of clearing
  // it.
  CValue unchanged(9);
  platform::MemoryStream memory;
  CObjectStream out(memory);
  ref.Write(out);
  EXPECT_EQ(memory.bytes().size(), 4u);
  memory.Rewind();
  CObjectStream in(memory);
  unchanged.Read(in);
  EXPECT_EQ(unchanged.AsInt(), 9);
}

// Written compact (as every record a commit writes), each kind reads back as
// it was, in no more bytes than its fixed form.
TEST_F(ValueTest, CompactFormOfEveryKindRoundTripsInFewerBytes) {
  CValue time;
  time.SetTime(CTimeOfDay{10, 20, 30, 55});
  // The zero at the end is needed: SetUTF16 is given the length -1 below and finds the end of the
  // text by it.
  static const char16_t kLoneSurrogate[] = {u'a', 0xD800, u'b', 0};
  auto units = [](const char16_t* text, int32_t language) {
    CValue value;
    value.SetUTF16(text, -1, &language);
    return value;
  };
  // One tag byte comes first, and integers follow in as few bytes as hold them with their sign: -5
  // takes one, 200 takes two because one signed byte ends at 127, -70000 takes three. A wide text
  // is written in the shorter of UTF-8 and UTF-16, so "Yamada" is 1 + 2 + 1 + 6 = 10 bytes.
  // Language id 0 takes one byte instead of two.
  struct Case {
    CValue value;
    size_t size;
  } cases[] = {
      {CValue(), 1},
      {CValue(-5), 2},
      {CValue(200), 3},
      {CValue(-70000), 4},
      {CValue(std::numeric_limits<int32_t>::min()), 5},
      {TimeStamp(1700000000), 5},
      {Double(-0.25), 9},
      {Date(2024, 2, 29), 5},
      {time, 5},
      {Parsed("dt.2024.2.30.25.0.0"), 9},
      // Tag and language id 1041 (two bytes), then the length word.
      {units(u"", 1041), 4},
      {units(u"Yamada", 1041), 10},        // UTF-8, 6 bytes
      {units(u"\u3084\u307e\u3060", 1041), 10},  // UTF-16 (6 bytes; UTF-8 takes 9)
      {units(u"\U0001F600a", 1041), 9},  // UTF-8, 5 bytes
      {units(kLoneSurrogate, 1041), 10},  // a lone surrogate: UTF-16
      {units(u"x", 0), 4},
  };
  for (const Case& c : cases) {
    platform::MemoryStream memory;
    CObjectStream out(memory);
    out.set_compact(true);
    c.value.Write(out);
    EXPECT_EQ(memory.bytes().size(), c.size) << c.value.AsText();
    EXPECT_LE(memory.bytes().size(), static_cast<size_t>(c.value.GetStoredSize()));
    memory.Rewind();
    CObjectStream in(memory);
    // The reader has to be told as well; otherwise it would read the one-byte tag as part of a
    // four-byte type code.
    in.set_compact(true);
    CValue back;
    back.Read(in);
    EXPECT_EQ(memory.position(), c.size) << c.value.AsText();
    EXPECT_EQ(back.GetType(), c.value.GetType()) << c.value.AsText();
    EXPECT_EQ(back.Compare(c.value), 0) << c.value.AsText();
    EXPECT_EQ(back.GetLanguageId(), c.value.GetLanguageId()) << c.value.AsText();
    if (c.value.GetType() == CValue::kUString) {
      EXPECT_EQ(back.AsUString().text(), c.value.AsUString().text());
    }
  }

  // A narrow text comes back as wide text of the default locale, as in the
  // fixed form.
  platform::MemoryStream memory;
  CObjectStream out(memory);
  out.set_compact(true);
  Narrow("abc").Write(out);
  // Tag 3 is the type code of a narrow text, the second 3 is its length, and the bytes follow
  // unchanged.
  EXPECT_EQ(memory.bytes(), std::string("\x03\x03" "abc"));
  memory.Rewind();
  CObjectStream in(memory);
  in.set_compact(true);
  CValue back;
  back.Read(in);
  EXPECT_EQ(back.GetType(), CValue::kUString);
  EXPECT_STREQ(back.AsText(), "abc");
}

// A wide text read from a record in memory (as every load reads) keeps its
// UTF-8 bytes until its units are needed: every accessor, a copy and a
// write answer as for the decoded text, the bytes written back are the
// bytes read, and a locale of another encoding still gets its own bytes.
TEST_F(ValueTest, WideTextReadFromMemoryAnswersAsItsUnits) {
  auto compact = [](const CValue& value) {
    platform::MemoryStream memory;
    CObjectStream out(memory);
    out.set_compact(true);
    value.Write(out);
    return memory.bytes();
  };
  auto fixed = [](const CValue& value) {
    platform::MemoryStream memory;
    CObjectStream out(memory);
    value.Write(out);
    return memory.bytes();
  };
  // Apart from the empty one, these texts are all shorter in UTF-8 than in UTF-16, so they are
  // stored as UTF-8: the last takes 18 bytes against 28.
  const char16_t* const kTexts[] = {u"", u"Yamada Taro", u"caf\u00e9 42", u"\U0001F600a",
                                    u"\u5c71\u7530 Yamada Taro"};
  for (const char16_t* text : kTexts) {
    const int32_t language = 1041;
    CValue original;
    original.SetUTF16(text, -1, &language);
    const std::string stored = compact(original);
    CObjectStream in(stored.data(), stored.size());
    in.set_compact(true);
    CValue back;
    back.Read(in);
    // Copied before an accessor has touched the original, so the copy is made from a value still
    // in its stored bytes.
    const CValue copy = back;
    for (const CValue* read : {static_cast<const CValue*>(&back), &copy}) {
      SCOPED_TRACE(original.AsText());
      // The compact write comes first, before this value has been asked for its units.
      EXPECT_EQ(compact(*read), stored);
      EXPECT_EQ(fixed(*read), fixed(original));
      EXPECT_EQ(read->GetStoredSize(), original.GetStoredSize());
      EXPECT_STREQ(read->AsText(), original.AsText());
      EXPECT_EQ(read->IsEmpty(), original.IsEmpty());
      EXPECT_EQ(read->GetLanguageId(), language);
      EXPECT_EQ(read->GetTrimmedText(), original.GetTrimmedText());
      EXPECT_EQ(read->AsUString().text(), std::u16string_view(text));
      EXPECT_EQ(read->Compare(original), 0);
    }
  }

  // Bytes of another locale's encoding, and a value set from its own text.
  CValue stored_value = Wide("\xE5\xB1\xB1 42");
  const std::string stored = compact(stored_value);
  CObjectStream in(stored.data(), stored.size());
  in.set_compact(true);
  CValue back;
  back.Read(in);
  SetCurrentLocale("ja_JP.sjis");
  EXPECT_STREQ(back.AsText(), "\x8E\x52 42");
  EXPECT_EQ(back.AsInt(), 0);
  // The locale goes back before the value is set from its own text: AsText produces bytes in the
  // current encoding and SetText decodes them in it.
  SetCurrentLocaleObject(nullptr);
  back.SetText(back.AsText());
  EXPECT_EQ(back.AsUString().text(), u"\u5c71 42");
  CValue number = Wide("42");
  const std::string digits = compact(number);
  CObjectStream digits_in(digits.data(), digits.size());
  digits_in.set_compact(true);
  // Reads into a value that already holds a text; the number must come from the new bytes, not
  // from a result kept for the old ones.
  back.Read(digits_in);
  EXPECT_EQ(back.AsInt(), 42);
  EXPECT_EQ(back.AsDouble(), 42.0);
}

// Tags and texts that no writer makes are damage (end of file), and the
// value is left as it was.
TEST_F(ValueTest, DamagedCompactFormsAreEndOfFile) {
  // The lengths are given because the literals contain zero bytes, at which a plain C string would
  // end. In the wide texts, 11 04 is language id 1041 with the low byte first, and the length word
  // before UTF-8 is twice the byte count plus one: 03 for one byte, 05 for two, 07 for three.
  const std::string cases[] = {
      std::string("\x41\x00\x00\x00\x00\x00", 6),  // a number five bytes wide
      std::string("\x15\x00\x00\x00\x00", 5),      // a width on a date
      std::string("\x18\x11\x04\x05\xC0\x80", 6),  // an overlong UTF-8 form
      std::string("\x18\x11\x04\x07\xED\xA0\x80", 7),  // a surrogate in UTF-8
      std::string("\x18\x11\x04\x05\xE3\x81", 6),  // a character cut short
      std::string("\x18\x11\x04\x03\xF8", 5),      // no UTF-8 lead byte
      std::string("\x18\x11\x04\xFF\xFF\xFF\xFF\x01", 8),  // a length of five groups
  };
  for (const std::string& bytes : cases) {
    CObjectStream in(bytes.data(), bytes.size());
    in.set_compact(true);
    CValue value(3);
    try {
      value.Read(in);
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const platform::FileError& e) {
      EXPECT_EQ(e.cause(), platform::kFileErrorEndOfFile);
    }
    EXPECT_EQ(value.AsInt(), 3);
  }
}

TEST_F(ValueTest, CutStoredFormIsEndOfFile) {
  platform::MemoryStream full;
  CObjectStream out(full);
  Wide("abcdef").Write(out);
  // The fixed form of six units is 12 + 12 = 24 bytes. The 23 left hold the whole header, five
  // units and half of the sixth, so the error comes in the middle of the text.
  platform::MemoryStream cut(full.bytes().substr(0, full.bytes().size() - 1));
  CObjectStream in(cut);
  CValue value(3);
  try {
    value.Read(in);
    FAIL() << "no error";
  } catch (const platform::FileError& e) {
    EXPECT_EQ(e.cause(), platform::kFileErrorEndOfFile);
  }
  EXPECT_EQ(value.AsInt(), 3);  // nothing half-read
}

}  // namespace
