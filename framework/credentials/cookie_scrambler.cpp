/*
 * Scrambling writes the text as hex digits and replaces each with a letter by a multiply-and-add
 * modulo 31, whose constants change with the digit's position. Unscrambling reads the start
 * position from the last letter, undoes each step with the multiplier's inverse, and compares the
 * check letter at the end. Both directions share the tables below, so a change to any of them
 * makes existing scrambled texts unreadable.
 */
#include "framework/credentials/cookie_scrambler.h"

#include <array>
#include <cstring>
#include <ctime>
#include <random>

namespace {

constexpr int32_t kPrime = 31;
constexpr int32_t kTableSize = 24;
// Hex digits "0"-"9" and "A"-"F" minus the offset lie within 0..22.
constexpr int32_t kCharOffset = '0';
// The letters must all differ, and case counts, or a letter could not be turned back into one
// position.
constexpr char kAlphabet[] = "KQXMBVRHZWTJDPLCNFGYSAEUkqxmbvr";
static_assert(sizeof kAlphabet - 1 == kPrime);
constexpr int16_t kAddend[kTableSize] = {7,  19, 3,  28, 11, 24, 0,  15, 30, 5, 21, 9,
                                         26, 2,  17, 12, 29, 6,  23, 1,  14, 27, 10, 20};
// Every multiplier is invertible modulo the prime.
constexpr int16_t kMultiplier[kTableSize] = {3,  11, 17, 5,  23, 2, 29, 13, 7,  19, 27, 4,
                                             9,  22, 15, 6,  25, 8, 12, 18, 21, 26, 14, 16};

// The position of each byte in the alphabet, -1 for a byte outside it.
constexpr std::array<int8_t, 256> MakeSymbolValues() {
  std::array<int8_t, 256> values{};
  for (int8_t& value : values) value = -1;
  for (int32_t i = 0; i < kPrime; ++i) {
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  return values;
}
constexpr std::array<int8_t, 256> kSymbolValues = MakeSymbolValues();

// The cast keeps bytes above 127 from becoming negative indexes.
int32_t SymbolValue(char symbol) { return kSymbolValues[static_cast<unsigned char>(symbol)]; }

// Each multiplier's inverse modulo the prime, found once at compile time.
constexpr std::array<int16_t, kTableSize> MakeInverses() {
  std::array<int16_t, kTableSize> inverses{};
  for (int32_t k = 0; k < kTableSize; ++k) {
    inverses[k] = 1;
    // Tries factors until the product leaves remainder 1: for multiplier 3 that is 21, since 63 =
    // 2 * 31 + 1.
    for (int32_t n = 2; n < kPrime * 2; ++n) {
      if (kMultiplier[k] * n % kPrime == 1) {
        inverses[k] = static_cast<int16_t>(n);
        break;
      }
    }
  }
  return inverses;
}
constexpr std::array<int16_t, kTableSize> kInverse = MakeInverses();
static_assert(kInverse[0] == 21 && kInverse[1] == 17);

char CheckSymbol(const std::string& hex) {
  int16_t sum = 0;
  for (char c : hex) sum = static_cast<int16_t>(sum + static_cast<unsigned char>(c));
  // The 16-bit sum can wrap to a negative number on long input; the second modulo brings the index
  // back to 0..30.
  return kAlphabet[((sum % kPrime) + kPrime) % kPrime];
}

}  // namespace

// For example, "A" with start 0 has the hex digits "41": 7 + 3 * 4 = 19 gives Y, 19 + 11 * 1 = 30
// gives r, the check letter is Z and the start letter K, so the result is "YrZK".
bool ScrambleCookieValue(std::string& out, const char* text, int32_t& start) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const unsigned char byte = static_cast<unsigned char>(*p);
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 15]);
  }
  if (start < 0) {
    std::minstd_rand random(static_cast<unsigned>(std::time(nullptr)));
    start = static_cast<int32_t>(random() % kTableSize);
  }
  start %= kTableSize;
  out.clear();
  for (size_t j = 0; j < hex.size(); ++j) {
    const size_t k = (static_cast<size_t>(start) + j) % kTableSize;
    const int32_t v = hex[j] - kCharOffset;
    out.push_back(kAlphabet[(kAddend[k] + kMultiplier[k] * v) % kPrime]);
  }
  out.push_back(CheckSymbol(hex));
  out.push_back(kAlphabet[start]);
  return true;
}

bool UnscrambleCookieValue(std::string& out, const char* text, int32_t* start_out) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length < 2 || length % 2 != 0) return false;
  // An empty text scrambles to just these two letters; neither is examined, and start_out is not
  // set.
  if (length == 2) return true;
  const int32_t start = SymbolValue(text[length - 1]);
  if (start < 0 || start >= kTableSize) return false;
  if (start_out != nullptr) *start_out = start;
  std::string hex(length - 2, '\0');
  for (size_t j = 0; j + 2 < length; ++j) {
    const int32_t value = SymbolValue(text[j]);
    if (value < 0) return false;
    const size_t k = (static_cast<size_t>(start) + j) % kTableSize;
    // Adding the prime first keeps the difference positive, as addends stay below 31. Y at
    // position 0 gives (19 + 31 - 7) * 21 % 31 = 4 again.
    const int32_t digit = (value + kPrime - kAddend[k]) * kInverse[k] % kPrime;
    hex[j] = static_cast<char>(digit + kCharOffset);
  }
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
  out.resize(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    out[i / 2] = static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
  }
  // The check comes last, so on a mismatch `out` has already been overwritten.
  return CheckSymbol(hex) == text[length - 2];
}
