/*
 * Measures and writes the UTF-8 form of UTF-16 text, one character at a time. Both functions pair
 * surrogates alike and refuse a lone one, so a length of 0 or more is the number of bytes the
 * append adds.
 */
#include "platform/text/utf8.h"

namespace platform {
namespace {

bool IsLead(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrail(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

int64_t Utf8LengthOfUtf16(std::u16string_view text) {
  int64_t length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0x80) {
      length += 1;
    } else if (unit < 0x800) {
      length += 2;
    } else if (IsLead(unit) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      length += 4;
      // The trail unit is already counted in the four bytes; visited again, it would look like a
      // lone surrogate.
      ++i;
    } else if (IsLead(unit) || IsTrail(unit)) {
      return -1;
    } else {
      length += 3;
    }
  }
  return length;
}

bool AppendUtf16AsUtf8(std::u16string_view text, std::string& out) {
  const size_t kept = out.size();
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t code = text[i];
    if (IsLead(text[i]) && i + 1 < text.size() && IsTrail(text[i + 1])) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (IsLead(text[i]) || IsTrail(text[i])) {
      // Characters before the bad unit are already appended, so cutting back to the old size
      // restores the caller's text.
      out.resize(kept);
      return false;
    }
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | code >> 6));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | code >> 12));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | code >> 18));
      out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }
  return true;
}

}  // namespace platform
