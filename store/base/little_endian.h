// Little-endian 32-bit words in byte buffers: the byte order of every number
// in an object database file.
#ifndef STORE_BASE_LITTLE_ENDIAN_H_
#define STORE_BASE_LITTLE_ENDIAN_H_

#include <cstdint>

inline int32_t LoadInt32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) |
                              static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

inline void StoreInt32(uint8_t* bytes, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  bytes[0] = static_cast<uint8_t>(v);
  bytes[1] = static_cast<uint8_t>(v >> 8);
  bytes[2] = static_cast<uint8_t>(v >> 16);
  bytes[3] = static_cast<uint8_t>(v >> 24);
}

#endif  // STORE_BASE_LITTLE_ENDIAN_H_
