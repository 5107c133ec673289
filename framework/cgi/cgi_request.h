// CCgiRequest: one CGI request as a value, read once at the start of the
// run and handed to what needs it.
//
// It holds the process environment as the server gave it (the CGI
// variables and the rest, in their order), the query string cut into
// name/value segments and the Cookie header cut into pairs. This file is
// the one place that reads the environment: everything else asks the
// value. A request for a test or a tool is made from plain strings.
//
// The query is cut as the parameters are cut from it: segments on "&", a
// segment without "=" or with an empty value names nothing, names are kept
// as sent. The language ("lc") and zone ("stz") are read from these
// segments before the parameters' values are parsed, since parsing a value
// depends on the language.
//
// Cookies follow RFC 6265: pairs on ";" with or without blanks (SP, HTAB)
// around them, a pair without "=" skipped, name and value trimmed, the
// first pair of a name wins; names compare case-sensitively.
#ifndef FRAMEWORK_CGI_CGI_REQUEST_H_
#define FRAMEWORK_CGI_CGI_REQUEST_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CNameValueList;
class CUploadedFiles;

class CCgiRequest {
 public:
  using Variable = std::pair<std::string, std::string>;
  // One "name=value" segment of the query, both as sent (not decoded).
  struct Segment {
    std::string name;
    std::string value;
  };

  // A request with no variables: no method, no query, no cookies.
  CCgiRequest() = default;
  explicit CCgiRequest(std::vector<Variable> variables);

  // The request of this process's environment.
  static CCgiRequest FromEnvironment();

  // The variable's value; "" when it is not set. `Has` tells the two apart.
  std::string_view Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  // Every variable, in the environment's order.
  const std::vector<Variable>& Variables() const { return variables_; }
  // Takes the variable out of the value and out of the process, so that
  // neither pages nor programs it starts see it; its value, or "" unset.
  std::string Take(std::string_view name);

  std::string_view Method() const { return Get("REQUEST_METHOD"); }
  bool IsHead() const;
  // HTTPS is "on" (any case).
  bool IsSecure() const;

  // The query's segments that have a value, in order.
  const std::vector<Segment>& QuerySegments() const { return query_; }
  // The first value the query gives the whole name (names compared as
  // parameter names are), URL-decoded; "" when there is none.
  std::string QueryText(std::string_view name) const;

  // The value of the cookie `name`; false when there is no such cookie.
  bool Cookie(std::string_view name, std::string& value) const;

 private:
  void Cut();

  std::vector<Variable> variables_;
  std::vector<Segment> query_;
  std::vector<Variable> cookies_;
};

// What reading a request's query and body found.
struct CRequestInput {
  bool post = false;
  // False for a method other than GET, HEAD and POST: no page runs.
  bool body_wanted = true;
  bool multipart = false;
  // A URL-encoded body was read into the parameters (a form may then
  // switch the locale and zone).
  bool form_read = false;
  // The body can be read again: none, or a URL-encoded one, kept here.
  bool replayable = true;
  std::string body;
};

// Appends the query's parameters, then, for a POST, the body's from
// standard input. Only "text" of the query is URL-decoded; a form's values
// all are, and "Password", "Retype" and "CurrentPassword" stay text. A body
// is read only when CONTENT_LENGTH is plain decimal digits. A URL-encoded
// body above `max_body_length` is left unread with the upload failure
// flag set; for a multipart body the limit is the cap of its files' bytes
// (CUploadedFiles::SetDataLimit), which spool to `spool_directory` (empty:
// the uploads' default) as they arrive through one buffer.
CRequestInput ReadRequestInput(const CCgiRequest& request, int64_t max_body_length,
                               const std::string& spool_directory, CNameValueList& parameters,
                               CUploadedFiles& uploads);

// CONTENT_LENGTH as a byte count: -1 unless the text is decimal digits
// only; a number too large for int64 gives INT64_MAX.
int64_t ParseContentLength(std::string_view text);

// "name=value" segments of a query or form text; `keep_empty` keeps the
// segments whose value is empty (a form's), else they are dropped (the
// query's). A segment without "=" is always dropped.
std::vector<CCgiRequest::Segment> CutFormText(std::string_view text, bool keep_empty);

// The text with "%XX" and "+" decoded, up to a decoded NUL.
std::string UrlDecodedText(std::string_view text);

#endif  // FRAMEWORK_CGI_CGI_REQUEST_H_
