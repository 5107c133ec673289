/*
 * Keeps the current local encoding as an index into a fixed list of names, beside a flag that
 * tells a user's choice from a reset.
 */
#include "framework/formats/local_encoding.h"

#include <cstring>

namespace {

constexpr const char* kLocalEncodings[kLocalEncodingCount] = {"UTF-8", "iso-8859-1", "sjis"};
constexpr int32_t kLatin1 = 1;

// Stays -1 until the first set or reset, and GetLocalEncoding reads that as index 1, "iso-8859-1".
int32_t current_encoding = -1;
// Whether the user's setting named the current one (Reset is no choice).
bool chosen = false;

}  // namespace

const char* GetLocalEncoding() {
  return kLocalEncodings[current_encoding < 0 ? kLatin1 : current_encoding];
}

void SetLocalEncoding(const char* name) {
  if (!name) return;
  for (int32_t i = 0; i < kLocalEncodingCount; ++i) {
    if (std::strcmp(kLocalEncodings[i], name) == 0) {
      current_encoding = i;
      chosen = true;
    }
  }
}

void ResetLocalEncoding() {
  current_encoding = kLatin1;
  chosen = false;
}

bool IsLocalEncodingChosen() { return chosen; }

const char* CLocalEncodingIterator::Next() {
  if (!HasNext()) return nullptr;
  return kLocalEncodings[index_++];
}
