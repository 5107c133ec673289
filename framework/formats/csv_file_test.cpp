// The CSV reader over stored files of a fresh instance directory.
#include "framework/formats/csv_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/file_paths.h"
#include "framework/formats/csv_test_support.h"
#include "framework/formats/local_encoding.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/u_string.h"

namespace {

class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    ResetLocalEncoding();
    GetRequestParameters().RemoveAll();
    instance_ = scratch_.Path("instance");
    std::filesystem::create_directories(instance_ + "/qrv4v2/file/upload");
    paths_.SetProgramDirectory(instance_);
  }
  void TearDown() override { ResetLocalEncoding(); }

  void Upload(const std::string& name, const std::string& bytes) {
    ScratchDir::WriteAll(instance_ + "/qrv4v2/file/upload/" + name, bytes);
  }
  // The rows of the stored file as the reader gives them.
  std::vector<std::string> Rows(const std::string& file_name) {
    CValue name;
    name.SetText(file_name.c_str());
    reader_.SetProperty("FileName", name);
    std::vector<std::string> rows;
    CObjectEnumerator* walk = reader_.GetEnumerator();
    while (walk->HasNext()) {
      rows.push_back(JoinedCsvRow(static_cast<CCsvRow*>(walk->Next())->GetFields()));
    }
    return rows;
  }

  ScratchDir scratch_;
  std::string instance_;
  CFilePaths paths_;
  CCSVFile reader_{paths_};
};

TEST_F(CsvTest, RowsAndFields) {
  const struct {
    const char* bytes;
    std::vector<std::string> rows;
  } cases[] = {
      {"a,b,c\r\n\"x,y\",z\r\n", {"a|b|c", "x,y|z"}},
      {"\"say \"\"hi\"\"\",2\n", {"say \"hi\"|2"}},
      {"\"one\ntwo\",3\n", {"one\\ntwo|3"}},
      // Every line break inside quotes is the field's own, CR LF as LF.
      {"\"one\r\ntwo\",3\r\n\"x\",\"a,\rb\"\r\n", {"one\\ntwo|3", "x|a,\\nb"}},
      {"\"memo\r\n\r\n\"\"end\"\"\"\r\nnext\r\n", {"memo\\n\\n\"end\"", "next"}},
      {"a,,b\n,a\n\nlast", {"a||b", "|a", "", "last"}},
      {"A&#010;B,\"C\"\n", {"A\\nB|C"}},
      {"\"no closing quote,\nat all", {"no closing quote,\\nat all"}},
      {"\"q\"junk,after\r\r\n", {"q|after", ""}},
      {"", {}},
      // The guard an export puts before a formula-like cell is dropped;
      // a "'" it would not have put stays.
      {"'=SUM(A1),\"'+81-3-1234\",'-5,''=x,'x,'\n", {"=SUM(A1)|+81-3-1234|'-5|'=x|'x|'"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string name = "f" + std::to_string(i++) + ".csv";
    Upload(name, c.bytes);
    EXPECT_EQ(Rows("upload/" + name), c.rows);
  }
}

// A file that ends inside quotes names the row its open field begins in,
// counted by records (a quoted line break is no new row).
TEST_F(CsvTest, AFileThatEndsInsideQuotesNamesItsRow) {
  const struct {
    const char* bytes;
    int32_t row;
  } cases[] = {
      {"a,b\r\n\"c\r\nd\",e\r\n\"open,\r\nf\r\n", 3},
      {"\"never closed", 1},
      {"\"x\"\"\n", 1},  // the doubled quote is the field's own
      {"\"x\"\"\"\n", 0},
      {"a,b\"c\n", 0},  // a quote inside a plain field is a character
      {"a\r\n\"b\n\"\r\n", 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string name = "u" + std::to_string(i++) + ".csv";
    Upload(name, c.bytes);
    reader_.SetFileName("upload/" + name);
    EXPECT_EQ(reader_.FindUnterminatedRow(), c.row);
    EXPECT_FALSE(reader_.IsOpen());
    Rows("upload/" + name);
    EXPECT_EQ(reader_.UnterminatedRow(), c.row) << "a walk to the end finds it too";
  }
}

TEST_F(CsvTest, FieldsAreReadInTheLocalEncoding) {
  Upload("sjis.csv", "\x93\xfa\x96\x7b,\x83\x4a\x83\x69\n");  // 日本,カナ in Shift_JIS
  SetLocalEncoding("sjis");
  EXPECT_EQ(Rows("upload/sjis.csv"), (std::vector<std::string>{"日本|カナ"}));
  Upload("latin.csv", "caf\xe9\n");
  ResetLocalEncoding();
  EXPECT_EQ(Rows("upload/latin.csv"), (std::vector<std::string>{"café"}));
}

// "東京の会議,メモ ①" in Shift_JIS, and without the circled digit in EUC-JP.
const std::string kShiftJis =
    "\x93\x8c\x8b\x9e\x82\xcc\x89\xef\x8b\x63\x2c\x83\x81\x83\x82\x20\x87\x40\r\n";
const std::string kEucJp = "\xc5\xec\xb5\xfe\xa4\xce\xb2\xf1\xb5\xc4\x2c\xa5\xe1\xa5\xe2\r\n";

// Which encoding a file is read in: UTF-8 by its mark or its bytes, else
// Shift_JIS or EUC-JP when it decodes cleanly in one, else the local one,
// unless the page or the request chose another.
TEST_F(CsvTest, TheFileSaysWhichEncodingItIsIn) {
  const struct {
    const char* label;
    std::string bytes;
    const char* local;   // the user's local encoding, or "" for none
    const char* chosen;  // the reader's "Encoding", or ""
    const char* asked;   // the request's "FileEncoding", or ""
    const char* used;
    std::vector<std::string> rows;
  } cases[] = {
      {"a mark, ASCII after it", "\xEF\xBB\xBFLastYomi,b\n", "sjis", "", "", "UTF-8",
       {"LastYomi|b"}},
      {"a mark before a quoted field", "\xEF\xBB\xBF\"a,b\",c\n", "", "", "", "UTF-8", {"a,b|c"}},
      {"UTF-8 without a mark", "森,café ①\n", "sjis", "", "", "UTF-8", {"森|café ①"}},
      {"plain ASCII is the local encoding's", "a,b\n", "sjis", "", "", "Shift_JIS", {"a|b"}},
      {"Shift_JIS of an older installation", "\x93\xfa\x96\x7b\n", "sjis", "", "", "Shift_JIS",
       {"日本"}},
      {"Latin-1 while none is set", "caf\xe9\n", "", "", "", "ISO-8859-1", {"café"}},
      {"EUC-JP chosen on the page", "\xc6\xfc\xcb\xdc\n", "", "EUC-JP", "", "EUC-JP", {"日本"}},
      {"Shift_JIS asked by the request", "\x93\xfa\x96\x7b\n", "", "", "Shift_JIS", "Shift_JIS",
       {"日本"}},
      {"the page's choice over the request's", "caf\xe9\n", "", "ISO-8859-1", "UTF-8",
       "ISO-8859-1", {"café"}},
      {"an unknown name detects", "森\n", "", "KOI8-R", "", "UTF-8", {"森"}},
      {"half a mark is text", "\xEF\xBBx\n", "", "ISO-8859-1", "", "ISO-8859-1", {"ï»x"}},
      // Japanese files are found whatever the user's own encoding.
      {"Shift_JIS for a user on Latin-1", kShiftJis, "iso-8859-1", "", "", "Shift_JIS",
       {"東京の会議|メモ ①"}},
      {"Shift_JIS for a user on UTF-8", kShiftJis, "UTF-8", "", "", "Shift_JIS",
       {"東京の会議|メモ ①"}},
      {"EUC-JP for a user on Latin-1", kEucJp, "", "", "", "EUC-JP", {"東京の会議|メモ"}},
      {"EUC-JP for a user on Shift_JIS", kEucJp, "sjis", "", "", "EUC-JP", {"東京の会議|メモ"}},
      {"EUC-JP that Shift_JIS reads as half-width katakana", "\xa4\xa2\xa4\xa4\n", "", "", "",
       "EUC-JP", {"あい"}},
      {"Latin-1 that reads as neither", "caf\xe9,na\xefve\n", "iso-8859-1", "", "", "ISO-8859-1",
       {"café|naïve"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetLocalEncoding();
    if (*c.local != '\0') SetLocalEncoding(c.local);
    const std::string name = "e" + std::to_string(i++) + ".csv";
    Upload(name, c.bytes);
    CCSVFile* reader = &reader_;
    reader->SetAskedEncoding(c.asked);
    CValue chosen;
    chosen.SetText(c.chosen);
    reader->SetProperty("Encoding", chosen);
    reader->SetFileName("upload/" + name);
    reader->Close();
    EXPECT_STREQ(reader->GetProperty("Encoding").AsText(), c.used);
    EXPECT_EQ(Rows("upload/" + name), c.rows);
    reader->SetProperty("Encoding", CValue());
  }
  GetRequestParameters().RemoveAll();
}

TEST_F(CsvTest, EveryWalkStartsAtTheFirstRowAndBadNamesGiveNone) {
  Upload("two.csv", "1\n2\n");
  CCSVFile* reader = &reader_;
  reader->SetFileName("upload/two.csv");
  CObjectEnumerator* walk = reader->GetEnumerator();
  ASSERT_TRUE(walk->HasNext());
  walk->Next();
  EXPECT_TRUE(reader->IsOpen());
  EXPECT_EQ(Rows("upload/two.csv"), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(reader->IsOpen()) << "closed once the rows are out";

  ScratchDir::WriteAll(instance_ + "/qrv4v2/outside.csv", "secret\n");
  for (const char* name : {"../outside.csv", "upload/../../qrv4v2/outside.csv", "upload/", "",
                           "/upload/two.csv", "upload/missing.csv"}) {
    EXPECT_TRUE(Rows(name).empty()) << name;
  }
  EXPECT_EQ(Rows("UPLOAD/Two.csv").size(), 2u) << "stored names are found without regard to case";
}

// Fields made mostly of what the reader mends (doubled quotes, line breaks,
// "&#010;") come out whole and right, in files far larger than a read.
TEST_F(CsvTest, LargeFieldsOfMendedTextComeOutWhole) {
  const size_t count = 300000;
  std::string quotes = "\"";
  std::string breaks = "\"";
  std::string marks;
  for (size_t i = 0; i < count; ++i) {
    quotes += "\"\"";
    breaks += "\r\n";
    marks += "&#010;";
  }
  Upload("big.csv", quotes + "\"," + breaks + "\"," + marks + "\r\nnext\r\n");
  CValue name;
  name.SetText("upload/big.csv");
  reader_.SetProperty("FileName", name);
  CObjectEnumerator* walk = reader_.GetEnumerator();
  ASSERT_TRUE(walk->HasNext());
  CArgList& fields = static_cast<CCsvRow*>(walk->Next())->GetFields();
  ASSERT_EQ(fields.GetCount(), 3);
  int32_t position = 0;
  const CUString first = CArgList::NextArg(fields, position);
  const CUString second = CArgList::NextArg(fields, position);
  const CUString third = CArgList::NextArg(fields, position);
  EXPECT_EQ(first.text(), std::u16string(count, u'"'));
  EXPECT_EQ(second.text(), std::u16string(count, u'\n'));
  EXPECT_EQ(third.text(), std::u16string(count, u'\n'));
  ASSERT_TRUE(walk->HasNext());
  EXPECT_EQ(JoinedCsvRow(static_cast<CCsvRow*>(walk->Next())->GetFields()), "next");
  EXPECT_FALSE(walk->HasNext());
}

}  // namespace
