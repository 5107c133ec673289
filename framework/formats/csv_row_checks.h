// What the CSV imports tell about a row before a module sees it: a row of
// nothing but separators (",,,,," as spreadsheets leave below their data)
// is no row, and a first row that reads as one column holding semicolons
// is a file separated by semicolons (as spreadsheets write where the comma
// is the decimal mark), which read by commas would make one record of
// every line.
#ifndef FRAMEWORK_FORMATS_CSV_ROW_CHECKS_H_
#define FRAMEWORK_FORMATS_CSV_ROW_CHECKS_H_

#include <cstdint>

#include "framework/formats/arg_list.h"
#include "framework/formats/formats_errors.h"

// Whether no field of the row holds anything (a blank is something: a
// blank name is the module's to refuse). A row without fields is empty too.
bool IsEmptyCsvRow(const CArgList& row);

// Whether the row is one field that holds a semicolon.
bool ReadsAsSemicolonSeparated(const CArgList& row);

#endif  // FRAMEWORK_FORMATS_CSV_ROW_CHECKS_H_
