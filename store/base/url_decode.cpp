/*
 * Decodes a query or form value over its own buffer with one read and one write pointer. The write
 * pointer cannot pass the read pointer, because no escape yields more bytes than it takes up.
 */
#include "store/base/url_decode.h"

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int UrlDecodeInPlace(char* text) {
  if (text == nullptr) return 0;
  char* out = text;
  const char* in = text;
  while (*in != '\0') {
    if (*in == '+') {
      *out++ = ' ';
      ++in;
    } else if (*in != '%') {
      *out++ = *in++;
    } else if (in[1] == '%') {
      *out++ = '%';
      in += 2;
    } else if (in[1] == '\0' || in[2] == '\0') {
      // Too short for an escape: kept with what follows.
      while (*in != '\0') *out++ = *in++;
    } else {
      // "%41" gives 4 and 1, so 4 * 16 + 1 = 65, the letter A.
      int high = HexValue(in[1]);
      int low = HexValue(in[2]);
      if (high < 0) {
        *out++ = '%';
      } else {
        *out++ = static_cast<char>(low < 0 ? high : high * 16 + low);
      }
      in += 3;
    }
  }
  *out = '\0';
  return 0;
}
