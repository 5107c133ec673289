// Message and setting lookups through locale catalogs, and date formatting.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/text/text_encoding.h"
#include "store/base/scratch_dir.h"
#include "store/catalog/catalog_source.h"
#include "store/catalog/catalog_writer.h"
#include "store/maps/object_map.h"
#include "store/objects/locale.h"
#include "store/objects/object_database.h"
#include "store/objects/persistent_object.h"
#include "store/objects/value.h"

namespace {

// Checks message lookups, setting lookups and date formatting through locales that read small
// catalogs built on the spot. A test writes source text into a scratch directory, turns it into a
// database, points the locale list at that directory and then asks a locale for texts; the tests
// of the built-in table skip those steps. The catalogs must be in place before the list is pointed
// at them, because locales open their files when they are created. The locale list and the time
// notation are shared by the whole process, so the fixture resets them around the tests.
constexpr int32_t kReadWrite = 3;

// The year is stored as an offset from 1900, so 2004 becomes 104, while the month counts from 1: 3
// prints as "Mar" and "03". The weekday is taken as given and not worked out from the date, so a
// test can pick a day name freely; 0 is Sunday.
CBrokenDownTime Time(int hour, int minute, int day = 1, int weekday = 0) {
  CBrokenDownTime time;
  time.hour = hour;
  time.minute = minute;
  time.day = day;
  time.month = 3;
  time.year = 2004 - 1900;
  time.weekday = weekday;
  return time;
}

class LocaleCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With no catalog root, a test that writes no catalogs gets the built-in table instead of the
    // catalogs of the test before it.
    InitLocaleList(nullptr);
    ClearTimeNotation();
  }
  void TearDown() override { ClearTimeNotation(); }

  // Asking for the path also creates the locale's directory: the writer builds its temporary file
  // beside the target, so the directory must exist first.
  std::string CatalogPath(const std::string& locale) {
    std::filesystem::create_directories(scratch_.Path("locale/" + locale));
    return scratch_.Path("locale/" + locale + "/lc.odb");
  }

  // Builds the catalog of `locale` from the body of a source.
  void WriteCatalogOf(const std::string& locale, const std::string& body) {
    const std::string source_path = scratch_.Path(locale + ".txt");
    // The locale line is put in front here, so the bodies given by the tests begin directly with a
    // section.
    ScratchDir::WriteAll(source_path, "@locale " + locale + "\n" + body);
    CCatalogSource source;
    std::string error;
    ASSERT_TRUE(source.Load(source_path, &error)) << error;
    ASSERT_TRUE(WriteCatalog(source, CatalogPath(locale), &error)) << error;
  }

  // Locales created from now on open their catalogs under the scratch root.
  void UseCatalogs() { InitLocaleList(scratch_.Path("").c_str()); }

  ScratchDir scratch_;
};

// The order is the page's own section, then "_global", then the key itself. "Portal" has no
// section here, so "Week" comes from "_global" just as with a null page.
TEST_F(LocaleCatalogTest, PageSectionComesBeforeGlobal) {
  WriteCatalogOf("en.UTF-8",
                 "[messages _global]\n"
                 "Save = Store\n"
                 "Week = Week (global)\n"
                 "[messages CalendarWeek]\n"
                 "Week = Week view\n");
  UseCatalogs();
  const CLocale* en = GetLocale("en.UTF-8");
  ASSERT_TRUE(en->IsCatalogOpen());
  EXPECT_EQ(en->GetMessage("Week", "CalendarWeek"), "Week view");
  EXPECT_EQ(en->GetMessage("Week", nullptr), "Week (global)");
  EXPECT_EQ(en->GetMessage("Week", "Portal"), "Week (global)");
  EXPECT_EQ(en->GetMessage("Save", "CalendarWeek"), "Store");
  EXPECT_EQ(en->GetMessage("Missing", "CalendarWeek"), "Missing");
}

// A message missing from an open catalog is still looked up in the parent, unlike a setting, where
// the first open catalog has the last word. The charset stays the same along the chain:
// en_US.UTF-8 leads to en.UTF-8.
TEST_F(LocaleCatalogTest, MessagesFallAlongTheParentChainToTheKey) {
  WriteCatalogOf("en_US.UTF-8",
                 "[messages _global]\n"
                 "Both = from en_US\n"
                 "Only US = US text\n");
  WriteCatalogOf("en.UTF-8",
                 "[messages _global]\n"
                 "Both = from en\n"
                 "Only en = en text\n");
  UseCatalogs();
  const CLocale* us = GetLocale("en_US.UTF-8");
  EXPECT_EQ(us->GetMessage("Both", "Portal"), "from en_US");
  EXPECT_EQ(us->GetMessage("Only US", nullptr), "US text");
  EXPECT_EQ(us->GetMessage("Only en", "Portal"), "en text");
  EXPECT_EQ(us->GetMessage("Nowhere", "Portal"), "Nowhere");
  // en_GB has no catalog of its own: its parent answers.
  EXPECT_EQ(GetLocale("en_GB.UTF-8")->GetMessage("Only en", nullptr), "en text");
  EXPECT_EQ(GetBuiltinLocale()->GetMessage("Both", nullptr), "Both");
}

// Catalogs made by other tools may use either kind of unique text-keyed map;
// anything else holds no messages, and the parent answers.
TEST_F(LocaleCatalogTest, ReadsBothUniqueMapKindsAndSkipsOtherObjects) {
  WriteCatalogOf("en.UTF-8", "[messages _global]\nHello = Hello from en\n");
  for (const char* map_class : {"UniqueStringMap", "UUniqueStringMap", "Object"}) {
    SCOPED_TRACE(map_class);
    const std::string path = CatalogPath("en_US.UTF-8");
    // Removes the database of the round before, so that this round's catalog starts from nothing.
    std::filesystem::remove(path);
    {
      CObjectDatabase db;
      ASSERT_TRUE(db.Create(path, kReadWrite));
      CPersistentObject* sections = db.CreateObject(map_class);
      ASSERT_TRUE(db.SetRootObject("MessageCatalog", sections));
      // For "Object" the cast gives null, so "MessageCatalog" stays a plain object without
      // entries, and the lookup has to go on to the parent.
      if (auto* map = dynamic_cast<CObjectMap*>(sections)) {
        CValue key;
        key.SetText("_global");
        CPersistentObject* global = db.CreateObject(map_class);
        // Add answers 1 for a key that was newly put in.
        ASSERT_EQ(map->Add(key, global), 1);
        CPersistentObject* entry = db.CreateObject("Object");
        CValue text;
        text.SetText("Hello from en_US");
        entry->SetProperty("Message", text);
        key.SetText("Hello");
        ASSERT_EQ(dynamic_cast<CObjectMap*>(global)->Add(key, entry), 1);
      }
      ASSERT_TRUE(db.Commit(false));
    }
    // Repeated in every round so that en_US is created again from the new file. A locale kept from
    // the map rounds would still answer "Hello from en_US" in the "Object" round.
    UseCatalogs();
    const bool is_map = std::string(map_class) != "Object";
    EXPECT_EQ(GetLocale("en_US.UTF-8")->GetMessage("Hello", "Portal"),
              is_map ? "Hello from en_US" : "Hello from en");
  }
}

// With notation "24" the key "TimeShortFormat" reads "TimeShortFormat24", and "Hour" reads
// "Hour24". An index is appended in the same way, so "Day" with 0 reads "Day0"; index -1 means
// none and reads the bare "Day", which this source lacks. A catalog sets no upper bound on the
// index, hence the answer for 7.
TEST_F(LocaleCatalogTest, NotationKeysReadTheirNotationForm) {
  WriteCatalogOf("en.UTF-8",
                 "[settings]\n"
                 "TimeShortFormat = plain\n"
                 "TimeShortFormat12 = twelve\n"
                 "TimeShortFormat24 = twenty-four\n"
                 "Hour24 = %H h\n"
                 "DateShortFormat = %e.%m.\n"
                 "Day0 = Sonntag\n"
                 "Day7 = an eighth day\n");
  UseCatalogs();
  // en_US has no catalog: the first open catalog of its chain answers.
  const CLocale* us = GetLocale("en_US.UTF-8");
  struct Case {
    const char* notation;  // nullptr: none
    const char* key;
    int32_t index;
    const char* expected;
  } cases[] = {
      {nullptr, "TimeShortFormat", -1, "plain"},
      {"am/pm", "TimeShortFormat", -1, "twelve"},
      {"24", "TimeShortFormat", -1, "twenty-four"},
      {"24", "timeshortformat", -1, "twenty-four"},
      {"24", "TimeShortFormat24", -1, "twenty-four"},  // already suffixed
      {"am/pm", "TimeShortFormat24", -1, "twenty-four"},
      {"24", "Hour", -1, "%H h"},
      // Missing in an open catalog: empty, never the built-in "%H:%M:%S".
      {"24", "TimeLongFormat", -1, ""},
      {nullptr, "Hour", -1, ""},
      {nullptr, "DateShortFormat", -1, "%e.%m."},
      {nullptr, "Day", 0, "Sonntag"},
      {nullptr, "Day", 7, "an eighth day"},
      {nullptr, "Day", 1, ""},
      {nullptr, "Day", -1, ""},
      {nullptr, "NoSuchSetting", -1, ""},
  };
  for (const Case& c : cases) {
    // A row without a notation has to clear it, or the setting of the row before would still
    // apply.
    if (c.notation != nullptr) {
      SetTimeNotation(c.notation);
    } else {
      ClearTimeNotation();
    }
    EXPECT_EQ(us->GetFormat(c.key, c.index), c.expected)
        << (c.notation ? c.notation : "none") << " " << c.key << " " << c.index;
  }
}

// An open catalog ends the search even when it has no settings block at all: the answer is empty
// and not the built-in format.
TEST_F(LocaleCatalogTest, CatalogWithoutSettingsAnswersEmpty) {
  WriteCatalogOf("en.UTF-8", "[messages _global]\nSave = Store\n");
  UseCatalogs();
  EXPECT_EQ(GetLocale("en.UTF-8")->GetFormat("DateShortFormat"), "");
  // A language without catalogs reaches the built-in table.
  EXPECT_EQ(GetLocale("de_DE")->GetFormat("Month", 11), "December");
}

// Without a notation the built-in table answers in am/pm form, and a key that carries its own
// suffix wins over the notation in force. Keys match in any letter case. An index past the end of
// a name list, such as month 12 or day 7, gives an empty text, as does an index on a key that has
// no list.
TEST_F(LocaleCatalogTest, BuiltinTable) {
  struct Case {
    const char* notation;
    const char* key;
    int32_t index;
    const char* expected;
  } cases[] = {
      {nullptr, "DateTimeShortFormat", -1, "%m/%e %I:%M %p"},
      {"24", "DateTimeShortFormat", -1, "%m/%e %H:%M"},
      {"am/pm", "timemiddleformat", -1, "%I:%M %p"},
      {nullptr, "TimeShortFormat24", -1, "%H:%M"},
      {"24", "TimeShortFormat12", -1, "%I:%M %p"},
      {"am/pm", "TimeShortFormat", -1, "%I:%M %p"},
      {"24", "TimeHourAndAmpmFormat", -1, "%H"},
      {"24", "Hour", -1, "%H"},
      {nullptr, "HourZeroPadded", -1, "%I"},
      {nullptr, "Hour24", -1, ""},  // only catalogs have the suffixed hours
      {nullptr, "DateFullFormat", -1, "%A, %B %d, %Y"},
      {nullptr, "DateShortFormat", 0, ""},
      {nullptr, "AbMonth", 11, "Dec"},
      {nullptr, "Month", 12, ""},
      {nullptr, "DAY", 0, "Sunday"},
      {nullptr, "Day", 7, ""},
      {nullptr, "Day", -1, ""},
      {nullptr, "AM", -1, "AM"},
      {nullptr, "thousep", -1, ","},
      {nullptr, "cryncy", -1, ""},
      {nullptr, "TimeNotation", -1, "am/pm"},
      {nullptr, "DateParseFormat", -1, ""},
  };
  for (const Case& c : cases) {
    if (c.notation != nullptr) {
      SetTimeNotation(c.notation);
    } else {
      ClearTimeNotation();
    }
    EXPECT_EQ(GetBuiltinLocale()->GetFormat(c.key, c.index), c.expected)
        << (c.notation ? c.notation : "none") << " " << c.key << " " << c.index;
  }
}

TEST_F(LocaleCatalogTest, FormatsDatesAndTimes) {
  CBrokenDownTime year7 = Time(9, 30, 5, 6);
  // Gives the year 7, to show that %Y pads to four places with spaces while %y pads to two with a
  // zero.
  year7.year = 7 - 1900;
  // Fields at the ends of their range, as a damaged record may hold them.
  CBrokenDownTime extreme = Time(0, 0);
  extreme.month = INT32_MIN;
  // Adding 1900 gives 2147485547, which does not fit in 32 bits, so the sum has to be made in a
  // wider type.
  extreme.year = INT32_MAX;
  // The conversions differ from those of strftime: here %e pads the day with a zero and %d leaves
  // it bare. Hours 0, 12 and 24 all show as 12 under %I, and 24 counts as AM. A month out of range
  // has no name to write, but %m still prints its number.
  struct Case {
    const char* format;
    CBrokenDownTime time;
    const char* expected;
  } cases[] = {
      {"%I:%M %p", Time(0, 5), "12:05 AM"},
      {"%I:%M %p", Time(12, 0), "12:00 PM"},
      {"%I:%M %p", Time(13, 7), "01:07 PM"},
      {"%I:%M %p", Time(24, 0), "12:00 AM"},  // the midnight that ends a day
      {"%e|%d", Time(0, 0, 3), "03|3"},
      {"%H:%M:%S", Time(7, 8), "07:08:00"},
      {"%a %A, %b %B", Time(0, 0, 2, 2), "Tue Tuesday, Mar March"},
      {"%Y %y %m %u", Time(0, 0, 1, 1), "2004 04 03 1"},
      {"%Y|%y", year7, "   7|07"},
      {"[%b%B] %Y|%y|%m", extreme, "[] 2147485547|47|-2147483648"},
      {"100%% %q!", Time(0, 0), "100% !"},  // an unknown conversion writes nothing
      {"ends in %", Time(0, 0), "ends in "},
  };
  const CLocale* builtin = GetBuiltinLocale();
  for (const Case& c : cases) {
    char buffer[128];
    const int32_t length = builtin->FormatDateTime(buffer, sizeof buffer, c.format, c.time);
    EXPECT_STREQ(buffer, c.expected) << c.format;
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(c.expected))) << c.format;
  }
  char buffer[128];
  // Hour 24 is accepted but 25 is refused with a thrown int. The inner handler checks which code
  // it is, then throws it on so that EXPECT_THROW still sees it.
  EXPECT_THROW(
      {
        try {
          builtin->FormatDateTime(buffer, sizeof buffer, "%I", Time(25, 0));
        } catch (int code) {
          EXPECT_EQ(code, kErrorMissingNode);
          throw;
        }
      },
      int);
}

TEST_F(LocaleCatalogTest, FormattingStaysInsideTheBuffer) {
  std::string long_latin(300, 'x');
  std::string long_kanji;
  for (int i = 0; i < 300; ++i) long_kanji += "日";  // three bytes each
  WriteCatalogOf("en.UTF-8", "[settings]\nDay0 = " + long_latin + "\nDay1 = " + long_kanji + "\n");
  UseCatalogs();
  const CLocale* en = GetLocale("en.UTF-8");
  // One byte of the size goes to the terminator, so 128 leaves 127 for text. In the second row a
  // 42nd character would need 3 + 126 = 129 bytes, so the text ends after 41, at 126, without
  // splitting a character.
  struct Case {
    const char* format;
    int weekday;
    int32_t size;
    size_t expected_length;
  } cases[] = {
      {"%A!", 0, 128, 127},    // cut to the room left; no room left for "!"
      {"ab %A", 1, 128, 126},  // 3 + 41 whole characters of 3 bytes
      {"%A", 0, 16, 0},        // no step starts without 32 bytes of room
  };
  for (const Case& c : cases) {
    char buffer[256];
    // The array is larger than any size passed in, and the filler makes a write beyond that size
    // show up in the loop below.
    std::memset(buffer, '~', sizeof buffer);
    const int32_t length = en->FormatDateTime(buffer, c.size, c.format, Time(0, 0, 1, c.weekday));
    EXPECT_EQ(static_cast<size_t>(length), c.expected_length) << c.format;
    // Agreement with strlen shows that the text is terminated where the returned length says, also
    // when nothing was written.
    EXPECT_EQ(std::strlen(buffer), static_cast<size_t>(length)) << c.format;
    for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], '~') << c.format << " wrote past the buffer at " << i;
    }
  }
  // Plain text stops where less than 32 bytes of the buffer would be left.
  char buffer[128];
  const std::string many(200, 'a');
  // After 96 characters exactly 32 bytes are left, so one more is written; after the 97th there
  // are 31, and formatting stops.
  EXPECT_EQ(en->FormatDateTime(buffer, sizeof buffer, many.c_str(), Time(0, 0)), 97);
}

// One catalog serves every charset of a language: each locale reads the
// texts in its own encoding.
TEST_F(LocaleCatalogTest, TextsComeInTheLocaleEncoding) {
  // Both catalogs are built from the same UTF-8 text, so a difference in the answers comes from
  // the locale's charset and not from the source.
  const std::string source = "[settings]\nDay2 = 火曜日\n[messages _global]\nSave = 保存\n";
  WriteCatalogOf("ja.UTF-8", source);
  WriteCatalogOf("ja.sjis", source);
  UseCatalogs();
  const platform::TextEncoding* sjis = platform::TextEncoding::Lookup("sjis");
  // ja_JP has no catalog in either charset, so its parent ja of the same charset supplies the
  // text.
  EXPECT_EQ(GetLocale("ja_JP.sjis")->GetMessage("Save", "Portal"), sjis->Encode(u"保存"));
  EXPECT_EQ(GetLocale("ja_JP.UTF-8")->GetMessage("Save", "Portal"), "保存");
  char buffer[128];
  // Weekday 2 selects "Day2", which shows that names written by the formatter are encoded for the
  // locale just as messages are.
  GetLocale("ja_JP.sjis")->FormatDateTime(buffer, sizeof buffer, "%A", Time(0, 0, 2, 2));
  EXPECT_EQ(std::string(buffer), sjis->Encode(u"火曜日"));
}

}  // namespace
