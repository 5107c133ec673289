// MD5 (RFC 1321) over a byte range, on the system's libmd.
//
// The system keeps password digests and compares texts by MD5 where its
// stored formats say so; nothing here is meant as protection by itself.
#ifndef PLATFORM_TEXT_MD5_DIGEST_H_
#define PLATFORM_TEXT_MD5_DIGEST_H_

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr size_t kMd5DigestLength = 16;

void Md5Digest(const void* data, size_t size, uint8_t (&digest)[kMd5DigestLength]);

}  // namespace platform

#endif  // PLATFORM_TEXT_MD5_DIGEST_H_
