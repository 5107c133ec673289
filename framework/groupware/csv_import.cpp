#include "framework/groupware/csv_import.h"

#include <string>

#include "framework/formats/csv_file.h"
#include "framework/formats/csv_row_checks.h"
#include "framework/groupware/groupware_office.h"
#include "store/objects/object_database.h"
#include "store/values/errors.h"

namespace {

// The import stops at this many refused rows.
constexpr int32_t kMaxRefusedRows = 100;
// Rows between two commits of an import into a named database.
constexpr int32_t kRowsPerCommit = 1000;
constexpr int kErrorCommitFailed = 403;

}  // namespace

void RefuseSemicolonSeparated(int32_t line, CErrors& errors) {
  CErrorItem* item = errors.AddNew();
  item->SetLine(line);
  item->SetCode(kErrorSemicolonSeparated);
  throw kErrorSemicolonSeparated;
}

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
  const std::string dir = directory ? directory : "";
  const std::string name = file_name ? file_name : "";
  // The uploaded file goes at the commit whatever becomes of the import;
  // split like the reader's name, so a file below a user's directory goes
  // as well.
  root->GetFileQueue().QueueRemoveParts(CCSVFile::SplitFileName(dir + "/" + name));

  CCSVFile& reader = root->GetCsvFile();
  reader.Close();
  reader.SetImportedCount(0);
  reader.SetFileName(dir + "/" + name);
  CErrors& errors = root->GetErrors();
  // A file cut off inside quotes would hand its callback a last field
  // holding every line after it: refused whole, before any row is stored.
  if (const int32_t cut = reader.FindUnterminatedRow(); cut != 0) {
    CErrorItem* item = errors.AddNew();
    item->SetLine(cut);
    item->SetCode(kErrorUnterminatedQuote);
    throw kErrorUnterminatedQuote;
  }
  // A file that cannot be read is a failed import, never an empty success.
  if (!reader.Open()) return -1;

  int32_t line = 0;
  int32_t refused = 0;
  int32_t accepted = 0;
  int32_t since_commit = 0;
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
    } else {
      reader.SetImportedCount(++accepted);
    }
    if (database && ++since_commit == kRowsPerCommit) {
      since_commit = 0;
      // A database the rows never opened for writing has nothing to keep.
      if (database->GetMode() > CObjectDatabase::kModeReadOnly &&
          !database->CommitAndReload(true)) {
        throw kErrorCommitFailed;
      }
    }
  }
  reader.Close();
  return refused;
}
