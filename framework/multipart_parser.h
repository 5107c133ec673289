// CMultipartParser: splits a "multipart/form-data" body, held whole in the
// request's body buffer, into request parameters and uploaded files.
//
// The body is taken line by line (a line ends with its "\n"; bytes after
// the last "\n" are not looked at) through a small state machine: a
// boundary line opens a part, its first line must be the form-data
// disposition, an optional Content-Type line and the blank line follow, and
// the data runs to the line break before the next boundary line. Every
// search stays inside the current line, so nothing is read past the body.
//
// A file part becomes an uploaded file and a parameter holding its safe
// base name; a plain field becomes a parameter (or, named "x.type" right
// after a file part, completes that file's name and type). A file part
// without data sets the failure flag.
#ifndef FRAMEWORK_MULTIPART_PARSER_H_
#define FRAMEWORK_MULTIPART_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CCgiApplication;
class CNameValueList;
class CUploadedFiles;
struct CNameValuePair;
struct CUploadedFile;

class CMultipartParser {
 public:
  // `boundary` is the delimiter with its leading "--".
  CMultipartParser(CUploadedFiles& uploads, CNameValueList& parameters, CCgiApplication& program,
                   std::string boundary);

  // `body` is the uploads' body buffer holding `length` bytes read.
  void Parse(const char* body, size_t length);

 private:
  enum class State { kStart, kHeaders, kContentType, kAfterType, kData };

  // One line [start, end), "\n" included; false once the closing boundary
  // was seen.
  bool Step(size_t start, size_t end);
  bool IsBoundaryLine(std::string_view line) const;
  void StartPart(std::string_view line);
  // Ends the part whose data stops before the boundary line at `boundary_line`.
  void EndPart(size_t boundary_line);
  void AddFilePart(int32_t start, int32_t end);
  void AddField(int32_t start, int32_t end);
  void CompleteLastFile(const std::string& type_value);
  void ForgetLastFile();

  CUploadedFiles& uploads_;
  CNameValueList& parameters_;
  CCgiApplication& program_;
  const std::string boundary_;
  const char* body_ = nullptr;

  State state_ = State::kStart;
  std::string field_name_;
  std::string file_name_;
  std::string content_type_;
  int64_t data_start_ = -1;

  CUploadedFile* last_file_ = nullptr;
  CNameValuePair* last_parameter_ = nullptr;
  std::string last_base_name_;
};

// The base name an uploaded file is kept under: the client's name
// URL-decoded, cut after its last "\" or "/", blanks made "_". Control bytes
// also become "_", and "." or ".." becomes "_", so the name can never step
// out of a directory or into a header.
std::string MakeUploadBaseName(std::string_view client_name);

#endif  // FRAMEWORK_MULTIPART_PARSER_H_
