// A wide text as HTML element or attribute content: the four characters
// that would start markup or end an attribute become entities. The folder
// and project paths join names this way, since pages print them raw.
#ifndef STORE_BASE_HTML_ESCAPE_H_
#define STORE_BASE_HTML_ESCAPE_H_

#include <string>
#include <string_view>

void AppendHtmlEscaped(std::u16string& out, std::u16string_view text);

#endif  // STORE_BASE_HTML_ESCAPE_H_
