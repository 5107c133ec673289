/*
 * The two conversions read as much of a number as the text starts with and ignore the rest, while
 * the two tests demand that every byte within the given length fits. The conversions stop at the
 * terminator; the tests go by length alone, so their text needs no terminator. Null gives zero or
 * false.
 */
#include "store/base/number_text.h"

#include <cstdlib>
#include <limits>
#include <string>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int32_t Atol(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (IsSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; IsDigit(*p); ++p) {
    // Digits past the limit are read but no longer added. The value therefore stays at or below
    // 21474836489, far inside int64, yet remains large enough for the clamps below to act.
    if (value <= kLimit) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

double Atof(const char* text) {
  if (text == nullptr) return 0.0;
  const char* p = text;
  while (IsSpace(*p)) ++p;
  const char* start = p;
  if (*p == '-' || *p == '+') ++p;
  const char* digits = p;
  while (IsDigit(*p)) ++p;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p;
  }
  // Without a digit on either side of the point there is no number: this catches "", "-", "abc"
  // and ".".
  if (p == digits || (p == digits + 1 && *digits == '.')) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* exponent = p + 1;
    if (*exponent == '-' || *exponent == '+') ++exponent;
    // An exponent counts only if it has a digit; otherwise p stays before the "e", and "1e+" is
    // read as 1.
    if (IsDigit(*exponent)) {
      p = exponent;
      while (IsDigit(*p)) ++p;
    }
  }
  // Only the plain decimal form reaches strtod, which reads "." in the C locale.
  std::string number(start, p);
  return std::strtod(number.c_str(), nullptr);
}

bool IsIntegerText(const char* text, int length) {
  if (text == nullptr || length <= 0) return false;
  int i = 0;
  // Zero needs its own case because the first digit must otherwise be 1 to 9, which also refuses
  // "-0" and "007".
  if (length == 1 && text[0] == '0') return true;
  if (text[0] == '-') i = 1;
  if (i >= length || text[i] < '1' || text[i] > '9') return false;
  int digits = 0;
  for (; i < length; ++i, ++digits) {
    if (!IsDigit(text[i])) return false;
  }
  // Nine digits always fit int32, so an accepted text converts without clamping; some ten-digit
  // values would fit but are refused too.
  return digits <= 9;
}

bool IsDecimalText(const char* text, int length) {
  if (text == nullptr || length <= 0) return false;
  if (length == 1 && text[0] == '0') return true;
  int i = 0;
  int counted = 0;  // digits and points, a leading minus sign or point not counted
  if (text[0] == '-') {
    i = 1;
  } else if (text[0] == '.') {
    i = 1;
    if (i >= length || !IsDigit(text[i])) return false;
    for (; i < length; ++i, ++counted) {
      if (!IsDigit(text[i])) return false;
    }
    return counted <= 14;
  }
  // A digit must follow the minus sign, so "-.5" is refused while ".5" was accepted above.
  if (i >= length || !IsDigit(text[i])) return false;
  if (text[i] == '0') {
    // A lone 0 is allowed only just before the point.
    if (i + 1 >= length || text[i + 1] != '.') return false;
  }
  for (; i < length && IsDigit(text[i]); ++i) ++counted;
  if (i < length) {
    if (text[i] != '.') return false;
    ++i;
    // The point uses up one of the 14 places: "1234567890123.4" counts 13 + 1 + 1 = 15 and fails.
    ++counted;
    if (i >= length || !IsDigit(text[i])) return false;
    for (; i < length; ++i, ++counted) {
      if (!IsDigit(text[i])) return false;
    }
  }
  return counted <= 14;
}
