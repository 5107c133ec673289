// The line layer that the vCard and vCalendar readers share: the first
// block of a kind cut out of a body, the transfer encoding a part names,
// and the joining of quoted-printable soft line breaks.
//
// Lines keep their LF and the CR before it; a last piece without LF is no
// line. Names and keywords compare the letters A to Z without regard to
// case, every other byte exactly.
#ifndef MODULES_MAIL_VFORMATS_VFORMAT_LINES_H_
#define MODULES_MAIL_VFORMATS_VFORMAT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

class CMIMEPart;

namespace vformat {

enum class ValueEncoding { kNone, kQuotedPrintable, kBase64 };

bool StartsWithNoCase(std::string_view text, std::string_view prefix);
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// "BEGIN:" (or "END:"), blanks and tabs, then the word as a prefix.
bool IsBlockLine(std::string_view line, std::string_view keyword, std::string_view word);

// The lines of the first block that a "BEGIN:" `word` line opens, that
// line included. The block ends with the first line that starts with
// "END" when `any_end` is set (the vCard's rule), else with the first
// "END:" `word` line; a block that never ends runs to the last line.
std::vector<std::string> CollectBlock(std::string_view body, std::string_view word, bool any_end);

// The decoded body of a part and the value of its
// Content-Transfer-Encoding header (empty without one); false without a
// part, for an empty body and when the body cannot be read.
bool ReadPartBody(const CMIMEPart* part, std::string& body, std::string& transfer_encoding);

// The encoding of a part's Content-Transfer-Encoding value: "7bit", else
// "base64", else "quoted-printable", tested as substrings in that order;
// none for an empty or other value.
ValueEncoding PartEncoding(std::string_view header);

// Joins every line that ends in "=" CR LF with the line after it, when the
// line is marked QUOTED-PRINTABLE or the part is quoted-printable and the
// line says neither 7bit nor BASE64. A joined line is tested again; the
// lines before it cannot change, so one pass gives what a rescan from the
// first line would.
void JoinSoftBreaks(std::vector<std::string>& lines, ValueEncoding part_encoding);

}  // namespace vformat

#endif  // MODULES_MAIL_VFORMATS_VFORMAT_LINES_H_
