// Bidirectional formatting controls in names people give: the embeddings
// and overrides U+202A to U+202E and the isolates U+2066 to U+2069. One of
// them in a file name or a subject reorders what follows it, so that
// "invoice<U+202E>fdp.exe" reads "invoiceexe.pdf". Pages show such names
// with the controls made visible (the page text escapes and marks them,
// framework/templates' "Isolated" option) and a download's file name
// carries none of them (framework/cgi/content_headers.h); the stored text
// keeps every character.
#ifndef STORE_BASE_BIDI_CONTROLS_H_
#define STORE_BASE_BIDI_CONTROLS_H_

#include <string>
#include <string_view>

// Whether the code point is one of the controls above.
bool IsBidiControl(char32_t code_point);
// The control's short Unicode name ("RLO" for U+202E), null for any other
// code point.
const char* BidiControlName(char32_t code_point);
// UTF-8 text without those controls; every other byte stays, also of
// text that is not well-formed UTF-8.
std::string WithoutBidiControls(std::string_view utf8);

#endif  // STORE_BASE_BIDI_CONTROLS_H_
