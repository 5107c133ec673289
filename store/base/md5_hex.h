// The MD5 digest (RFC 1321) of a text, as 16 bytes or as the 32 lower-case
// hexadecimal digits in which the system stores and compares digests.
#ifndef STORE_BASE_MD5_HEX_H_
#define STORE_BASE_MD5_HEX_H_

#include <cstdint>
#include <string>

// The digest of `length` bytes of the text.
void GetMD5Digest(uint8_t (&digest)[16], const char* text, int32_t length);
// Two digits ("%02x") per byte of the digest of `length` bytes of the text;
// a negative length takes the text up to its terminating zero.
void GetMD5Hex(std::string& hex, const char* text, int32_t length);

#endif  // STORE_BASE_MD5_HEX_H_
