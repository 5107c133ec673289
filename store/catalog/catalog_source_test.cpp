// Reading catalog sources: the accepted forms and every refusal.
#include "store/catalog/catalog_source.h"

#include <gtest/gtest.h>

#include <string>

#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"

namespace {

// Every test runs on a fresh fixture with its own ScratchDir. The locale list is set up before
// each test because @locale lines are resolved through the locale code.
class CatalogSourceTest : public ::testing::Test {
 protected:
  void SetUp() override { InitLocaleList(nullptr); }

  // Replaces nothing but the named file and returns its full path, which Load and the expected
  // places need.
  std::string Write(const std::string& name, const std::string& text) {
    ScratchDir::WriteAll(dir_.Path(name), text);
    return dir_.Path(name);
  }

  ScratchDir dir_;
};

TEST_F(CatalogSourceTest, ReadsBlocksEscapesAndIncludes) {
  // A UTF-8 file for a Shift_JIS one to include: same language, another charset.
  Write("shared.txt",
        "# texts shared by the charsets of a language\n"
        "@locale ja.UTF-8\n"
        "[messages _global]\n"
        "Save = 保存\n");
  // Mixes the forms in one file: a CR LF line, blanks before a directive and an entry, an empty
  // setting, escapes, and a header that reopens a section.
  const std::string path = Write("top.txt",
                                 "@locale ja_JP.Shift_JIS\r\n"
                                 "  @include shared.txt\n"
                                 "[settings]\n"
                                 "\tDay0 =  日曜日  \n"
                                 "cryncy =\n"
                                 "[messages Portal]\n"
                                 "a\\=b = \\ kept blanks\\ \n"
                                 "\\#not a comment = two\\nlines\\ttab \\\\ \\@ \\[\n"
                                 "[messages _global]\n"
                                 "Later = reopened\n");
  CCatalogSource source;
  std::string error;
  ASSERT_TRUE(source.Load(path, &error)) << error;
  // The name is the top file's in canonical form; the included file's "ja.UTF-8" leaves no trace.
  EXPECT_EQ(source.locale_name(), "ja_JP.sjis");
  EXPECT_TRUE(source.has_settings());
  ASSERT_EQ(source.settings().size(), 2u);
  EXPECT_EQ(source.settings()[0].name, "Day0");
  EXPECT_EQ(source.settings()[0].text, "日曜日");
  EXPECT_EQ(source.settings()[0].where, path + ":4");
  // An empty text is accepted for a setting, while a message without text is refused.
  EXPECT_EQ(source.settings()[1].text, "");
  ASSERT_EQ(source.sections().size(), 2u);
  // Sections stand in the order of their first header. "_global" came in with the include, ahead
  // of "Portal", and its second header added "Later" to the same section.
  const CCatalogSource::Section& global = source.sections()[0];
  EXPECT_EQ(global.name, "_global");
  ASSERT_EQ(global.messages.size(), 2u);
  EXPECT_EQ(global.messages[0].text, "保存");
  EXPECT_EQ(global.messages[1].name, "Later");
  const CCatalogSource::Section& portal = source.sections()[1];
  ASSERT_EQ(portal.messages.size(), 2u);
  EXPECT_EQ(portal.messages[0].name, "a=b");
  // The last blank survives because ParseItem gets the line untrimmed; trimmed, the line would end
  // in a backslash and be refused.
  EXPECT_EQ(portal.messages[0].text, " kept blanks ");
  // The line begins with a backslash, not with "#", so it is not taken for a comment.
  EXPECT_EQ(portal.messages[1].name, "#not a comment");
  EXPECT_EQ(portal.messages[1].text, "two\nlines\ttab \\ @ [");
}

TEST_F(CatalogSourceTest, RefusesWithThePlaceOfTheFault) {
  Write("french.txt", "@locale fr.UTF-8\n");
  // Includes itself. Loaded through case.txt at depth 0, it is read at depths 1 to 7, and the
  // include in the seventh reading is refused.
  Write("loop.txt", "@locale ja.UTF-8\n@include loop.txt\n");
  struct Case {
    const char* text;
    const char* message;  // expected in the error, after "file:line: "
  } cases[] = {
      {"[messages _global]\n", "1: @locale must come first"},
      {"@locale xx.UTF-8\n", "1: unknown locale xx.UTF-8"},
      {"@locale ja.UTF-8\n@locale ja.sjis\n", "2: a second @locale line"},
      {"@locale ja.UTF-8\nSave = x\n", "2: an entry outside a block"},
      {"@locale ja.UTF-8\n[messages _global]\nSave\n", "3: expected NAME = TEXT"},
      {"@locale ja.UTF-8\n[messages _global]\n = x\n", "3: an entry without a name"},
      {"@locale ja.UTF-8\n[messages _global]\nSave =\n", "3: the message Save has no text"},
      {"@locale ja.UTF-8\n[messages _global]\nSave = a\\qb\n", "3: unknown escape \"\\q\""},
      {"@locale ja.UTF-8\n[messages _global]\nSave = a\\\n", "3: a backslash ends the line"},
      {"@locale ja.UTF-8\n[messages _global]\nA = 1\nA = 2\n", "4: the key A repeats"},
      {"@locale ja.UTF-8\n[settings]\nDay0 = a\nDAY0 = b\n", "4: the setting DAY0 repeats"},
      {"@locale ja.UTF-8\n[settings]\nDay 0 = a\n", "3: setting names are letters"},
      {"@locale ja.UTF-8\n[pages]\n", "2: unknown block [pages]"},
      {"@locale ja.UTF-8\n[messages]\n", "2: unknown block [messages]"},
      {"@locale ja.UTF-8\n[settings\n", "2: a block header must end with \"]\""},
      {"@locale ja.UTF-8\n@import x.txt\n", "2: unknown directive @import"},
      {"@locale ja.UTF-8\n[messages _global]\nA = a\x01z\n", "3: a control character"},
      {"@locale ja.UTF-8\n[messages _global]\nA = \xff\n", "3: not UTF-8 text"},
      {"@locale ja.sjis\n[messages _global]\nA = \xf0\x9f\x98\x80\n",
       "3: the text of A has characters that sjis cannot hold"},
      {"@locale ja.sjis\n[messages \xe2\x82\xac]\n",
       "2: the section name has characters that sjis cannot hold"},
      {"@locale ja.UTF-8\n@include french.txt\n", "another language (fr.UTF-8 in ja.UTF-8)"},
      {"@locale ja.UTF-8\n@include missing.txt\n", "cannot read"},
      {"@locale ja.UTF-8\n@include loop.txt\n", "includes nest deeper than 8"},
      {"# nothing but a comment\n", "no @locale line"},
  };
  for (const Case& c : cases) {
    const std::string path = Write("case.txt", c.text);
    CCatalogSource source;
    std::string error;
    EXPECT_FALSE(source.Load(path, &error)) << c.text;
    // Looks for a part of the message only, as the full one starts with the path of the scratch
    // directory and may end with "included from" lines.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n -> " << error;
    // Some cases fail after a section was opened, so this also checks that Load drops what it had
    // read.
    EXPECT_TRUE(source.sections().empty());
  }
}

}  // namespace
