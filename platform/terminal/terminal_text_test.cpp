/*
 * Checks the text helpers under a fixed UTF-8 locale, comparing what is drawn, how many cells it
 * takes and which bytes the units cover. The fixture sets the process-wide LC_CTYPE before a test
 * body and puts "C" in place after it, since the conversions depend on that setting. Cases lean on
 * the edges: control bytes, broken sequences, wide characters, and totals too small for the
 * columns.
 */
#include "platform/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <clocale>

namespace platform {
namespace {

class TerminalTextTest : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so nothing is checked under the wrong locale.
  void SetUp() override { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
  void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

TEST_F(TerminalTextTest, ShowsControlBytesEscapedAndKeepsCharactersWhole) {
  struct Case {
    std::string text;
    std::wstring shown;
    int width;
  };
  // The explicit length keeps the null byte inside its text, and a literal is split where a hex
  // escape would take the following "c" as another digit.
  const Case cases[] = {
      {"/srv/docs", L"/srv/docs", 9},
      {"/srv/\xC3\xA9", L"/srv/\u00E9", 6},           // one character of two bytes
      {"a\x1B[2Jb", L"a^[[2Jb", 7},                    // ESC cannot drive the terminal
      {std::string("x\0y", 3), L"x^@y", 4},
      {"\x7F\t", L"^?^I", 4},
      {"\xC3", L"?", 1},                               // a cut sequence
      {"\xC2\x9B" "c", L"?c", 2},                      // a C1 control (CSI) as a character
      {"\xE6\x97\xA5", L"\u65E5", 2},                  // a wide character
  };
  for (const Case& c : cases) {
    std::wstring shown;
    for (const DisplayUnit& unit : SplitDisplayUnits(c.text)) shown += unit.shown;
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  }
  // Units cover every byte once, so editing by units loses none.
  std::string mixed = "a\xC3\xA9\xFF\x1B";
  size_t next = 0;
  for (const DisplayUnit& unit : SplitDisplayUnits(mixed)) {
    EXPECT_EQ(unit.begin, next);
    next = unit.end;
  }
  // Catches bytes lost at the tail, which the loop alone would not notice.
  EXPECT_EQ(next, mixed.size());
}

TEST_F(TerminalTextTest, FitsWithoutSplittingACharacter) {
  EXPECT_EQ(FitToWidth("abcdef", 4), L"abcd");
  EXPECT_EQ(FitToWidth("a\xE6\x97\xA5" "b", 2), L"a");  // the wide one does not fit
  EXPECT_EQ(FitToWidth("a\x1B", 2), L"a");               // nor half of "^["
  EXPECT_EQ(FitToWidth("abc", 0), L"");
}

TEST_F(TerminalTextTest, FindsTheMarkedLetter) {
  Mnemonic add = ParseMnemonic("&Add..");
  EXPECT_EQ(add.text, "Add..");
  EXPECT_EQ(add.marked, 0u);
  EXPECT_EQ(add.letter, L'a');
  Mnemonic port = ParseMnemonic("Save &Port");
  EXPECT_EQ(port.marked, 5u);
  EXPECT_EQ(port.letter, L'p');
  Mnemonic literal = ParseMnemonic("Tom && Jerry");
  EXPECT_EQ(literal.text, "Tom & Jerry");
  EXPECT_EQ(literal.letter, 0);
  EXPECT_EQ(ParseMnemonic("Log").letter, 0);
  EXPECT_EQ(ParseMnemonic("trailing&").text, "trailing&");
  // The two-byte capital U+00C9 folds to U+00E9.
  EXPECT_EQ(ParseMnemonic("&\xC3\x89t\xC3\xA9").letter, L'\u00E9');
}

TEST_F(TerminalTextTest, TakesOnlyPrintableTypedCharacters) {
  EXPECT_EQ(EncodeTyped(L'a'), "a");
  EXPECT_EQ(EncodeTyped(L'\u00E9'), "\xC3\xA9");
  // 0x7F and 0x9B pass the check against 0x20 and are turned down as unprintable.
  for (wchar_t c : {L'\x1B', L'\x01', L'\x7F', L'\x9B', L'\n'}) {
    EXPECT_EQ(EncodeTyped(c), "") << static_cast<int>(c);
  }
}

TEST_F(TerminalTextTest, SharesColumnsInProportion) {
  EXPECT_EQ(ProportionalWidths({250, 100}, 41), (std::vector<int>{29, 12}));
  EXPECT_EQ(ProportionalWidths({250, 100}, 2), (std::vector<int>{1, 1}));
  // 1 * 250 / 350 rounds down to 0 and is raised to 1, leaving nothing for the last column.
  EXPECT_EQ(ProportionalWidths({250, 100}, 1), (std::vector<int>{1, 0}));
  // Weights that add up to 0 share evenly.
  EXPECT_EQ(ProportionalWidths({0, 0}, 10), (std::vector<int>{5, 5}));
  EXPECT_TRUE(ProportionalWidths({}, 10).empty());
}

}  // namespace
}  // namespace platform
