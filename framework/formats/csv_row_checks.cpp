/*
 * Judges a row by its already split fields, leaving it unchanged.
 */
#include "framework/formats/csv_row_checks.h"

bool IsEmptyCsvRow(const CArgList& row) {
  int32_t position = 0;
  while (position < row.GetCount()) {
    if (!CArgList::NextArg(row, position).IsEmpty()) return false;
  }
  return true;
}

bool ReadsAsSemicolonSeparated(const CArgList& row) {
  // Split at commas, "a;b,c" gives two fields and fails here.
  if (row.GetCount() != 1) return false;
  int32_t position = 0;
  return CArgList::NextArg(row, position).text().find(u';') != std::u16string_view::npos;
}
