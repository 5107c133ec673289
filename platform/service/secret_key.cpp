#include "platform/service/secret_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/files/file_system.h"
#include "platform/process/unique_fd.h"

namespace platform {

namespace {

// Before the calls that need the library's state: its random source and the
// choice of the ciphers' implementations for this processor. Idempotent and
// thread-safe; it fails only when the system has no random source, and then
// no secret may be made at all. The digest, the encodings and the
// comparisons have one implementation each and need nothing of it: a
// request that only checks its cookie does not pay for the processor's
// probing, which is dear on a virtual machine.
void InitSodium() {
  if (sodium_init() < 0) std::abort();
}

bool ReadKey(const std::string& path, SecretKey* key) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd.valid()) return false;
  const FileStatus status = GetFileStatus(fd.get());
  if (!status.is_regular || status.size != kSecretKeyLength) return false;
  return ReadAt(fd.get(), key->data(), key->size(), 0) == static_cast<ssize_t>(key->size());
}

void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  UniqueFd fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) ::fsync(fd.get());
}

// Writes a new key beside `path` and links it in unless the path is taken;
// true when a key of ours or of a concurrent maker is in place.
bool CreateKey(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  const std::string temp = path + ".~" + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1));
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd.valid()) return false;
  SecretKey fresh;
  RandomBytes(fresh.data(), fresh.size());
  bool ok = ::fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), fresh.data(), fresh.size()) &&
            ::fsync(fd.get()) == 0;
  sodium_memzero(fresh.data(), fresh.size());
  fd.Reset();
  if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
  ::unlink(temp.c_str());
  if (ok) SyncDirectoryOf(path);
  return ok;
}

}  // namespace

bool LoadOrCreateSecretKey(const std::string& path, SecretKey* key) {
  if (ReadKey(path, key)) return true;
  // A key that another maker linked in since the read is read again; one
  // that is there but cannot be read as a key is kept and refused.
  if (!GetFileStatus(path).exists && !CreateKey(path)) return false;
  return ReadKey(path, key);
}

std::string HmacSha256Hex(const SecretKey& key, std::string_view message) {
  static_assert(crypto_auth_hmacsha256_KEYBYTES == kSecretKeyLength);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), key.data());
  char hex[crypto_auth_hmacsha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return std::string(hex, sizeof hex - 1);
}

std::string SealSecretBox(const SecretKey& key, std::string_view plain) {
  InitSodium();
  static_assert(crypto_secretbox_NONCEBYTES == kSecretBoxNonceLength);
  static_assert(crypto_secretbox_KEYBYTES == kSecretKeyLength);
  std::string sealed(kSecretBoxNonceLength + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, kSecretBoxNonceLength);
  crypto_secretbox_easy(out + kSecretBoxNonceLength,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                        key.data());
  return sealed;
}

bool OpenSecretBox(const SecretKey& key, std::string_view sealed, std::string* plain) {
  InitSodium();
  if (sealed.size() < kSecretBoxNonceLength + crypto_secretbox_MACBYTES) return false;
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  const size_t box_size = sealed.size() - kSecretBoxNonceLength;
  std::string opened(box_size - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(opened.data()),
                                 in + kSecretBoxNonceLength, box_size, in, key.data()) != 0) {
    return false;
  }
  *plain = std::move(opened);
  return true;
}

std::string ToBase64(std::string_view bytes) {
  constexpr int kVariant = sodium_base64_VARIANT_ORIGINAL;
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), kVariant), '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), kVariant);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

bool FromBase64(std::string_view text, std::string* bytes) {
  std::string decoded(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return false;
  }
  decoded.resize(length);
  *bytes = std::move(decoded);
  return true;
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

void RandomBytes(void* data, size_t size) {
  InitSodium();
  randombytes_buf(data, size);
}

uint32_t RandomBelow(uint32_t bound) {
  InitSodium();
  return randombytes_uniform(bound);
}

std::string RandomPassword(size_t length) {
  static constexpr char kLetters[] =
      "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
  std::string password;
  for (size_t i = 0; i < length; ++i) {
    password.push_back(kLetters[RandomBelow(sizeof kLetters - 1)]);
  }
  return password;
}

}  // namespace platform
