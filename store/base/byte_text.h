// Zero-terminated byte text in the locale's encoding, below the Unicode
// strings of the store: case-insensitive search and comparison with a fixed
// letter order, blank and digit tests, word splitting.
#ifndef STORE_BASE_BYTE_TEXT_H_
#define STORE_BASE_BYTE_TEXT_H_

#include <cstdint>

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

#endif  // STORE_BASE_BYTE_TEXT_H_
