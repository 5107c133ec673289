#include "framework/cgi/multipart_parser.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "framework/files/uploaded_files.h"
#include "framework/cgi/request_parameters.h"
#include "store/base/url_decode.h"
#include "store/objects/name_value_list.h"

namespace {

constexpr std::string_view kDisposition = "Content-Disposition: form-data;";
constexpr std::string_view kContentType = "Content-Type:";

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
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (separators && (c == '/' || c == '\\'))) c = '_';
  }
}

}  // namespace

std::string MakeUploadBaseName(std::string_view client_name) {
  std::string name(client_name);
  UrlDecodeInPlace(name.data());
  name.resize(std::strlen(name.c_str()));
  size_t separator = name.find_last_of("\\/");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  for (char& c : name) {
    if (c == ' ') c = '_';
  }
  ReplaceUnsafeBytes(name, false);
  if (name == "." || name == "..") name = "_";
  return name;
}

CMultipartParser::CMultipartParser(CUploadedFiles& uploads, CNameValueList& parameters,
                                   std::string boundary)
    : uploads_(uploads), parameters_(parameters), boundary_(std::move(boundary)) {}

void CMultipartParser::Parse(const char* body, size_t length) {
  Feed(body, length);
  Finish();
}

void CMultipartParser::Finish() {
  // An unfinished last line is not processed, nor a part left open.
  line_.clear();
  done_ = true;
  uploads_.FinishData();
}

void CMultipartParser::Feed(const char* data, size_t length) {
  while (length > 0 && !done_) {
    if (state_ == State::kData) {
      const size_t taken = FeedDataState(data, length);
      data += taken;
      length -= taken;
      continue;
    }
    const void* newline = std::memchr(data, '\n', length);
    const size_t take =
        newline != nullptr ? static_cast<size_t>(static_cast<const char*>(newline) - data) + 1 : length;
    line_.append(data, std::min(take, kLongestHeaderLine - std::min(kLongestHeaderLine, line_.size())));
    data += take;
    length -= take;
    if (newline == nullptr) continue;
    HeaderLine(line_);
    line_.clear();
  }
}

size_t CMultipartParser::FeedDataState(const char* data, size_t length) {
  const void* found = std::memchr(data, '\n', length);
  const size_t before =
      found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - data) : length;
  switch (line_kind_) {
    case Line::kData:
      DataBytes(data, before);
      if (found == nullptr) return length;
      EndDataLine();
      line_kind_ = Line::kUndecided;
      return before + 1;
    case Line::kBoundary: {
      // Two bytes after the boundary tell the closing one; the rest is skipped.
      const size_t wanted = boundary_.size() + 2 - std::min(boundary_.size() + 2, line_.size());
      line_.append(data, std::min(wanted, found != nullptr ? before + 1 : length));
      if (found == nullptr) return length;
      BoundaryLine(line_);
      line_.clear();
      line_kind_ = Line::kUndecided;
      return before + 1;
    }
    case Line::kUndecided:
      break;
  }
  // Whether the line begins with the boundary needs at most its length.
  const size_t wanted = boundary_.size() - line_.size();
  const size_t seen = std::min(wanted, before);
  if (boundary_.compare(line_.size(), seen, data, seen) != 0 || (seen < wanted && found != nullptr)) {
    // Data: what was held of the line goes first, then the line streams on.
    BeginDataLine();
    DataBytes(line_.data(), line_.size());
    line_.clear();
    line_kind_ = Line::kData;
    return 0;
  }
  line_.append(data, seen);
  if (seen == wanted) line_kind_ = Line::kBoundary;
  return seen;
}

void CMultipartParser::HeaderLine(std::string_view line) {
  switch (state_) {
    case State::kStart:
      if (line.size() >= boundary_.size() && line.compare(0, boundary_.size(), boundary_) == 0) {
        state_ = State::kHeaders;
      }
      return;
    case State::kHeaders:
      StartPart(line);
      return;
    case State::kContentType:
      if (StartsWithNoCase(line, kContentType)) {
        content_type_ = Trim(WithoutLineBreak(line).substr(kContentType.size()));
        state_ = State::kAfterType;
      } else {
        StartData(file_name_.empty() ? Sink::kField : Sink::kFile);
      }
      return;
    case State::kAfterType:
      // A plain field with a content type keeps no data: dropped.
      StartData(file_name_.empty() ? Sink::kNone : Sink::kFile);
      return;
    case State::kData:
      return;
  }
}

void CMultipartParser::StartData(Sink sink) {
  sink_ = sink;
  file_start_ = uploads_.GetDataLength();
  field_value_.clear();
  state_ = State::kData;
  line_kind_ = Line::kUndecided;
}

void CMultipartParser::BoundaryLine(std::string_view line) {
  EndPart();
  state_ = State::kHeaders;
  if (line.substr(boundary_.size(), 2) == "--") done_ = true;
}

void CMultipartParser::BeginDataLine() {
  // The line break before this line is data after all.
  Keep(pending_break_.data(), pending_break_.size());
  pending_break_.clear();
}

void CMultipartParser::DataBytes(const char* data, size_t length) {
  if (length == 0) return;
  if (held_return_) {
    held_return_ = false;
    Keep("\r", 1);
  }
  // A "\r" at the end may be the line break's; it waits for the next byte.
  if (data[length - 1] == '\r') {
    held_return_ = true;
    --length;
  }
  Keep(data, length);
}

void CMultipartParser::EndDataLine() {
  // The line break before a boundary line belongs to the delimiter.
  pending_break_ = held_return_ ? "\r\n" : "\n";
  held_return_ = false;
}

void CMultipartParser::Keep(const char* data, size_t length) {
  if (length == 0) return;
  switch (sink_) {
    case Sink::kFile:
      // A spool that cannot be written fails the request (10302).
      if (!uploads_.AppendData(data, length)) sink_ = Sink::kNone;
      return;
    case Sink::kField:
      // Fields are held in memory: together they get no more room than the
      // upload cap gives the files (a body is read past the cap).
      field_bytes_ += length;
      if (const int64_t limit = uploads_.GetDataLimit();
          limit >= 0 && field_bytes_ > static_cast<uint64_t>(limit)) {
        uploads_.SetFailedTooLarge();
        field_value_.clear();
        sink_ = Sink::kNone;
        return;
      }
      field_value_.append(data, length);
      return;
    case Sink::kNone:
      return;
  }
}

void CMultipartParser::StartPart(std::string_view line) {
  field_name_.clear();
  file_name_.clear();
  content_type_.clear();
  sink_ = Sink::kNone;
  pending_break_.clear();
  held_return_ = false;
  if (!StartsWithNoCase(line, kDisposition)) {
    // Not a form field: its lines run to the next boundary unread.
    StartData(Sink::kNone);
    return;
  }
  field_name_ = QuotedAfter(line, "name=");
  file_name_ = QuotedAfter(line, "filename=");
  state_ = State::kContentType;
}

void CMultipartParser::EndPart() {
  pending_break_.clear();
  held_return_ = false;
  const bool file_part = !file_name_.empty();
  const Sink sink = sink_;
  sink_ = Sink::kNone;
  if (sink == Sink::kNone) {
    if (file_part) uploads_.SetFailed();
    ForgetLastFile();
    return;
  }
  if (sink == Sink::kFile) {
    const int64_t end = uploads_.GetDataLength() - 1;
    if (end >= file_start_) {
      AddFilePart(static_cast<int32_t>(file_start_), static_cast<int32_t>(end));
    } else {
      uploads_.SetFailed();
      ForgetLastFile();
    }
    return;
  }
  if (!field_value_.empty()) {
    AddField(field_value_);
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
  file->start = start;
  file->end = end;
  CNameValuePair* pair = parameters_.AddNamed(field_name_.c_str());
  pair->value.SetText(base.c_str());
  last_file_ = file;
  last_parameter_ = pair;
  last_base_name_ = base;
}

void CMultipartParser::AddField(const std::string& data) {
  // The value is a C text: it ends at a NUL byte.
  std::string value = data.substr(0, std::strlen(data.c_str()));
  bool type_field = field_name_.find(".type") != std::string::npos ||
                    field_name_.find(".Type") != std::string::npos ||
                    field_name_.find(".TYPE") != std::string::npos;
  if (last_file_ != nullptr && type_field) {
    CompleteLastFile(value);
  } else {
    CNameValuePair* pair = parameters_.AddNamed(field_name_.c_str());
    ParseParameterValue(*pair, value);
  }
  ForgetLastFile();
}

// A form may send a file's extension and type in a field of its own
// ("pdf" or "pdf/application/pdf"); a base name without a "." takes them.
void CMultipartParser::CompleteLastFile(const std::string& type_value) {
  if (last_base_name_.find('.') != std::string::npos) return;
  std::string extension = type_value;
  size_t slash = extension.find('/');
  if (slash != std::string::npos) {
    last_file_->content_type = extension.substr(slash + 1);
    extension.resize(slash);
  }
  ReplaceUnsafeBytes(extension, true);
  std::string name = last_base_name_;
  if (type_value.empty() || type_value.front() != '.') name += '.';
  name += extension;
  // An empty base name ("C:\\dir\\") with ".." or "./type" would name a directory.
  if (name == "." || name == "..") name = "_";
  last_file_->value.SetText(name.c_str());
  last_parameter_->value.SetText(name.c_str());
}

void CMultipartParser::ForgetLastFile() {
  last_file_ = nullptr;
  last_parameter_ = nullptr;
  last_base_name_.clear();
}
