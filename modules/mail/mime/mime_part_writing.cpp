// Writing a part: the write states, the header encoding rules, the body
// writers and the children of a multipart part.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <ostream>

#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/mime_part.h"
#include "modules/mail/mime/transfer_encoding.h"
#include "platform/service/secret_key.h"

namespace {

constexpr size_t kNone = std::string_view::npos;
// Output is collected up to about this size before it goes to the stream.
constexpr size_t kWritePiece = 64 * 1024;
// Bytes of one base64 line: 57 make 76 characters.
constexpr size_t kBase64LineBytes = 57;
// Dashes a boundary gets for its part's depth, at most.
constexpr int32_t kMaxBoundaryDashes = 15;

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

}  // namespace

std::string BlankControlBytes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7F) c = ' ';
  }
  return out;
}

int32_t TransferEncodingForCharset(std::string_view charset) {
  if (EqualsNoCase(charset, "us-ascii") || EqualsNoCase(charset, "iso-2022-jp")) {
    return CMIMEPart::kEncoding7Bit;
  }
  if (EqualsNoCase(charset, "iso-8859-1")) return CMIMEPart::kEncodingQuotedPrintable;
  return CMIMEPart::kEncodingOther;
}

const char* TransferEncodingName(int32_t code) {
  switch (code) {
    case CMIMEPart::kEncoding7Bit:
      return "7bit";
    case CMIMEPart::kEncodingBase64:
      return "base64";
    case CMIMEPart::kEncodingQuotedPrintable:
      return "quoted-printable";
    default:
      return "8bit";
  }
}

void CMIMEPart::WriteLine(std::string_view text) {
  out_->write(text.data(), static_cast<std::streamsize>(text.size()));
  out_->put('\n');
}

bool CMIMEPart::StreamGood() const { return out_ != nullptr && out_->good(); }

bool CMIMEPart::BeginWrite(std::ostream& out) {
  if (write_state_ != 0) return false;
  out_ = &out;
  if (!delimiter_.empty()) WriteLine(delimiter_);
  write_state_ = 1;
  return StreamGood();
}

bool CMIMEPart::SetHeaderEncoded(std::string_view name, std::string_view value) {
  return AddEncodedHeader(BlankControlBytes(name), BlankControlBytes(value));
}

bool CMIMEPart::AddEncodedHeader(std::string_view name, std::string value) {
  if (name.empty()) return false;
  if (!IsPlainHeaderText(value)) {
    // Content-Type and Content-Disposition encode only their quoted
    // strings, and keep them as they are when that cannot be done.
    bool parameters_only = EqualsNoCase(name, "Content-Type") || EqualsNoCase(name, "Content-Disposition");
    if (parameters_only) {
      EncodeQuotedStrings(name, value);
    } else if (!EncodeHeaderWords(value)) {
      return false;
    }
  }
  AddHeader(name, std::move(value));
  return true;
}

bool CMIMEPart::SetTransferEncoding(std::string_view name) {
  transfer_encoding_ = ParseTransferEncoding(name);
  SetHeaderEncoded("Content-Transfer-Encoding", name);
  return true;
}

bool CMIMEPart::SetContentType(std::string_view type) {
  std::string value(type);
  if (ContainsNoCase(value, "multipart")) {
    if (!ContainsNoCase(value, "boundary=\"")) {
      // Dashes for the depth keep a child's boundary apart from its
      // parent's; the random digits after the time keep apart two messages
      // made in one second, whose parts would otherwise cut each other
      // when one is forwarded inside the other.
      uint32_t random = 0;
      platform::RandomBytes(&random, sizeof random);
      char boundary[96];
      std::snprintf(boundary, sizeof boundary, "; boundary=\"%s------------%lX%08X\"",
                    std::string(static_cast<size_t>(std::min(depth_, kMaxBoundaryDashes)), '-').c_str(),
                    static_cast<unsigned long>(std::time(nullptr)), random);
      value += boundary;
    }
    SetTransferEncoding("7bit");
  } else if (ContainsNoCase(value, "text")) {
    if (!ContainsNoCase(value, "charset=")) value += "; charset=\"" + mail_charset_ + "\"";
    SetTransferEncoding(TransferEncodingName(TransferEncodingForCharset(mail_charset_)));
  }
  if (!ParseContentType(value)) return false;
  SetHeaderEncoded("Content-Type", value);
  return true;
}

bool CMIMEPart::WriteHeaders() {
  if (write_state_ != 1) return false;
  std::string value;
  if (!GetHeader("Content-Type", value)) return false;
  WriteLine("Content-Type: " + value);
  RemoveHeader("Content-Type");
  if (!GetHeader("Content-Transfer-Encoding", value)) return false;
  WriteLine("Content-Transfer-Encoding: " + value);
  RemoveHeader("Content-Transfer-Encoding");
  for (const Header& header : GetHeaders()) {
    if (EqualsNoCase(header.name, "Bcc")) continue;
    WriteLine(header.name + ": " + header.value);
  }
  WriteLine("");
  out_->flush();
  write_state_ = 2;
  return StreamGood();
}

bool CMIMEPart::WriteBody(std::string_view bytes, bool raw) {
  CMailSource input = CMailSource::Borrow(bytes);
  return WriteBodyFromStream(input, raw);
}

bool CMIMEPart::WriteBodyFromStream(const CMailSource& input, bool raw) {
  if (write_state_ != 2 || IsMultipart()) return false;
  std::string_view bytes = input.bytes();
  std::string out;
  auto flush_if_full = [&] {
    if (out.size() < kWritePiece) return;
    out_->write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
  };
  bool text = !raw && (IsType("text", "plain") || IsType("text", "html"));
  if (text) {
    // Line by line; the text after the last LF is a line too (empty when
    // the text ends in LF).
    std::string line;
    size_t at = 0;
    while (true) {
      size_t end = bytes.find('\n', at);
      std::string_view piece = bytes.substr(at, end == kNone ? kNone : end - at);
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      line.clear();
      // A leading dot is doubled: SMTP would take a line of one dot for
      // the end of the message.
      if (!piece.empty() && piece.front() == '.') line += '.';
      line += piece;
      ConvertCharset(line, local_charset_.c_str(), mail_charset_.c_str());
      if (GetTransferEncoding() == kEncodingQuotedPrintable) QuotedPrintableEncode(line);
      out += line;
      out += '\n';
      flush_if_full();
      if (end == kNone) break;
      at = end + 1;
    }
  } else {
    // Base64 whatever the part's code: 57 bytes a line; the read that
    // finds nothing more writes an empty line.
    char encoded[80];
    size_t at = 0;
    while (true) {
      size_t take = std::min(kBase64LineBytes, bytes.size() - at);
      size_t length = Base64EncodeBuffer(bytes.data() + at, take, encoded);
      out.append(encoded, length);
      out += '\n';
      flush_if_full();
      at += take;
      if (take < kBase64LineBytes) break;
    }
  }
  out += '\n';
  out_->write(out.data(), static_cast<std::streamsize>(out.size()));
  out_->flush();
  write_state_ = 3;
  return StreamGood();
}

CMIMEPart* CMIMEPart::AddChildPart() {
  if (!IsMultipart() || (write_state_ != 2 && write_state_ != 3)) return nullptr;
  auto child = std::make_unique<CMIMEPart>();
  child->depth_ = depth_ + 1;
  child->delimiter_ = boundary_line_;
  if (!child->BeginWrite(*out_)) return nullptr;
  children_.push_back(std::move(child));
  write_state_ = 3;
  return children_.back().get();
}

bool CMIMEPart::EndWrite() {
  if (write_state_ != 3) return false;
  if (IsMultipart()) {
    for (const auto& child : GetChildren()) {
      if (child->GetWriteState() != 4) return false;
    }
    WriteLine(boundary_line_ + "--");
  }
  out_->flush();
  write_state_ = 4;
  return StreamGood();
}
