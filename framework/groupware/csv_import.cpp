#include "framework/groupware/csv_import.h"

#include <string>

#include "framework/files/database_files.h"
#include "framework/formats/csv_file.h"
#include "framework/formats/csv_row_checks.h"
#include "framework/groupware/groupware_office.h"
#include "framework/request/request_errors.h"
#include "platform/files/file_error.h"
#include "store/objects/object_database.h"
#include "store/values/errors.h"

namespace {

// The import stops at this many refused rows.
constexpr int32_t kMaxRefusedRows = 100;
// Rows between two commits of an import into a named database.
constexpr int32_t kRowsPerCommit = 1000;

}  // namespace

void RefuseSemicolonSeparated(int32_t line, CErrors& errors) {
  CErrorItem* item = errors.AddNew();
  item->SetLine(line);
  item->SetCode(kErrorSemicolonSeparated);
  throw kErrorSemicolonSeparated;
}

namespace {

// The reader at the file's first row, the file queued for removal at the
// commit; false when the file cannot be read. Throws kErrorUnterminatedQuote.
bool OpenImportFile(CGroupwareOffice& root, const char* directory, const char* file_name) {
  const std::string dir = directory ? directory : "";
  const std::string name = file_name ? file_name : "";
  // The uploaded file goes at the commit whatever becomes of the import;
  // split like the reader's name, so a file below a user's directory goes
  // as well.
  root.GetFileQueue().QueueRemoveParts(CCSVFile::SplitFileName(dir + "/" + name));

  CCSVFile& reader = root.GetCsvFile();
  reader.Close();
  reader.SetImportedCount(0);
  reader.SetFileName(dir + "/" + name);
  // A file cut off inside quotes would hand its callback a last field
  // holding every line after it: refused whole, before any row is stored.
  if (const int32_t cut = reader.FindUnterminatedRow(); cut != 0) {
    CErrorItem* item = root.GetErrors().AddNew();
    item->SetLine(cut);
    item->SetCode(kErrorUnterminatedQuote);
    throw kErrorUnterminatedQuote;
  }
  // A file that cannot be read is a failed import, never an empty success.
  return reader.Open();
}

// Commits the rows stored since the last batch; a failure says how many
// rows the batches before it keep: 103 (nothing kept) only before any was.
void CommitBatch(CCSVFile& reader, CObjectDatabase& database, int32_t accepted,
                 int32_t& committed) {
  // A database the rows never opened for writing has nothing to keep.
  if (database.GetMode() <= CObjectDatabase::kModeReadOnly) return;
  if (!database.CommitAndReload(true)) {
    reader.SetImportedCount(committed);
    throw committed == 0 && database.GetCommitFailureCause() == platform::kFileErrorDiskFull
        ? kErrorDiskFull
        : kErrorCommitFailed;
  }
  committed = accepted;
}

// One walk over the rows from the reader's place: each goes to the
// callback, a refusal becomes an item of "Errors" (the 100th ends the
// walk); accepted rows count as imported when `counts`; with a database,
// it is committed and reloaded every kRowsPerCommit rows. The refusals.
int32_t WalkRows(CGroupwareOffice& root, int32_t header_row, CsvRowCallback callback,
                 void* user_data, CObjectDatabase* database, bool counts,
                 CsvEmptyRows empty_rows) {
  CCSVFile& reader = root.GetCsvFile();
  CErrors& errors = root.GetErrors();
  int32_t line = 0;
  int32_t refused = 0;
  int32_t accepted = 0;
  int32_t since_commit = 0;
  // The rows the batches committed so far hold whatever becomes of the
  // rest: a failure after them says how many they were.
  int32_t committed = 0;
  bool separator_checked = false;
  while (reader.HasNextRow()) {
    CCsvRow& row = reader.NextRow();
    ++line;
    // Rows keep their numbers in the file, empty ones included.
    const bool empty = IsEmptyCsvRow(row.GetFields());
    if (empty && empty_rows == CsvEmptyRows::kSkip) continue;
    if (!separator_checked && !empty) {
      separator_checked = true;
      if (ReadsAsSemicolonSeparated(row.GetFields())) RefuseSemicolonSeparated(line, errors);
    }
    if (line == 1 && header_row != 0) continue;
    const int32_t code = callback(row.GetFields(), user_data);
    if (code != 0) {
      CErrorItem* item = errors.AddNew();
      item->SetLine(line);
      item->SetCode(code);
      if (++refused == kMaxRefusedRows) break;
    } else if (counts) {
      reader.SetImportedCount(++accepted);
    }
    if (database && ++since_commit == kRowsPerCommit) {
      since_commit = 0;
      CommitBatch(reader, *database, accepted, committed);
    }
  }
  // Once a batch is kept the rest of the rows are committed here too, so
  // that the request's own commit, which answers 103 as "nothing kept",
  // has nothing of the import left to refuse.
  if (database && committed > 0 && since_commit > 0) {
    CommitBatch(reader, *database, accepted, committed);
  }
  return refused;
}

}  // namespace

int32_t ImportCSV(const char* database_name, const char* directory, const char* file_name,
                  int32_t header_row, CsvRowCallback callback, void* user_data,
                  CsvEmptyRows empty_rows) {
  auto* root = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!root || !callback) return -1;
  CObjectDatabase* database = nullptr;
  if (database_name) {
    database = root->GetDatabase(database_name);
    if (!database) return -1;
  }
  if (!OpenImportFile(*root, directory, file_name)) return -1;
  const int32_t refused = WalkRows(*root, header_row, callback, user_data, database, true, empty_rows);
  root->GetCsvFile().Close();
  return refused;
}

int32_t ImportCSVInBatches(const char* database_name, const char* directory,
                           const char* file_name, int32_t header_row, const CsvImportRows& rows) {
  auto* root = dynamic_cast<CGroupwareOffice*>(GetRoot());
  if (!root || !rows.check || !rows.store || !database_name) return -1;
  CObjectDatabase* database = root->GetDatabase(database_name);
  if (!database) return -1;
  if (!OpenImportFile(*root, directory, file_name)) return -1;
  CCSVFile& reader = root->GetCsvFile();
  int32_t refused = WalkRows(*root, header_row, rows.check, rows.user_data, nullptr, false,
                             CsvEmptyRows::kSkip);
  if (refused == 0) {
    // The rows again from the first, to be stored.
    reader.Close();
    if (!reader.Open()) return -1;
    refused = WalkRows(*root, header_row, rows.store, rows.user_data, database, true,
                       CsvEmptyRows::kSkip);
  }
  reader.Close();
  return refused;
}
