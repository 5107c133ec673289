// Writers that put text on standard output in the forms a page needs:
// HTML-escaped text for template references, the inside of a CSV field for
// downloads, raw text for file downloads, and the quoting of a text for a
// reply. The view-text writer lives in view_text.h.
//
// The output encoding is the process-wide name of the charset into which
// CSV and download text is converted ("" for none); the request run sets it
// from the user's local encoding. Every text is byte text in the current
// locale's encoding and ends at its first NUL.
#ifndef FRAMEWORK_OUTPUT_HTML_OUTPUT_H_
#define FRAMEWORK_OUTPUT_HTML_OUTPUT_H_

#include <string>
#include <string_view>

class CPageOutputHost;
class CUString;

// "<", ">" and the double quote as entities; a carriage return before a
// line feed dropped (the output adds its own); everything else, "&"
// included, unchanged.
void HtmlEscape(std::string_view text);
// The same as a text, for markup the system builds around it.
std::string HtmlEscaped(std::string_view text);
// The text with "&", "<", ">", the double and the single quote as entities,
// safe inside an element or an attribute.
std::string MarkupText(std::string_view text);

// A name people gave (a file, a subject, a title) as the page shows it,
// the one form every page, list, link and title uses: each bidirectional
// control (store/base/bidi_controls.h) shown by its name in place of
// acting, so that "invoice<RLO>fdp.exe" reads as it is stored, not as
// "invoiceexe.pdf".
// As markup: isolated from the text around it in <bdi>, the rest escaped
// by `escape`, each control a <span class="bidi-mark"> with its code.
std::string IsolatedNameMarkup(const CUString& name,
                               std::string (*escape)(std::string_view) = HtmlEscaped);
// As text, for where no markup can go (a page's title): each control
// becomes its name in brackets ("[RLO]"); the text is not escaped.
CUString IsolatedNameText(const CUString& name);

// The inside of a CSV field: a double quote doubled, carriage returns
// dropped, a line feed handed to the root object's WriteCsvLineBreak and
// written as "&#010;" unless that wrote a bare line feed itself. A null
// root object is one that never does.
void WriteCsvText(CPageOutputHost* root, std::string_view text);
// WriteCsvText for the published root object, after conversion from the
// locale's encoding to the output encoding (when one is set).
void WriteCsvTextConverted(const char* text);
// The same, converted to UTF-8 whatever the output encoding.
void WriteCsvTextUtf8(const char* text);

// Every byte but carriage returns.
void WriteRawText(std::string_view text);
// Converted to the output encoding when one is set, then WriteRawText.
void WriteRawTextConverted(const char* text);

// Null or "" for no conversion.
void SetOutputEncoding(const char* name);
const std::string& GetOutputEncoding();

// `out` becomes the text with "> " before every line. A text that ends with
// a line feed gets no "> " after it; a null or empty text gives "".
void QuoteText(const char* text, std::string& out);

#endif  // FRAMEWORK_OUTPUT_HTML_OUTPUT_H_
