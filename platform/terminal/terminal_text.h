// Text as the terminal front end shows and edits it: bytes from settings
// files and edit fields cut into display units in the current LC_CTYPE, so
// that a multibyte character is drawn whole, a control byte is drawn as
// "^X" (it never reaches the terminal raw), and a byte that is no character
// in the locale is drawn as "?" but kept as it is in the text.
//
// Nothing here calls the terminal library, so it can be tested alone.
#ifndef PLATFORM_TERMINAL_TERMINAL_TEXT_H_
#define PLATFORM_TERMINAL_TERMINAL_TEXT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// One character of a text as it is drawn.
struct DisplayUnit {
  size_t begin = 0;  // its bytes in the text
  size_t end = 0;
  std::wstring shown;  // what is drawn: printable characters only
  int width = 0;       // terminal cells
};

std::vector<DisplayUnit> SplitDisplayUnits(const std::string& text);

// The cells the text takes when drawn.
int DisplayWidth(const std::string& text);

// What is drawn for `text` in at most `width` cells, from the unit at
// `first` on.
std::wstring FitToWidth(const std::vector<DisplayUnit>& units, size_t first, int width);
inline std::wstring FitToWidth(const std::string& text, int width) {
  return FitToWidth(SplitDisplayUnits(text), 0, width);
}

// A label with "&" marking its mnemonic: the text without the marks ("&&"
// is one "&"), the position of the marked unit in it (or npos) and the
// marked character folded to lower case (0 when none).
struct Mnemonic {
  std::string text;
  size_t marked = std::string::npos;  // byte offset into `text`
  wchar_t letter = 0;
};
Mnemonic ParseMnemonic(const std::string& label);

// The multibyte form of a character typed into an edit field, or empty
// when it is not printable (control characters, unassigned codes) or has
// no form in the locale.
std::string EncodeTyped(wchar_t c);

// Column widths for a table of `total` cells whose columns were laid out
// with `weights`: in proportion, the remainder to the last column, each at
// least one cell while there is room, the first columns first.
std::vector<int> ProportionalWidths(const std::vector<int>& weights, int total);

}  // namespace platform

#endif  // PLATFORM_TERMINAL_TERMINAL_TEXT_H_
