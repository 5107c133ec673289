// ISO-2022-JP read as mail writers send it. ICU's ISO-2022-JP converter
// follows the letter of RFC 1468: it turns an empty segment (an escape
// sequence straight followed by another, which many writers emit) into
// U+FFFD, and it knows neither the half-width kana of JIS X 0201 nor the
// NEC and IBM rows that Windows puts into its ISO-2022-JP. This reader
// takes the text apart itself: ASCII and JIS X 0201 Roman directly, kana
// (ESC ( I, or SO/SI) directly, and each run of JIS X 0208 pairs through
// CP932, whose bytes they map onto arithmetically and which holds those
// rows. Empty segments are nothing; a text may end in any mode.
#ifndef PLATFORM_TEXT_ISO2022JP_DECODER_H_
#define PLATFORM_TEXT_ISO2022JP_DECODER_H_

#include <string>
#include <string_view>

namespace platform {

enum class Iso2022JpResult {
  kDecoded,     // `out` holds the text
  kInvalid,     // a byte that no mode allows (only when not replacing)
  kUnknown,     // an escape sequence of another ISO-2022 set (JIS X 0212 ...)
};

// With `replacing`, every invalid byte or pair becomes one U+FFFD and the
// answer is kDecoded or kUnknown.
Iso2022JpResult DecodeIso2022Jp(std::string_view bytes, bool replacing, std::u16string* out);

}  // namespace platform

#endif  // PLATFORM_TEXT_ISO2022JP_DECODER_H_
