/*
 * Turns the body of a mail part into the lines a vCard or vCalendar reader works on. ReadPartBody
 * supplies the decoded bytes and the header text, PartEncoding reduces that header to one
 * encoding, CollectBlock cuts out the block, and JoinSoftBreaks then mends its broken lines using
 * that encoding. No state is kept between calls.
 */
#include "modules/mail/vformats/vformat_lines.h"

#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/mime_part.h"
#include "modules/mail/vformats/vcard_object.h"

namespace vformat {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsBlockLine(std::string_view line, std::string_view keyword, std::string_view word) {
  if (!StartsWithNoCase(line, keyword)) return false;
  size_t at = keyword.size();
  while (at < line.size() && IsBlank(line[at])) ++at;
  return StartsWithNoCase(line.substr(at), word);
}

std::vector<std::string> CollectBlock(std::string_view body, std::string_view word, bool any_end) {
  std::vector<std::string> block;
  bool begun = false;
  size_t at = 0;
  while (at < body.size()) {
    const size_t lf = body.find('\n', at);
    if (lf == std::string_view::npos) break;
    const std::string_view line = body.substr(at, lf + 1 - at);
    at = lf + 1;
    if (!begun) {
      begun = IsBlockLine(line, "BEGIN:", word);
      if (!begun) continue;
    }
    block.emplace_back(line);
    // Tested after the line is stored, so the END line is part of the block.
    if (any_end ? StartsWithNoCase(line, "END") : IsBlockLine(line, "END:", word)) break;
  }
  return block;
}

bool ReadPartBody(const CMIMEPart* part, std::string& body, std::string& transfer_encoding) {
  if (part == nullptr || part->GetBodySize() == 0 || !part->GetDecodedBody(body)) return false;
  // Cleared first because the result of GetHeader is not looked at.
  transfer_encoding.clear();
  part->GetHeader("Content-Transfer-Encoding", transfer_encoding);
  return true;
}

ValueEncoding PartEncoding(std::string_view header) {
  if (header.empty() || StrStrNoCase(header, "7bit")) return ValueEncoding::kNone;
  if (StrStrNoCase(header, "base64")) return ValueEncoding::kBase64;
  if (StrStrNoCase(header, "quoted-printable")) return ValueEncoding::kQuotedPrintable;
  return ValueEncoding::kNone;
}

namespace {

bool IsSoftBreak(const std::string& line, ValueEncoding part_encoding) {
  // The line still has its CR LF, so "=" must be third from the end: "FN:Yama=" CR LF has ten
  // bytes and "=" at index 7.
  if (line.size() < 3 || line[line.size() - 3] != '=') return false;
  if (StrStrNoCase(line, "QUOTED-PRINTABLE")) return true;
  return part_encoding == ValueEncoding::kQuotedPrintable && !StrStrNoCase(line, "7bit") &&
         !StrStrNoCase(line, "BASE64");
}

}  // namespace

void JoinSoftBreaks(std::vector<std::string>& lines, ValueEncoding part_encoding) {
  std::vector<std::string> joined;
  joined.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = std::move(lines[i]);
    // The joined text keeps the first line's parameters, so its QUOTED-PRINTABLE mark also covers
    // the continuation lines. The last line has nothing to join and keeps its "=".
    while (IsSoftBreak(line, part_encoding) && i + 1 < lines.size()) {
      line.resize(line.size() - 3);
      line += lines[++i];
    }
    joined.push_back(std::move(line));
  }
  lines = std::move(joined);
}

}  // namespace vformat
