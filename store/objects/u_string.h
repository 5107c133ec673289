// CUString: UTF-16 text with conversions to and from the locale's byte
// encoding or any named charset, three kinds of comparison (binary,
// case-insensitive, collation), the search folding of the system, trimming,
// search, replacement and bounded formatting.
//
// Lengths and indexes count UTF-16 code units. The collation key is cached in
// the string and rebuilt only after the text changed, so a map key compared
// many times is keyed once. A copy is a deep copy of the text. The byte text
// returned by ToLocal and ToEncoding stays valid until the string is
// converted again, changed or destroyed.
//
// Most strings are never converted nor collated (property values, texts
// built and thrown away), so the string itself holds only its units; the
// converted bytes and the collation key live in a side block made on first
// use and kept, for reuse, while the string lives.
#ifndef STORE_OBJECTS_U_STRING_H_
#define STORE_OBJECTS_U_STRING_H_

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "store/base/small_blocks.h"

class CLocale;

class CUString {
 public:
  STORE_SMALL_BLOCK_ALLOCATED

  // Formatted texts are bounded to this many units.
  static constexpr int32_t kFormatCapacity = 1024;

  CUString() = default;
  CUString(const CUString& other) : text_(other.text_) {}
  CUString(CUString&& other) noexcept = default;
  CUString& operator=(const CUString& other);
  CUString& operator=(CUString&& other) noexcept = default;
  ~CUString() = default;

  // Construction helpers for C++ callers.
  static CUString FromUTF16(std::u16string_view text);
  static CUString FromLocal(const char* text);

  CUString& AssignCopy(const CUString& other) { return *this = other; }
  void AssignLocal(const char* text);
  void SetLocal(const char* text) { AssignLocal(text); }
  void AssignCString(const std::string& text);
  void AssignUTF16(const char16_t* text);
  void SetUTF16(const char16_t* text) { AssignUTF16(text); }
  void AssignUTF16N(const char16_t* text, int32_t count);
  // The units of a text. Past the few a string holds in itself they are a
  // small block: a stored object's texts are many and short.
  using UnitString =
      std::basic_string<char16_t, std::char_traits<char16_t>, small_blocks::BlockAllocator<char16_t>>;

  // AssignUTF16N without the copy: the units as they are, zeros included.
  void TakeUTF16(UnitString&& text);
  // Decoded from the named charset, or the current encoding when the name is unknown.
  void SetEncoded(const char* bytes, const char* charset);
  // Decoded from the locale's encoding, or the current encoding without one.
  void SetInLocaleEncoding(const char* bytes, const CLocale* locale);

  const char* ToLocal();
  // The text in the current encoding, as ToLocal gives it, into `out`
  // (whose bytes it replaces) without the side block.
  void ToLocalInto(std::string& out) const;
  const char* ToEncoding(const char* charset);
  const char16_t* GetUTF16() const { return text_.c_str(); }
  std::u16string_view text() const { return text_; }

  int32_t GetLength() const { return static_cast<int32_t>(text_.size()); }
  bool IsEmpty() const { return text_.empty(); }
  void Empty();
  char16_t GetAt(int32_t index) const { return text_[static_cast<size_t>(index)]; }
  char16_t operator[](int32_t index) const { return GetAt(index); }

  void Append(const CUString& other);
  void AppendLocal(const char* text);
  void AppendChar(char16_t unit);

  int Compare(const CUString& other) const;
  int CompareNoCase(const CUString& other) const;
  int CompareNoCase(const char16_t* other) const;
  // -1, 0 or 1 in the order of the default collation.
  int Collate(const CUString& other) const;

  CUString& Mid(CUString& out, int32_t start, int32_t count) const;
  CUString& MidFrom(CUString& out, int32_t start) const;
  CUString& Left(CUString& out, int32_t count) const;

  void MakeUpper();
  void MakeLower();
  // Hiragana to katakana, upper case, full-width to half-width katakana, then
  // every U+002D and U+FF70 dropped: the form search keys are compared in.
  void FoldForSearch();

  void TrimRight() { TrimRightSet(u" "); }
  void TrimLeft() { TrimLeftSet(u" "); }
  void TrimRightSet(const char16_t* set);
  void TrimLeftSet(const char16_t* set);

  int32_t Find(const CUString& what, int32_t start) const;
  int32_t FindChar(char16_t unit) const { return FindCharFrom(unit, 0); }
  int32_t FindCharFrom(char16_t unit, int32_t start) const;
  int32_t ReverseFindChar(char16_t unit) const;

  int32_t ReplaceChar(char16_t old_unit, char16_t new_unit);
  // Replaces every occurrence, never searching inside an inserted
  // replacement; returns the search text's length times the replacements.
  int32_t Replace(const CUString& search, const CUString& replacement);
  int32_t ReplaceUTF16(const char16_t* search, const char16_t* replacement);
  void Insert(int32_t position, const CUString& text);
  void Delete(int32_t position, int32_t count);

  // Wide printf (%s takes UTF-16 text, %S byte text). The format is given in
  // the current encoding. Returns the unit count, or a negative number when
  // the result would pass kFormatCapacity; the text is then unchanged.
  int Format(const char* format, ...);
  int FormatV(const char16_t* format, va_list args);

 private:
  // What conversions and comparisons leave behind. Most texts are only
  // ever converted (a property read as bytes), so the collation key, made
  // for sorting, is a block of its own.
  struct Cache {
    STORE_SMALL_BLOCK_ALLOCATED

    small_blocks::BlockString converted;
    std::unique_ptr<std::string> key;
    bool key_stale = true;
  };

  void Changed() {
    if (cache_) cache_->key_stale = true;
  }
  Cache& GetCache() const;
  // The collation key of the current text.
  const std::string& Key() const;

  UnitString text_;
  mutable std::unique_ptr<Cache> cache_;
};

// Index of the pattern in the text, both lower-cased; -1 when absent or when
// the text is empty. A negative length means "up to the terminator".
int32_t FindNoCase(const char16_t* text, const char16_t* pattern, int32_t text_length,
                   int32_t pattern_length);
// Every unit is U+0009..U+000D, U+0020 or U+3000 (true for the empty string).
bool IsAllWhitespace(const CUString& text);
// Every unit is a decimal digit (true for the empty string).
bool IsAllDigits(const CUString& text);

#endif  // STORE_OBJECTS_U_STRING_H_
