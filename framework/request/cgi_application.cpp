#include "framework/request/cgi_application.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "framework/cgi/cookies.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "framework/request/multipart_parser.h"
#include "framework/request/request_context.h"
#include "platform/files/file_system.h"
#include "store/base/store_errors.h"
#include "store/base/url_decode.h"
#include "store/objects/locale.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"
#include "store/time/time_zone.h"

namespace {

constexpr size_t kMultipartReadBytes = 256 * 1024;

CCgiApplication*& ProgramObject() {
  static CCgiApplication* program = nullptr;
  return program;
}

// One "name=value" segment of a query or form text, and where the next
// segment starts. A segment without "=" before its "&" has no value.
struct Segment {
  std::string_view name;
  std::string_view value;
  bool has_value = false;
};

Segment CutSegment(std::string_view& rest) {
  Segment segment;
  size_t amp = rest.find('&');
  std::string_view text = rest.substr(0, amp);
  rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  size_t eq = text.find('=');
  if (eq == std::string_view::npos) return segment;
  segment.name = text.substr(0, eq);
  segment.value = text.substr(eq + 1);
  segment.has_value = true;
  return segment;
}

std::string UrlDecoded(std::string_view text) {
  std::string decoded(text);
  UrlDecodeInPlace(decoded.data());
  decoded.resize(std::strlen(decoded.c_str()));
  return decoded;
}

// The text of a parameter the body named, or "" when it has none.
std::string ParameterText(const char* name) {
  CNameValuePair* pair = GetRequestParameters().Find(name);
  if (pair == nullptr || pair->value.IsEmpty()) return "";
  return pair->value.AsText();
}

}  // namespace

int64_t ParseContentLength(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  int64_t value = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return -1;
    int digit = *p - '0';
    if (value > (INT64_MAX - digit) / 10) return INT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

std::string QueryParameterText(std::string_view name) {
  const char* query = std::getenv("QUERY_STRING");
  if (query == nullptr) return "";
  const std::string wanted(name);
  std::string_view rest = query;
  while (!rest.empty()) {
    Segment segment = CutSegment(rest);
    if (!segment.has_value || segment.value.empty()) continue;
    if (NameEquals(std::string(segment.name).c_str(), wanted.c_str())) {
      return UrlDecoded(segment.value);
    }
  }
  return "";
}

CCgiApplication* GetProgramObject() { return ProgramObject(); }

void SetProgramObject(CCgiApplication* program) {
  ProgramObject() = program;
  SetPageProgram(program);
}

void CCgiApplication::SetMaxBodyLength(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes > kLargestBodyLength) bytes = kLargestBodyLength;
  max_body_length_ = bytes;
}

void CCgiApplication::ParseParameterValue(CNameValuePair& pair, const char* text) {
  pair.value.Parse(text, text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

void CCgiApplication::ParseParameterValue(CNameValuePair& pair, const std::string& text) {
  pair.value.Parse(text.c_str(), static_cast<int>(text.size()));
}

void CCgiApplication::ParseQueryString() {
  const char* query = std::getenv("QUERY_STRING");
  if (query == nullptr) return;
  std::string_view rest = query;
  CNameValueList& parameters = GetRequestParameters();
  while (!rest.empty()) {
    Segment segment = CutSegment(rest);
    if (!segment.has_value || segment.value.empty()) continue;
    CNameValuePair* pair = parameters.AddNamed(std::string(segment.name).c_str());
    // Only "text" carries free text worth decoding; other values keep
    // their escapes, as pages and links rely on.
    if (NameEquals(pair->name.c_str(), "text")) {
      pair->value.SetText(UrlDecoded(segment.value).c_str());
    } else {
      ParseParameterValue(*pair, std::string(segment.value));
    }
  }
}

void CCgiApplication::ReadRequest() {
  ParseQueryString();
  const char* method = std::getenv("REQUEST_METHOD");
  if (method == nullptr) return;
  if (strncasecmp(method, "post", 4) == 0) {
    post_ = 1;
  } else if (strncasecmp(method, "get", 3) == 0 || strcasecmp(method, "head") == 0) {
    // HEAD is answered as its GET (the writer drops the body).
    return;
  } else {
    body_wanted_ = 0;
    return;
  }

  std::string boundary;
  const char* content_type = std::getenv("CONTENT_TYPE");
  if (content_type != nullptr && strncasecmp(content_type, "multipart/form-data", 19) == 0) {
    multipart_ = 1;
    const char* key = std::strstr(content_type, "boundary=");
    if (key == nullptr) return;
    std::string_view text = key + 9;
    boundary = "--" + std::string(text.substr(0, text.find(',')));
  }

  int64_t length = ParseContentLength(std::getenv("CONTENT_LENGTH"));
  if (length <= 0) return;
  CUploadedFiles& uploads = GetRequestUploads();
  if (multipart_ != 0) {
    // Its files went to the spool as they came: there is nothing to read again.
    replayable_ = false;
    // The cap counts the files' bytes: a file of the cap's size goes up with
    // the form's fields and part headers around it. A body past it is read
    // all the same (its file data dropped), so that the refusal still has
    // the other fields to show the form again with.
    if (length > kLargestBodyLength) {
      uploads.SetFailedTooLarge();
      return;
    }
    uploads.SetDataLimit(max_body_length_);
    uploads.SetProgramObject(this);
    ParseMultipart(static_cast<int32_t>(length), boundary);
  } else if (length > max_body_length_) {
    replayable_ = false;
    uploads.SetFailed();
  } else {
    ParseUrlEncodedBody(static_cast<int32_t>(length));
  }
}

void CCgiApplication::ParseMultipart(int32_t length, const std::string& boundary) {
  if (length <= 0) return;
  CUploadedFiles& uploads = GetRequestUploads();
  // File data is spooled beside the databases, on the disk it is stored on.
  if (root_ != nullptr && !root_->GetProgramDirectory().empty()) {
    uploads.SetSpoolDirectory(root_->GetFilePaths().GetDataDirectoryPath());
  }
  CMultipartParser parser(uploads, GetRequestParameters(), *this, boundary);
  // The body passes through one buffer: its file data goes to the spool as
  // it arrives, so an upload of any size takes no more memory than this.
  std::vector<char> buffer(kMultipartReadBytes);
  for (size_t left = static_cast<size_t>(length); left > 0;) {
    const size_t read = platform::ReadStandardInput(buffer.data(), std::min(left, buffer.size()));
    if (read == 0) break;
    parser.Feed(buffer.data(), read);
    left -= read;
  }
  parser.Finish();
}

void CCgiApplication::ParseUrlEncodedBody(int32_t length) {
  std::string body;
  try {
    body.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    throw kErrorOutOfMemory;
  }
  body.resize(platform::ReadStandardInput(body.data(), body.size()));
  replay_body_ = body;
  body.resize(std::strlen(body.c_str()));

  std::string_view rest = body;
  if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
  CNameValueList& parameters = GetRequestParameters();
  while (!rest.empty()) {
    Segment segment = CutSegment(rest);
    if (!segment.has_value) continue;
    CNameValuePair* pair = parameters.AddNamed(std::string(segment.name).c_str());
    std::string value = UrlDecoded(segment.value);
    // A password that looks like a number must keep its leading zeros.
    if (NameEquals(pair->name.c_str(), "Password") || NameEquals(pair->name.c_str(), "Retype") ||
        NameEquals(pair->name.c_str(), "CurrentPassword")) {
      pair->value.SetText(value.c_str());
    } else {
      ParseParameterValue(*pair, value);
    }
  }

  // A form may switch the locale and the zone; the browser keeps them.
  std::string locale = ParameterText("lc");
  if (!locale.empty()) {
    SetCurrentLocale(locale.c_str());
    WriteSetCookie("lc", locale.c_str(), 0, nullptr);
  }
  // A zone the conversions refuse would fail every later one of the request.
  std::string zone = ParameterText("stz");
  if (!zone.empty() && IsUsableZone(zone)) {
    SetSessionTimeZone(zone.c_str());
    WriteSetCookie("stz", ZoneCookieValue(zone).c_str(), 0, nullptr);
  }
}
