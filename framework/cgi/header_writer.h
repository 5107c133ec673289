// The one writer of HTTP header lines. Every header the program sends
// (Content-Type, Set-Cookie, Location, any header a page sets) goes through
// it, so no text from a request or from stored data can end a header line
// early and smuggle in headers or a body of its own.
//
// A line is refused, and nothing of it written, when its name is empty or
// holds a byte outside 0x21-0x7E or a ":", or when its value holds a byte
// below 0x20 or the byte 0x7F. Ordinary values are written unchanged.
#ifndef FRAMEWORK_CGI_HEADER_WRITER_H_
#define FRAMEWORK_CGI_HEADER_WRITER_H_

#include <string_view>

bool IsSafeHeaderName(std::string_view name);
bool IsSafeHeaderValue(std::string_view value);

// "name: value" and a line feed, through the output buffer.
bool WriteHeaderLine(std::string_view name, std::string_view value);
// "name: value" and the blank line that ends the header block, straight to
// the output descriptor past the buffer (which is sent first): the header
// of a response whose body a page writes itself.
bool WriteHeaderBlockDirect(std::string_view name, std::string_view value);

// The lines every page of the office carries, through the output buffer:
// the browser takes the declared content type as it is, runs no script
// (kPagePolicy, framework/cgi/content_headers.h) and shows the office's pages
// framed only by the office's own pages. Each place that begins a page's
// header block writes them once, before its own lines; answers that are
// not pages write the lines of framework/cgi/content_headers.h instead.
void WriteSecurityHeaderLines();

#endif  // FRAMEWORK_CGI_HEADER_WRITER_H_
