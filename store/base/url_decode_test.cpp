/*
 * Runs a table of encoded texts through UrlDecodeInPlace and compares each buffer with the
 * expected text.
 */
#include "store/base/url_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlDecodeTest, UrlDecodeInPlace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a%20b+c", "a b c"}, {"100%%", "100%"}, {"%zz1", "%1"}, {"a%", "a%"},
      {"a%4", "a%4"},       {"%4g", "\x04"},   {"%41%62", "Ab"}, {"", ""},
      {"x%00y", "x"},  // a decoded NUL cuts the text
  };
  for (const Case& c : cases) {
    std::string buffer = c.in;
    EXPECT_EQ(UrlDecodeInPlace(buffer.data()), 0);
    // Compares up to the first NUL, as the string object keeps its old length.
    EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
  }
}

}  // namespace
