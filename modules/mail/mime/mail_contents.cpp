#include "modules/mail/mime/mail_contents.h"

#include <string_view>

#include "framework/cgi/request_parameters.h"
#include "framework/request/cgi_application.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/mime_part.h"
#include "platform/files/standard_output.h"
#include "store/objects/name_value_list.h"
#include "store/objects/value.h"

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

// The part's file name in UTF-8: converted from the local charset the
// names were decoded into, as it stands when that fails. A download of a
// part without a name is named after its type, or the browser would save
// it under the program's own name; shown inline, it stays nameless.
std::string FileNameOf(const CMIMEPart& part, bool download) {
  std::string name;
  if (download) {
    name = part.GetSaveName();
  } else if (!part.GetFileName(name)) {
    return std::string();
  }
  std::string utf8 = name;
  const std::string& local = part.GetLocalCharset();
  if (!local.empty() && !ConvertCharset(utf8, local.c_str(), "UTF-8")) return name;
  return utf8;
}

// The charset a part declares, when it is a plain token: a name the mail
// gives, not a text that could add to the header.
std::string PlainCharset(const CMIMEPart& part) {
  const std::string& charset = part.GetCharset();
  const bool plain = !charset.empty() && charset.size() <= 40 &&
                     charset.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                               "0123456789-_.:") == std::string::npos;
  return plain ? charset : std::string();
}

}  // namespace

std::string MailContentsType(const CMIMEPart& part) {
  const std::string type = LowerType(part);
  if (type == "text/html" || type == "text/plain") {
    const std::string charset = PlainCharset(part);
    if (!charset.empty()) return type + "; charset=" + charset;
    // Plain text without a charset is sent as UTF-8 (the lines are
    // converted into it); HTML is left to its own meta tag.
    return type == "text/plain" ? "text/plain; charset=UTF-8" : type;
  }
  for (const char* shown : {"image/png", "image/gif", "image/jpeg", "application/pdf"}) {
    if (type == shown) return type;
  }
  return "application/octet-stream";
}

CContentHeader MailContentsHeader(const CMIMEPart& part, bool images, bool download) {
  CContentHeader header;
  header.type = MailContentsType(part);
  header.file_name = FileNameOf(part, download);
  header.attachment = download;
  if (LowerType(part) == "text/html") {
    header.policy = kHtmlPolicy;
    if (images) header.policy += kRemoteImages;
  }
  return header;
}

void WriteMailPartContents(CMIMEPart& part) {
  platform::OutputWriter& out = platform::StandardOutput();
  CCgiApplication* program = GetProgramObject();
  const std::string local = part.GetLocalCharset();
  const bool own_answer = program != nullptr && program->IsHeaderWritten() == 0;
  if (!own_answer && program != nullptr && program->IsMarkupAnswer() != 0) {
    // A mail never goes into a page of the office as it stands.
    return;
  }
  // Plain text without a charset of its own is said to be UTF-8; text with
  // one goes out in it, byte for byte.
  if (own_answer && LowerType(part) == "text/plain") {
    part.SetLocalCharset(PlainCharset(part).empty() ? "UTF-8" : "");
  }
  // Decoded before the header, so that the header says its length.
  std::string body;
  const bool decoded = part.GetDecodedBody(body);
  part.SetLocalCharset(local);
  if (!decoded) body.clear();
  if (own_answer) {
    const CNameValueList& parameters = GetRequestParameters();
    const CContentHeader header =
        MailContentsHeader(part, parameters.GetValue("Images").AsInt() == 1,
                           parameters.GetValue("Download").AsInt() == 1);
    program->WriteContentHeader(header, {{"Content-Length", std::to_string(body.size())}});
  }
  out.SetDiscard(false);
  out.Flush();
  out.SetBinary(true);
  out.Write(body.data(), body.size());
  out.Flush();
  out.SetBinary(false);
}
