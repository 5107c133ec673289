// CCgiApplication: the program object's request-reading layer. It reads the
// CGI request once per process (the query string, then the body of a POST,
// URL-encoded or multipart) into the process-wide request parameter list
// and uploaded-files list, and keeps what it learnt of the request method.
//
// The request cycle (Run, headers, pages, commit) is built on this class by
// the layers above it; ReadRequest and ParseParameterValue are their
// overridable steps. The program file name is the product's ("qrv4.exe");
// this layer has none.
//
// A body is read only when CONTENT_LENGTH is a plain decimal number of at
// most GetMaxBodyLength() bytes: anything else is no body, and a body above
// the limit is left unread with the upload failure flag set, so the request
// fails with 10302 instead of holding the whole body in memory.
#ifndef FRAMEWORK_CGI_APPLICATION_H_
#define FRAMEWORK_CGI_APPLICATION_H_

#include <cstdint>
#include <string>

struct CNameValuePair;

class CCgiApplication {
 public:
  static constexpr int64_t kDefaultMaxBodyLength = int64_t{200} * 1024 * 1024;
  // Offsets into a body are int32.
  static constexpr int64_t kLargestBodyLength = INT32_MAX - 1;

  CCgiApplication() = default;
  CCgiApplication(const CCgiApplication&) = delete;
  CCgiApplication& operator=(const CCgiApplication&) = delete;
  virtual ~CCgiApplication() = default;

  // The query string, then the request method and, for a POST, the body.
  virtual void ReadRequest();
  // Appends the pairs of QUERY_STRING; only "text" is URL-decoded.
  virtual void ParseQueryString();
  // Reads `length` bytes of multipart body from standard input into the
  // uploaded-files list and splits them into fields and file parts.
  void ParseMultipart(int32_t length, const std::string& boundary);
  // The pair's value from its text form (CValue::Parse).
  virtual void ParseParameterValue(CNameValuePair& pair, const char* text);
  virtual void ParseParameterValue(CNameValuePair& pair, const std::string& text);

  // Null in this layer; the product names its program file.
  virtual const char* GetProgramFileName() const { return nullptr; }

  int32_t IsPost() const { return post_; }
  void SetPost(int32_t post) { post_ = post; }
  int32_t IsBodyWanted() const { return body_wanted_; }
  int32_t IsMultipart() const { return multipart_; }

  // The largest body read, clamped to 0..kLargestBodyLength.
  void SetMaxBodyLength(int64_t bytes);
  int64_t GetMaxBodyLength() const { return max_body_length_; }

 protected:
  int32_t post_ = 0;
  int32_t body_wanted_ = 1;
  int32_t multipart_ = 0;

 private:
  void ParseUrlEncodedBody(int32_t length);

  int64_t max_body_length_ = kDefaultMaxBodyLength;
};

// CONTENT_LENGTH as a byte count: -1 unless the text is decimal digits
// only; a number too large for int64 gives INT64_MAX.
int64_t ParseContentLength(const char* text);

// The process's program object, published by the run; null before.
CCgiApplication* GetProgramObject();
void SetProgramObject(CCgiApplication* program);

#endif  // FRAMEWORK_CGI_APPLICATION_H_
