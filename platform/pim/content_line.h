// Content lines of vCard and iCalendar files: unfolding and parsing on the
// way in, escaping and folding on the way out.
//
// A line keeps its unfolded text, so that what the model does not hold is
// written back as it came. Folding puts a line break and a blank after at
// most 75 octets, never inside a UTF-8 character.
#ifndef PLATFORM_PIM_CONTENT_LINE_H_
#define PLATFORM_PIM_CONTENT_LINE_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::pim {

struct ContentLine {
  std::string group;  // "item1" of "item1.TEL", else empty
  std::string name;   // upper case
  // Parameter names upper case; values without their quotes, in order.
  std::vector<std::pair<std::string, std::string>> params;
  std::string value;  // as written, escapes kept
  std::string raw;    // the whole unfolded line

  // The first value of the parameter, or empty.
  std::string Param(std::string_view param_name) const;
  bool HasParam(std::string_view param_name) const;
  // Every TYPE value (comma lists and bare vCard 2.1 parameters split), lower case.
  std::vector<std::string> Types() const;
};

// The unfolded lines of a file (CR LF or LF ends). Lines without a name and
// a colon are dropped: they have no meaning to keep.
std::vector<ContentLine> ParseContentLines(std::string_view text);
bool ParseContentLine(std::string_view line, ContentLine* out);

// Text values: "\\", "\;", "\," and line breaks escaped.
std::string EscapeText(std::string_view text);
std::string UnescapeText(std::string_view value);
// Splits an escaped value at unescaped `separator`s, unescaping each piece.
std::vector<std::string> SplitEscaped(std::string_view value, char separator);

// A parameter value, quoted when it holds ";", ":" or ","; quotes, line
// breaks and "^" are caret-encoded.
std::string QuoteParam(std::string_view value);
std::string DecodeCaret(std::string_view value);

// Appends the line folded, with CR LF.
void AppendFolded(std::string* out, std::string_view line);

}  // namespace platform::pim

#endif  // PLATFORM_PIM_CONTENT_LINE_H_
