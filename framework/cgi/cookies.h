// Reading the request's cookies and writing Set-Cookie header lines.
//
// Cookie texts are taken and written as they stand (no decoding or
// encoding). A cookie is written only when it cannot break the header or
// the cookie syntax: the name holds no control byte, blank, "=", ";" or
// ",", and the value no control byte, ";" or ",". A refused cookie is not
// written at all.
#ifndef FRAMEWORK_CGI_COOKIES_H_
#define FRAMEWORK_CGI_COOKIES_H_

#include <cstdint>
#include <string>

class CCgiRequest;

// The request's cookies are read through CCgiRequest::Cookie.

// "Set-Cookie: name=value", then "; expires=" and the expiry in GMT unless
// it is 0, then the attribute text as it stands, or without one
// "; path=" and the script directory with "/". Goes through the output
// buffer, so it must come before the end of the header block. The request
// gives the script directory and whether it came by HTTPS. False when the
// cookie was refused.
bool WriteSetCookie(const CCgiRequest& request, const char* name, const char* value, int32_t expiry,
                    const char* attributes);

// The "stz" cookie's form of a zone text: a zone's rule holds commas, which
// a cookie value may not, so "," travels as "%2C" (and "%" as "%25").
// Reading gives back the text; a cookie without "%" is the text itself, as
// every "stz" cookie written before rules were kept.
std::string ZoneCookieValue(const std::string& zone);
std::string ZoneFromCookieValue(const std::string& value);

// The expiry as a cookie writes it: "Tuesday, 06-Jan-04 00:00:00 GMT".
std::string FormatCookieExpiry(int32_t expiry);

#endif  // FRAMEWORK_CGI_COOKIES_H_
