// The guard against formulas in the CSV files the system writes: a cell
// that a spreadsheet would run as a formula (it begins with "=", "+", "-",
// "@", a tab or a carriage return and is not a plain number such as "-5"
// or "3.5") goes out with a "'" before it, which spreadsheets take as
// "this is text"; so "+81-3-1234" is written "'+81-3-1234". Imports drop
// that one "'" again, so a file exported and imported back keeps its texts.
//
// Leading "'"s do not count when a cell is judged, so the two directions
// undo each other for every text: "'=x" is written "''=x" and read back
// as "'=x", while "'-5" and "'x" are written and read as they are.
#ifndef FRAMEWORK_FORMATS_CSV_FORMULA_H_
#define FRAMEWORK_FORMATS_CSV_FORMULA_H_

#include <string>
#include <string_view>

// Whether a cell's text, written as it is, could start a formula.
bool IsFormulaLikeCell(std::string_view cell);
bool IsFormulaLikeCell(std::u16string_view cell);

// The CSV text (records ending in CR LF or LF, fields quoted or plain, a
// quoted field holding line breaks) with the guard put before every
// formula-like cell; inside quotes when the cell is quoted. The text's
// encoding must keep ASCII bytes for themselves (UTF-8, Shift_JIS, EUC-JP,
// ISO-8859-1 all do).
std::string GuardCsvFormulas(std::string_view csv);

// Drops the guard from a cell read from a file: the first "'" of a cell
// that, without its leading "'"s, is formula-like.
void DropCsvFormulaGuard(std::u16string& cell);
// Whether the cell begins with that guard.
bool HasCsvFormulaGuard(std::u16string_view cell);

#endif  // FRAMEWORK_FORMATS_CSV_FORMULA_H_
