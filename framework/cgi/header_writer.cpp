/*
 * Checks, formats and sends header lines to standard output. WriteHeaderLine may be called
 * repeatedly, and WriteHeaderBlockDirect must come last because its blank line ends the block.
 */
#include "framework/cgi/header_writer.h"

#include <string>

#include "framework/cgi/content_headers.h"

#include "platform/files/standard_output.h"

namespace {

bool IsSafeLine(std::string_view name, std::string_view value) {
  return IsSafeHeaderName(name) && IsSafeHeaderValue(value);
}

std::string FormatLine(std::string_view name, std::string_view value) {
  std::string line;
  // The four extra bytes are the colon, the blank, the line feed and the second line feed that
  // WriteHeaderBlockDirect appends.
  line.reserve(name.size() + value.size() + 4);
  line.append(name);
  line.append(": ");
  line.append(value);
  line.push_back('\n');
  return line;
}

}  // namespace

bool IsSafeHeaderName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E || c == ':') return false;
  }
  return true;
}

bool IsSafeHeaderValue(std::string_view value) {
  for (char c : value) {
    // Without the cast, a signed char would make UTF-8 bytes negative and so below 0x20. An empty
    // value passes.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

bool WriteHeaderLine(std::string_view name, std::string_view value) {
  if (!IsSafeLine(name, value)) return false;
  platform::StandardOutput().WriteThrough(FormatLine(name, value));
  return true;
}

bool WriteHeaderBlockDirect(std::string_view name, std::string_view value) {
  if (!IsSafeLine(name, value)) return false;
  platform::StandardOutput().WriteDirect(FormatLine(name, value) + "\n");
  return true;
}

// The block stays open afterwards, so the caller still has to write its own lines and the blank
// line.
void WriteSecurityHeaderLines() {
  platform::OutputWriter& out = platform::StandardOutput();
  out.WriteThrough("X-Content-Type-Options: nosniff\n");
  out.WriteThrough(FormatLine("Content-Security-Policy", kPagePolicy));
  out.WriteThrough("X-Frame-Options: SAMEORIGIN\n");
}
