#include "store/base/bidi_controls.h"

#include <gtest/gtest.h>

namespace {

TEST(BidiControls, NamesTheControlsAndDropsThemFromUtf8) {
  EXPECT_STREQ(BidiControlName(0x202E), "RLO");
  EXPECT_STREQ(BidiControlName(0x202A), "LRE");
  EXPECT_STREQ(BidiControlName(0x2066), "LRI");
  EXPECT_STREQ(BidiControlName(0x2069), "PDI");
  for (const char32_t other : {0x2029u, 0x202Fu, 0x2065u, 0x206Au, 0x200Fu, 0x41u}) {
    EXPECT_FALSE(IsBidiControl(other)) << std::hex << static_cast<uint32_t>(other);
  }
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe"},
      {"\xE2\x81\xA6" "a\xE2\x81\xA9\xE2\x80\xAA", "a"},
      // Neighbours of the controls and other three-byte characters stay.
      {"\xE2\x80\xAF\xE2\x81\xA5\xE2\x80\x94\xE6\x97\xA5", "\xE2\x80\xAF\xE2\x81\xA5\xE2\x80\x94\xE6\x97\xA5"},
      // Bytes that are no UTF-8 are kept as they are.
      {"\xE2\x80", "\xE2\x80"},
      {"\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutBidiControls(c.in), c.out) << c.in;
}

}  // namespace
