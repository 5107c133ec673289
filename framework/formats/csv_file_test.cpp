// The CSV reader and the import driver, against a fresh instance.
#include "framework/formats/csv_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/formats/local_encoding.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/instance_setup.h"
#include "framework/request/cgi_application.h"
#include "platform/directory.h"
#include "platform/file_system.h"
#include "store/locale.h"
#include "store/name_value_list.h"
#include "store/object_database.h"
#include "store/scratch_dir.h"
#include "store/time_zone.h"
#include "store/u_string.h"

namespace {

// A row as "field|field|...", line feeds shown as "\n".
std::string Joined(CArgList& row) {
  std::string out;
  int32_t position = 0;
  for (int32_t i = 0; i < row.GetCount(); ++i) {
    CUString field = CArgList::NextArg(row, position);
    if (i > 0) out += "|";
    for (const char* p = field.ToLocal(); *p != '\0'; ++p) out += *p == '\n' ? "\\n" : std::string(1, *p);
  }
  return out;
}

class CsvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitLocaleList(nullptr);
    SetDefaultLocale("en_US.UTF-8");
    SetCurrentLocaleObject(nullptr);
    SetServerTimeZone("UTC0");
    ResetLocalEncoding();
    GetRequestParameters().RemoveAll();
    SetProgramObject(&program_);
    instance_ = scratch_.Path("instance");
    std::string error;
    ASSERT_TRUE(InitInstance(instance_, &error)) << error;
    platform::MakeDirectory(instance_ + "/qrv4v2/file/upload");
    NewRequest(false);
  }
  void TearDown() override {
    root_.reset();
    ResetLocalEncoding();
    SetProgramObject(nullptr);
  }

  void NewRequest(bool post) {
    root_.reset();
    root_ = std::make_unique<CGroupwareOffice>();
    root_->SetProgramDirectory(instance_);
    program_.SetPost(post ? 1 : 0);
  }
  void Upload(const std::string& name, const std::string& bytes) {
    ScratchDir::WriteAll(instance_ + "/qrv4v2/file/upload/" + name, bytes);
  }
  // The rows of the stored file as the "CSVFile" object gives them.
  std::vector<std::string> Rows(const std::string& file_name) {
    auto* reader = dynamic_cast<CCSVFile*>(root_->GetObject("CSVFile"));
    EXPECT_NE(reader, nullptr);
    CValue name;
    name.SetText(file_name.c_str());
    reader->SetProperty("FileName", name);
    std::vector<std::string> rows;
    CObjectEnumerator* walk = reader->GetEnumerator();
    while (walk->HasNext()) rows.push_back(Joined(static_cast<CCsvRow*>(walk->Next())->GetFields()));
    return rows;
  }
  bool RemovalQueued(const std::string& file_name) {
    for (const CFileQueue::Entry& entry : root_->GetFileQueue().entries()) {
      if (entry.kind == CFileQueue::kRemove && entry.parts == CPathParts{"upload", file_name}) {
        return true;
      }
    }
    return false;
  }

  ScratchDir scratch_;
  std::string instance_;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

TEST_F(CsvTest, RowsAndFields) {
  const struct {
    const char* bytes;
    std::vector<std::string> rows;
  } cases[] = {
      {"a,b,c\r\n\"x,y\",z\r\n", {"a|b|c", "x,y|z"}},
      {"\"say \"\"hi\"\"\",2\n", {"say \"hi\"|2"}},
      {"\"one\ntwo\",3\n", {"one\\ntwo|3"}},
      // A CR inside quotes ends the row; the rest of the line is the next.
      {"\"one\r\ntwo\",3\r\n", {"one", "two\"|3"}},
      {"a,,b\n,a\n\nlast", {"a||b", "|a", "", "last"}},
      {"A&#010;B,\"C\"\n", {"A\\nB|C"}},
      {"\"no closing quote,\nat all", {"no closing quote,\\nat all"}},
      {"\"q\"junk,after\r\r\n", {"q|after", ""}},
      {"", {}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const std::string name = "f" + std::to_string(i++) + ".csv";
    Upload(name, c.bytes);
    EXPECT_EQ(Rows("upload/" + name), c.rows);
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

// Which encoding a file is read in: UTF-8 by its mark or its bytes, else
// the local one, unless the page or the request chose another.
TEST_F(CsvTest, TheFileSaysWhetherItIsUtf8) {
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
      {"half a mark is text", "\xEF\xBBx\n", "", "", "", "ISO-8859-1", {"ï»x"}},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ResetLocalEncoding();
    if (*c.local != '\0') SetLocalEncoding(c.local);
    GetRequestParameters().RemoveAll();
    if (*c.asked != '\0') GetRequestParameters().AddNamed("FileEncoding")->value.SetText(c.asked);
    const std::string name = "e" + std::to_string(i++) + ".csv";
    Upload(name, c.bytes);
    auto* reader = dynamic_cast<CCSVFile*>(root_->GetObject("CSVFile"));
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
  auto* reader = dynamic_cast<CCSVFile*>(root_->GetObject("CSVFile"));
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

struct Calls {
  std::vector<std::string> rows;
  int32_t refuse = 0;  // the code every row gets; 0 accepts
};

int32_t Record(CArgList& row, void* data) {
  auto* calls = static_cast<Calls*>(data);
  calls->rows.push_back(Joined(row));
  return calls->refuse;
}

TEST_F(CsvTest, ImportSkipsTheHeaderAndReportsRefusedLines) {
  Upload("people.csv", "Name,Mail\nAnn,a@example.com\nBo,b@example.com\n");
  Calls calls;
  calls.refuse = 15110;
  EXPECT_EQ(ImportCSV(nullptr, "upload", "people.csv", 1, Record, &calls), 2);
  EXPECT_EQ(calls.rows, (std::vector<std::string>{"Ann|a@example.com", "Bo|b@example.com"}));
  CErrors& errors = root_->GetErrors();
  ASSERT_EQ(errors.GetCount(), 2);
  CObjectEnumerator* walk = errors.GetEnumerator();
  auto* first = static_cast<CErrorItem*>(walk->Next());
  EXPECT_EQ(first->line(), 2);
  EXPECT_EQ(first->code(), 15110);
  EXPECT_TRUE(RemovalQueued("people.csv"));
}

TEST_F(CsvTest, ImportStopsAtTheHundredthRefusal) {
  std::string bytes;
  for (int i = 1; i <= 150; ++i) bytes += "row" + std::to_string(i) + "\n";
  Upload("many.csv", bytes);
  Calls calls;
  calls.refuse = 7;
  EXPECT_EQ(ImportCSV(nullptr, "upload", "many.csv", 0, Record, &calls), 100);
  EXPECT_EQ(calls.rows.size(), 100u);
  CErrors& errors = root_->GetErrors();
  ASSERT_EQ(errors.GetCount(), 100);
  CObjectEnumerator* walk = errors.GetEnumerator();
  for (int32_t line = 1; walk->HasNext(); ++line) {
    EXPECT_EQ(static_cast<CErrorItem*>(walk->Next())->line(), line);
  }
  EXPECT_TRUE(RemovalQueued("many.csv"));
  // The queued removal runs with the commit of the request.
  ASSERT_NO_THROW(root_->Commit());
  EXPECT_FALSE(platform::GetFileStatus(instance_ + "/qrv4v2/file/upload/many.csv").exists);
}

TEST_F(CsvTest, ImportRemovesAFileBelowAUserDirectory) {
  std::filesystem::create_directories(instance_ + "/qrv4v2/file/upload/12");
  ScratchDir::WriteAll(instance_ + "/qrv4v2/file/upload/12/own.csv", "a\n");
  Calls calls;
  EXPECT_EQ(ImportCSV(nullptr, "upload/12", "own.csv", 0, Record, &calls), 0);
  EXPECT_EQ(calls.rows, (std::vector<std::string>{"a"}));
  ASSERT_NO_THROW(root_->Commit());
  EXPECT_FALSE(platform::GetFileStatus(instance_ + "/qrv4v2/file/upload/12/own.csv").exists);
}

TEST_F(CsvTest, ImportFailsForAnUnknownDatabaseOrAnUnreadableFile) {
  Upload("rows.csv", "a\n");
  Calls calls;
  EXPECT_EQ(ImportCSV("Nowhere", "upload", "rows.csv", 0, Record, &calls), -1);
  EXPECT_TRUE(calls.rows.empty());
  EXPECT_FALSE(RemovalQueued("rows.csv")) << "nothing else is done";

  EXPECT_EQ(ImportCSV(nullptr, "upload", "missing.csv", 0, Record, &calls), -1);
  EXPECT_TRUE(RemovalQueued("missing.csv")) << "the upload is removed all the same";
  EXPECT_EQ(ImportCSV(nullptr, "..", "rows.csv", 0, Record, &calls), -1);
  EXPECT_TRUE(calls.rows.empty());
}

// Counts the rows in the "Calendar" object of its database, which each
// intermediate commit writes and reloads.
int32_t CountInCalendar(CArgList&, void* data) {
  auto* root = static_cast<CGroupwareOffice*>(data);
  CScriptObject* calendar = root->GetObject("Calendar");
  calendar->SetPropertyInt("Rows", calendar->GetProperty("Rows").AsInt() + 1);
  return 0;
}

TEST_F(CsvTest, ImportCommitsANamedDatabaseEveryThousandRows) {
  NewRequest(true);
  std::string bytes;
  for (int i = 0; i < 2500; ++i) bytes += "r\n";
  Upload("big.csv", bytes);
  ASSERT_NE(root_->GetObject("Calendar"), nullptr);
  const uint32_t epoch = CObjectDatabase::GetDestroyEpoch();
  EXPECT_EQ(ImportCSV("Calendar", "upload", "big.csv", 0, CountInCalendar, root_.get()), 0);
  EXPECT_EQ(root_->GetObject("Calendar")->GetProperty("Rows").AsInt(), 2500);
  EXPECT_NE(CObjectDatabase::GetDestroyEpoch(), epoch) << "reloaded after a commit";
  // The request ends without its own commit: the file holds what the two
  // intermediate commits wrote.
  root_->CloseAll();
  CObjectDatabase calendar;
  ASSERT_TRUE(calendar.Open(InstanceDatabasePath(instance_, "Calendar"), CObjectDatabase::kModeReadOnly));
  EXPECT_EQ(calendar.GetRootObject("Calendar")->GetProperty("Rows").AsInt(), 2000);
}

}  // namespace
