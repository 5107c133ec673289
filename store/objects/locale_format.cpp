// CLocale::FormatDateTime: dates and times with the locale's names, by the
// system's own "%" conversions (close to strftime's, but "%e" pads with a
// zero and "%d" does not pad).
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text_encoding.h"
#include "platform/time/time_zone.h"
#include "store/objects/locale.h"

namespace {

// No step starts unless the output and this many bytes fit in the buffer.
constexpr int32_t kStepMargin = 32;

// The index of a month's name; -1 (no name) for a month outside 1-12.
int32_t MonthIndex(int32_t month) { return month >= 1 && month <= 12 ? month - 1 : -1; }

}  // namespace

// The caller's buffer: appends never reach its last byte, which holds the
// terminator.
class CLocale::CFormatOutput {
 public:
  CFormatOutput(char* buffer, int32_t size) : buffer_(buffer), size_(size) {}

  int32_t length() const { return length_; }
  size_t room() const { return static_cast<size_t>(size_ - 1 - length_); }
  bool HasRoomForStep() const { return length_ + kStepMargin <= size_; }

  // Appends what fits of the bytes.
  void Append(const char* bytes, size_t count) {
    if (count > room()) count = room();
    std::memcpy(buffer_ + length_, bytes, count);
    length_ += static_cast<int32_t>(count);
  }
  void Append(const std::string& text) { Append(text.data(), text.size()); }
  // `format` takes a long long: the fields are int32, but a year counted
  // from 1900 may pass the int32 range.
  void AppendNumber(const char* format, long long number) {
    char digits[24];
    const int n = std::snprintf(digits, sizeof digits, format, number);
    if (n > 0) Append(digits, static_cast<size_t>(n));
  }
  int32_t Finish() {
    buffer_[length_] = '\0';
    return length_;
  }

 private:
  char* buffer_;
  int32_t size_;
  int32_t length_ = 0;
};

int32_t CLocale::FormatDateTime(char* buffer, int32_t size, const char* format,
                                const CBrokenDownTime& time) const {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  buffer[size - 1] = '\0';
  CFormatOutput out(buffer, size);
  for (const char* p = format != nullptr ? format : ""; *p != '\0'; ++p) {
    if (!out.HasRoomForStep()) break;
    if (*p != '%') {
      out.Append(p, 1);
      continue;
    }
    if (p[1] == '\0') break;  // a "%" that ends the format writes nothing
    AppendConversion(out, *++p, time);
  }
  return out.Finish();
}

void CLocale::AppendConversion(CFormatOutput& out, char conversion,
                               const CBrokenDownTime& time) const {
  // Names come from catalogs and may be of any length: they are cut to the
  // room left, at a character boundary.
  auto name = [&](const char* key, int32_t index) {
    out.Append(FitText(GetFormat(key, index), out.room()));
  };
  switch (conversion) {
    case '%':
      out.Append("%", 1);
      break;
    case 'a':
      name("AbDay", time.weekday);
      break;
    case 'A':
      name("Day", time.weekday);
      break;
    case 'b':
      name("AbMonth", MonthIndex(time.month));
      break;
    case 'B':
      name("Month", MonthIndex(time.month));
      break;
    case 'd':
      out.AppendNumber("%lld", time.day);
      break;
    case 'e':
      out.AppendNumber("%02lld", time.day);
      break;
    case 'H':
      out.AppendNumber("%02lld", time.hour);
      break;
    case 'I': {
      if (time.hour > 24) throw kErrorMissingNode;
      int32_t hour = time.hour;
      if (hour == 0 || hour == 24) {
        hour = 12;
      } else if (hour > 12) {
        hour -= 12;
      }
      out.AppendNumber("%02lld", hour);
      break;
    }
    case 'm':
      out.AppendNumber("%02lld", time.month);
      break;
    case 'M':
      out.AppendNumber("%02lld", time.minute);
      break;
    case 'p':
      // 24:00 is the midnight that ends a day: "%I" shows it as 12, so it
      // reads as AM like 0:00, not as noon.
      name(time.hour < 12 || time.hour == 24 ? "AM" : "PM", -1);
      break;
    case 'S':
      out.AppendNumber("%02lld", time.second);
      break;
    case 'u':
      out.AppendNumber("%lld", time.weekday);
      break;
    case 'y':
      out.AppendNumber("%02lld", (time.year + 1900LL) % 100);
      break;
    case 'Y':
      out.AppendNumber("%4lld", time.year + 1900LL);
      break;
    case 'Z':
      out.Append(FitText(platform::CurrentZoneStandardName(), out.room()));
      break;
    default:
      break;  // an unknown conversion writes nothing
  }
}

std::string CLocale::FitText(const std::string& text, size_t room) const {
  if (text.size() <= room) return text;
  if (encoding_ == nullptr) return text.substr(0, room);
  // The longest run of whole characters whose encoded form fits; encoding
  // a prefix also closes a stateful encoding's shift properly.
  const std::u16string wide = encoding_->Decode(text);
  std::vector<size_t> ends;  // code-point boundaries after the first
  for (size_t i = 0; i < wide.size(); ++i) {
    const bool lead = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size();
    if (lead) ++i;
    ends.push_back(i + 1);
  }
  std::string best;
  size_t low = 0;
  size_t high = ends.size();
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    std::string encoded = encoding_->Encode(std::u16string_view(wide).substr(0, ends[mid - 1]));
    if (encoded.size() <= room) {
      best.swap(encoded);
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return best;
}
