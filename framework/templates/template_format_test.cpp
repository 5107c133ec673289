// Format options that the fixture page tests/templates/run/formats.html
// cannot reach: holiday colours, text values against Selected_, today and
// stored instants in the viewer's zone, and the local encodings' names.
#include <gtest/gtest.h>

#include <string>

#include "framework/cgi/request_parameters.h"
#include "framework/formats/local_encoding.h"
#include "framework/templates/template.h"
#include "framework/templates/template_host.h"
#include "store/objects/locale.h"
#include "store/objects/map_index.h"
#include "store/objects/name_value_list.h"
#include "store/time/time_zone.h"

namespace {

// A holiday list that holds one date.
class Holidays : public CScriptObject, public CMapIndex {
 public:
  // Answers the map-index kind alone. The cast matters because the class has two bases: it moves
  // the pointer to the CMapIndex part before the type is lost in void*, and the caller must cast
  // back to exactly that type.
  void* GetInterface(int32_t kind) override {
    return kind == kInterfaceMapIndex ? static_cast<CMapIndex*>(this) : nullptr;
  }
  // The type is tested first, so AsDate is reached only for a date. Compare answers 0 for equal
  // dates.
  bool ContainsKey(const CValue& key) override {
    return key.GetType() == CValue::kDate && key.AsDate().Compare(day) == 0;
  }
  // A Wednesday, so a Sunday colour on it can only come from this list.
  CDate day{2004, 3, 10};
};

// The root is its own system object, so the base class's holiday check finds the list through
// GetObject below.
class Root : public CScriptObject, public CTemplateRoot {
 public:
  CScriptObject* GetSystemObject() override { return this; }
  int32_t CanAccess(CScriptObject*, const char*) override { return 1; }
  const CDateTime& GetRequestDateTime() override { return now; }
  CScriptObject* GetObject(const char* name) override {
    return NameEquals(name, "Holidays") ? &holidays : nullptr;
  }
  // The switch is read at every call, so a test can turn the colours off between two Format calls
  // on the same page.
  int32_t IsColoredHoliday(const CDate& date) override {
    return colour_holidays ? CTemplateRoot::IsColoredHoliday(date) : 0;
  }

  // Read in the server zone, which SetUp makes UTC.
  CDateTime now{CDate{2004, 3, 2}, CTimeOfDay{10, 0, 0, 0}};
  Holidays holidays;
  bool colour_holidays = true;
};

class FormatTest : public ::testing::Test {
 protected:
  // Both zones start at UTC; a test about another viewer changes the session zone itself.
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    SetSessionTimeZone("UTC0");
    page.SetRequestObjects(nullptr, &root);
  }
  void TearDown() override {
    SetCurrentLocaleObject(nullptr);
    GetRequestParameters().RemoveAll();
  }
  std::string Format(const CValue& value, const char* option) {
    return page.FormatValue(value, option).AsText();
  }
  // The casts are needed because brace initialization refuses to narrow an int. The year must fit
  // 16 bits, the month and day 8.
  static CValue Date(int year, int month, int day) {
    CValue value;
    value.SetDate(CDate{static_cast<int16_t>(year), static_cast<int8_t>(month),
                        static_cast<int8_t>(day)});
    return value;
  }

  // Declared before the page, whose set-up receives its address, so that it is destroyed after it.
  Root root;
  CTemplate page;
};

TEST_F(FormatTest, HolidaysAreColouredLikeSundaysWhileTheRequestSaysSo) {
  const CValue wednesday_holiday = Date(2004, 3, 10);
  const CValue thursday = Date(2004, 3, 11);
  // The listed Wednesday takes the Sunday pair of colours, while the unlisted Thursday below keeps
  // the weekday white.
  EXPECT_EQ(Format(wednesday_holiday, "Color"), "#e2e2e2");
  EXPECT_EQ(Format(wednesday_holiday, "FGColor"), "#333333");
  EXPECT_EQ(Format(thursday, "Color"), "#ffffff");
  root.colour_holidays = false;
  EXPECT_EQ(Format(wednesday_holiday, "Color"), "#ffffff");
  // The answer is an empty text rather than the weekday white. "WDAY" differs here: it still names
  // the day of a 1969 date.
  EXPECT_EQ(Format(Date(1960, 3, 10), "Color"), "") << "no weekday outside the clock's years";
}

// In the markup form each embedding or isolate control becomes a named span, the double quote and
// angle brackets are escaped, and the apostrophe stays. The right-to-left mark U+200F passes
// through as its three UTF-8 bytes, so not every directional character is replaced.
TEST_F(FormatTest, IsolatedNamesShowTheirBidirectionalControls) {
  struct Case {
    const char16_t* name;
    const char* markup;
  } cases[] = {
      {u"invoice\u202Efdp.exe",
       "<bdi>invoice<span class=\"bidi-mark\" title=\"U+202E\">RLO</span>fdp.exe</bdi>"},
      {u"\u2067<b>&'\"\u2069",
       "<bdi><span class=\"bidi-mark\" title=\"U+2067\">RLI</span>&lt;b&gt;&'&quot;"
       "<span class=\"bidi-mark\" title=\"U+2069\">PDI</span></bdi>"},
      {u"\u65E5\u672C \u200F plain", "<bdi>\xE6\x97\xA5\xE6\x9C\xAC \xE2\x80\x8F plain</bdi>"},
      {u"", "<bdi></bdi>"},
  };
  for (const Case& c : cases) {
    CValue value;
    value.SetUString(CUString::FromUTF16(c.name));
    EXPECT_EQ(Format(value, "Isolated"), c.markup) << c.markup;
  }
  // A number is turned into text first and then wrapped like a name.
  EXPECT_EQ(Format(CValue(42), "Isolated"), "<bdi>42</bdi>");
  // Where no markup can go (a page's title), each control shows by name in
  // brackets, and the page escapes the rest as any value.
  for (const auto& [name, text] : {std::pair{u"invoice\u202Efdp.exe", "invoice[RLO]fdp.exe"},
                                   std::pair{u"\u2067<b>\u2069", "[RLI]<b>[PDI]"},
                                   std::pair{u"plain", "plain"}}) {
    CValue value;
    value.SetUString(CUString::FromUTF16(name));
    EXPECT_EQ(Format(value, "IsolatedText"), text) << text;
  }
}

TEST_F(FormatTest, ChoicesCompareTextsByteForByte) {
  CValue text;
  text.SetText("2");
  // The type of the value decides the comparison: the text "2" differs from "02", but the number 2
  // equals it.
  EXPECT_EQ(Format(text, "Selected_2"), "selected");
  EXPECT_EQ(Format(text, "Checked_02"), "");
  CValue number(2);
  EXPECT_EQ(Format(number, "Checked_02"), "checked") << "numbers compare as numbers";
  // 4294967298 is 2^32 + 2, so an option cut to 32 bits would become 2 and match.
  EXPECT_EQ(Format(number, "Selected_4294967298"), "") << "no wrap onto the value";
  CValue empty;
  empty.SetText("");
  EXPECT_EQ(Format(empty, "Selected_"), "selected");
  // Null counts as zero for "number", whereas a text answers nothing even when it consists of
  // digits.
  EXPECT_EQ(Format(CValue::Null, "number"), "0");
  EXPECT_EQ(Format(text, "number"), "") << "a text is no number";
}

TEST_F(FormatTest, WeekdayNamesOfDatesOutsideTheClocksYears) {
  // The letter case of the option matters: "WDAY" gives the full name and "wday" the short one.
  EXPECT_EQ(Format(Date(1969, 7, 20), "WDAY"), "Sunday");
  EXPECT_EQ(Format(Date(2100, 1, 1), "WDayNum"), "5");
  // The Gregorian calendar repeats every 400 years, so 5 March of year 7 falls on the same weekday
  // as 5 March 2007, a Monday.
  EXPECT_EQ(Format(Date(7, 3, 5), "wday"), "Mon");
}

// The request is at 2 March 2004 10:00 UTC. Today, "BDay"'s bold day and a
// stored instant are the viewer's: the evening before eleven hours west,
// the next midnight fourteen hours east.
TEST_F(FormatTest, TodayAndStoredInstantsAreTheViewersOwn) {
  CDateTime request(CDate{2004, 3, 2}, CTimeOfDay{10, 0, 0, 0});
  CValue stamp;
  // The fields are read as UTC here, which fixes one instant; the session zones below only change
  // how it is shown.
  stamp.SetTimeStamp(request.GetTimeStampInZone("UTC0"));
  // POSIX zone strings count west as positive: SST11 is UTC-11, so 10:00 becomes 23:00 on the 1st,
  // and LIN-14 is UTC+14, so 10:00 becomes 0:00 on the 3rd.
  struct Case {
    const char* zone;
    int today;
    const char* instant;
  } cases[] = {{"SST11", 1, "1 23:00"}, {"UTC0", 2, "2 10:00"}, {"LIN-14", 3, "3 0:00"}};
  for (const Case& c : cases) {
    SetSessionTimeZone(c.zone);
    // All three candidate days are tried, so a zone passes only if its own day is today and both
    // others are not.
    for (int day = 1; day <= 3; ++day) {
      const CValue date = Date(2004, 3, day);
      EXPECT_EQ(Format(date, "IsToday"), day == c.today ? "1" : "0") << c.zone << " " << day;
      // rfind with position 0 can match only at the start, which makes it a prefix test.
      EXPECT_EQ(Format(date, "BDay").rfind("<b>", 0) == 0, day == c.today) << c.zone << " " << day;
    }
    EXPECT_EQ(Format(stamp, "Day") + " " + Format(stamp, "Hour24") + ":" + Format(stamp, "Minute00"),
              c.instant)
        << c.zone;
    // "Date" yields a date value, not text. The expected day is the first character of the
    // instant, which works only for one-digit days.
    EXPECT_EQ(page.FormatValue(stamp, "Date").AsDate().day, c.instant[0] - '0') << c.zone;
    EXPECT_EQ(Format(stamp, "Omit"), Format(stamp, "TimeShort")) << c.zone << ": today's instant";
  }
  // TearDown does not restore the session zone, so the last case's zone is undone here.
  SetSessionTimeZone("UTC0");
}

TEST_F(FormatTest, LocalEncodingsAreNamedExactly) {
  ResetLocalEncoding();
  EXPECT_STREQ(GetLocalEncoding(), "iso-8859-1");
  SetLocalEncoding("sjis");
  EXPECT_STREQ(GetLocalEncoding(), "sjis");
  SetLocalEncoding("utf-8");
  // An unknown name leaves the encoding set before in effect.
  EXPECT_STREQ(GetLocalEncoding(), "sjis") << "names are compared with their case";
  SetLocalEncoding("UTF-8");
  EXPECT_STREQ(GetLocalEncoding(), "UTF-8");
  std::string names;
  for (CLocalEncodingIterator it; it.HasNext();) names += std::string(it.Next()) + " ";
  // The iterator walks the known encodings in a fixed order, each spelled as SetLocalEncoding
  // expects it.
  EXPECT_EQ(names, "UTF-8 iso-8859-1 sjis ");
  ResetLocalEncoding();
}

}  // namespace

// A time shown is in the notation in effect, through one format: a time
// value's "TimeMiddle", an hour's "HourClock" and ClockText agree.
TEST_F(FormatTest, TimesShownFollowTheNotationInEffect) {
  CValue time;
  time.SetTime(CTimeOfDay{22, 5, 0, 0});
  CValue hour;
  hour.SetInt(22);
  struct Case {
    const char* notation;
    const char* at_five_past;
    const char* on_the_hour;
  } cases[] = {{"am/pm", "10:05 PM", "10:00 PM"}, {"24", "22:05", "22:00"}};
  for (const Case& c : cases) {
    // The notation stays in effect until it is cleared, so each case overrides the one before.
    SetTimeNotation(c.notation);
    EXPECT_EQ(Format(time, "TimeMiddle"), c.at_five_past) << c.notation;
    EXPECT_EQ(ClockText(22, 5), c.at_five_past) << c.notation;
    EXPECT_EQ(Format(hour, "HourClock"), c.on_the_hour) << c.notation;
  }
  ClearTimeNotation();
  hour.SetInt(25);
  // 25 is no hour of a day, so the answer is empty instead of wrapping to 1:00.
  EXPECT_EQ(Format(hour, "HourClock"), "");
}
