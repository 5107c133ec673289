// Encoded words of header values (RFC 2047): decoding a received value into
// the local charset, and writing a value, or the quoted strings of a
// Content-Type or Content-Disposition value, as base64 words of the mail
// charset. The MIME part supplies the two charsets.
//
// A value is a byte string. Decoding reads every length from the value
// itself and fails, leaving the value as it was, on a word it cannot end.
#ifndef MODULES_MAIL_MIME_HEADER_WORDS_H_
#define MODULES_MAIL_MIME_HEADER_WORDS_H_

#include <string>
#include <string_view>

// Decodes the encoded words of `value` in place, into `local_charset`.
// Words separated by nothing or by one blank (which is dropped) and of one
// charset are joined before they are converted, since mailers split a
// character over two words; each such run is converted from its own
// charset, and when that fails its bytes stay as they were decoded. Text
// outside the words stays as it is. False, with the value unchanged, for a
// "=?" that does not begin a whole word.
bool DecodeHeaderWords(std::string& value, const char* local_charset);

// Replaces `value` (bytes of `local_charset`) by base64 encoded words of
// `mail_charset` of at most 12 UTF-16 units each (11 where the 12th would
// split a surrogate pair), joined by "\n ". False, with the value
// unchanged, when either charset is unknown or cannot be loaded. An empty
// value stays empty.
bool EncodeHeaderWords(std::string& value, const char* local_charset, const char* mail_charset);

// For "Content-Type" and "Content-Disposition" (any case): every quoted
// string whose content is not plain header text gets that content encoded
// by EncodeHeaderWords (or kept when that fails); the rest of the value and
// the quotes stay. An unclosed quote leaves the whole value unchanged.
// False, changing nothing, for any other header name.
bool EncodeQuotedStrings(std::string_view header_name, std::string& value,
                         const char* local_charset, const char* mail_charset);

#endif  // MODULES_MAIL_MIME_HEADER_WORDS_H_
