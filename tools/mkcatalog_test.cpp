// odbtool mkcatalog, and the catalogs the build makes with it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/text/text_encoding.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "tools/odbtool_run.h"

namespace {

// The key names a setting of the locale, whose value is the pattern for the time. Some settings
// depend on the time notation, so a test sets that before calling.
std::string Format(const CLocale* locale, const char* key, const CBrokenDownTime& time) {
  char buffer[128];
  locale->FormatDateTime(buffer, sizeof buffer, locale->GetFormat(key).c_str(), time);
  return buffer;
}

// The time notation is kept outside the locale objects and outlives a test, so it is cleared
// before and after each one. GoogleTest makes a new fixture per test, which gives each its own
// scratch directory.
class MakeCatalogTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearTimeNotation(); }
  void TearDown() override { ClearTimeNotation(); }

  std::string Quoted(const std::string& name) const { return "'" + dir_.Path(name) + "'"; }

  ScratchDir dir_;
};

TEST_F(MakeCatalogTest, BuildsAndReplacesACatalog) {
  std::filesystem::create_directories(dir_.Path("locale/en.UTF-8"));
  ScratchDir::WriteAll(dir_.Path("en.txt"), "@locale en.UTF-8\n[messages _global]\nSave = Keep\n");
  ASSERT_EQ(
      RunOdbtool("mkcatalog " + Quoted("locale/en.UTF-8/lc.odb") + " " + Quoted("en.txt")).status, 0);
  InitLocaleList(dir_.Path("").c_str());
  // The catalog was made for en.UTF-8, so this also shows that en_US.UTF-8 falls back on its
  // language's catalog.
  EXPECT_EQ(GetLocale("en_US.UTF-8")->GetMessage("Save", nullptr), "Keep");

  // A rebuild replaces the file whole, also while a process reads the old one.
  ScratchDir::WriteAll(dir_.Path("en.txt"), "@locale en.UTF-8\n[messages _global]\nSave = Store\n");
  ASSERT_EQ(
      RunOdbtool("mkcatalog " + Quoted("locale/en.UTF-8/lc.odb") + " " + Quoted("en.txt")).status, 0);
  // Still the old text: the locale list goes on with what it loaded until InitLocaleList is called
  // again.
  EXPECT_EQ(GetLocale("en_US.UTF-8")->GetMessage("Save", nullptr), "Keep");
  InitLocaleList(dir_.Path("").c_str());
  EXPECT_EQ(GetLocale("en_US.UTF-8")->GetMessage("Save", nullptr), "Store");
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("locale/en.UTF-8/lc.odb.tmp")));
}

// Each refusal must give its status and its message and leave no catalog. Status 1 is for a source
// or target that is refused, 2 for a command line with a word missing.
TEST_F(MakeCatalogTest, RefusesBadSourcesAndTheWrongDirectory) {
  std::filesystem::create_directories(dir_.Path("locale/ja.sjis"));
  ScratchDir::WriteAll(dir_.Path("bad.txt"), "@locale en.UTF-8\nSave = Keep\n");
  ScratchDir::WriteAll(dir_.Path("en.txt"), "@locale en.UTF-8\n[messages _global]\nA = b\n");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"mkcatalog " + Quoted("out.odb") + " " + Quoted("bad.txt"), 1,
       dir_.Path("bad.txt") + ":2: an entry outside a block"},
      {"mkcatalog " + Quoted("locale/ja.sjis/lc.odb") + " " + Quoted("en.txt"), 1,
       "is the catalog of en.UTF-8, not of ja.sjis"},
      {"mkcatalog " + Quoted("missing/lc.odb") + " " + Quoted("en.txt"), 1, "cannot create"},
      {"mkcatalog " + Quoted("out.odb"), 2, "usage:"},
  };
  for (const Case& c : cases) {
    const OdbtoolResult result = RunOdbtool(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments;
    EXPECT_NE(result.out.find(c.message), std::string::npos) << c.arguments << "\n" << result.out;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("out.odb")));
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("locale/ja.sjis/lc.odb")));
}

// The Japanese catalogs of the build tree.
class JapaneseCatalogTest : public ::testing::Test {
 protected:
  // Replaces the locale list, which another test may have pointed at its scratch directory.
  void SetUp() override {
    InitLocaleList(CATALOG_ROOT);
    ClearTimeNotation();
  }
  void TearDown() override { ClearTimeNotation(); }
};

TEST_F(JapaneseCatalogTest, HasEverySettingTheSystemAsksFor) {
  const CLocale* ja = GetLocale("ja_JP.UTF-8");
  // The catalog belongs to ja.UTF-8, while the settings are asked for through ja_JP.UTF-8. Without
  // it the checks below would mean little, so the test ends here.
  ASSERT_TRUE(GetLocale("ja.UTF-8")->IsCatalogOpen());
  for (const char* key : {"DateShortFormat", "DateMiddleFormat", "DateLongFormat", "DateFullFormat",
                          "DateYearMonthShortFormat", "DateYearMonthMiddleFormat",
                          "DateYearMonthLongFormat", "DateYearMonthFullFormat", "AM", "PM", "radix",
                          "thousep", "group", "cryncy", "TimeNotation"}) {
    EXPECT_NE(ja->GetFormat(key), "") << key;
  }
  // The notation-dependent keys in all three forms.
  for (const char* key : {"DateTimeShortFormat", "DateTimeMiddleFormat", "DateTimeLongFormat",
                          "DateTimeFullFormat", "TimeHourAndAmpmFormat", "TimeShortFormat",
                          "TimeMiddleFormat", "TimeLongFormat", "Hour", "HourZeroPadded"}) {
    for (const char* notation : {"", "am/pm", "24"}) {
      // The empty string stands for no notation chosen, which is reached by clearing, not by
      // setting.
      if (*notation != '\0') {
        SetTimeNotation(notation);
      } else {
        ClearTimeNotation();
      }
      EXPECT_NE(ja->GetFormat(key), "") << key << " " << notation;
    }
  }
  ClearTimeNotation();
  for (const auto& [key, count] :
       {std::pair{"Day", 7}, {"AbDay", 7}, {"Month", 12}, {"AbMonth", 12}}) {
    // Indexes count from 0: Day runs from 0 to 6, Month from 0 to 11.
    for (int i = 0; i < count; ++i) EXPECT_NE(ja->GetFormat(key, i), "") << key << i;
  }
}

TEST_F(JapaneseCatalogTest, SpeaksJapaneseInBothCharsets) {
  CBrokenDownTime time;
  // Years count from 1900, so 2004 is stored as 104, but month 3 is March, not April as in struct
  // tm. Weekday 2 is Tuesday, with Sunday as 0.
  time.year = 2004 - 1900;
  time.month = 3;
  time.day = 2;
  time.weekday = 2;
  time.hour = 13;
  time.minute = 5;
  const CLocale* utf8 = GetLocale("ja_JP.UTF-8");
  EXPECT_EQ(Format(utf8, "DateFullFormat", time), "2004年03月02日 火曜日");
  EXPECT_EQ(Format(utf8, "TimeMiddleFormat", time), "13:05");
  SetTimeNotation("am/pm");
  EXPECT_EQ(Format(utf8, "TimeMiddleFormat", time), "午後01:05");
  EXPECT_EQ(utf8->GetMessage("Save", "Portal"), "保存");
  // A page's own section comes before the shared one; without a page,
  // only the shared one counts.
  EXPECT_EQ(utf8->GetMessage("Number", "QVWorkFlowWork"), "申請番号");
  EXPECT_EQ(utf8->GetMessage("Number", "QVWorkFlowItem"), "数値");
  // A text without an entry comes back as it was asked for.
  EXPECT_EQ(utf8->GetMessage("Sign in", nullptr), "Sign in");
  EXPECT_EQ(utf8->GetMessage("Office groupware", nullptr), "オフィスグループウェア");

  const platform::TextEncoding* sjis = platform::TextEncoding::Lookup("sjis");
  const CLocale* shift_jis = GetLocale("ja_JP");
  // A name without a charset resolves to sjis here. The comparisons below are on bytes of that
  // charset, so the test stops if another was chosen.
  ASSERT_EQ(shift_jis->GetName(), "ja_JP.sjis");
  EXPECT_EQ(shift_jis->GetMessage("Save", "Portal"), sjis->Encode(u"保存"));
  // The notation is still "am/pm" from above and holds for this locale too, so hour 13 is written
  // as 01.
  EXPECT_EQ(Format(shift_jis, "TimeMiddleFormat", time), sjis->Encode(u"午後01:05"));
}

}  // namespace
