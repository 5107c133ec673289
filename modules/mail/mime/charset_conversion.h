// Conversion of mail text between two charsets named by their MIME names,
// through UTF-16. Bytes that are invalid in the source become U+FFFD on the
// way, characters the target lacks become "?"; neither fails a conversion.
#ifndef MODULES_MAIL_MIME_CHARSET_CONVERSION_H_
#define MODULES_MAIL_MIME_CHARSET_CONVERSION_H_

#include <string>

#include "platform/text/text_encoding.h"

// The encoding of a MIME charset name whose tables can be loaded, or
// nullptr (a null or empty name is unknown).
const platform::TextEncoding* FindMailEncoding(const char* charset);

// Converts the text up to its first zero byte from `source` to `target`
// and replaces it with the result up to its first zero byte. False, with
// the text unchanged, when either charset is unknown or cannot be loaded.
bool ConvertCharset(std::string& text, const char* source, const char* target);

#endif  // MODULES_MAIL_MIME_CHARSET_CONVERSION_H_
