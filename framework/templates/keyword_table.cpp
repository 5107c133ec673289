/*
 * Scans a keyword table in order and returns the code of the first match.
 */
#include "framework/templates/keyword_table.h"

#include <strings.h>

#include <cstring>

int32_t LookupKeyword(const KeywordEntry* table, const char* text, int32_t default_code,
                      int32_t max_entries) {
  if (table == nullptr || text == nullptr) return default_code;
  // Stops at the null entry even when max_entries is larger than the table.
  for (int32_t i = 0; table[i].text != nullptr && (max_entries < 0 || i < max_entries); ++i) {
    const KeywordEntry& e = table[i];
    bool match = e.exact ? std::strcmp(e.text, text) == 0 : strcasecmp(e.text, text) == 0;
    if (match) return e.code;
  }
  return default_code;
}

