// The words of an HTML mail as plain text, for the uses that need text: a
// reply's quote, a forward, the search. The page itself shows an HTML part
// only in its sandboxed frame, never as text.
//
// The reading is forgiving, as mail readers are: tags are dropped (the
// contents of head, script, style and comments with them), a line break,
// a paragraph, a heading, a list item, a table row and the like end a
// line, runs of blanks and line ends in the source become one blank, and
// the character references of HTML are resolved.
#ifndef MODULES_MAIL_MIME_HTML_TEXT_H_
#define MODULES_MAIL_MIME_HTML_TEXT_H_

#include <string>
#include <string_view>

// The charset an HTML text names for itself in a <meta> tag ("charset=..."
// in either of its forms); "" when it names none.
std::string HtmlDeclaredCharset(std::string_view html);

// The text of UTF-8 HTML, in UTF-8; lines end in "\n".
std::string HtmlToText(std::string_view html);

#endif  // MODULES_MAIL_MIME_HTML_TEXT_H_
