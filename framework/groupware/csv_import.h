// ImportCSV, the import driver that the modules' CSV imports share: it
// reads an uploaded file through the root object's "CSVFile" reader
// (framework/formats/csv_file.h) and hands each row to the module.
#ifndef FRAMEWORK_GROUPWARE_CSV_IMPORT_H_
#define FRAMEWORK_GROUPWARE_CSV_IMPORT_H_

#include <cstdint>

#include "framework/formats/arg_list.h"
#include "framework/groupware/groupware_errors.h"

// A module's handler of one row: 0 accepts it, anything else is the error
// code of a refused row.
using CsvRowCallback = int32_t (*)(CArgList& row, void* user_data);

class CErrors;

// Refuses a file separated by semicolons, whose first row that is not empty
// (the header included) reads as one column holding them
// (ReadsAsSemicolonSeparated): an item of `errors` names that line and
// kErrorSemicolonSeparated is thrown, before any row is kept.
[[noreturn]] void RefuseSemicolonSeparated(int32_t line, CErrors& errors);

// Imports the stored file "directory/file_name" through the root object's
// "CSVFile": every row (after the first when `header_row` is not 0) goes
// to the callback, but a row with nothing in any field, which is no row;
// each refusal becomes an item of the root's "Errors"
// with its line (counted from 1, the header included) and code, and the
// 100th ends the import. With a database name, that database is committed
// and reloaded after every 1000 rows handed to the callback, and once one
// such batch is kept, after the last row too; a batch that fails to commit
// throws 403 with the imported count at the rows the kept batches hold
// (103, nothing kept, only for the first batch on a full disk). The file is
// queued for removal at the request's commit in every case but the first.
// A file that ends inside a quoted field is refused before any row goes to
// the callback: an item of "Errors" names the row the field begins in, and
// kErrorUnterminatedQuote is thrown; so is a file separated by semicolons
// (RefuseSemicolonSeparated on its first row that is not empty).
// Result: the number of refused rows; -1 when the database name names no
// database (nothing else is done) or the file cannot be opened. The rows
// the callback accepted are the reader's imported count.
// What the driver makes of a row with nothing in any field: no row of the
// data, or, in a file whose own format gives it a meaning (the sections
// of a workflow form's file), a row like any other.
enum class CsvEmptyRows { kSkip, kHandOn };

int32_t ImportCSV(const char* database_name, const char* directory, const char* file_name,
                  int32_t header_row, CsvRowCallback callback, void* user_data,
                  CsvEmptyRows empty_rows = CsvEmptyRows::kSkip);

// An import that keeps no more than a batch of rows in memory, whatever
// the file's size: `check` reads every row first and refuses one as the
// store would, storing nothing; when it refused any, the refusals are
// the result (each an item of "Errors", as above) and nothing is stored.
// Otherwise `store` stores every row, the database named being committed
// and reloaded after every 1000 rows (a refusal there is recorded as
// above, and the rows before it stay). `store` may keep no pointer to an
// object of that database from one row to the next. The result as above.
struct CsvImportRows {
  CsvRowCallback check = nullptr;
  CsvRowCallback store = nullptr;
  void* user_data = nullptr;
};
int32_t ImportCSVInBatches(const char* database_name, const char* directory,
                           const char* file_name, int32_t header_row, const CsvImportRows& rows);

#endif  // FRAMEWORK_GROUPWARE_CSV_IMPORT_H_
