// The formula guard of written CSV cells, and the reader's side of it.
#include "framework/formats/csv_formula.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A lone "-" and "-.5" get the guard because a plain number needs a digit right after its sign;
// the break inside the quoted "a\nb" starts no new cell.
TEST(CsvFormulaTest, AFormulaLikeCellGetsTheGuardAndANumberDoesNot) {
  const struct {
    const char* csv;
    const char* written;
  } cases[] = {
      {"\"=HYPERLINK(\"\"http://x\"\")\",\"@SUM(A1)\"\r\n",
       "\"'=HYPERLINK(\"\"http://x\"\")\",\"'@SUM(A1)\"\r\n"},
      {"\"+81-3-1234\",\"-5\",\"3.5\",\"+5\",\"-\",\"-.5\"\r\n",
       "\"'+81-3-1234\",\"-5\",\"3.5\",\"+5\",\"'-\",\"'-.5\"\r\n"},
      {"\"\tx\",\"a\nb\",\"=a\nb\"\r\n", "\"'\tx\",\"a\nb\",\"'=a\nb\"\r\n"},
      {"=1+1,plain,-2\r\n\"'=x\",'-5,\"\"\r\n", "'=1+1,plain,-2\r\n\"''=x\",'-5,\"\"\r\n"},
      {"\xEF\xBB\xBF\"=x\"\r\n", "\xEF\xBB\xBF\"'=x\"\r\n"},
      {"\"x\",=y", "\"x\",'=y"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    EXPECT_EQ(GuardCsvFormulas(c.csv), c.written);
  }
}

// Reading drops exactly what writing added, so every text comes back.
TEST(CsvFormulaTest, ReadingUndoesWriting) {
  // Each text must stay free of commas, double quotes and line ends: GuardCsvFormulas would split
  // it into several cells, while DropCsvFormulaGuard treats the whole string as one.
  for (const char* text : {"=x", "'=x", "''=x", "+81-3", "-5", "'-5", "'x", "'", "@", "x",
                           "\tTab", "-", "--", "3.5", "'3.5"}) {
    SCOPED_TRACE(text);
    std::string written = GuardCsvFormulas(text);
    // Copying byte by byte into UTF-16 keeps the text only because every sample is ASCII.
    std::u16string cell(written.begin(), written.end());
    DropCsvFormulaGuard(cell);
    EXPECT_EQ(std::string(cell.begin(), cell.end()), text);
  }
}

}  // namespace
