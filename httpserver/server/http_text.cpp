/*
 * Rewrites and compares request text one byte at a time. The decoder gets its digits from
 * HexValue, which marks a non-digit with -1. Both case functions go through Lower, so they fold
 * the same letters A to Z and leave bytes above 0x7F alone.
 */
#include "httpserver/server/http_text.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

// The target is cleared before the source is read, so the source must not be a view of that same
// string.
bool DecodePercentEscapes(std::string* target, std::string_view source, bool plus_to_blank) {
  target->clear();
  target->reserve(source.size());
  bool well_formed = true;
  for (size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == '+' && plus_to_blank) {
      target->push_back(' ');
      continue;
    }
    if (c != '%') {
      target->push_back(c);
      continue;
    }
    if (i + 1 < source.size() && source[i + 1] == '%') {
      target->push_back('%');
      ++i;
      continue;
    }
    // Both digits must lie inside the source: in "a%4" the "%" is at 1, 1 + 2 < 3 fails, and the
    // "%" stays as text.
    int high = i + 2 < source.size() ? HexValue(source[i + 1]) : -1;
    if (high < 0) {
      well_formed = false;
      target->push_back('%');
      continue;
    }
    int low = HexValue(source[i + 2]);
    if (low < 0) well_formed = false;
    target->push_back(static_cast<char>(low < 0 ? high : high * 16 + low));
    // With the loop's own step this passes all three characters, even when the last was no digit.
    i += 2;
  }
  return well_formed;
}

std::string MakeCgiHeaderVariable(std::string_view header_name) {
  std::string variable = "HTTP_";
  for (char c : header_name) {
    if (c == '-') {
      variable.push_back('_');
    } else {
      variable.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    }
  }
  variable.push_back('=');
  return variable;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = Lower(c);
  return lower;
}
