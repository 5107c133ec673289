// Small functions on zero-terminated byte text in the locale's encoding:
// case-insensitive search and comparison with a fixed letter order, blank
// and digit tests, keyword tables, word splitting, URL decoding and file-name
// extensions; and the once-per-process start of the socket layer.
#ifndef STORE_VALUES_TEXT_HELPERS_H_
#define STORE_VALUES_TEXT_HELPERS_H_

#include <cstdint>

class CUString;

// Letters fold case and sort before every other byte; other bytes compare by
// their unsigned values.
int CompareCharNoCase(char c, char d);
// Position of the pattern in the text; -1 when absent or either length is 0.
// A negative length means "up to the terminator".
int32_t FindText(const char* text, const char* pattern, int32_t text_length,
                 int32_t pattern_length);
int CompareTextNoCase(const char* a, const char* b, int32_t length_a, int32_t length_b);
bool IsBlank(const char* text);
bool IsDigits(const char* text);
int32_t CountLeadingSpaces(const char* text);
// Splits off the first space-delimited word. `word` and `rest`, when given,
// must each hold strlen(text) + 1 bytes.
void SplitFirstWord(const char* text, char* word, char* rest);

struct KeywordEntry {
  const char* text;  // null ends the table
  int32_t code;
  bool exact;        // match only the identical text, not ignoring case
};
int32_t LookupKeyword(const KeywordEntry* table, const char* text, int32_t default_code,
                      int32_t max_entries);

// Decodes "+" and "%xx" of a query or form value over the text itself.
int UrlDecodeInPlace(char* text);
// 1 and the text after the last "." when there is one with something after it.
int GetExtension(const char* file_name, CUString& extension);
// 1 once the socket layer is usable.
int WinsockStartup();

#endif  // STORE_VALUES_TEXT_HELPERS_H_
