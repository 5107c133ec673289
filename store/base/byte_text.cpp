/*
 * Search and comparison share one character order and one length helper, so null and negative
 * lengths mean the same to both. The blank, digit and word functions take no length and walk to
 * the terminator instead.
 */
#include "store/base/byte_text.h"

#include <cstring>

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char FoldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

int32_t LengthOf(const char* text, int32_t length) {
  // Null gives 0 even with a positive length, so the callers' test for 0 keeps them from reading
  // through it.
  if (text == nullptr) return 0;
  return length < 0 ? static_cast<int32_t>(std::strlen(text)) : length;
}

}  // namespace

int CompareCharNoCase(char c, char d) {
  // Two letters give the distance between their upper-case forms, so the result can exceed 1: 'a'
  // against 'D' is 65 - 68 = -3. Callers may rely only on the sign.
  if (IsLetter(c)) return IsLetter(d) ? FoldLetter(c) - FoldLetter(d) : -1;
  if (IsLetter(d)) return 1;
  if (c == d) return 0;
  // Plain char may be signed, which would put 0xE0 before '1'.
  return static_cast<unsigned char>(c) < static_cast<unsigned char>(d) ? -1 : 1;
}

int32_t FindText(const char* text, const char* pattern, int32_t text_length,
                 int32_t pattern_length) {
  int32_t n = LengthOf(text, text_length);
  int32_t m = LengthOf(pattern, pattern_length);
  if (n == 0 || m == 0) return -1;
  // A pattern longer than the text never enters the loop.
  for (int32_t i = 0; i + m <= n; ++i) {
    int32_t j = 0;
    while (j < m && CompareCharNoCase(text[i + j], pattern[j]) == 0) ++j;
    if (j == m) return i;
  }
  return -1;
}

int CompareTextNoCase(const char* a, const char* b, int32_t length_a, int32_t length_b) {
  int32_t n = LengthOf(a, length_a);
  int32_t m = LengthOf(b, length_b);
  // An empty or null side gives 0 whatever the other holds, so 0 alone does not prove the texts
  // equal.
  if (n == 0 || m == 0) return 0;
  int32_t shorter = n < m ? n : m;
  for (int32_t i = 0; i < shorter; ++i) {
    int r = CompareCharNoCase(a[i], b[i]);
    if (r != 0) return r;
  }
  return n - m;
}

bool IsBlank(const char* text) {
  if (text == nullptr) return true;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != ' ' && (*p < 9 || *p > 13)) return false;
  }
  return true;
}

bool IsDigits(const char* text) {
  if (text == nullptr || *text == '\0') return false;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

int32_t CountLeadingSpaces(const char* text) {
  int32_t n = 0;
  while (text != nullptr && text[n] == ' ') ++n;
  return n;
}

void SplitFirstWord(const char* text, char* word, char* rest) {
  if (word != nullptr) *word = '\0';
  if (rest != nullptr) *rest = '\0';
  if (text == nullptr) return;
  const char* p = text + CountLeadingSpaces(text);
  // Both outputs are already empty strings here, which is the result for blank text.
  if (*p == '\0') return;
  const char* space = std::strchr(p, ' ');
  if (space == nullptr) {
    if (word != nullptr) std::strcpy(word, p);
    return;
  }
  if (word != nullptr) {
    std::memcpy(word, p, static_cast<size_t>(space - p));
    word[space - p] = '\0';
  }
  // Only the spaces between the first word and the next are skipped; later runs and trailing
  // spaces stay in the rest.
  if (rest != nullptr) std::strcpy(rest, space + CountLeadingSpaces(space));
}
