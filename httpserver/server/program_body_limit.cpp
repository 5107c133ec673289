/*
 * Finds the body limit for a CGI program by reading the settings file in the program's directory.
 * ProgramBodyLimit locates and loads the file, and ParseBodyLimit walks its lines, starting from
 * the default. Whatever the text holds, the result never exceeds kLargestBodyLimit.
 */
#include "httpserver/server/program_body_limit.h"

#include <strings.h>

#include <algorithm>

#include "platform/files/file_system.h"

namespace {

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Plain decimal digits (a number past the largest limit counts as it, as
// the program reads it); false for anything else.
bool ParseDecimal(std::string_view text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    // Capping at each digit keeps the product far below 64 bits however long the number is; one
    // above the limit still marks it as too large.
    number = std::min(number * 10 + static_cast<uint64_t>(c - '0'), kLargestBodyLimit + 1);
  }
  *value = number;
  return true;
}

}  // namespace

uint64_t ParseBodyLimit(std::string_view text) {
  uint64_t limit = kDefaultBodyLimit;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Trimming also takes the "\r" of a CRLF line end, which would otherwise make the number
    // malformed.
    std::string_view line = Trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string name(Trimmed(line.substr(0, equals)));
    uint64_t value = 0;
    // The limit changes only when the value parses, so a malformed line leaves the one found so
    // far.
    if (strcasecmp(name.c_str(), "MaxBodyLength") == 0 &&
        ParseDecimal(Trimmed(line.substr(equals + 1)), &value)) {
      limit = value;
    }
  }
  return std::min(limit, kLargestBodyLimit);
}

uint64_t ProgramBodyLimit(const std::string& program_path) {
  const size_t slash = program_path.rfind('/');
  if (slash == std::string::npos) return kDefaultBodyLimit;
  std::string text;
  // The slash is kept: "/s/run.exe" looks for "/s/qrv4.ini".
  if (!platform::ReadWholeFile(program_path.substr(0, slash + 1) + "qrv4.ini", &text)) {
    return kDefaultBodyLimit;
  }
  return ParseBodyLimit(text);
}
