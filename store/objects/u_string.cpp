/*
 * Keeps a UTF-16 text and converts, compares, edits and formats it. Byte text comes in through a
 * decoder and goes out through an encoder, picked from a charset name or a locale at the moment of
 * the call. Edits work on text_ directly and then call Changed(), which marks the collation key
 * stale; Collate goes through Key(), which rebuilds a stale key. ToLocal and ToEncoding share one
 * byte buffer in the side block, so each overwrites the result of the one before.
 */
#include "store/objects/u_string.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text_encoding.h"
#include "platform/text/unicode_text.h"
#include "store/objects/locale.h"

namespace {

// Looked up at each conversion, so a change of the current locale takes effect with the next call.
// UTF-8 stands in for a locale without an encoding.
const platform::TextEncoding* CurrentEncoding() {
  const platform::TextEncoding* encoding = GetCurrentLocale()->GetEncoding();
  return encoding != nullptr ? encoding : platform::TextEncoding::Lookup("UTF-8");
}

const platform::TextEncoding* EncodingOrCurrent(const char* charset) {
  const platform::TextEncoding* encoding =
      charset != nullptr ? platform::TextEncoding::Lookup(charset) : nullptr;
  return encoding != nullptr ? encoding : CurrentEncoding();
}

// A null text gives an empty view and a negative length reads up to the terminator. A length of
// zero or more is taken as it is, so zero units inside the text are kept.
std::u16string_view Units(const char16_t* text, int32_t length) {
  if (text == nullptr) return {};
  if (length < 0) return std::u16string_view(text);
  return std::u16string_view(text, static_cast<size_t>(length));
}

}  // namespace

// Only the units are copied. This string keeps its own side block, whose key must then be marked
// stale.
CUString& CUString::operator=(const CUString& other) {
  if (this != &other) {
    text_ = other.text_;
    Changed();
  }
  return *this;
}

// Const callers such as Collate come here too, which is why cache_ is mutable.
CUString::Cache& CUString::GetCache() const {
  if (!cache_) cache_ = std::make_unique<Cache>();
  return *cache_;
}

const std::string& CUString::Key() const {
  Cache& cache = GetCache();
  if (!cache.key) cache.key = std::make_unique<std::string>();
  // A new block starts with key_stale set, so the first call fills the key by the same path as a
  // call after a change.
  if (cache.key_stale) {
    *cache.key = platform::CollationSortKey(text_);
    cache.key_stale = false;
  }
  return *cache.key;
}

CUString CUString::FromUTF16(std::u16string_view text) {
  CUString s;
  // No Changed() is needed: a string just made has no side block.
  s.text_ = text;
  return s;
}

CUString CUString::FromLocal(const char* text) {
  CUString s;
  s.AssignLocal(text);
  return s;
}

void CUString::AssignLocal(const char* text) {
  CurrentEncoding()->DecodeInto(text != nullptr ? text : "", text_);
  Changed();
}

void CUString::AssignCString(const std::string& text) {
  CurrentEncoding()->DecodeInto(text, text_);
  Changed();
}

void CUString::AssignUTF16(const char16_t* text) {
  text_ = Units(text, -1);
  Changed();
}

void CUString::AssignUTF16N(const char16_t* text, int32_t count) {
  // Clamped because Units reads a negative length as "up to the terminator"; a count of -1 gives
  // an empty text here.
  text_ = Units(text, std::max<int32_t>(count, 0));
  Changed();
}

void CUString::TakeUTF16(UnitString&& text) {
  text_ = std::move(text);
  Changed();
}

void CUString::SetEncoded(const char* bytes, const char* charset) {
  EncodingOrCurrent(charset)->DecodeInto(bytes != nullptr ? bytes : "", text_);
  Changed();
}

void CUString::SetInLocaleEncoding(const char* bytes, const CLocale* locale) {
  const platform::TextEncoding* encoding = locale != nullptr ? locale->GetEncoding() : nullptr;
  if (encoding == nullptr) encoding = CurrentEncoding();
  encoding->DecodeInto(bytes != nullptr ? bytes : "", text_);
  Changed();
}

const char* CUString::ToLocal() {
  auto& converted = GetCache().converted;
  CurrentEncoding()->EncodeInto(text_, converted);
  return converted.c_str();
}

void CUString::ToLocalInto(std::string& out) const { CurrentEncoding()->EncodeInto(text_, out); }

const char* CUString::ToEncoding(const char* charset) {
  auto& converted = GetCache().converted;
  EncodingOrCurrent(charset)->EncodeInto(text_, converted);
  return converted.c_str();
}

void CUString::Empty() {
  text_.clear();
  Changed();
}

void CUString::Append(const CUString& other) {
  text_ += other.text_;
  Changed();
}

void CUString::AppendLocal(const char* text) {
  // DecodeInto would replace the text, so the bytes are decoded apart and then added.
  text_ += CurrentEncoding()->Decode(text != nullptr ? text : "");
  Changed();
}

void CUString::AppendChar(char16_t unit) {
  text_.push_back(unit);
  Changed();
}

int CUString::Compare(const CUString& other) const {
  // Orders by code unit, not code point: U+10000, held as D800 DC00, comes before U+FF5E.
  int r = text_.compare(other.text_);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CUString::CompareNoCase(const CUString& other) const {
  return platform::CompareNoCase(text_, other.text_);
}

int CUString::CompareNoCase(const char16_t* other) const {
  return platform::CompareNoCase(text_, Units(other, -1));
}

int CUString::Collate(const CUString& other) const {
  int r = Key().compare(other.Key());
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

CUString& CUString::Mid(CUString& out, int32_t start, int32_t count) const {
  if (start < 0) start = 0;
  // The sum is taken in 64 bits so that a large count can't overflow and slip past the test. In
  // "abcde", start 2 with count 10 reaches 12, past 5, and gives the whole text; start 1 with
  // count 3 gives "bcd". A count of zero or less that passes gives an empty text.
  if (static_cast<int64_t>(start) + count > GetLength()) {
    out.text_ = text_;
  } else {
    out.text_ = count > 0 ? text_.substr(static_cast<size_t>(start), static_cast<size_t>(count))
                          : UnitString();
  }
  out.Changed();
  return out;
}

CUString& CUString::MidFrom(CUString& out, int32_t start) const {
  // A start equal to the length is in range and gives an empty text; one beyond it, or a negative
  // one, gives the whole text.
  if (start < 0 || start > GetLength()) {
    out.text_ = text_;
  } else {
    out.text_ = text_.substr(static_cast<size_t>(start));
  }
  out.Changed();
  return out;
}

CUString& CUString::Left(CUString& out, int32_t count) const {
  // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
  // length.
  out.text_ = count >= GetLength() ? text_ : text_.substr(0, static_cast<size_t>(std::max(count, 0)));
  out.Changed();
  return out;
}

void CUString::MakeUpper() {
  text_ = platform::ToUpper(text_);
  Changed();
}

void CUString::MakeLower() {
  text_ = platform::ToLower(text_);
  Changed();
}

void CUString::FoldForSearch() {
  // The order matters: hiragana must be katakana before the half-width step can reach it, and the
  // long sound mark U+30FC becomes the dropped U+FF70 only in that step. "コーヒー" goes to "ｺｰﾋｰ" and
  // ends as "ｺﾋ".
  std::u16string folded = platform::HiraganaToKatakana(text_);
  folded = platform::ToUpper(folded);
  folded = platform::FullwidthToHalfwidthKatakana(folded);
  text_ = platform::DropUnits(folded, u"\u002D\uFF70");
  Changed();
}

void CUString::TrimRightSet(const char16_t* set) {
  // A null set has no members, so nothing is trimmed.
  std::u16string_view members = Units(set, -1);
  size_t end = text_.size();
  while (end > 0 && members.find(text_[end - 1]) != std::u16string_view::npos) --end;
  text_.erase(end);
  Changed();
}

void CUString::TrimLeftSet(const char16_t* set) {
  std::u16string_view members = Units(set, -1);
  size_t begin = 0;
  while (begin < text_.size() && members.find(text_[begin]) != std::u16string_view::npos) ++begin;
  text_.erase(0, begin);
  Changed();
}

int32_t CUString::Find(const CUString& what, int32_t start) const {
  // A start equal to the length is allowed, since an empty search text is still found there;
  // FindCharFrom refuses it because no unit stands there.
  if (start < 0 || start > GetLength()) return -1;
  size_t at = text_.find(what.text_, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t CUString::FindCharFrom(char16_t unit, int32_t start) const {
  if (start < 0 || start >= GetLength()) return -1;
  size_t at = text_.find(unit, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t CUString::ReverseFindChar(char16_t unit) const {
  size_t at = text_.rfind(unit);
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

int32_t CUString::ReplaceChar(char16_t old_unit, char16_t new_unit) {
  int32_t count = 0;
  for (char16_t& u : text_) {
    if (u == old_unit) {
      u = new_unit;
      ++count;
    }
  }
  // With no match the text is as before, so a key already made stays good.
  if (count > 0) Changed();
  return count;
}

int32_t CUString::Replace(const CUString& search, const CUString& replacement) {
  // An empty search text matches at every position, so the loop below would never end.
  if (search.IsEmpty()) return 0;
  int32_t result = 0;
  size_t at = text_.find(search.text_);
  while (at != std::u16string::npos) {
    text_.replace(at, search.text_.size(), replacement.text_);
    result += search.GetLength();
    // Goes on after the inserted text. For "abab" with "ab" to "x": the match at 0 gives "xab" and
    // result 2, the search from 1 finds the next, giving "xx" and result 4.
    at = text_.find(search.text_, at + replacement.text_.size());
  }
  Changed();
  return result;
}

int32_t CUString::ReplaceUTF16(const char16_t* search, const char16_t* replacement) {
  return Replace(FromUTF16(Units(search, -1)), FromUTF16(Units(replacement, -1)));
}

void CUString::Insert(int32_t position, const CUString& text) {
  // A position equal to the length appends; one outside the text changes nothing.
  if (position < 0 || position > GetLength()) return;
  text_.insert(static_cast<size_t>(position), text.text_);
  Changed();
}

void CUString::Delete(int32_t position, int32_t count) {
  if (position < 0 || position >= GetLength() || count <= 0) return;
  // erase stops at the end of the text, so a count that runs past it needs no check.
  text_.erase(static_cast<size_t>(position), static_cast<size_t>(count));
  Changed();
}

int CUString::Format(const char* format, ...) {
  std::u16string wide_format = CurrentEncoding()->Decode(format != nullptr ? format : "");
  va_list args;
  va_start(args, format);
  int result = FormatV(wide_format.c_str(), args);
  va_end(args);
  return result;
}

int CUString::FormatV(const char16_t* format, va_list args) {
  std::u16string out;
  // Built in a separate buffer, so a failed format leaves the text alone and an argument may point
  // at this string's own units.
  int n = platform::FormatUtf16V(out, kFormatCapacity, format != nullptr ? format : u"", args);
  if (n < 0) return n;
  text_ = std::move(out);
  Changed();
  return n;
}

int32_t FindNoCase(const char16_t* text, const char16_t* pattern, int32_t text_length,
                   int32_t pattern_length) {
  std::u16string_view t = Units(text, text_length);
  // Tested before the pattern is looked at: an empty pattern gives -1 in an empty text, but 0 in a
  // text with units.
  if (t.empty()) return -1;
  std::u16string lower_text = platform::ToLower(t);
  std::u16string lower_pattern = platform::ToLower(Units(pattern, pattern_length));
  size_t at = lower_text.find(lower_pattern);
  return at == std::u16string::npos ? -1 : static_cast<int32_t>(at);
}

bool IsAllWhitespace(const CUString& text) {
  return std::all_of(text.text().begin(), text.text().end(), [](char16_t u) {
    // U+3000 is the ideographic space of Japanese text. Other spaces, such as U+00A0, don't count.
    return (u >= 0x0009 && u <= 0x000D) || u == 0x0020 || u == 0x3000;
  });
}

bool IsAllDigits(const CUString& text) {
  return std::all_of(text.text().begin(), text.text().end(), platform::IsDigit);
}
