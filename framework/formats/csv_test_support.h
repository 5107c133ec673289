// What the tests of the CSV reader and of the import share.
#ifndef FRAMEWORK_FORMATS_CSV_TEST_SUPPORT_H_
#define FRAMEWORK_FORMATS_CSV_TEST_SUPPORT_H_

#include <cstdint>
#include <string>

#include "framework/formats/arg_list.h"
#include "store/objects/u_string.h"

// A row as "field|field|...", line feeds shown as "\n".
inline std::string JoinedCsvRow(CArgList& row) {
  std::string out;
  int32_t position = 0;
  for (int32_t i = 0; i < row.GetCount(); ++i) {
    CUString field = CArgList::NextArg(row, position);
    if (i > 0) out += "|";
    for (const char* p = field.ToLocal(); *p != '\0'; ++p) {
      out += *p == '\n' ? "\\n" : std::string(1, *p);
    }
  }
  return out;
}

#endif  // FRAMEWORK_FORMATS_CSV_TEST_SUPPORT_H_
