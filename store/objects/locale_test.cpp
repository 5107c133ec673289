/*
 * Checks how locale names are parsed into table ids, how they resolve to locale objects, and how
 * parents, the current locale, messages and time notations behave. The two name tests run over
 * tables of cases: the first gives the ids a name parses to, the second the object GetLocale picks
 * for it. Read together they show which ids matter: an unknown country is merely dropped, while an
 * unknown language or charset leads to the built-in locale. The fixture sets up the locale list
 * before each test.
 */
#include "store/objects/locale.h"

#include <gtest/gtest.h>

namespace {

class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override { InitLocaleList("/srv/qrv/"); }
};

TEST_F(LocaleTest, ParsesNamesIntoTableIds) {
  struct Case {
    const char* name;
    int32_t language, country, charset;
  } cases[] = {
      {"en_US.UTF-8", 1, 840, 17},
      {"ja_JP", 45, 392, 11},             // default charset of the language
      {"ja_JP.Shift_JIS", 45, 392, 11},   // any name of the charset record
      {"JA_jp.SJIS", 45, 392, 11},        // names compare without case
      {"Japanese.euc-jp", 45, -1, 10},    // no "_": no country
      {"en_XX.UTF-8", 1, -1, 17},         // unknown country
      {"xx_US.UTF-8", -1, 840, 17},       // unknown language
      {"xx_US", -1, 840, 0},              // unknown language has no default charset
      {"en_US.bogus", 1, 840, 0},
      {"ko", 33, -1, 0},                  // the Korean default names no charset record
      {"", -1, -1, 0},
  };
  for (const Case& c : cases) {
    // These start uninitialised, so ParseLocaleName has to write all three even when it recognises
    // nothing: an empty name must still give -1, -1 and 0.
    int32_t language, country, charset;
    ParseLocaleName(c.name, &language, &country, &charset);
    EXPECT_EQ(language, c.language) << c.name;
    EXPECT_EQ(country, c.country) << c.name;
    EXPECT_EQ(charset, c.charset) << c.name;
  }
}

TEST_F(LocaleTest, ResolvesNamesToSharedLocaleObjects) {
  struct Case {
    const char* name;
    const char* resolved;  // "" for the built-in locale
    const char* http_charset;
  } cases[] = {
      {"ja_JP", "ja_JP.sjis", "Shift_JIS"},
      {"ja_JP.Shift_JIS", "ja_JP.sjis", "Shift_JIS"},
      {"en_XX.UTF-8", "en.UTF-8", "UTF-8"},
      {"en_US.iso-8859-1", "en_US.iso-8859-1", "ISO_8859_1"},
      {"de_DE", "de_DE.iso-8859-1", "ISO_8859_1"},
      {"ko", "", "us-ascii"},
      {"xx_US.UTF-8", "", "us-ascii"},
      {"en_US.bogus", "", "us-ascii"},
  };
  for (const Case& c : cases) {
    CLocale* locale = GetLocale(c.name);
    ASSERT_NE(locale, nullptr) << c.name;
    if (*c.resolved == '\0') {
      EXPECT_TRUE(locale->IsBuiltin()) << c.name;
    } else {
      EXPECT_EQ(locale->GetName(), c.resolved) << c.name;
    }
    EXPECT_STREQ(locale->FindBuiltinInfo(), c.http_charset) << c.name;
    EXPECT_NE(locale->GetEncoding(), nullptr) << c.name;
  }
  // Compares addresses: both names resolve to ja_JP.sjis, and one resolved name must mean one
  // object.
  EXPECT_EQ(GetLocale("ja_JP"), GetLocale("ja_JP.Shift_JIS"));
  EXPECT_EQ(GetBuiltinLocale()->GetName(), "C_C.ASCII");
}

TEST_F(LocaleTest, ParentChainEndsAtTheBuiltinLocale) {
  CLocale* ja = GetLocale("ja_JP.sjis");
  CLocale* parent = ja->GetParent();
  EXPECT_EQ(parent->GetName(), "ja.sjis");
  EXPECT_EQ(parent, GetLocale("ja.sjis"));
  EXPECT_TRUE(parent->GetParent()->IsBuiltin());
  // The built-in locale's parent is built-in too, so a walk up the chain has to stop on
  // IsBuiltin() rather than wait for null.
  EXPECT_TRUE(GetBuiltinLocale()->GetParent()->IsBuiltin());
  EXPECT_STREQ(ja->GetLanguage(), "ja");
  EXPECT_STREQ(ja->GetCharsetInfo(), "sjis");
}

TEST_F(LocaleTest, CurrentLocaleFallsBackToDefault) {
  EXPECT_TRUE(GetCurrentLocale()->IsBuiltin());
  SetDefaultLocale("en_US.UTF-8");
  EXPECT_EQ(GetCurrentLocale()->GetName(), "en_US.UTF-8");
  SetCurrentLocale("ja_JP");
  EXPECT_EQ(GetCurrentLocale()->GetName(), "ja_JP.sjis");
  // Null takes the current locale away, so the default set above shows through again.
  SetCurrentLocaleObject(nullptr);
  EXPECT_EQ(GetCurrentLocale()->GetName(), "en_US.UTF-8");
  EXPECT_EQ(GetCatalogRoot(), "/srv/qrv/");
}

TEST_F(LocaleTest, MessagesWithoutCatalogAreTheirKeys) {
  EXPECT_EQ(GetLocale("ja_JP")->GetMessage("Save", "QVIndex"), "Save");
  EXPECT_EQ(GetBuiltinLocale()->GetMessage("Save", nullptr), "Save");
}

TEST_F(LocaleTest, TimeNotation) {
  ClearTimeNotation();
  EXPECT_FALSE(IsTimeNotation12());
  EXPECT_FALSE(IsTimeNotation24());
  // The iterator below lists this notation as "am/pm", so the name is matched without regard to
  // case.
  SetTimeNotation("AM/PM");
  EXPECT_TRUE(IsTimeNotation12());
  SetTimeNotation("24");
  EXPECT_TRUE(IsTimeNotation24());
  ClearTimeNotation();

  CTimeNotationIterator it;
  std::vector<std::string> names;
  while (it.HasNext()) names.push_back(it.Next());
  EXPECT_EQ(names, (std::vector<std::string>{"am/pm", "24"}));
}

}  // namespace
