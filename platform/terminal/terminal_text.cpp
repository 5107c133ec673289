/*
 * Cuts locale-encoded bytes into units that remember their byte range, then measures and clips
 * text by those units, so that drawing and editing agree on where a character ends. Label parsing,
 * encoding of typed characters and column sharing stand beside this and keep no state between
 * calls. Conversions follow the process's current LC_CTYPE, so the locale must be set before text
 * is passed in.
 */
#include "platform/terminal/terminal_text.h"

#include <climits>
#include <cwchar>
#include <cwctype>

namespace platform {
namespace {

DisplayUnit Escaped(size_t begin, size_t end, unsigned char byte) {
  DisplayUnit unit{begin, end, L"^", 2};
  // Adding 0x40 turns 0x1B into "[" and 0x00 into "@"; 0x7F would land on 0xBF, so it gets "?"
  // instead.
  unit.shown += byte == 0x7F ? L'?' : static_cast<wchar_t>(byte + 0x40);
  return unit;
}

DisplayUnit Substituted(size_t begin, size_t end) { return {begin, end, L"?", 1}; }

}  // namespace

std::vector<DisplayUnit> SplitDisplayUnits(const std::string& text) {
  std::vector<DisplayUnit> units;
  std::mbstate_t state{};
  size_t at = 0;
  while (at < text.size()) {
    unsigned char byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      units.push_back(Escaped(at, at + 1, byte));
      ++at;
      continue;
    }
    wchar_t c = 0;
    size_t length = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
    // A malformed sequence gives -1 and one cut off by the end -2, either of which can leave the
    // state unusable, so it starts afresh. Skipping a single byte lets the next one begin a valid
    // character.
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
      state = std::mbstate_t{};
      units.push_back(Substituted(at, at + 1));
      ++at;
      continue;
    }
    int width = ::wcwidth(c);
    // A character can decode and still be unprintable: 0xC2 0x9B becomes one "?" spanning both
    // bytes.
    if (width < 0 || !std::iswprint(static_cast<wint_t>(c))) {
      units.push_back(Substituted(at, at + length));
    } else {
      units.push_back({at, at + length, std::wstring(1, c), width});
    }
    at += length;
  }
  return units;
}

int DisplayWidth(const std::string& text) {
  int width = 0;
  for (const DisplayUnit& unit : SplitDisplayUnits(text)) width += unit.width;
  return width;
}

std::wstring FitToWidth(const std::vector<DisplayUnit>& units, size_t first, int width) {
  std::wstring shown;
  int used = 0;
  for (size_t i = first; i < units.size(); ++i) {
    if (used + units[i].width > width) break;
    // A combining mark has nothing to combine with at the start.
    if (units[i].width == 0 && shown.empty()) continue;
    shown += units[i].shown;
    used += units[i].width;
  }
  return shown;
}

Mnemonic ParseMnemonic(const std::string& label) {
  Mnemonic result;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] != '&' || i + 1 == label.size()) {
      result.text += label[i];
      continue;
    }
    ++i;  // the character after the mark
    // Later marks are dropped from the text without replacing the first letter.
    if (label[i] != '&' && result.marked == std::string::npos) {
      result.marked = result.text.size();
      wchar_t c = 0;
      std::mbstate_t state{};
      size_t length = std::mbrtowc(&c, label.data() + i, label.size() - i, &state);
      if (length != static_cast<size_t>(-1) && length != static_cast<size_t>(-2) && length > 0) {
        result.letter = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
      }
    }
    // Copies one byte; the rest of a multibyte character follows in the next rounds.
    result.text += label[i];
  }
  if (result.letter == 0) result.marked = std::string::npos;
  return result;
}

std::string EncodeTyped(wchar_t c) {
  if (c < 0x20 || !std::iswprint(static_cast<wint_t>(c)) || ::wcwidth(c) < 0) return {};
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  size_t length = std::wcrtomb(bytes, c, &state);
  if (length == static_cast<size_t>(-1)) return {};
  return std::string(bytes, length);
}

std::vector<int> ProportionalWidths(const std::vector<int>& weights, int total) {
  std::vector<int> widths(weights.size(), 0);
  if (weights.empty() || total <= 0) return widths;
  long sum = 0;
  for (int weight : weights) sum += weight > 0 ? weight : 0;
  int used = 0;
  for (size_t i = 0; i + 1 < weights.size(); ++i) {
    long weight = weights[i] > 0 ? weights[i] : 0;
    // With weights 250 and 100 over 41 cells the first gets 41 * 250 / 350 = 29 and the last the
    // remaining 12.
    int width = sum > 0 ? static_cast<int>(total * weight / sum) : total / static_cast<int>(weights.size());
    int room_for_rest = total - used;
    if (width < 1) width = 1;
    if (width > room_for_rest) width = room_for_rest > 0 ? room_for_rest : 0;
    widths[i] = width;
    used += width;
  }
  widths.back() = total - used > 0 ? total - used : 0;
  return widths;
}

}  // namespace platform
