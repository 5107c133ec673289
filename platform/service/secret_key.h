// Per-instance secrets and message authentication, on libsodium.
//
// A secret key is 32 random bytes in a file of its own, mode 0600, made on
// first use. Making one is safe against a concurrent maker: the new key is
// written and synced under a temporary name and linked into place only when
// the path is still free, so every process ends up with the same key and
// no process ever reads a half-written one. A key file of any other length
// is refused, never repaired: replacing it would silently invalidate (or,
// worse, replace) what was authenticated with it.
#ifndef PLATFORM_SERVICE_SECRET_KEY_H_
#define PLATFORM_SERVICE_SECRET_KEY_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

constexpr size_t kSecretKeyLength = 32;
using SecretKey = std::array<uint8_t, kSecretKeyLength>;

// Reads the key at `path`, making it first when the file does not exist.
// False when it can be neither read nor made, or has the wrong length.
bool LoadOrCreateSecretKey(const std::string& path, SecretKey* key);

// HMAC-SHA256 of the message under the key, as 64 lower-case hex digits.
std::string HmacSha256Hex(const SecretKey& key, std::string_view message);

// Secret boxes (XSalsa20-Poly1305, libsodium's crypto_secretbox_easy): a
// sealed text is a fresh random 24-byte nonce followed by the box, so the
// same text never seals to the same bytes twice. Open answers false, with
// `plain` unchanged, for anything that is not a box this key made (too
// short, changed, or made under another key).
constexpr size_t kSecretBoxNonceLength = 24;
std::string SealSecretBox(const SecretKey& key, std::string_view plain);
bool OpenSecretBox(const SecretKey& key, std::string_view sealed, std::string* plain);

// Standard base64 with padding, in one line; From answers false for a text
// that is not exactly that.
std::string ToBase64(std::string_view bytes);
bool FromBase64(std::string_view text, std::string* bytes);

// Compares in time that depends only on the lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// Bytes and numbers from the system's cryptographic random source.
void RandomBytes(void* data, size_t size);
// A uniform number in 0 .. bound-1 (bound > 0).
uint32_t RandomBelow(uint32_t bound);
// `length` letters and digits, uniformly chosen; for first passwords.
std::string RandomPassword(size_t length);

}  // namespace platform

#endif  // PLATFORM_SERVICE_SECRET_KEY_H_
