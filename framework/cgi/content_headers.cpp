/*
 * Turns a declared media type, a file name and an optional sandbox policy into the header lines of
 * an answer. ContentHeaderLines settles the type first and derives the policy and the disposition
 * from the settled type, so a type that was replaced also loses its inline display.
 * WriteContentHeaderBlock writes that list in order and relies on the Content-Type being last,
 * because that line also closes the header block.
 */
#include "framework/cgi/content_headers.h"

#include "framework/cgi/header_writer.h"
#include "platform/text/text_encoding.h"
#include "store/base/bidi_controls.h"

namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

// The size check must come first: for a text shorter than the tail the subtraction would wrap
// round, and substr throws on a start past the end.
bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Searching backwards from position 0 can match only at the start, so this is a case-sensitive
// prefix test.
bool IsSandboxPolicy(std::string_view policy) { return policy.rfind("sandbox", 0) == 0; }

// RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 1;
    // These bounds apply to the second byte only, and four lead bytes narrow them: E0 and F0
    // against overlong forms, ED against surrogates, F4 against code points past the limit. ED A0
    // 80 fails because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut short by the end of the text is refused before its missing bytes are read.
    if (at + length > text.size()) return false;
    for (size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

std::string ContentTypeEssence(std::string_view type) {
  type = type.substr(0, type.find(';'));
  std::string essence;
  for (const char c : type) {
    if (c == ' ' || c == '\t') continue;
    essence += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return essence;
}

bool IsActiveContentType(std::string_view type) {
  // The whole text is searched, parameters included, because the essence taken below has lost its
  // parameters and tabs. A type with a control byte counts as active and is replaced, where the
  // header writer would refuse its line.
  for (const char c : type) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  const std::string essence = ContentTypeEssence(type);
  const size_t slash = essence.find('/');
  // A type that is no "main/sub" leaves the browser to guess.
  if (slash == std::string::npos || slash == 0 || slash + 1 == essence.size()) return true;
  const std::string_view main = std::string_view(essence).substr(0, slash);
  const std::string_view sub = std::string_view(essence).substr(slash + 1);
  if (main == "multipart" || sub == "xml" || EndsWith(sub, "+xml")) return true;
  // These match anywhere in the subtype, so "script" covers javascript, x-javascript and
  // ecmascript alike.
  for (const std::string_view part : {"html", "script", "xsl", "xslt", "shockwave", "x-java"}) {
    if (sub.find(part) != std::string_view::npos) return true;
  }
  return essence == "text/xml-external-parsed-entity" || essence == "text/vtt" ||
         essence == "text/css" || essence == "text/cache-manifest";
}

bool IsShownInline(std::string_view type) {
  const std::string essence = ContentTypeEssence(type);
  for (const std::string_view shown :
       {"image/png", "image/gif", "image/jpeg", "image/pjpeg", "application/pdf", "text/plain"}) {
    if (essence == shown) return true;
  }
  return false;
}

std::string ContentDispositionValue(std::string_view disposition, std::string_view given_name) {
  std::string value(disposition);
  // A control that reorders the name would have the saved file read as
  // another type than it is ("invoice<RLO>fdp.exe").
  const std::string name = WithoutBidiControls(given_name);
  const std::string_view file_name = name;
  if (file_name.empty()) return value;
  std::string stand_in;
  for (const char c : file_name) {
    const auto byte = static_cast<unsigned char>(c);
    // The test goes byte by byte, so a character of three UTF-8 bytes becomes three underscores.
    const bool shown = byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
    stand_in += shown ? c : '_';
  }
  value += "; filename=\"" + stand_in + "\"";
  const std::string encoded = platform::PercentEncodeAttrChars(file_name);
  if (encoded == file_name || !IsWellFormedUtf8(file_name)) return value;
  return value + "; filename*=UTF-8''" + encoded;
}

CHeaderLineList ContentHeaderLines(const CContentHeader& header) {
  const bool sandboxed = IsSandboxPolicy(header.policy);
  std::string type = header.type.empty() ? std::string(kOctetStream) : header.type;
  // This must precede the policy and disposition choices: "text/html" becomes the octet stream
  // here and therefore ends up as an attachment below.
  if (!sandboxed && IsActiveContentType(type)) type = kOctetStream;

  std::string policy;
  if (sandboxed) {
    policy = header.policy + "; frame-ancestors 'self'";
  } else if (ContentTypeEssence(type) == "application/pdf") {
    policy = "frame-ancestors 'self'";
  } else {
    policy = kStoredContentPolicy;
  }
  CHeaderLineList lines = {{"X-Content-Type-Options", "nosniff"},
                           {"Content-Security-Policy", policy},
                           {"X-Frame-Options", "SAMEORIGIN"}};
  // A request to save wins over everything else. An inline answer without a file name gets no
  // Content-Disposition line at all.
  const bool attachment = header.attachment || !(IsShownInline(type) || sandboxed);
  if (attachment || !header.file_name.empty()) {
    lines.emplace_back("Content-Disposition",
                       ContentDispositionValue(attachment ? "attachment" : "inline", header.file_name));
  }
  lines.emplace_back("Content-Type", type);
  return lines;
}

bool WriteContentHeaderBlock(const CContentHeader& header) {
  return WriteContentHeaderBlock(header, {});
}

bool WriteContentHeaderBlock(const CContentHeader& header, const CHeaderLineList& extra) {
  CHeaderLineList lines = ContentHeaderLines(header);
  // The list always ends with the Content-Type, so the position before its end exists even when
  // `extra` is empty. Putting the lines after it would make one of them close the block.
  lines.insert(lines.end() - 1, extra.begin(), extra.end());
  for (size_t i = 0; i + 1 < lines.size(); ++i) WriteHeaderLine(lines[i].first, lines[i].second);
  return WriteHeaderBlockDirect(lines.back().first, lines.back().second);
}
