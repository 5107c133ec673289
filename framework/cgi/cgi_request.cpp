/*
 * Turns the process environment into a request value, then its query and body into parameters and
 * uploads. Construction stores the variables and cuts query and cookies from them once; later
 * lookups search these copies. `ReadRequestInput` adds the query's parameters first, then picks a
 * path by method, content type and length: multipart data streams through a parser, a URL-encoded
 * body is held whole in memory. Both paths consume standard input, so a second call could not read
 * the same body from there.
 */
#include "framework/cgi/cgi_request.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/cgi/multipart_parser.h"
#include "framework/cgi/request_parameters.h"
#include "framework/files/uploaded_files.h"
#include "platform/files/file_system.h"
#include "store/base/store_errors.h"
#include "store/base/url_decode.h"
#include "store/objects/name_value_list.h"
#include "store/objects/script_object.h"

extern char** environ;

namespace {

constexpr size_t kMultipartReadBytes = 256 * 1024;
// Offsets into a body are int32.
constexpr int64_t kLargestBodyLength = INT32_MAX - 1;

// Narrows the view without copying, so the result lives only as long as the caller's text. Text of
// blanks alone becomes empty.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Each segment is split at its first "=", so later ones belong to the value. "a=1&b&c=&d=x=y"
// gives a with "1" and d with "x=y"; `keep_empty` adds c with "".
std::vector<CCgiRequest::Segment> CutFormText(std::string_view rest, bool keep_empty) {
  std::vector<CCgiRequest::Segment> segments;
  while (!rest.empty()) {
    const size_t amp = rest.find('&');
    const std::string_view text = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    if (!keep_empty && eq + 1 == text.size()) continue;
    segments.push_back({std::string(text.substr(0, eq)), std::string(text.substr(eq + 1))});
  }
  return segments;
}

// Decoding happens in place and shortens the text, so the new end is found by `strlen`: "a%20b"
// shrinks from 5 bytes to 3.
std::string UrlDecodedText(std::string_view text) {
  std::string decoded(text);
  UrlDecodeInPlace(decoded.data());
  decoded.resize(std::strlen(decoded.c_str()));
  return decoded;
}

// `Cut` reads through `Get`, so `variables_` must be filled before it runs.
CCgiRequest::CCgiRequest(std::vector<Variable> variables) : variables_(std::move(variables)) {
  Cut();
}

CCgiRequest CCgiRequest::FromEnvironment() {
  std::vector<Variable> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    const size_t eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    // Copies both parts, so later changes to the process environment do not reach the request.
    variables.emplace_back(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return CCgiRequest(std::move(variables));
}

// Cookie pairs are trimmed because browsers send "a=1; b=2", where the second name would otherwise
// begin with a blank. Duplicates stay in the list; `Cookie` returns the first.
void CCgiRequest::Cut() {
  query_ = CutFormText(Get("QUERY_STRING"), false);
  cookies_.clear();
  std::string_view rest = Get("HTTP_COOKIE");
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view pair = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    cookies_.emplace_back(std::string(Trimmed(pair.substr(0, equals))),
                          std::string(Trimmed(pair.substr(equals + 1))));
  }
}

// The view points into `variables_`. It must not be kept across `Take`, which erases an entry and
// shifts those behind it.
std::string_view CCgiRequest::Get(std::string_view name) const {
  for (const Variable& variable : variables_) {
    if (variable.first == name) return variable.second;
  }
  return {};
}

bool CCgiRequest::Has(std::string_view name) const {
  for (const Variable& variable : variables_) {
    if (variable.first == name) return true;
  }
  return false;
}

// The query segments and cookies already cut are separate copies and stay as they are. `name` must
// not point into this request's own variables, as it is read again after the erase. The process
// variable is removed even when the request was made from plain strings.
std::string CCgiRequest::Take(std::string_view name) {
  std::string value;
  for (auto it = variables_.begin(); it != variables_.end(); ++it) {
    if (it->first != name) continue;
    value = std::move(it->second);
    variables_.erase(it);
    break;
  }
  ::unsetenv(std::string(name).c_str());
  return value;
}

// The method is copied because `strcasecmp` needs a terminating NUL, which a view does not
// promise.
bool CCgiRequest::IsHead() const { return strcasecmp(std::string(Method()).c_str(), "HEAD") == 0; }

bool CCgiRequest::IsSecure() const {
  return strcasecmp(std::string(Get("HTTPS")).c_str(), "on") == 0;
}

std::string CCgiRequest::QueryText(std::string_view name) const {
  const std::string wanted(name);
  for (const Segment& segment : query_) {
    // Names are compared as sent; only the value is decoded.
    if (NameEquals(segment.name.c_str(), wanted.c_str())) return UrlDecodedText(segment.value);
  }
  return "";
}

bool CCgiRequest::Cookie(std::string_view name, std::string& value) const {
  for (const Variable& cookie : cookies_) {
    if (cookie.first != name) continue;
    value = cookie.second;
    return true;
  }
  return false;
}

int64_t ParseContentLength(std::string_view text) {
  if (text.empty()) return -1;
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    int digit = c - '0';
    // Tests before multiplying, so the sum cannot overflow. With 922337203685477580 read so far, a
    // digit 7 still fits and gives INT64_MAX exactly, while an 8 saturates.
    if (value > (INT64_MAX - digit) / 10) return INT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

namespace {

void AddQueryParameters(const CCgiRequest& request, CNameValueList& parameters) {
  for (const CCgiRequest::Segment& segment : request.QuerySegments()) {
    CNameValuePair* pair = parameters.AddNamed(segment.name.c_str());
    // Only "text" carries free text worth decoding; other values keep
    // their escapes, as pages and links rely on.
    if (NameEquals(pair->name.c_str(), "text")) {
      pair->value.SetText(UrlDecodedText(segment.value).c_str());
    } else {
      ParseParameterValue(*pair, segment.value);
    }
  }
}

void ReadMultipartBody(int32_t length, const std::string& boundary, CNameValueList& parameters,
                       CUploadedFiles& uploads) {
  // Keeps a negative length from becoming a huge unsigned count below.
  if (length <= 0) return;
  CMultipartParser parser(uploads, parameters, boundary);
  // The body passes through one buffer: its file data goes to the spool as
  // it arrives, so an upload of any size takes no more memory than this.
  std::vector<char> buffer(kMultipartReadBytes);
  for (size_t left = static_cast<size_t>(length); left > 0;) {
    const size_t read = platform::ReadStandardInput(buffer.data(), std::min(left, buffer.size()));
    // Input that ends before the announced length stops the loop; `Finish` still runs, so the
    // parser learns that no more will come.
    if (read == 0) break;
    parser.Feed(buffer.data(), read);
    left -= read;
  }
  parser.Finish();
}

void ReadUrlEncodedBody(int32_t length, CRequestInput& input, CNameValueList& parameters) {
  std::string body;
  try {
    body.resize(static_cast<size_t>(length));
  } catch (const std::bad_alloc&) {
    throw kErrorOutOfMemory;
  }
  // Shrinks the body to what arrived, which may be less than announced.
  body.resize(platform::ReadStandardInput(body.data(), body.size()));
  // The copy is taken before the cut at the first NUL, so a replay has every byte received while
  // parsing sees only the text before it.
  input.body = body;
  body.resize(std::strlen(body.c_str()));

  std::string_view rest = body;
  if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
  // Empty values are kept, so a field the user cleared still reaches the parameters.
  for (const CCgiRequest::Segment& segment : CutFormText(rest, true)) {
    CNameValuePair* pair = parameters.AddNamed(segment.name.c_str());
    const std::string value = UrlDecodedText(segment.value);
    // A password that looks like a number must keep its leading zeros.
    if (NameEquals(pair->name.c_str(), "Password") || NameEquals(pair->name.c_str(), "Retype") ||
        NameEquals(pair->name.c_str(), "CurrentPassword")) {
      pair->value.SetText(value.c_str());
    } else {
      ParseParameterValue(*pair, value);
    }
  }
  input.form_read = true;
}

}  // namespace

// The defaults of `CRequestInput` describe a request without a body, and each early return hands
// back what has been settled so far. The query's parameters are in place on every path, even when
// the method is refused.
CRequestInput ReadRequestInput(const CCgiRequest& request, int64_t max_body_length,
                               const std::string& spool_directory, CNameValueList& parameters,
                               CUploadedFiles& uploads) {
  CRequestInput input;
  AddQueryParameters(request, parameters);
  if (!request.Has("REQUEST_METHOD")) return input;
  const std::string method(request.Method());
  if (strncasecmp(method.c_str(), "post", 4) == 0) {
    input.post = true;
  } else if (strncasecmp(method.c_str(), "get", 3) == 0 ||
             strcasecmp(method.c_str(), "head") == 0) {
    // HEAD is answered as its GET (the writer drops the body).
    return input;
  } else {
    input.body_wanted = false;
    return input;
  }

  std::string boundary;
  const std::string content_type(request.Get("CONTENT_TYPE"));
  if (strncasecmp(content_type.c_str(), "multipart/form-data", 19) == 0) {
    input.multipart = true;
    const char* key = std::strstr(content_type.c_str(), "boundary=");
    if (key == nullptr) return input;
    std::string_view text = key + 9;
    // Delimiter lines in the body carry two dashes before the announced boundary, so
    // "boundary=abc" is searched for as "--abc". The 9 skips "boundary=" itself.
    boundary = "--" + std::string(text.substr(0, text.find(',')));
  }

  const int64_t length =
      request.Has("CONTENT_LENGTH") ? ParseContentLength(request.Get("CONTENT_LENGTH")) : -1;
  // A missing, malformed or zero length ends here, with standard input untouched.
  if (length <= 0) return input;
  if (input.multipart) {
    // Its files went to the spool as they came: there is nothing to read again.
    input.replayable = false;
    // The cap counts the files' bytes: a file of the cap's size goes up with
    // the form's fields and part headers around it. A body past it is read
    // all the same (its file data dropped), so that the refusal still has
    // the other fields to show the form again with.
    if (length > kLargestBodyLength) {
      // Beyond the int32 offsets the body is not read at all, unlike one that is merely past the
      // cap.
      uploads.SetFailedTooLarge();
      return input;
    }
    // Limit and spool directory are set before the parser is fed, as file data is stored while it
    // arrives.
    uploads.SetDataLimit(max_body_length);
    // File data is spooled beside the databases, on the disk it is stored on.
    if (!spool_directory.empty()) uploads.SetSpoolDirectory(spool_directory);
    ReadMultipartBody(static_cast<int32_t>(length), boundary, parameters, uploads);
  } else if (length > max_body_length) {
    // The body stays unread and no copy is kept, so it cannot be replayed.
    input.replayable = false;
    uploads.SetFailed();
  } else {
    ReadUrlEncodedBody(static_cast<int32_t>(length), input, parameters);
  }
  return input;
}
