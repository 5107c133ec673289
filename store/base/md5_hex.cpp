/*
 * The hexadecimal form settles the length, gets the 16 raw bytes from the digest function and
 * writes each as two digits, high half first.
 */
#include "store/base/md5_hex.h"

#include <cstring>

#include "platform/text/md5_digest.h"

void GetMD5Digest(uint8_t (&digest)[16], const char* text, int32_t length) {
  // A negative length means no bytes here, not text up to the terminator.
  platform::Md5Digest(text, length > 0 ? static_cast<size_t>(length) : 0, digest);
}

void GetMD5Hex(std::string& hex, const char* text, int32_t length) {
  if (length < 0) length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
  uint8_t digest[16];
  GetMD5Digest(digest, text, length);
  static constexpr char kDigits[] = "0123456789abcdef";
  hex.clear();
  hex.reserve(32);
  for (uint8_t byte : digest) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
}
