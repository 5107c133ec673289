#include "platform/text/iso2022jp_decoder.h"

#include <cstdint>

#include "platform/text/text_encoding.h"

namespace platform {
namespace {

enum class Mode { kAscii, kRoman, kKana, kJis0208 };

constexpr char kEscape = 0x1b;
constexpr char kShiftOut = 0x0e;  // kana until SI, as JIS7 writes it
constexpr char kShiftIn = 0x0f;

// The CP932 bytes of a JIS X 0208 row and cell (0x21..0x7E each).
void AppendShiftJis(unsigned char row, unsigned char cell, std::string* out) {
  unsigned char lead = static_cast<unsigned char>(((row + 1) >> 1) + 0x70);
  if (lead >= 0xa0) lead = static_cast<unsigned char>(lead + 0x40);
  unsigned char trail;
  if (row & 1) {
    trail = static_cast<unsigned char>(cell + 0x1f);
    if (trail >= 0x7f) ++trail;
  } else {
    trail = static_cast<unsigned char>(cell + 0x7e);
  }
  out->push_back(static_cast<char>(lead));
  out->push_back(static_cast<char>(trail));
}

// The mode an escape sequence at `at` selects and its length; 0 when the
// bytes there are no sequence this reader knows.
size_t ReadEscape(std::string_view bytes, size_t at, Mode* mode, bool* other_set) {
  *other_set = false;
  const std::string_view rest = bytes.substr(at);
  auto starts = [&](std::string_view sequence) { return rest.substr(0, sequence.size()) == sequence; };
  if (starts("\x1b(B")) return *mode = Mode::kAscii, 3;
  if (starts("\x1b(J")) return *mode = Mode::kRoman, 3;
  if (starts("\x1b(I")) return *mode = Mode::kKana, 3;
  if (starts("\x1b$@") || starts("\x1b$B")) return *mode = Mode::kJis0208, 3;
  // ESC & @ ESC $ B announces the 1990 revision: the same table here.
  if (starts("\x1b&@")) return *mode = Mode::kJis0208, 3;
  // Any other designation (ESC, intermediates 0x20-0x2F, a final byte) is
  // a set this reader leaves to the general converter.
  size_t i = 1;
  while (i < rest.size() && rest[i] >= 0x20 && rest[i] <= 0x2f) ++i;
  if (i > 1 && i < rest.size() && rest[i] >= 0x30 && rest[i] <= 0x7e) *other_set = true;
  return 0;
}

class Reader {
 public:
  Reader(bool replacing, std::u16string* out) : replacing_(replacing), out_(out) {}

  // False when a run could not be decoded and nothing may replace it.
  bool FlushPairs() {
    if (pairs_.empty()) return true;
    const TextEncoding* cp932 = TextEncoding::Lookup("cp932");
    std::u16string text;
    if (cp932 != nullptr) text = cp932->Decode(pairs_);
    if (text.empty()) {
      if (!replacing_ || cp932 == nullptr) return false;
      text = cp932->DecodeReplacing(pairs_);
    }
    out_->append(text);
    pairs_.clear();
    return true;
  }
  // An invalid byte: U+FFFD, or the end of the conversion.
  bool Invalid() {
    if (!FlushPairs() || !replacing_) return false;
    out_->push_back(u'\ufffd');
    return true;
  }
  void Append(char16_t unit) { out_->push_back(unit); }
  std::string& pairs() { return pairs_; }

 private:
  const bool replacing_;
  std::u16string* out_;
  std::string pairs_;
};

}  // namespace

Iso2022JpResult DecodeIso2022Jp(std::string_view bytes, bool replacing, std::u16string* out) {
  out->clear();
  Reader reader(replacing, out);
  Mode mode = Mode::kAscii;
  Mode before_shift = Mode::kAscii;
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == kEscape) {
      bool other_set = false;
      const size_t length = ReadEscape(bytes, i, &mode, &other_set);
      if (length == 0) {
        if (other_set) return Iso2022JpResult::kUnknown;
        if (!reader.Invalid()) return Iso2022JpResult::kInvalid;
        ++i;
        continue;
      }
      // A new designation ends the run of pairs before it; one that follows
      // another straight away leaves an empty segment, which is nothing.
      if (!reader.FlushPairs()) return Iso2022JpResult::kInvalid;
      i += length;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == kShiftOut || c == kShiftIn) {
      if (!reader.FlushPairs()) return Iso2022JpResult::kInvalid;
      if (c == kShiftOut && mode != Mode::kKana) {
        before_shift = mode;
        mode = Mode::kKana;
      } else if (c == kShiftIn && mode == Mode::kKana) {
        mode = before_shift;
      }
      ++i;
      continue;
    }
    if (byte >= 0x80 || byte == 0x7f) {
      if (!reader.Invalid()) return Iso2022JpResult::kInvalid;
      ++i;
      continue;
    }
    // Line ends, tabs and blanks keep their meaning in every mode: writers
    // that forget to switch back before a line end are common.
    if (byte <= 0x20) {
      if (!reader.FlushPairs()) return Iso2022JpResult::kInvalid;
      reader.Append(byte);
      ++i;
      continue;
    }
    switch (mode) {
      case Mode::kAscii:
        reader.Append(byte);
        ++i;
        break;
      case Mode::kRoman:
        reader.Append(byte == 0x5c ? u'\u00a5' : byte == 0x7e ? u'\u203e' : static_cast<char16_t>(byte));
        ++i;
        break;
      case Mode::kKana:
        if (byte > 0x5f) {
          if (!reader.Invalid()) return Iso2022JpResult::kInvalid;
        } else {
          reader.Append(static_cast<char16_t>(0xff61 + (byte - 0x21)));
        }
        ++i;
        break;
      case Mode::kJis0208: {
        const unsigned char cell = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        if (cell < 0x21 || cell > 0x7e) {
          if (!reader.Invalid()) return Iso2022JpResult::kInvalid;
          ++i;
          break;
        }
        AppendShiftJis(byte, cell, &reader.pairs());
        i += 2;
        break;
      }
    }
  }
  if (!reader.FlushPairs()) return Iso2022JpResult::kInvalid;
  return Iso2022JpResult::kDecoded;
}

}  // namespace platform
