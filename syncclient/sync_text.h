// Texts of sync records, the URL encoding of upload texts and the tables
// that map codes to names.
//
// Records own their texts as separately allocated zero-terminated byte
// strings; one shared empty text stands for "no text" and is never freed.
#ifndef SYNCCLIENT_SYNC_TEXT_H_
#define SYNCCLIENT_SYNC_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace syncclient {

// The shared empty text. Never written to, never freed.
char* SharedEmptyText();
// Copies `length` bytes of `text` (all of it for -1) into a new
// zero-terminated buffer. A null text, the shared empty text or a length of
// 0 give the shared empty text. Raises std::bad_alloc when out of memory:
// record copies turn it into error 1, download parsers let it pass.
void DuplicateText(const char* text, ptrdiff_t length, char** out);
// Frees a text of DuplicateText; null and the shared empty text are skipped.
void FreeText(char* text);

// Percent-encodes `length` bytes into `out`, which must hold 3 * length + 1
// bytes; returns the length written (without the terminating zero). ASCII
// letters and digits stay, a blank becomes "+", every other byte is "%XX".
// The texts are UTF-8: every byte is encoded on its own, so a character's
// bytes stay together and nothing past the text is read.
size_t UrlEncodeSjis(const char* bytes, size_t length, char* out);
// The encoding of a zero-terminated text (null is empty); 0 when the buffer
// cannot be allocated.
int UrlEncodeToString(const char* text, std::string* out);

// One row of a code table; a table ends with a row whose name is null.
struct SyncCodeName {
  int32_t code;
  const char* name;
};
// The code of the first row named `name` (ASCII case ignored when asked),
// else `fallback`.
int32_t LookupCodeByName(const char* name, const SyncCodeName* table, bool ignore_case,
                         int32_t fallback);
// The name of the first row with the code, or null.
const char* LookupNameByCode(int32_t code, const SyncCodeName* table);

}  // namespace syncclient

#endif  // SYNCCLIENT_SYNC_TEXT_H_
