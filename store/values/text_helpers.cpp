/*
 * Holds small text routines on plain C strings: comparing and searching without regard to ASCII
 * case, splitting, keyword lookup, URL decoding and finding a file extension. Searching and
 * comparing both rest on CompareCharNoCase, so they agree on which characters are equal. Nothing
 * here allocates a buffer for the caller; results are codes, positions or text written into memory
 * the caller supplies.
 */
#include "store/values/text_helpers.h"

#include <strings.h>

#include <cstring>

#include "platform/process/signals.h"
#include "store/objects/u_string.h"

namespace {

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char FoldLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A negative length means the text ends at its zero byte; null text has length 0 whatever was
// passed.
int32_t LengthOf(const char* text, int32_t length) {
  if (text == nullptr) return 0;
  return length < 0 ? static_cast<int32_t>(std::strlen(text)) : length;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Orders letters before all other characters: 'z' against '1' gives -1, and '1' against 'a' gives
// 1. Non-letters compare as unsigned bytes, so those above 127 come after the ASCII ones.
int CompareCharNoCase(char c, char d) {
  if (IsLetter(c)) return IsLetter(d) ? FoldLetter(c) - FoldLetter(d) : -1;
  if (IsLetter(d)) return 1;
  if (c == d) return 0;
  return static_cast<unsigned char>(c) < static_cast<unsigned char>(d) ? -1 : 1;
}

int32_t FindText(const char* text, const char* pattern, int32_t text_length,
                 int32_t pattern_length) {
  int32_t n = LengthOf(text, text_length);
  int32_t m = LengthOf(pattern, pattern_length);
  if (n == 0 || m == 0) return -1;
  // Stops where the pattern no longer fits, so text[i + j] stays within n. Looking for "BC" in
  // "abc" answers 1.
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
  if (n == 0 || m == 0) return 0;
  int32_t shorter = n < m ? n : m;
  for (int32_t i = 0; i < shorter; ++i) {
    int r = CompareCharNoCase(a[i], b[i]);
    if (r != 0) return r;
  }
  // Reached when the shorter text is a prefix of the longer: "ab" against "ABCD" gives -2.
  return n - m;
}

bool IsBlank(const char* text) {
  if (text == nullptr) return true;
  for (const char* p = text; *p != '\0'; ++p) {
    // The codes 9 to 13 are the tab, the line breaks and the other control spaces.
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

// Splits "  set  a b" into "set" and "a b"; only spaces separate. Either output may be null. Both
// are cleared before the text is read, so they must not overlap it, and each needs room for the
// whole text and its zero byte.
void SplitFirstWord(const char* text, char* word, char* rest) {
  if (word != nullptr) *word = '\0';
  if (rest != nullptr) *rest = '\0';
  if (text == nullptr) return;
  const char* p = text + CountLeadingSpaces(text);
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
  if (rest != nullptr) std::strcpy(rest, space + CountLeadingSpaces(space));
}

int32_t LookupKeyword(const KeywordEntry* table, const char* text, int32_t default_code,
                      int32_t max_entries) {
  if (table == nullptr || text == nullptr) return default_code;
  // A table ends at an entry with null text, and a negative max_entries leaves that as the only
  // limit. The first match wins, so order matters when entries overlap.
  for (int32_t i = 0; table[i].text != nullptr && (max_entries < 0 || i < max_entries); ++i) {
    const KeywordEntry& e = table[i];
    bool match = e.exact ? std::strcmp(e.text, text) == 0 : strcasecmp(e.text, text) == 0;
    if (match) return e.code;
  }
  return default_code;
}

// Decodes "%41+%%" to "A %". The output never gets ahead of the input, which is what makes
// decoding in place possible.
int UrlDecodeInPlace(char* text) {
  if (text == nullptr) return 0;
  char* out = text;
  const char* in = text;
  while (*in != '\0') {
    if (*in == '+') {
      *out++ = ' ';
      ++in;
    } else if (*in != '%') {
      *out++ = *in++;
    } else if (in[1] == '%') {
      *out++ = '%';
      in += 2;
    } else if (in[1] == '\0' || in[2] == '\0') {
      // Too short for an escape: kept with what follows.
      while (*in != '\0') *out++ = *in++;
    } else {
      // Both digits exist at this point, but either may be no hex digit: "%4G" gives the character
      // with code 4, and "%G1" gives a lone '%'. All three characters are consumed either way.
      int high = HexValue(in[1]);
      int low = HexValue(in[2]);
      if (high < 0) {
        *out++ = '%';
      } else {
        *out++ = static_cast<char>(low < 0 ? high : high * 16 + low);
      }
      in += 3;
    }
  }
  *out = '\0';
  return 0;
}

int GetExtension(const char* file_name, CUString& extension) {
  if (file_name == nullptr) return 0;
  // The last dot counts, so "a.tar.gz" gives "gz". A name without a dot or ending in one answers 0
  // and leaves extension untouched.
  const char* dot = std::strrchr(file_name, '.');
  if (dot == nullptr || dot[1] == '\0') return 0;
  extension.AssignLocal(dot + 1);
  return 1;
}

// Answers 1 unconditionally; its one effect is the broken-pipe setting.
int WinsockStartup() {
  platform::IgnoreBrokenPipe();
  return 1;
}
