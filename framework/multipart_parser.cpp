/*
 * Splits a multipart form body into parameters and uploaded files. Parse feeds the body line by
 * line to Step, a state machine that finds the boundary lines, lets StartPart read a part's names
 * and calls EndPart when the next boundary shows where the data stopped. File contents are not
 * copied: a file is recorded as the offsets of its first and last byte in the body. The latest
 * file is remembered for a while, because a ".type" field after it may still supply its extension
 * and content type.
 */
#include "framework/multipart_parser.h"

#include <strings.h>

#include <cstring>

#include "framework/cgi_application.h"
#include "framework/uploaded_files.h"
#include "store/name_value_list.h"
#include "store/text_helpers.h"

namespace {

constexpr std::string_view kDisposition = "Content-Disposition: form-data;";
constexpr std::string_view kContentType = "Content-Type:";

// The size is compared first because a string_view has no terminating NUL to stop strncasecmp.
bool StartsWithNoCase(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && strncasecmp(line.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view WithoutLineBreak(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// The quoted text after `key` in the line: from after its opening quote to
// the next quote (or the end of the line); empty when the key is missing.
std::string QuotedAfter(std::string_view line, std::string_view key) {
  size_t at = line.find(key);
  if (at == std::string_view::npos) return "";
  std::string_view rest = WithoutLineBreak(line.substr(at + key.size()));
  if (!rest.empty() && rest.front() == '"') rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find('"')));
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// Control bytes and separators of an appended extension become "_".
void ReplaceUnsafeBytes(std::string& name, bool separators) {
  for (char& c : name) {
    // As unsigned values, bytes from 0x80 up are not below 0x20, so multi-byte characters in a
    // name stay whole.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (separators && (c == '/' || c == '\\'))) c = '_';
  }
}

}  // namespace

// Reduces the client's file name to its last path component, without blanks or control bytes:
// "C:\docs\my file.txt" becomes "my_file.txt". The result is empty when the name ends in a
// separator.
std::string MakeUploadBaseName(std::string_view client_name) {
  std::string name(client_name);
  // Decoding comes before the cut, so that separators it produces are cut at as well. It works
  // inside the buffer, and the resize then drops what lies behind the new end.
  UrlDecodeInPlace(name.data());
  name.resize(std::strlen(name.c_str()));
  size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  ReplaceUnsafeBytes(name, false);
  // Both names stand for directories, not files.
  if (name == "." || name == "..") name = "_";
  return name;
}

CMultipartParser::CMultipartParser(CUploadedFiles& uploads, CNameValueList& parameters,
                                   CCgiApplication& program, std::string boundary)
    : uploads_(uploads), parameters_(parameters), program_(program), boundary_(std::move(boundary)) {}

void CMultipartParser::Parse(const char* body, size_t length) {
  body_ = body;
  size_t start = 0;
  while (start < length) {
    const void* found = std::memchr(body + start, '\n', length - start);
    if (found == nullptr) return;  // an unfinished last line is not processed
    // One past the line feed, so each line carries its own line break and the next starts at end.
    size_t end = static_cast<size_t>(static_cast<const char*>(found) - body) + 1;
    if (!Step(start, end)) return;
    start = end;
  }
}

// Compares only the beginning of the line, so the closing boundary with its extra "--" matches
// too. As the comparison starts at the first byte, boundary_ has to include the delimiter's
// leading dashes.
bool CMultipartParser::IsBoundaryLine(std::string_view line) const {
  return line.size() >= boundary_.size() && line.compare(0, boundary_.size(), boundary_) == 0;
}

// Handles the line from start up to, not including, end. The answer is false only at the closing
// boundary, which ends the parse.
bool CMultipartParser::Step(size_t start, size_t end) {
  std::string_view line(body_ + start, end - start);
  switch (state_) {
    case State::kStart:
      if (IsBoundaryLine(line)) state_ = State::kHeaders;
      return true;
    case State::kHeaders:
      StartPart(line);
      return true;
    case State::kContentType:
      if (StartsWithNoCase(line, kContentType)) {
        content_type_ = Trim(WithoutLineBreak(line).substr(kContentType.size()));
        state_ = State::kAfterType;
      } else {
        // A line that is no content type is taken as the blank line ending the headers, so the
        // data begins right after it.
        data_start_ = static_cast<int64_t>(end);
        state_ = State::kData;
      }
      return true;
    case State::kAfterType:
      // A plain field with a content type keeps an unknown start: dropped.
      if (!file_name_.empty()) data_start_ = static_cast<int64_t>(end);
      state_ = State::kData;
      return true;
    case State::kData:
      // Data lines are only passed over; their bytes stay in the body until EndPart works out the
      // range.
      if (!IsBoundaryLine(line)) return true;
      EndPart(start);
      state_ = State::kHeaders;
      // IsBoundaryLine has shown that the line is at least as long as the boundary, so substr
      // cannot throw here.
      return line.substr(boundary_.size(), 2) != "--";
  }
  return true;
}

void CMultipartParser::StartPart(std::string_view line) {
  field_name_.clear();
  file_name_.clear();
  content_type_.clear();
  // -1 means that no data start is known; EndPart drops a part that still has it.
  data_start_ = -1;
  if (!StartsWithNoCase(line, kDisposition)) {
    // A part with another disposition is skipped up to the next boundary, its names left empty.
    state_ = State::kData;
    return;
  }
  field_name_ = QuotedAfter(line, "name=");
  file_name_ = QuotedAfter(line, "filename=");
  state_ = State::kContentType;
}

void CMultipartParser::EndPart(size_t boundary_line) {
  // The line break before the boundary line belongs to the delimiter.
  int64_t end = static_cast<int64_t>(boundary_line) - 2;
  // end is the last data byte, inclusive. With data "abc" and CR LF from offset 100, the boundary
  // line starts at 105, end is first 103, the CR, and then 102, the "c".
  if (boundary_line >= 2 && body_[boundary_line - 2] == '\r') --end;
  bool file_part = !file_name_.empty();
  if (data_start_ < 0) {
    if (file_part) uploads_.SetFailed();
    ForgetLastFile();
    return;
  }
  // One byte of data gives end equal to the start; an empty part gives an end before it. An empty
  // file marks the upload as failed, while an empty field still becomes a parameter with an empty
  // text.
  if (end >= data_start_) {
    if (file_part) {
      AddFilePart(static_cast<int32_t>(data_start_), static_cast<int32_t>(end));
    } else {
      AddField(static_cast<int32_t>(data_start_), static_cast<int32_t>(end));
    }
    return;
  }
  if (file_part) {
    uploads_.SetFailed();
    ForgetLastFile();
    return;
  }
  CNameValuePair* pair = parameters_.AddNamed(field_name_.c_str());
  pair->value.SetText("");
}

void CMultipartParser::AddFilePart(int32_t start, int32_t end) {
  std::string base = MakeUploadBaseName(file_name_);
  CUploadedFile* file = uploads_.AddNew();
  file->name = field_name_;
  file->value.SetText(base.c_str());
  file->content_type = content_type_;
  // Both offsets count from the start of the body, so they mean something only together with that
  // buffer.
  file->start = start;
  file->end = end;
  CNameValuePair* pair = parameters_.AddNamed(field_name_.c_str());
  pair->value.SetText(base.c_str());
  // Kept so that CompleteLastFile can rename both entries. The two lists own them; these are plain
  // pointers.
  last_file_ = file;
  last_parameter_ = pair;
  last_base_name_ = base;
}

void CMultipartParser::AddField(int32_t start, int32_t end) {
  // The value is a C text: it ends at a NUL byte.
  std::string value(body_ + start, static_cast<size_t>(end - start + 1));
  value.resize(std::strlen(value.c_str()));
  bool type_field = field_name_.find(".type") != std::string::npos ||
                    field_name_.find(".Type") != std::string::npos ||
                    field_name_.find(".TYPE") != std::string::npos;
  // A type field behind a file is used up here and does not become a parameter; without a
  // remembered file it is stored like any other field.
  if (last_file_ != nullptr && type_field) {
    CompleteLastFile(value);
  } else {
    CNameValuePair* pair = parameters_.AddNamed(field_name_.c_str());
    program_.ParseParameterValue(*pair, value);
  }
  // A field with data ends the wait, so an ordinary one between a file and its type field breaks
  // the link.
  ForgetLastFile();
}

// A form may send a file's extension and type in a field of its own
// ("pdf" or "pdf/application/pdf"); a base name without a "." takes them.
void CMultipartParser::CompleteLastFile(const std::string& type_value) {
  // A name that already has a dot keeps both its extension and its content type.
  if (last_base_name_.find('.') != std::string::npos) return;
  std::string extension = type_value;
  // The first slash divides the value: for base name "report", "pdf/application/pdf" gives the
  // type "application/pdf" and the name "report.pdf".
  size_t slash = extension.find('/');
  if (slash != std::string::npos) {
    last_file_->content_type = extension.substr(slash + 1);
    extension.resize(slash);
  }
  ReplaceUnsafeBytes(extension, true);
  std::string name = last_base_name_;
  // A value such as ".pdf" brings its own dot and gets no second one.
  if (type_value.empty() || type_value.front() != '.') name += '.';
  name += extension;
  // An empty base name ("C:\\dir\\") with ".." or "./type" would name a directory.
  if (name == "." || name == "..") name = "_";
  // The file record and the request parameter have to carry the same name, so both change.
  last_file_->value.SetText(name.c_str());
  last_parameter_->value.SetText(name.c_str());
}

void CMultipartParser::ForgetLastFile() {
  last_file_ = nullptr;
  last_parameter_ = nullptr;
  last_base_name_.clear();
}
