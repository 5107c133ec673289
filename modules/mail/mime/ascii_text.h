// ASCII case folding for the names mail compares without regard to case
// (charsets, header names, zones, months). Bytes past ASCII are compared as
// they are: these names are ASCII, and a locale's folding must not apply.
#ifndef MODULES_MAIL_MIME_ASCII_TEXT_H_
#define MODULES_MAIL_MIME_ASCII_TEXT_H_

#include <algorithm>
#include <string_view>

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

#endif  // MODULES_MAIL_MIME_ASCII_TEXT_H_
