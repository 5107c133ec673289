/*
 * Builds and frees length-prefixed UTF-16 strings, each in a single malloc block: four bytes of
 * length, the units, then a 0 unit. Callers hold a pointer past the prefix, so freeing and
 * measuring both step back four bytes first, and a pointer from any other source must not reach
 * them.
 */
#include "platform/text/ole_string.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace platform {

namespace {

// The byte length must fit its uint32 with room for the prefix and the end.
constexpr uint32_t kMaxUnits = (std::numeric_limits<uint32_t>::max() - 8) / 2;

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, uint32_t units) {
  // Keeps 4 + 2 * units + 2 within uint32, so the sum cannot wrap even where size_t has 32 bits.
  if (units > kMaxUnits) return nullptr;
  size_t bytes = static_cast<size_t>(units) * sizeof(OLECHAR);
  auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  uint32_t length = static_cast<uint32_t>(bytes);
  std::memcpy(block, &length, sizeof length);
  auto* units_at = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
  if (text != nullptr) {
    std::memcpy(units_at, text, bytes);
  } else {
    std::memset(units_at, 0, bytes);
  }
  units_at[units] = 0;
  return units_at;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  size_t units = std::char_traits<OLECHAR>::length(text);
  // Checked before the cast, which would cut a longer count to its low 32 bits.
  if (units > kMaxUnits) return nullptr;
  return SysAllocStringLen(text, static_cast<uint32_t>(units));
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  std::free(reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t));
}

uint32_t SysStringLen(BSTR text) {
  if (text == nullptr) return 0;
  uint32_t length = 0;
  std::memcpy(&length, reinterpret_cast<unsigned char*>(text) - sizeof(uint32_t), sizeof length);
  return length / sizeof(OLECHAR);
}

}  // namespace platform
