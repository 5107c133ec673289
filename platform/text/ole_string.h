// Strings of OLE Automation (BSTR), of our own: the desktop sync control
// hands its texts to callers in this form. A BSTR points at its first
// UTF-16 unit; the byte length (units times two, not counting the end) sits
// in the uint32 just before it and a 0 unit follows the last unit, so a
// BSTR also reads as a zero-terminated text. Texts may hold 0 units inside:
// SysStringLen, not the terminator, gives their length.
#ifndef PLATFORM_TEXT_OLE_STRING_H_
#define PLATFORM_TEXT_OLE_STRING_H_

#include <cstdint>
#include <string_view>

namespace platform {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

// A new BSTR holding the zero-terminated text; null for null or when it
// cannot be allocated.
BSTR SysAllocString(const OLECHAR* text);
// A new BSTR of `units` units copied from `text`, or zero-filled when text
// is null; null when it cannot be allocated.
BSTR SysAllocStringLen(const OLECHAR* text, uint32_t units);
// Frees a BSTR of the two above; null is fine.
void SysFreeString(BSTR text);
// The length in units; 0 for null.
uint32_t SysStringLen(BSTR text);

// Owns one BSTR and frees it when destroyed.
class BStr {
 public:
  BStr() = default;
  explicit BStr(BSTR text) : text_(text) {}
  ~BStr() { SysFreeString(text_); }
  BStr(BStr&& other) noexcept : text_(other.release()) {}
  BStr& operator=(BStr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  BStr(const BStr&) = delete;
  BStr& operator=(const BStr&) = delete;

  BSTR get() const { return text_; }
  // Gives up ownership: the caller frees the text.
  BSTR release() {
    BSTR text = text_;
    text_ = nullptr;
    return text;
  }
  void reset(BSTR text = nullptr) {
    if (text != text_) SysFreeString(text_);
    text_ = text;
  }
  std::u16string_view view() const {
    return text_ == nullptr ? std::u16string_view() : std::u16string_view(text_, SysStringLen(text_));
  }

 private:
  BSTR text_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_TEXT_OLE_STRING_H_
