// The CSV import driver against a fresh instance: header rows, refusals,
// the upload's removal and the intermediate commits.
#include "framework/groupware/csv_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/cgi/request_parameters.h"
#include "framework/files/database_files.h"
#include "framework/formats/csv_file.h"
#include "framework/formats/csv_row_checks.h"
#include "framework/formats/csv_test_support.h"
#include "framework/formats/local_encoding.h"
#include "framework/groupware/groupware_office.h"
#include "framework/office/instance_setup.h"
#include "framework/request/cgi_application.h"
#include "platform/files/directory.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "store/base/scratch_dir.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/object_database.h"
#include "store/objects/u_string.h"
#include "store/time/time_zone.h"

namespace {

// Gives each test a fresh instance in a scratch directory and a root object that plays one
// request. The driver takes no root as an argument but asks GetRoot(), so a test uploads a file,
// calls the import and then reads the outcome off root_: its errors, its file queue, its reader's
// imported count.
class CsvImportTest : public ::testing::Test {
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
    // Upload writes straight into this directory, so it has to exist before a test starts.
    platform::MakeDirectory(instance_ + "/qrv4v2/file/upload");
    NewRequest(false);
  }
  // The root goes while the program object is still registered. The registration is then cleared
  // because program_ dies with the fixture and the global pointer would outlive it.
  void TearDown() override {
    root_.reset();
    ResetLocalEncoding();
    SetProgramObject(nullptr);
  }

  // Errors, file queue and reader belong to the root, so a new one starts without the previous
  // request's items, while the instance's files stay on disk. The old root is released first:
  // assigning directly would construct the second while the first still lived.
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
    while (walk->HasNext()) {
      rows.push_back(JoinedCsvRow(static_cast<CCsvRow*>(walk->Next())->GetFields()));
    }
    return rows;
  }
  // Looks only at the queue, not at the disk. The parts must be exactly "upload" and the name, so
  // a file queued from a directory below "upload" does not match.
  bool RemovalQueued(const std::string& file_name) {
    for (const CFileQueue::Entry& entry : root_->GetFileQueue().entries()) {
      if (entry.kind == CFileQueue::kRemove && entry.parts == CPathParts{"upload", file_name}) {
        return true;
      }
    }
    return false;
  }

  // Declared first, hence destroyed last: the members go in reverse order, so the root and the
  // program are gone before the directory they work in.
  ScratchDir scratch_;
  std::string instance_;
  CCgiApplication program_;
  std::unique_ptr<CGroupwareOffice> root_;
};

// What Record gets through `user_data`. `rows` holds each row handed over, the refused ones too.
struct Calls {
  std::vector<std::string> rows;
  int32_t refuse = 0;  // the code every row gets; 0 accepts
};

// The row is noted before the code is returned, so a test can tell a row that was refused from one
// that never arrived. Fields are joined by "|": a row of two empty fields reads "|".
int32_t Record(CArgList& row, void* data) {
  auto* calls = static_cast<Calls*>(data);
  calls->rows.push_back(JoinedCsvRow(row));
  return calls->refuse;
}

// A file cut off inside quotes reaches no callback: its row is named and
// the import is refused whole.
TEST_F(CsvImportTest, AFileThatEndsInsideQuotesIsRefusedBeforeAnyRow) {
  Upload("cut.csv", "a,\"one\r\ntwo\"\r\nb,c\r\n\"never closed\r\nd\r\n");
  Calls calls;
  int thrown = 0;
  try {
    ImportCSV(nullptr, "upload", "cut.csv", 0, Record, &calls);
  } catch (int code) {
    thrown = code;
  }
  EXPECT_EQ(thrown, kErrorUnterminatedQuote);
  EXPECT_TRUE(calls.rows.empty());
  ASSERT_EQ(root_->GetErrors().GetCount(), 1);
  auto* item = static_cast<CErrorItem*>(root_->GetErrors().GetEnumerator()->Next());
  EXPECT_EQ(item->line(), 3) << "rows are records: the quoted line break is none";
  EXPECT_EQ(item->code(), kErrorUnterminatedQuote);
}

TEST_F(CsvImportTest, ImportSkipsTheHeaderAndReportsRefusedLines) {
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

// Rows of nothing are no rows, yet keep their numbers, so a refusal names
// the line a spreadsheet shows; a format that gives them a meaning gets
// them. A first row of one column with semicolons refuses the file.
TEST_F(CsvImportTest, EmptyRowsAreNoRowsAndASemicolonFileIsRefused) {
  Upload("gaps.csv", ",,\nAnn,a\n\n,,,\nBo,b\n,\n");
  Calls calls;
  calls.refuse = 15110;
  EXPECT_EQ(ImportCSV(nullptr, "upload", "gaps.csv", 0, Record, &calls), 2);
  EXPECT_EQ(calls.rows, (std::vector<std::string>{"Ann|a", "Bo|b"}));
  CObjectEnumerator* walk = root_->GetErrors().GetEnumerator();
  EXPECT_EQ(static_cast<CErrorItem*>(walk->Next())->line(), 2);
  EXPECT_EQ(static_cast<CErrorItem*>(walk->Next())->line(), 5);

  NewRequest(false);
  Upload("gaps.csv", "A\n,\nB\n");
  Calls every;
  EXPECT_EQ(ImportCSV(nullptr, "upload", "gaps.csv", 0, Record, &every, CsvEmptyRows::kHandOn), 0);
  EXPECT_EQ(every.rows, (std::vector<std::string>{"A", "|", "B"}));

  for (const bool header : {false, true}) {
    NewRequest(false);
    Upload("semi.csv", ",,\nName;Mail\nAnn;a@example.com\n");
    Calls none;
    int thrown = 0;
    try {
      ImportCSV(nullptr, "upload", "semi.csv", header ? 1 : 0, Record, &none);
    } catch (int code) {
      thrown = code;
    }
    EXPECT_EQ(thrown, kErrorSemicolonSeparated);
    EXPECT_TRUE(none.rows.empty());
    ASSERT_EQ(root_->GetErrors().GetCount(), 1);
    EXPECT_EQ(static_cast<CErrorItem*>(root_->GetErrors().GetEnumerator()->Next())->line(), 2);
  }
  // One column is no semicolon file, nor is a semicolon inside a field of many.
  NewRequest(false);
  // Only the first row with content is checked for semicolons. Here that is the header, which
  // splits into two columns and passes.
  Upload("plain.csv", "Name,Memo\nAnn,\"one; two\"\nBo\n");
  Calls plain;
  EXPECT_EQ(ImportCSV(nullptr, "upload", "plain.csv", 1, Record, &plain), 0);
  EXPECT_EQ(plain.rows, (std::vector<std::string>{"Ann|one; two", "Bo"}));
}

TEST_F(CsvImportTest, ImportStopsAtTheHundredthRefusal) {
  std::string bytes;
  // More rows than the limit, so the break is visible: the 100th refusal is still recorded, then
  // the walk ends and rows 101 to 150 never reach the callback.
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

TEST_F(CsvImportTest, ImportRemovesAFileBelowAUserDirectory) {
  // RemovalQueued compares two parts only, so this test commits and looks at the disk instead.
  std::filesystem::create_directories(instance_ + "/qrv4v2/file/upload/12");
  ScratchDir::WriteAll(instance_ + "/qrv4v2/file/upload/12/own.csv", "a\n");
  Calls calls;
  EXPECT_EQ(ImportCSV(nullptr, "upload/12", "own.csv", 0, Record, &calls), 0);
  EXPECT_EQ(calls.rows, (std::vector<std::string>{"a"}));
  ASSERT_NO_THROW(root_->Commit());
  EXPECT_FALSE(platform::GetFileStatus(instance_ + "/qrv4v2/file/upload/12/own.csv").exists);
}

TEST_F(CsvImportTest, ImportFailsForAnUnknownDatabaseOrAnUnreadableFile) {
  Upload("rows.csv", "a\n");
  Calls calls;
  // The database is looked up before the file is touched, so an unknown name returns before
  // anything is queued.
  EXPECT_EQ(ImportCSV("Nowhere", "upload", "rows.csv", 0, Record, &calls), -1);
  EXPECT_TRUE(calls.rows.empty());
  EXPECT_FALSE(RemovalQueued("rows.csv")) << "nothing else is done";

  // The removal is queued before the reader tries to open the file, so even a failed open leaves
  // the entry.
  EXPECT_EQ(ImportCSV(nullptr, "upload", "missing.csv", 0, Record, &calls), -1);
  EXPECT_TRUE(RemovalQueued("missing.csv")) << "the upload is removed all the same";
  EXPECT_EQ(ImportCSV(nullptr, "..", "rows.csv", 0, Record, &calls), -1);
  EXPECT_TRUE(calls.rows.empty());
}

// Counts the rows in the "Calendar" object of its database, which each
// intermediate commit writes and reloads.
int32_t CountInCalendar(CArgList&, void* data) {
  // Here `user_data` is the root, and "Calendar" is fetched again for each row: a batch commit
  // reloads the database, so a pointer kept from an earlier row could dangle.
  auto* root = static_cast<CGroupwareOffice*>(data);
  CScriptObject* calendar = root->GetObject("Calendar");
  calendar->SetPropertyInt("Rows", calendar->GetProperty("Rows").AsInt() + 1);
  return 0;
}

TEST_F(CsvImportTest, ImportCommitsANamedDatabaseEveryThousandRows) {
  NewRequest(true);
  std::string bytes;
  for (int i = 0; i < 2500; ++i) bytes += "r\n";
  Upload("big.csv", bytes);
  // Fetched before the epoch is read, so that the change seen later falls within the import.
  ASSERT_NE(root_->GetObject("Calendar"), nullptr);
  const uint32_t epoch = CObjectDatabase::GetDestroyEpoch();
  // Commits fall after rows 1000 and 2000. The last 500 are committed after the loop, because a
  // batch has already been kept.
  EXPECT_EQ(ImportCSV("Calendar", "upload", "big.csv", 0, CountInCalendar, root_.get()), 0);
  EXPECT_EQ(root_->GetObject("Calendar")->GetProperty("Rows").AsInt(), 2500);
  EXPECT_NE(CObjectDatabase::GetDestroyEpoch(), epoch) << "reloaded after a commit";
  // The request ends without its own commit: once a batch was kept, the
  // import committed the rest itself, so the file holds every row.
  root_->CloseAll();
  // A separate database object reads the file itself, so it shows what was committed and not what
  // the request held in memory.
  CObjectDatabase calendar;
  ASSERT_TRUE(calendar.Open(InstanceDatabasePath(instance_, "Calendar"), CObjectDatabase::kModeReadOnly));
  EXPECT_EQ(calendar.GetRootObject("Calendar")->GetProperty("Rows").AsInt(), 2500);
}

// A check that refuses a row leaves every row unstored; a file whose rows
// all pass is stored whole, the database committed every thousand rows.
TEST_F(CsvImportTest, ABatchedImportChecksEveryRowBeforeItStoresAny) {
  NewRequest(true);
  std::string bytes;
  // "r0" stands in the header's place, so "r1700" is row 1701 and 2499 rows are left to import.
  for (int i = 0; i < 2500; ++i) bytes += "r" + std::to_string(i) + "\n";
  Upload("big.csv", bytes);
  ASSERT_NE(root_->GetObject("Calendar"), nullptr);
  // Refuses the one row "r1700" (line 1701 with the header row).
  const CsvRowCallback refuse_one = [](CArgList& row, void*) {
    return JoinedCsvRow(row) == "r1700" ? 15215 : 0;
  };
  // Reports a failure if the second walk starts although the check refused a row.
  const CsvRowCallback never = [](CArgList&, void*) -> int32_t {
    ADD_FAILURE() << "a row was stored";
    return 0;
  };
  EXPECT_EQ(ImportCSVInBatches("Calendar", "upload", "big.csv", 1, {refuse_one, never, nullptr}), 1);
  ASSERT_EQ(root_->GetErrors().GetCount(), 1);
  auto* item = static_cast<CErrorItem*>(root_->GetErrors().GetEnumerator()->Next());
  EXPECT_EQ(item->line(), 1701);
  EXPECT_EQ(item->code(), 15215);
  // The checking walk does not count accepted rows, so the 2498 that passed leave the imported
  // count at 0.
  EXPECT_EQ(root_->GetCsvFile().GetImportedCount(), 0);

  Upload("big.csv", bytes);
  const CsvRowCallback pass = [](CArgList&, void*) { return 0; };
  // Same request, so the earlier refusal is still in the error list. The result is 0 all the same,
  // as each walk counts its own refusals. Batches end at 1000 and 2000 stored rows, leaving a tail
  // of 499.
  EXPECT_EQ(ImportCSVInBatches("Calendar", "upload", "big.csv", 1,
                               {pass, CountInCalendar, root_.get()}),
            0);
  EXPECT_EQ(root_->GetObject("Calendar")->GetProperty("Rows").AsInt(), 2499);
  EXPECT_EQ(root_->GetCsvFile().GetImportedCount(), 2499);
  root_->CloseAll();
  CObjectDatabase calendar;
  ASSERT_TRUE(calendar.Open(InstanceDatabasePath(instance_, "Calendar"), CObjectDatabase::kModeReadOnly));
  EXPECT_EQ(calendar.GetRootObject("Calendar")->GetProperty("Rows").AsInt(), 2499)
      << "every batch, the last one's tail too, committed before the request's own commit";
}

// A batch that cannot be committed after others were: the answer says how
// many rows the committed batches hold, never that nothing was kept.
int32_t CountAndCutAt1500(CArgList& row, void* data) {
  CountInCalendar(row, data);
  auto* root = static_cast<CGroupwareOffice*>(data);
  // Writes are cut halfway through the second batch: the commit at row 1000 has succeeded, and the
  // one at row 2000 is the first to fail.
  if (root->GetObject("Calendar")->GetProperty("Rows").AsInt() == 1500) platform::SetWriteCut(0);
  return 0;
}

TEST_F(CsvImportTest, AFailedBatchAfterCommittedOnesSaysWhatWasKept) {
  NewRequest(true);
  std::string bytes;
  for (int i = 0; i < 2500; ++i) bytes += "r\n";
  Upload("big.csv", bytes);
  ASSERT_NE(root_->GetObject("Calendar"), nullptr);
  int code = 0;
  try {
    // By row 2000 the reader's count has risen to 2000. The failed commit sets it back to the 1000
    // rows already kept, and since that is not 0 the code is 403 whatever the cause.
    ImportCSV("Calendar", "upload", "big.csv", 0, CountAndCutAt1500, root_.get());
  } catch (int thrown) {
    code = thrown;
  }
  // Undone at once, since TearDown does not reset it and later writes would still be cut.
  platform::SetWriteCut(-1);
  EXPECT_EQ(code, 403) << "not 103: the first batch was kept";
  EXPECT_EQ(root_->GetCsvFile().GetImportedCount(), 1000);
  root_->CloseAll();
  CFilePaths paths(instance_ + "/");
  CDatabaseFiles files(paths);
  CObjectDatabase calendar;
  ASSERT_EQ(files.OpenDatabaseFile(calendar, InstanceDatabasePath(instance_, "Calendar").c_str(),
                                   kOpenReadOnly, 0, nullptr, true),
            1);
  // Neither 1500 nor 2000: nothing of the failed batch shows in the file.
  EXPECT_EQ(calendar.GetRootObject("Calendar")->GetProperty("Rows").AsInt(), 1000);
}

}  // namespace
