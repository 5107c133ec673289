#include "framework/formats/csv_formula.h"

namespace {

// A sign, digits, and a point with digits after it: what a spreadsheet
// reads as a number whichever mark it starts with.
template <typename Char>
bool IsPlainNumber(std::basic_string_view<Char> cell) {
  size_t i = 0;
  if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) ++i;
  const auto digits = [&cell, &i] {
    const size_t start = i;
    while (i < cell.size() && cell[i] >= '0' && cell[i] <= '9') ++i;
    return i > start;
  };
  if (!digits()) return false;
  if (i < cell.size() && cell[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  return i == cell.size();
}

template <typename Char>
bool FormulaLike(std::basic_string_view<Char> cell) {
  size_t quotes = 0;
  while (quotes < cell.size() && cell[quotes] == '\'') ++quotes;
  const std::basic_string_view<Char> rest = cell.substr(quotes);
  if (rest.empty()) return false;
  switch (rest[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
      return !IsPlainNumber(rest);
    default:
      return false;
  }
}

}  // namespace

bool IsFormulaLikeCell(std::string_view cell) { return FormulaLike(cell); }
bool IsFormulaLikeCell(std::u16string_view cell) { return FormulaLike(cell); }

std::string GuardCsvFormulas(std::string_view csv) {
  std::string out;
  out.reserve(csv.size() + csv.size() / 16);
  size_t i = 0;
  // A byte order mark is no part of the first cell.
  if (csv.substr(0, 3) == "\xEF\xBB\xBF") {
    out += csv.substr(0, 3);
    i = 3;
  }
  while (i <= csv.size()) {
    // One cell from here: quoted up to its closing quote (a doubled quote
    // is the field's own), else plain up to a comma or a line end.
    if (i < csv.size() && csv[i] == '"') {
      size_t end = i + 1;
      std::string cell;
      while (end < csv.size()) {
        if (csv[end] == '"') {
          if (end + 1 < csv.size() && csv[end + 1] == '"') {
            cell += '"';
            end += 2;
            continue;
          }
          break;
        }
        cell += csv[end++];
      }
      out += '"';
      if (IsFormulaLikeCell(cell)) out += '\'';
      out += csv.substr(i + 1, end - i - 1);
      i = end;
      // The closing quote and whatever follows it up to the cell's end.
      while (i < csv.size() && csv[i] != ',' && csv[i] != '\n' && csv[i] != '\r') out += csv[i++];
    } else {
      size_t end = i;
      while (end < csv.size() && csv[end] != ',' && csv[end] != '\n' && csv[end] != '\r') ++end;
      const std::string_view cell = csv.substr(i, end - i);
      if (IsFormulaLikeCell(cell)) out += '\'';
      out += cell;
      i = end;
    }
    if (i >= csv.size()) break;
    // The separator: a comma, or a line end (CR LF as one).
    out += csv[i];
    if (csv[i] == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') out += csv[++i];
    ++i;
  }
  return out;
}

bool HasCsvFormulaGuard(std::u16string_view cell) {
  return !cell.empty() && cell[0] == u'\'' && IsFormulaLikeCell(cell.substr(1));
}

void DropCsvFormulaGuard(std::u16string& cell) {
  if (HasCsvFormulaGuard(cell)) cell.erase(0, 1);
}
