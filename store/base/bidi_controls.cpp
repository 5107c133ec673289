/*
 * Each range of controls has a table indexed by the offset from its first code point, and the
 * yes/no test asks that same lookup, so test and names cannot disagree. The UTF-8 filter decodes
 * only three-byte sequences that begin with E2, drops those the lookup names and copies everything
 * else byte by byte.
 */
#include "store/base/bidi_controls.h"

namespace {

constexpr const char* kEmbeddings[] = {"LRE", "RLE", "PDF", "LRO", "RLO"};  // U+202A..U+202E
constexpr const char* kIsolates[] = {"LRI", "RLI", "FSI", "PDI"};          // U+2066..U+2069

}  // namespace

bool IsBidiControl(char32_t code_point) { return BidiControlName(code_point) != nullptr; }

const char* BidiControlName(char32_t code_point) {
  if (code_point >= 0x202A && code_point <= 0x202E) return kEmbeddings[code_point - 0x202A];
  if (code_point >= 0x2066 && code_point <= 0x2069) return kIsolates[code_point - 0x2066];
  return nullptr;
}

std::string WithoutBidiControls(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    // Every control is three bytes, E2 80 AA-AE or E2 81 A6-A9.
    if (static_cast<unsigned char>(utf8[i]) == 0xE2 && i + 2 < utf8.size()) {
      const auto second = static_cast<unsigned char>(utf8[i + 1]);
      const auto third = static_cast<unsigned char>(utf8[i + 2]);
      if (second >= 0x80 && second <= 0xBF && third >= 0x80 && third <= 0xBF) {
        // E2 supplies the fixed 0x2000; E2 80 AE gives 0x2000 | 0 << 6 | 0x2E = 0x202E.
        const char32_t code_point = 0x2000 | (char32_t{second} & 0x3F) << 6 | (third & 0x3F);
        if (IsBidiControl(code_point)) {
          // The loop's own increment passes the third byte.
          i += 2;
          continue;
        }
      }
    }
    out += utf8[i];
  }
  return out;
}
