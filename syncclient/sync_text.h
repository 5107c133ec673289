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

// A text a record owns: a DuplicateText copy, or the shared empty text.
// Copies are deep; copying and Set raise std::bad_alloc when out of memory.
class SyncText {
 public:
  SyncText() = default;
  explicit SyncText(const char* text) { DuplicateText(text, -1, &text_); }
  SyncText(const char* text, ptrdiff_t length) { DuplicateText(text, length, &text_); }
  SyncText(const SyncText& other) { DuplicateText(other.text_, -1, &text_); }
  SyncText(SyncText&& other) noexcept : text_(other.text_) { other.text_ = SharedEmptyText(); }
  SyncText& operator=(const SyncText& other) {
    if (this != &other) Set(other.text_);
    return *this;
  }
  SyncText& operator=(SyncText&& other) noexcept {
    char* old = text_;
    text_ = other.text_;
    other.text_ = old;
    return *this;
  }
  ~SyncText() { FreeText(text_); }

  // Replaces the text with a copy of `text` (null or empty: no text).
  void Set(const char* text) {
    char* copy = nullptr;
    DuplicateText(text, -1, &copy);
    FreeText(text_);
    text_ = copy;
  }
  const char* c_str() const { return text_; }
  bool empty() const { return *text_ == 0; }

 private:
  char* text_ = SharedEmptyText();
};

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
