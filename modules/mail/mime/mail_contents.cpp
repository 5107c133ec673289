#include "modules/mail/mime/mail_contents.h"

#include <cstdio>
#include <string_view>

#include "framework/cgi_application.h"
#include "framework/header_writer.h"
#include "framework/request_parameters.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/mime_part.h"
#include "platform/standard_output.h"
#include "store/name_value_list.h"
#include "store/value.h"

namespace {

constexpr std::string_view kHtmlPolicy = "sandbox; default-src 'none'; style-src 'unsafe-inline'";
constexpr std::string_view kRemoteImages = "; img-src data: http: https:";

std::string LowerType(const CMIMEPart& part) {
  std::string type = part.GetMainType() + "/" + part.GetSubType();
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

// RFC 8187 attr-chars stay, every other byte is percent-encoded.
std::string PercentEncodeUtf8(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z') || std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos) {
      out += c;
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
    out += escaped;
  }
  return out;
}

// Printable ASCII without quotes and backslashes; every other byte "_".
std::string AsciiStandIn(std::string_view name) {
  std::string out;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\' ? '_' : c;
  }
  return out;
}

std::string DispositionOf(const CMIMEPart& part) {
  std::string name;
  if (!part.GetFileName(name)) return "attachment";
  std::string utf8 = name;
  const std::string& local = part.GetLocalCharset();
  if (!local.empty() && !ConvertCharset(utf8, local.c_str(), "UTF-8")) utf8 = AsciiStandIn(name);
  return "attachment; filename=\"" + AsciiStandIn(name) + "\"; filename*=UTF-8''" +
         PercentEncodeUtf8(utf8);
}

}  // namespace

std::string MailContentsType(const CMIMEPart& part) {
  const std::string type = LowerType(part);
  if (type == "text/html") {
    // The charset comes from the mail: named only when it is a plain token.
    const std::string& charset = part.GetCharset();
    const bool plain = !charset.empty() && charset.size() <= 40 &&
                       charset.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                 "0123456789-_.:") == std::string::npos;
    return plain ? type + "; charset=" + charset : type;
  }
  if (type == "text/plain") return "text/plain; charset=UTF-8";
  for (const char* shown : {"image/png", "image/gif", "image/jpeg", "application/pdf"}) {
    if (type == shown) return type;
  }
  return "application/octet-stream";
}

CHeaderLines MailContentsHeaderLines(const CMIMEPart& part, bool images, bool download) {
  CHeaderLines lines;
  if (LowerType(part) == "text/html") {
    std::string policy(kHtmlPolicy);
    if (images) policy += kRemoteImages;
    lines.emplace_back("Content-Security-Policy", policy);
  }
  if (download) lines.emplace_back("Content-Disposition", DispositionOf(part));
  return lines;
}

void WriteMailPartContents(CMIMEPart& part) {
  platform::OutputWriter& out = platform::StandardOutput();
  CCgiApplication* program = GetProgramObject();
  const std::string local = part.GetLocalCharset();
  if (program != nullptr && program->IsHeaderWritten() == 0) {
    const CNameValueList& parameters = GetRequestParameters();
    // The program's header then counts as written, after the security
    // lines every response carries.
    for (const auto& [name, value] :
         MailContentsHeaderLines(part, parameters.GetValue("Images").AsInt() == 1,
                                 parameters.GetValue("Download").AsInt() == 1)) {
      WriteHeaderLine(name, value);
    }
    program->WriteHeader(MailContentsType(part).c_str());
    // The header said UTF-8 for plain text, so the lines are converted
    // into it.
    if (LowerType(part) == "text/plain") part.SetLocalCharset("UTF-8");
  }
  std::string body;
  const bool decoded = part.GetDecodedBody(body);
  part.SetLocalCharset(local);
  out.SetDiscard(false);
  out.Flush();
  out.SetBinary(true);
  if (decoded) out.Write(body.data(), body.size());
  out.Flush();
  out.SetBinary(false);
}
