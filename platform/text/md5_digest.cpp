/*
 * Runs libmd's init, update and final steps on a local context, so calls share no state.
 */
#include "platform/text/md5_digest.h"

#include <md5.h>

namespace platform {

void Md5Digest(const void* data, size_t size, uint8_t (&digest)[kMd5DigestLength]) {
  MD5_CTX context;
  MD5Init(&context);
  MD5Update(&context, static_cast<const uint8_t*>(data), size);
  MD5Final(digest, &context);
}

}  // namespace platform
