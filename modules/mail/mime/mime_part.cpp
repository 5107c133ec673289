// The entity, its headers and reading: parsing a source into the part tree
// and decoding bodies. Writing is in mime_part_writing.cpp.
#include "modules/mail/mime/mime_part.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/header_words.h"
#include "modules/mail/mime/transfer_encoding.h"

namespace {

constexpr size_t kNone = std::string_view::npos;
// Decoded bytes are handed on in pieces of about this size, so writing a
// large body to a stream never holds all of it.
constexpr size_t kDecodePiece = 64 * 1024;

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Header names are ordered by their upper-cased bytes.
bool NameLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(AsciiUpper(a[i]));
    auto y = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

// The position of `needle` in `text` from `from` on, ignoring case.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
  if (needle.empty() || text.size() < needle.size()) return needle.empty() ? from : kNone;
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, needle.size()), needle)) return i;
  }
  return kNone;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::memcmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// The empty line at `at`, LF or CR LF, as its length; 0 when there is none.
// Stored sources end their lines in CR LF, so an empty line is one too.
size_t EmptyLineAt(std::string_view text, size_t at) {
  if (at < text.size() && text[at] == '\n') return 1;
  if (at + 1 < text.size() && text[at] == '\r' && text[at + 1] == '\n') return 2;
  return 0;
}

// The line at `at` without its LF; `at` moves past the LF (to the end when
// the line has none).
std::string_view ReadLine(std::string_view text, size_t& at) {
  size_t end = text.find('\n', at);
  std::string_view line;
  if (end == kNone) {
    line = text.substr(at);
    at = text.size();
  } else {
    line = text.substr(at, end - at);
    at = end + 1;
  }
  return line;
}

// The start of the first line at or after `from` that begins with
// `delimiter` (a line starts at `from` and after every LF), or kNone.
size_t FindDelimiterLine(std::string_view text, size_t from, std::string_view delimiter) {
  const char* base = text.data();
  size_t at = from;
  while (at + delimiter.size() <= text.size()) {
    const void* hit = memmem(base + at, text.size() - at, delimiter.data(), delimiter.size());
    if (hit == nullptr) return kNone;
    size_t found = static_cast<size_t>(static_cast<const char*>(hit) - base);
    if (found == from || base[found - 1] == '\n') return found;
    at = found + 1;
  }
  return kNone;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF): such text converts to UTF-8 unchanged.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  while (p < end) {
    // Eight ASCII bytes at a time.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p == end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) low = 0xA0;
      if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) low = 0x90;
      if (c == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    if (p[1] < low || p[1] > high) return false;
    for (int k = 2; k <= extra; ++k) {
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    }
    p += extra + 1;
  }
  return true;
}

}  // namespace

// Where decoded bytes go: a text of the caller's or an output stream.
class CMIMEBodySink {
 public:
  virtual ~CMIMEBodySink() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The text the bytes end up in, when decoders may write into it
  // directly; nullptr otherwise.
  virtual std::string* Target() { return nullptr; }
};

namespace {

class StringSink : public CMIMEBodySink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void Write(std::string_view bytes) override { out_.append(bytes); }
  std::string* Target() override { return &out_; }

 private:
  std::string& out_;
};

class StreamSink : public CMIMEBodySink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void Write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::ostream& out_;
};

// Converts a text/plain body from its charset to the local one on its way
// to the sink. Lines are handed over whole (a soft line break of
// quoted-printable does not end one, since encoders split a character
// there); a stateful charset is converted line by line, since each line
// ends in its initial state, any other in pieces of many lines.
class ConvertingSink : public CMIMEBodySink {
 public:
  ConvertingSink(CMIMEBodySink& next, const platform::TextEncoding& from,
                 const platform::TextEncoding& to)
      : next_(next), from_(from), to_(to), per_line_(from.IsStateful()),
        utf8_to_utf8_(IsUtf8(from) && IsUtf8(to)) {}

  // `bytes` ends where a line ends, or is the body's last piece.
  void Write(std::string_view bytes) override {
    if (!per_line_) return Convert(bytes);
    while (!bytes.empty()) {
      size_t end = bytes.find('\n');
      size_t take = end == kNone ? bytes.size() : end + 1;
      Convert(bytes.substr(0, take));
      bytes.remove_prefix(take);
    }
  }

 private:
  static bool IsUtf8(const platform::TextEncoding& encoding) {
    return encoding.converter_name() == "UTF-8";
  }

  void Convert(std::string_view bytes) {
    if (utf8_to_utf8_ && IsValidUtf8(bytes)) return next_.Write(bytes);
    next_.Write(to_.EncodeReplacing(from_.DecodeReplacing(bytes)));
  }

  CMIMEBodySink& next_;
  const platform::TextEncoding& from_;
  const platform::TextEncoding& to_;
  bool per_line_;
  bool utf8_to_utf8_;
};

}  // namespace

// ---- The entity ----

CMIMEPart::CMIMEPart() { Reset(); }

CMIMEPart::~CMIMEPart() { DeleteChildren(); }

void CMIMEPart::Reset() {
  DeleteChildren();
  multipart_ = false;
  delimiter_.clear();
  boundary_line_.clear();
  main_type_ = "text";
  subtype_ = "plain";
  charset_.clear();
  name_.clear();
  file_name_.clear();
  transfer_encoding_ = kEncoding7Bit;
  depth_ = 0;
  local_charset_ = "UTF-8";
  mail_charset_ = "UTF-8";
  headers_.clear();
  headers_sorted_ = true;
  body_start_ = -1;
  body_size_ = 0;
  source_ = nullptr;
  out_ = nullptr;
  write_state_ = 0;
}

void CMIMEPart::DeleteChildren() {
  // Children go depth first, each before its parent.
  for (auto& child : children_) child->DeleteChildren();
  children_.clear();
}

bool CMIMEPart::IsType(std::string_view main_type, std::string_view subtype) const {
  return EqualsNoCase(main_type_, main_type) && EqualsNoCase(subtype_, subtype);
}

bool CMIMEPart::SetLocalCharset(std::string_view charset) {
  local_charset_.assign(charset);
  return true;
}

bool CMIMEPart::SetMailCharset(std::string_view charset) {
  mail_charset_.assign(charset);
  return true;
}

bool CMIMEPart::DecodeHeaderWords(std::string& value) const {
  return ::DecodeHeaderWords(value, local_charset_.c_str());
}

bool CMIMEPart::EncodeHeaderWords(std::string& value) const {
  return ::EncodeHeaderWords(value, local_charset_.c_str(), mail_charset_.c_str());
}

bool CMIMEPart::EncodeQuotedStrings(std::string_view header_name, std::string& value) const {
  return ::EncodeQuotedStrings(header_name, value, local_charset_.c_str(), mail_charset_.c_str());
}

// ---- Headers ----

// Headers are kept in the order added and put in the map's order (a
// stable sort, so those of one name keep theirs) only when asked for in
// it: adding stays constant time however many headers a message has. The
// first of a name is the first found either way.
const CMIMEPart::Header* CMIMEPart::FindHeader(std::string_view name) const {
  for (const Header& header : headers_) {
    if (EqualsNoCase(header.name, name)) return &header;
  }
  return nullptr;
}

bool CMIMEPart::GetHeader(std::string_view name, std::string& value) const {
  const Header* header = FindHeader(name);
  if (header == nullptr) return false;
  value = header->value;
  return true;
}

std::string& CMIMEPart::GetHeaderRef(std::string_view name) {
  for (Header& header : headers_) {
    if (EqualsNoCase(header.name, name)) return header.value;
  }
  AddHeader(name, std::string());
  return headers_.back().value;
}

const std::vector<CMIMEPart::Header>& CMIMEPart::GetHeaders() const {
  if (!headers_sorted_) {
    std::stable_sort(headers_.begin(), headers_.end(),
                     [](const Header& a, const Header& b) { return NameLess(a.name, b.name); });
    headers_sorted_ = true;
  }
  return headers_;
}

void CMIMEPart::AddHeader(std::string_view name, std::string value) {
  headers_.push_back(Header{std::string(name), std::move(value)});
  headers_sorted_ = headers_.size() < 2;
}

void CMIMEPart::RemoveHeader(std::string_view name) {
  std::erase_if(headers_, [name](const Header& h) { return EqualsNoCase(h.name, name); });
}

bool CMIMEPart::InsertHeader(std::string_view name, std::string value) {
  if (value.find("=?") != std::string::npos) DecodeHeaderWords(value);
  if (!InterpretHeader(name, value)) return false;
  AddHeader(name, std::move(value));
  return true;
}

bool CMIMEPart::InterpretHeader(std::string_view name, std::string_view value) {
  size_t last_cr = value.rfind('\r');
  if (last_cr != kNone) value = value.substr(0, last_cr);
  if (EqualsNoCase(name, "Content-Type")) return ParseContentType(value);
  if (EqualsNoCase(name, "Content-Transfer-Encoding")) {
    transfer_encoding_ = ParseTransferEncoding(value);
    return true;
  }
  if (EqualsNoCase(name, "Content-Disposition")) ParseContentDisposition(value);
  return true;
}

bool GetHeaderParameter(std::string_view value, std::optional<std::string_view> parameter,
                        std::string& out) {
  if (!parameter) {
    out.assign(value.substr(0, value.find(';')));
    return true;
  }
  std::string key(*parameter);
  key += '=';
  size_t at = FindNoCase(value, key);
  if (at == kNone) return false;
  size_t begin = at + key.size();
  if (begin < value.size() && value[begin] == '"') {
    size_t close = value.find('"', begin + 1);
    if (close == kNone) return false;
    out.assign(value.substr(begin + 1, close - begin - 1));
    return true;
  }
  size_t end = value.find(';', begin);
  out.assign(value.substr(begin, end == kNone ? kNone : end - begin));
  return true;
}

namespace {

// One parameter of a header value as written: its attribute (before any
// "*"), the continuation number ("*0", "*1", ...; -1 for none), whether it
// is percent-encoded (a trailing "*") and its text without quotes.
struct RawParameter {
  std::string_view attribute;
  int32_t section = -1;
  bool encoded = false;
  std::string_view text;
};

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Splits "attr", "attr*", "attr*3" and "attr*3*" into their pieces; false
// for a section that is not a number of at most 4 digits.
bool SplitAttribute(std::string_view name, RawParameter& out) {
  size_t star = name.find('*');
  out.attribute = name.substr(0, star);
  if (star == kNone) return true;
  std::string_view rest = name.substr(star + 1);
  if (!rest.empty() && rest.back() == '*') {
    out.encoded = true;
    rest.remove_suffix(1);
  }
  if (rest.empty()) {
    // "attr*" alone is an encoded value without continuations.
    out.encoded = true;
    return true;
  }
  if (rest.size() > 4) return false;
  int32_t section = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return false;
    section = section * 10 + (c - '0');
  }
  out.section = section;
  return true;
}

// Every parameter after the main value. A quoted text reaches to the next
// double quote (to the end when there is none), since names of the local
// charset may hold a backslash as the second byte of a character.
std::vector<RawParameter> ReadParameters(std::string_view value) {
  std::vector<RawParameter> parameters;
  size_t at = value.find(';');
  while (at != kNone && at < value.size()) {
    ++at;
    size_t equals = value.find_first_of("=;", at);
    if (equals == kNone || value[equals] == ';') {
      at = equals;
      continue;
    }
    RawParameter parameter;
    const bool named = SplitAttribute(TrimBlanks(value.substr(at, equals - at)), parameter);
    size_t begin = equals + 1;
    while (begin < value.size() && (value[begin] == ' ' || value[begin] == '\t')) ++begin;
    if (begin < value.size() && value[begin] == '"') {
      size_t close = value.find('"', begin + 1);
      parameter.text = value.substr(begin + 1, close == kNone ? kNone : close - begin - 1);
      at = close == kNone ? kNone : value.find(';', close + 1);
    } else {
      size_t end = value.find(';', begin);
      parameter.text = TrimBlanks(value.substr(begin, end == kNone ? kNone : end - begin));
      at = end;
    }
    if (named && !parameter.attribute.empty()) parameters.push_back(parameter);
  }
  return parameters;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" as its byte; a "%" not followed by two hex digits stays.
void AppendPercentDecoded(std::string_view text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
        HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
}

}  // namespace

bool GetNameParameter(std::string_view value, std::string_view parameter,
                      const std::string& local_charset, std::string& out) {
  const std::vector<RawParameter> parameters = ReadParameters(value);
  const RawParameter* plain = nullptr;
  const RawParameter* whole = nullptr;
  // Continuations by their number; a writer may list them in any order.
  std::vector<const RawParameter*> sections;
  for (const RawParameter& each : parameters) {
    if (!EqualsNoCase(each.attribute, parameter)) continue;
    if (each.section >= 0) {
      if (static_cast<size_t>(each.section) >= sections.size()) sections.resize(each.section + 1);
      if (sections[each.section] == nullptr) sections[each.section] = &each;
    } else if (each.encoded) {
      if (whole == nullptr) whole = &each;
    } else if (plain == nullptr) {
      plain = &each;
    }
  }
  std::vector<const RawParameter*> pieces;
  if (whole != nullptr) {
    pieces.push_back(whole);
  } else {
    for (const RawParameter* section : sections) {
      if (section == nullptr) break;
      pieces.push_back(section);
    }
  }
  if (pieces.empty()) {
    if (plain == nullptr) return false;
    out.assign(plain->text);
    return true;
  }
  // The charset and language lead the first piece when it is encoded:
  // "utf-8'ja'%E5%9B%B3". The language is of no use to a file name.
  std::string charset;
  std::string bytes;
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string_view text = pieces[i]->text;
    if (!pieces[i]->encoded) {
      bytes.append(text);
      continue;
    }
    if (i == 0) {
      size_t first = text.find('\'');
      size_t second = first == kNone ? kNone : text.find('\'', first + 1);
      if (second != kNone) {
        charset.assign(text.substr(0, first));
        text = text.substr(second + 1);
      }
    }
    AppendPercentDecoded(text, bytes);
  }
  // Bytes of an unknown charset, or with no local charset to go to, stay as
  // they were sent.
  if (!charset.empty() && !local_charset.empty() && !EqualsNoCase(charset, local_charset) &&
      bytes.find('\0') == std::string::npos) {
    ConvertCharset(bytes, charset.c_str(), local_charset.c_str());
  }
  out = std::move(bytes);
  return true;
}

bool CMIMEPart::ParseContentType(std::string_view value) {
  std::string_view main = value.substr(0, value.find(';'));
  size_t slash = main.find('/');
  if (slash == kNone) return false;
  main_type_.assign(main.substr(0, slash));
  subtype_.assign(main.substr(slash + 1));
  if (!EqualsNoCase(main_type_, "multipart")) {
    std::string parameter;
    if (GetHeaderParameter(value, "charset", parameter)) charset_ = std::move(parameter);
    if (GetNameParameter(value, "name", local_charset_, parameter)) name_ = std::move(parameter);
    return true;
  }
  multipart_ = true;
  std::string boundary;
  if (!GetHeaderParameter(value, "boundary", boundary)) return false;
  boundary_line_ = "--" + boundary;
  return true;
}

int32_t CMIMEPart::ParseTransferEncoding(std::string_view value) {
  if (EqualsNoCase(value, "7bit")) return kEncoding7Bit;
  if (EqualsNoCase(value, "base64")) return kEncodingBase64;
  if (EqualsNoCase(value, "quoted-printable")) return kEncodingQuotedPrintable;
  return kEncodingOther;
}

void CMIMEPart::ParseContentDisposition(std::string_view value) {
  std::string parameter;
  if (GetNameParameter(value, "filename", local_charset_, parameter)) file_name_ = std::move(parameter);
}

bool CMIMEPart::GetFileName(std::string& out) const {
  if (!file_name_.empty()) {
    out = file_name_;
    return true;
  }
  if (name_.empty()) return false;
  out = name_;
  return true;
}

namespace {

// The extensions a name made from a part's type gets: the types mail
// programs send most, with the spelling their files carry.
struct TypeExtension {
  const char* type;
  const char* extension;
};
constexpr TypeExtension kTypeExtensions[] = {
    {"application/pdf", "pdf"},
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/gif", "gif"},
    {"image/bmp", "bmp"},
    {"image/tiff", "tif"},
    {"image/svg+xml", "svg"},
    {"image/webp", "webp"},
    {"text/plain", "txt"},
    {"text/html", "html"},
    {"text/csv", "csv"},
    {"text/calendar", "ics"},
    {"text/x-vcalendar", "vcs"},
    {"text/x-vcard", "vcf"},
    {"text/vcard", "vcf"},
    {"text/xml", "xml"},
    {"message/rfc822", "eml"},
    {"application/zip", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"application/gzip", "gz"},
    {"application/x-gzip", "gz"},
    {"application/msword", "doc"},
    {"application/vnd.ms-excel", "xls"},
    {"application/vnd.ms-powerpoint", "ppt"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
    {"application/rtf", "rtf"},
    {"application/xml", "xml"},
    {"application/json", "json"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"video/mp4", "mp4"},
    {"video/mpeg", "mpg"},
};

}  // namespace

std::string CMIMEPart::GetSaveName() const {
  std::string name;
  if (GetFileName(name) && !name.empty()) return name;
  const std::string type = main_type_ + "/" + subtype_;
  for (const TypeExtension& each : kTypeExtensions) {
    if (EqualsNoCase(type, each.type)) return std::string("attachment.") + each.extension;
  }
  return "attachment";
}

// ---- Parsing ----

bool CMIMEPart::Load(const CMailSource& source, bool header_only) {
  size_t at = 0;
  return LoadFrom(source, at, header_only);
}

bool CMIMEPart::Parse(const CMailSource& source, bool header_only) {
  size_t at = 0;
  return ParseFrom(source, at, header_only);
}

bool CMIMEPart::LoadFrom(const CMailSource& source, size_t& at, bool header_only) {
  source_ = &source;
  if (!ParseHeaders(at)) return false;
  if (header_only) return true;
  return ParseBody(at);
}

bool CMIMEPart::ParseFrom(const CMailSource& source, size_t& at, bool header_only) {
  source_ = &source;
  InsertHeader("Content-Type", "text/plain; charset=\"iso-8859-1\"");
  InsertHeader("Content-Transfer-Encoding", "quoted-printable");
  if (header_only) return true;
  return ParseBody(at);
}

bool CMIMEPart::ParseHeaders(size_t& at) {
  std::string_view text = source_->bytes();
  while (at < text.size() && text[at] != '\n' && text[at] != '\r') {
    if (!ReadHeaderLine(at)) return false;
  }
  // The empty line that ends the header, LF or CR LF: the body begins after
  // all of it. (A lone CR ends the header as well.)
  if (at < text.size() && text[at] == '\r') ++at;
  if (at < text.size() && text[at] == '\n') ++at;
  return true;
}

bool CMIMEPart::ReadHeaderLine(size_t& at) {
  std::string_view text = source_->bytes();
  // The name reaches to the next colon, over line ends if need be.
  size_t colon = text.find(':', at);
  std::string_view name = text.substr(at, colon == kNone ? kNone : colon - at);
  if (name.empty()) return false;
  std::string value;
  if (colon == kNone) {
    at = text.size();
  } else {
    at = colon + 1;
    if (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    value.assign(ReadLine(text, at));
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
      // Unfolding takes the whole line end away: a CR left inside the
      // value would keep encoded words on both sides from joining. The CR
      // of the last line stays, as callers expect of a stored source.
      if (!value.empty() && value.back() == '\r') value.pop_back();
      value += ' ';
      value.append(ReadLine(text, at));
    }
  }
  return InsertHeader(name, std::move(value));
}

std::unique_ptr<CMIMEPart> CMIMEPart::MakeChild() const {
  auto child = std::make_unique<CMIMEPart>();
  child->depth_ = depth_ + 1;
  child->delimiter_ = boundary_line_;
  // Header words of the children decode into the same charset as the
  // message's own.
  child->local_charset_ = local_charset_;
  child->mail_charset_ = mail_charset_;
  return child;
}

bool CMIMEPart::ParseBody(size_t& at) {
  if (source_ == nullptr) return false;
  std::string_view text = source_->bytes();
  body_start_ = static_cast<int64_t>(at);
  bool ok = true;
  if (multipart_ && depth_ <= kMaxMultipartDepth) {
    ok = ParseMultipartBody(at);
  } else if (delimiter_.empty()) {
    at = text.size();
  } else {
    size_t end = FindDelimiterLine(text, at, delimiter_);
    at = end == kNone ? text.size() : end;
  }
  body_size_ = static_cast<int64_t>(at) - body_start_;
  return ok;
}

bool CMIMEPart::ParseMultipartBody(size_t& at) {
  std::string_view text = source_->bytes();
  while (at < text.size()) {
    std::string_view line = ReadLine(text, at);
    if (!StartsWith(line, boundary_line_)) continue;  // preamble, epilogue, between parts
    bool closing = StartsWith(line.substr(boundary_line_.size()), "--");
    size_t empty = EmptyLineAt(text, at);
    bool without_headers = empty != 0;
    if (without_headers) {
      at += empty;
      if (at >= text.size() || EmptyLineAt(text, at) != 0) break;
    } else if (at >= text.size()) {
      break;
    }
    if (closing) break;
    std::unique_ptr<CMIMEPart> child = MakeChild();
    bool read = without_headers ? child->ParseFrom(*source_, at, false)
                                : child->LoadFrom(*source_, at, false);
    if (!read) return false;
    children_.push_back(std::move(child));
  }
  return true;
}

// ---- Bodies ----

std::string_view CMIMEPart::SeekBody() const {
  if (source_ == nullptr || body_start_ < 0) return {};
  return source_->bytes().substr(static_cast<size_t>(body_start_), static_cast<size_t>(body_size_));
}

size_t CMIMEPart::DecodedEnd(bool& at_delimiter) const {
  std::string_view text = source_->bytes();
  auto start = static_cast<size_t>(body_start_);
  at_delimiter = false;
  if (delimiter_.empty()) return text.size();
  // A body read as a leaf already ends where its delimiter line begins
  // (or at the end of the source).
  if (!multipart_ || depth_ > kMaxMultipartDepth) {
    size_t end = start + static_cast<size_t>(body_size_);
    at_delimiter = end < text.size();
    return end;
  }
  size_t end = FindDelimiterLine(text, start, delimiter_);
  if (end == kNone) return text.size();
  at_delimiter = true;
  return end;
}

bool CMIMEPart::CanDecode() const {
  return source_ != nullptr && body_start_ >= 0 && body_start_ <= source_->size();
}

void CMIMEPart::DecodeBody(CMIMEBodySink& sink) const {
  std::string_view text = source_->bytes();
  bool at_delimiter = false;
  size_t end = DecodedEnd(at_delimiter);
  std::string_view region = text.substr(static_cast<size_t>(body_start_), end - body_start_);

  if (transfer_encoding_ == kEncodingBase64) {
    // The whole region is one base64 text: line ends and other bytes
    // outside the alphabet are passed over, and a group left unfinished at
    // a line's end goes on in the next line.
    Base64Decoder decoder;
    if (std::string* target = sink.Target()) {
      size_t at = target->size();
      target->resize(at + region.size() / 4 * 3 + 3);
      target->resize(at + decoder.Decode(region.data(), region.size(), target->data() + at));
      return;
    }
    std::string piece;
    while (!region.empty()) {
      size_t take = std::min(region.size(), kDecodePiece);
      piece.resize(take / 4 * 3 + 3);
      piece.resize(decoder.Decode(region.data(), take, piece.data()));
      sink.Write(piece);
      region.remove_prefix(take);
    }
    return;
  }

  const platform::TextEncoding* from = nullptr;
  const platform::TextEncoding* to = nullptr;
  if (IsType("text", "plain")) {
    from = FindMailEncoding(charset_.c_str());
    to = FindMailEncoding(local_charset_.c_str());
  }
  if (from != nullptr && to != nullptr) {
    ConvertingSink converting(sink, *from, *to);
    DecodeLines(region, at_delimiter, converting);
  } else {
    DecodeLines(region, at_delimiter, sink);
  }
}

void CMIMEPart::DecodeLines(std::string_view region, bool at_delimiter, CMIMEBodySink& sink) const {
  // Every line gets its LF. Before a delimiter the region ends in the LF of
  // its last line; when the body runs to the end of the source, the text
  // after the last LF is a line too (so a body that ends in LF gets one
  // more). Pieces handed on end where a line ends.
  if (transfer_encoding_ != kEncodingQuotedPrintable) {
    while (!region.empty()) {
      size_t take = region.size();
      if (take > kDecodePiece) {
        size_t cut = region.rfind('\n', kDecodePiece);
        if (cut == kNone) cut = region.find('\n', kDecodePiece);
        take = cut == kNone ? region.size() : cut + 1;
      }
      sink.Write(region.substr(0, take));
      region.remove_prefix(take);
    }
    if (!at_delimiter) sink.Write("\n");
    return;
  }
  // Quoted-printable goes straight into the caller's text when it can, else
  // through a buffer handed on in pieces.
  std::string buffer;
  std::string* target = sink.Target();
  std::string& out = target != nullptr ? *target : buffer;
  size_t at = 0;
  while (!(at_delimiter && at == region.size())) {
    bool last = region.find('\n', at) == kNone;
    std::string_view line = ReadLine(region, at);
    // A soft line break is "=" at the line's end, before its CR or not.
    std::string_view content = line;
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    bool soft = !content.empty() && content.back() == '=';
    QuotedPrintableDecodeAppend(soft ? content : line, out);
    if (!soft) {
      out += '\n';
      if (target == nullptr && buffer.size() >= kDecodePiece) {
        sink.Write(buffer);
        buffer.clear();
      }
    }
    if (last) break;
  }
  if (target == nullptr && !buffer.empty()) sink.Write(buffer);
}

bool CMIMEPart::WriteDecodedBody(std::ostream& out) const {
  if (!CanDecode()) return false;
  StreamSink sink(out);
  DecodeBody(sink);
  return out.good();
}

bool CMIMEPart::GetDecodedBody(std::string& out) const {
  if (!CanDecode()) return false;
  // Written in place, so a caller's text keeps its room from one body to
  // the next.
  out.clear();
  StringSink sink(out);
  DecodeBody(sink);
  return true;
}

// ---- Finding parts ----

int32_t CMIMEPart::FindParts(std::vector<CMIMEPart*>& list, std::string_view main_type,
                             std::optional<std::string_view> subtype) {
  auto matches = [&](const CMIMEPart& part) {
    return EqualsNoCase(part.main_type_, main_type) &&
           (!subtype || EqualsNoCase(part.subtype_, *subtype));
  };
  int32_t count = 0;
  if (matches(*this)) {
    list.push_back(this);
    ++count;
  }
  // Matching children are taken without their own children; the search
  // goes down only into alternatives.
  for (auto& child : children_) {
    if (matches(*child)) {
      list.push_back(child.get());
      ++count;
    } else if (child->IsType("multipart", "alternative")) {
      count += child->FindParts(list, main_type, subtype);
    }
  }
  return count;
}

int32_t CMIMEPart::FindPartsByType(std::vector<CMIMEPart*>& list, std::string_view type) {
  size_t slash = type.find('/');
  if (slash == kNone) return 0;
  return FindParts(list, type.substr(0, slash), type.substr(slash + 1));
}

CMIMEPart* CMIMEPart::FindTextPart() {
  std::vector<CMIMEPart*> list;
  if (FindParts(list, "text", std::string_view("plain")) == 0) return nullptr;
  return list.front();
}
