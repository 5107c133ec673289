// Exact conversion between UTF-8 and UTF-16, for text that must come back
// unit for unit (stored records, the sync peers' strings): strict UTF-8 (no
// overlong form, no surrogate, nothing past U+10FFFF) and well-formed
// UTF-16 (every surrogate in a pair), with no replacement character ever
// made up. platform::TextEncoding converts for display and mail instead,
// where an ill-formed byte becomes U+FFFD.
#ifndef PLATFORM_TEXT_UTF8_H_
#define PLATFORM_TEXT_UTF8_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Calls `put(code_point)` for each character of strict UTF-8; false at the
// first ill-formed sequence (the characters before it were put).
template <class Put>
bool ForEachUtf8CodePoint(std::string_view text, Put put) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      put(static_cast<char32_t>(lead));
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t code = 0;
    uint32_t lowest = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1F, lowest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0F, lowest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07, lowest = 0x10000;
    } else {
      return false;
    }
    if (size - i - 1 < extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    put(static_cast<char32_t>(code));
    i += extra + 1;
  }
  return true;
}

inline bool IsStrictUtf8(std::string_view text) {
  return ForEachUtf8CodePoint(text, [](char32_t) {});
}

// Appends the UTF-16 units of strict UTF-8 to `out` (any string of
// char16_t, whatever its allocator); false at the first ill-formed
// sequence, `out` then holding the units before it.
template <class Units>
bool AppendUtf8AsUtf16(std::string_view text, Units& out) {
  return ForEachUtf8CodePoint(text, [&out](char32_t code) {
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  });
}

// The UTF-8 length of well-formed UTF-16, or -1 when it holds a lone
// surrogate (which UTF-8 cannot carry).
int64_t Utf8LengthOfUtf16(std::u16string_view text);
// Appends the UTF-8 of well-formed UTF-16 to `out`; false, with `out` as
// it was, for a lone surrogate.
bool AppendUtf16AsUtf8(std::u16string_view text, std::string& out);

}  // namespace platform

#endif  // PLATFORM_TEXT_UTF8_H_
