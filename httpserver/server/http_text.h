// Small text transformations of HTTP requests: percent decoding and the
// CGI variable name of a request header.
#ifndef HTTPSERVER_SERVER_HTTP_TEXT_H_
#define HTTPSERVER_SERVER_HTTP_TEXT_H_

#include <string>
#include <string_view>

// Decodes "%xx" escapes of `source` into `target` in one pass from the left,
// so a decoded "%" is never decoded again; "%%" is one "%", and with
// `plus_to_blank` every "+" becomes a blank. An escape that is not "%%" or
// "%" and two hexadecimal digits is malformed: "%", a digit and a non-digit
// become the byte of that one digit ("%4g" gives byte 4), any other "%"
// stays as it is, and the result is false so that callers can refuse it.
bool DecodePercentEscapes(std::string* target, std::string_view source, bool plus_to_blank);

// "HTTP_" and the header name upper-cased with "-" turned into "_", then
// "=" ("user-agent" gives "HTTP_USER_AGENT=").
std::string MakeCgiHeaderVariable(std::string_view header_name);

bool EqualsNoCase(std::string_view a, std::string_view b);
std::string AsciiLower(std::string_view text);

#endif  // HTTPSERVER_SERVER_HTTP_TEXT_H_
