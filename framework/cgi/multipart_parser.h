// CMultipartParser: splits a "multipart/form-data" body, fed to it in
// pieces as it is read, into request parameters and uploaded files.
//
// The body is taken line by line (a line ends with its "\n"; bytes after
// the last "\n" are not looked at) through a small state machine: a
// boundary line opens a part, its first line must be the form-data
// disposition, an optional Content-Type line and the blank line follow, and
// the data runs to the line break before the next boundary line.
//
// Memory stays bounded whatever the body holds: a file part's data goes
// straight to the uploads' spool (CUploadedFiles::AppendData) as it
// arrives, and a data line is held only until it is known not to be a
// boundary line (at most the boundary's length). Header lines keep their
// first kLongestHeaderLine bytes. Only a plain field's value, which
// becomes a parameter, is collected in memory.
//
// A file part becomes an uploaded file and a parameter holding its safe
// base name; a plain field becomes a parameter (or, named "x.type" right
// after a file part, completes that file's name and type; a field's value
// is parsed as every parameter's is, ParseParameterValue). A file part
// without data sets the failure flag. The parser needs nothing else of the
// request: no locale, zone or program object.
#ifndef FRAMEWORK_CGI_MULTIPART_PARSER_H_
#define FRAMEWORK_CGI_MULTIPART_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CNameValueList;
class CUploadedFiles;
struct CNameValuePair;
struct CUploadedFile;

class CMultipartParser {
 public:
  static constexpr size_t kLongestHeaderLine = 64 * 1024;

  // `boundary` is the delimiter with its leading "--".
  CMultipartParser(CUploadedFiles& uploads, CNameValueList& parameters, std::string boundary);

  // The next bytes of the body, in order.
  void Feed(const char* data, size_t length);
  // The end of the body: a last line without its "\n" is dropped, and so
  // is a part that no boundary line closed.
  void Finish();
  // A whole body: Feed, then Finish.
  void Parse(const char* body, size_t length);

 private:
  enum class State { kStart, kHeaders, kContentType, kAfterType, kData };
  // What the data of the current part goes to.
  enum class Sink { kNone, kFile, kField };

  // What the current line of kData is known to be.
  enum class Line { kUndecided, kData, kBoundary };

  // Takes bytes of the current line of kData: the length taken.
  size_t FeedDataState(const char* data, size_t length);
  // A whole line of a state other than kData ("\n" included, cut after
  // kLongestHeaderLine bytes).
  void HeaderLine(std::string_view line);
  // A boundary line ended (its boundary, then up to two bytes of it).
  void BoundaryLine(std::string_view line);
  void BeginDataLine();
  // Bytes of a data line before its "\n".
  void DataBytes(const char* data, size_t length);
  void EndDataLine();
  void Keep(const char* data, size_t length);
  void StartData(Sink sink);
  void StartPart(std::string_view line);
  void EndPart();
  void AddFilePart(int32_t start, int32_t end);
  void AddField(const std::string& data);
  void CompleteLastFile(const std::string& type_value);
  void ForgetLastFile();

  CUploadedFiles& uploads_;
  CNameValueList& parameters_;
  // The bytes of plain field values taken so far.
  uint64_t field_bytes_ = 0;
  const std::string boundary_;

  State state_ = State::kStart;
  bool done_ = false;
  // The line being read; in kData, only until it is known to be data.
  std::string line_;
  Line line_kind_ = Line::kUndecided;
  // A "\r" at the end of the bytes so far, which may begin the line break.
  bool held_return_ = false;
  // The line break of the last data line: data only if more data follows.
  std::string pending_break_;

  std::string field_name_;
  std::string file_name_;
  std::string content_type_;
  Sink sink_ = Sink::kNone;
  int64_t file_start_ = 0;
  std::string field_value_;

  CUploadedFile* last_file_ = nullptr;
  CNameValuePair* last_parameter_ = nullptr;
  std::string last_base_name_;
};

// The base name an uploaded file is kept under: the client's name
// URL-decoded, cut after its last "\" or "/", blanks made "_". Control bytes
// also become "_", and "." or ".." becomes "_", so the name can never step
// out of a directory or into a header.
std::string MakeUploadBaseName(std::string_view client_name);

#endif  // FRAMEWORK_CGI_MULTIPART_PARSER_H_
