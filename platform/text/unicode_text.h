// Character-level operations on UTF-16 text: case mapping, case-insensitive
// comparison, collation sort keys, the Japanese kana foldings used by search
// keys, digit tests and bounded wide formatting.
//
// Case and collation follow ICU's root locale. The kana foldings are tables
// of our own so that search keys never change with a library update.
#ifndef PLATFORM_TEXT_UNICODE_TEXT_H_
#define PLATFORM_TEXT_UNICODE_TEXT_H_

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::u16string ToUpper(std::u16string_view text);
std::u16string ToLower(std::u16string_view text);

// Negative, zero or positive, comparing the case-folded texts unit by unit.
int CompareNoCase(std::u16string_view a, std::u16string_view b);

// A byte key whose plain byte order (memcmp) is the root collation order of
// the texts. Keys of equal texts are equal.
std::string CollationSortKey(std::u16string_view text);

// Hiragana U+3041..U+3094 and U+309D..U+309E become the katakana 0x60 higher.
std::u16string HiraganaToKatakana(std::u16string_view text);

// Full-width katakana become half-width katakana; a voiced or semi-voiced
// katakana becomes its base followed by a separate half-width sound mark.
// The prolonged sound mark U+30FC becomes U+FF70 when it follows a katakana.
// Katakana without a half-width form (small ka, small ke, small wa) stay.
std::u16string FullwidthToHalfwidthKatakana(std::u16string_view text);

// The text without every unit that appears in `drop`.
std::u16string DropUnits(std::u16string_view text, std::u16string_view drop);

// A decimal digit of any script (Unicode general category Nd).
bool IsDigit(char16_t unit);

// printf-style formatting into at most `capacity` UTF-16 units (the
// terminator not counted). Conversions follow the wide printf of the original
// platform: %s takes a zero-terminated UTF-16 text, %S a zero-terminated byte
// text (taken as UTF-8), %c a UTF-16 unit, %C a byte; numbers and the flags,
// width, precision and length modifiers (h, l, ll, I64) are those of C.
// Returns the unit count written to `out`, or -1 when the result would not
// fit or the format is malformed; `out` is then unspecified.
int FormatUtf16V(std::u16string& out, size_t capacity, const char16_t* format, va_list args);

}  // namespace platform

#endif  // PLATFORM_TEXT_UNICODE_TEXT_H_
