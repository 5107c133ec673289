// The view-text writer: a multi-line text (a memo, a message body) shown
// as HTML with its line breaks, its spacing and tab stops kept, and with
// links made of web addresses, of the program's own address followed by a
// query, and of mail addresses.
//
// Text outside links is escaped ("<", ">", the double quote). Links are
// made only of link characters (IsLinkChar), which hold no quote, angle
// bracket or blank, so a link can be written into its anchor as it stands.
// Mail addresses become the root object's own mail link when it offers one
// (CPageOutputHost::FormatMailLink), else a "mailto:" anchor.
//
// Under a Shift_JIS locale the scan for "@" steps over the second byte of
// every double-byte character (which may be "@"); under any other charset
// bytes are taken one by one, since there a byte in the lead-byte range
// may well stand right before a real "@".
#ifndef FRAMEWORK_OUTPUT_VIEW_TEXT_H_
#define FRAMEWORK_OUTPUT_VIEW_TEXT_H_

#include <cstdint>
#include <string_view>

// The bytes that may continue a link.
bool IsLinkChar(unsigned char c);

// Writes the text; an empty text writes "<br>\n". The mode is not used.
void WriteViewText(const char* text, int32_t mode = 0);

// One line without its line break; "<br>\n" follows unless it is the last.
void WriteViewLine(std::string_view line, bool last);

// Escaped text starting at `column` of its line: tabs to the next multiple
// of 8 columns, runs of spaces kept. Answers the columns the tabs added
// beyond one byte each.
int32_t WriteViewEscaped(std::string_view text, int32_t column);

#endif  // FRAMEWORK_OUTPUT_VIEW_TEXT_H_
