/*
 * Checks the key file, the digest, secret boxes, base64 and random passwords through their public
 * functions. The tests that need a disk make a scratch directory of their own, so they share no
 * state and can run in any order. Files are planted and read back through the platform's file
 * functions, independently of the key code under test.
 */
#include "platform/service/secret_key.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/file_system.h"

namespace {

namespace fs = std::filesystem;

// A temporary directory, removed with what it holds.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "secret_key_test.XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so `pattern` holds the real path only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    // The overload with an error code keeps a failed removal from throwing out of a destructor,
    // which would end the test program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  static std::string ReadAll(const std::string& path) {
    std::string contents;
    platform::ReadWholeFile(path, &contents);
    return contents;
  }
  static void WriteAll(const std::string& path, const std::string& contents) {
    platform::ReplaceFile(path, contents);
  }

 private:
  std::string path_;
};

TEST(SecretKeyTest, ConcurrentMakersAgreeOnOnePrivateKey) {
  ScratchDir dir;
  const std::string path = dir.Path("cookie.key");
  std::vector<platform::SecretKey> keys(8);
  // int rather than bool: vector<bool> packs neighbours into one word, and the threads writing
  // them would race.
  std::vector<int> loaded(keys.size(), 0);
  std::vector<std::thread> makers;
  for (size_t i = 0; i < keys.size(); ++i) {
    makers.emplace_back([&, i] { loaded[i] = platform::LoadOrCreateSecretKey(path, &keys[i]); });
  }
  for (std::thread& maker : makers) maker.join();
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_TRUE(loaded[i]);
    EXPECT_EQ(keys[i], keys[0]);
  }
  EXPECT_EQ(ScratchDir::ReadAll(path), std::string(keys[0].begin(), keys[0].end()));
  struct stat status{};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Path("") is the directory itself; the one entry allowed is cookie.key, so a temporary name
  // left by a losing maker would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file left";
}

TEST(SecretKeyTest, KeyOfAnotherLengthIsRefusedAndKept) {
  ScratchDir dir;
  const std::string path = dir.Path("cookie.key");
  // One byte short of the 32 a key needs. Since the file exists, no new key is made over it.
  ScratchDir::WriteAll(path, std::string(31, 'k'));
  platform::SecretKey key;
  EXPECT_FALSE(platform::LoadOrCreateSecretKey(path, &key));
  EXPECT_EQ(ScratchDir::ReadAll(path), std::string(31, 'k'));
  // With the parent directory missing, the temporary file cannot be created either, so making the
  // key fails.
  EXPECT_FALSE(platform::LoadOrCreateSecretKey(dir.Path("missing/cookie.key"), &key));
}

TEST(SecretKeyTest, HmacAndComparisons) {
  platform::SecretKey key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i);
  // HMAC-SHA256 as any other implementation computes it.
  EXPECT_EQ(platform::HmacSha256Hex(key, "5f4dcc3b5aa765d61d8327deb882cf99"),
            "3b40702f5d6f3ed0b9afcc826bf8d41c131df0c5a90362d8de14510ca6d94ffb");
  EXPECT_TRUE(platform::ConstantTimeEquals("abc", "abc"));
  EXPECT_TRUE(platform::ConstantTimeEquals("", ""));
  EXPECT_FALSE(platform::ConstantTimeEquals("abc", "abd"));
  EXPECT_FALSE(platform::ConstantTimeEquals("abc", "ab"));
  const std::string password = platform::RandomPassword(16);
  EXPECT_EQ(password.size(), 16u);
  EXPECT_EQ(password.find_first_not_of(
                "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789"),
            std::string::npos);
  // 57 letters in 16 places give about 10^28 passwords, so an equal pair means a broken generator,
  // not chance.
  EXPECT_NE(password, platform::RandomPassword(16));
}

}  // namespace

namespace {

TEST(SecretKeyTest, SecretBoxesOpenOnlyUnderTheirKeyAndUnchanged) {
  platform::SecretKey key{};
  platform::SecretKey other{};
  other[0] = 1;
  const std::string sealed = platform::SealSecretBox(key, "pass word");
  EXPECT_NE(sealed, platform::SealSecretBox(key, "pass word")) << "a fresh nonce each time";
  std::string plain = "kept";
  EXPECT_TRUE(platform::OpenSecretBox(key, sealed, &plain));
  EXPECT_EQ(plain, "pass word");
  plain = "kept";
  std::string changed = sealed;
  // The last byte belongs to the encrypted text, behind 24 bytes of nonce and 16 of authenticator.
  changed.back() ^= 1;
  EXPECT_FALSE(platform::OpenSecretBox(key, changed, &plain));
  EXPECT_FALSE(platform::OpenSecretBox(other, sealed, &plain));
  // 24 + 16 = 40 bytes is the shortest box, that of an empty text; 39 is refused before any
  // decryption.
  EXPECT_FALSE(platform::OpenSecretBox(key, sealed.substr(0, 39), &plain));
  EXPECT_EQ(plain, "kept");
  EXPECT_TRUE(platform::OpenSecretBox(key, platform::SealSecretBox(key, ""), &plain));
  EXPECT_EQ(plain, "");

  // The last six bits are all ones, which gives "/" here and would give "_" in the URL-safe
  // alphabet.
  EXPECT_EQ(platform::ToBase64("ab\xff"), "YWL/");
  EXPECT_EQ(platform::ToBase64("a"), "YQ==");
  std::string bytes;
  EXPECT_TRUE(platform::FromBase64("YWL/", &bytes));
  EXPECT_EQ(bytes, "ab\xff");
  for (const char* bad : {"YQ=", "Y Q==", "YQ==x", "*"}) {
    EXPECT_FALSE(platform::FromBase64(bad, &bytes)) << bad;
  }
}

}  // namespace
