/*
 * Copies and frees owned byte strings, percent-encodes text for uploads and searches code tables.
 * A single static zero byte stands for no text; DuplicateText and FreeText both know it by its
 * address, so a text made by one must be released by the other. UrlEncodeToString allocates a
 * scratch buffer for UrlEncodeSjis to fill, and both lookups walk a table until the row with a
 * null name.
 */
#include "syncclient/sync_text.h"

#include <strings.h>

#include <cstring>
#include <new>

namespace syncclient {

namespace {
char shared_empty_text[1] = {0};
}  // namespace

char* SharedEmptyText() { return shared_empty_text; }

void DuplicateText(const char* text, ptrdiff_t length, char** out) {
  // An empty text passed with -1 is not caught here and gets a one-byte buffer of its own, so
  // emptiness has to be tested by content, not by address.
  if (text == nullptr || text == shared_empty_text || length == 0) {
    *out = shared_empty_text;
    return;
  }
  size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  // Allocated before *out is assigned, so a throwing new leaves the caller's pointer as it was.
  char* copy = new char[size + 1];
  std::memcpy(copy, text, size);
  copy[size] = 0;
  *out = copy;
}

void FreeText(char* text) {
  if (text == nullptr || text == shared_empty_text) return;
  delete[] text;
}

size_t UrlEncodeSjis(const char* bytes, size_t length, char* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char* at = out;
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, because a negative char would index kHex below its start; 0xE3 gives the digits E
    // and 3.
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      *at++ = static_cast<char>(c);
    } else if (c == ' ') {
      *at++ = '+';
    } else {
      *at++ = '%';
      *at++ = kHex[c >> 4];
      *at++ = kHex[c & 0x0F];
    }
  }
  *at = 0;
  return static_cast<size_t>(at - out);
}

int UrlEncodeToString(const char* text, std::string* out) {
  size_t length = text == nullptr ? 0 : std::strlen(text);
  // Four bytes for every byte of the text and one more, as the encoder has
  // always been given.
  char* buffer = new (std::nothrow) char[4 * length + 1];
  if (buffer == nullptr) return 0;
  size_t written = UrlEncodeSjis(text == nullptr ? "" : text, length, buffer);
  int result = 1;
  try {
    out->assign(buffer, written);
  } catch (const std::bad_alloc&) {
    // Caught here so that the buffer is still freed below.
    result = 0;
  }
  delete[] buffer;
  return result;
}

int32_t LookupCodeByName(const char* name, const SyncCodeName* table, bool ignore_case,
                         int32_t fallback) {
  if (name == nullptr) return fallback;
  for (const SyncCodeName* row = table; row->name != nullptr; ++row) {
    bool same = ignore_case ? strcasecmp(row->name, name) == 0 : std::strcmp(row->name, name) == 0;
    if (same) return row->code;
  }
  return fallback;
}

const char* LookupNameByCode(int32_t code, const SyncCodeName* table) {
  for (const SyncCodeName* row = table; row->name != nullptr; ++row) {
    if (row->code == code) return row->name;
  }
  return nullptr;
}

}  // namespace syncclient
