// The keyword tables of the template language (condition operators, format
// options): a text looked up to its code, each entry with or without regard
// to case.
#ifndef FRAMEWORK_TEMPLATES_KEYWORD_TABLE_H_
#define FRAMEWORK_TEMPLATES_KEYWORD_TABLE_H_

#include <cstdint>

struct KeywordEntry {
  const char* text;  // null ends the table
  int32_t code;
  bool exact;        // match only the identical text, not ignoring case
};
// The code of the first of at most `max_entries` entries (negative: all)
// that matches the text; `default_code` when none does.
int32_t LookupKeyword(const KeywordEntry* table, const char* text, int32_t default_code,
                      int32_t max_entries);

#endif  // FRAMEWORK_TEMPLATES_KEYWORD_TABLE_H_
