// The MIME parser over messages as a server delivers them: Load, the part
// tree, FindParts and every part's decoded body. Input: one byte choosing
// the local charset and a header-only read, then the message.
//
// Every body must lie inside the message, decode the same twice and the
// same to a stream as to a text; and the message as an attachment of a
// composed one must read back byte for byte. The body decoder's
// quoted-printable must be the codec's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "modules/mail/mime/mime_message.h"
#include "modules/mail/mime/transfer_encoding.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void Walk(CMIMEPart& part, const CMailSource& source, size_t& count) {
  ++count;
  Require(part.GetDepth() <= CMIMEPart::kMaxMultipartDepth + 1);
  std::string_view raw = part.SeekBody();
  if (!raw.empty()) {
    Require(raw.data() >= source.bytes().data());
    Require(raw.data() + raw.size() <= source.bytes().data() + source.bytes().size());
  }
  std::string first;
  std::string second;
  bool decoded = part.GetDecodedBody(first);
  Require(decoded == (part.GetBodyStart() >= 0));
  if (decoded) {
    Require(part.GetDecodedBody(second) && second == first);
    std::ostringstream stream;
    Require(part.WriteDecodedBody(stream) && stream.str() == first);
  }
  std::string name;
  part.GetFileName(name);
  for (const auto& child : part.GetChildren()) {
    Require(child->GetDepth() == part.GetDepth() + 1);
    Walk(*child, source, count);
  }
}

void AttachAndReadBack(std::string_view bytes) {
  std::ostringstream out;
  CMIMEMessage message;
  Require(message.BeginWrite(out) && message.SetContentType("multipart/mixed") &&
          message.SetAddress("From", "a@example.test") && message.SetAddress("To", "b@example.test") &&
          message.WriteHeaders() && message.AddTextPart(bytes) &&
          message.AddAttachmentData(bytes, "application/octet-stream", "m.eml") && message.EndWrite());
  CMailSource source{out.str()};
  CMIMEPart read;
  Require(read.Load(source, false) && read.GetChildren().size() == 2);
  std::string back;
  Require(read.GetChildren()[1]->GetDecodedBody(back) && back == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kLocal[] = {"UTF-8", "sjis", "iso-8859-1", "euc-jp"};
  std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  CMailSource source = CMailSource::Borrow(bytes);
  CMIMEMessage message;
  message.SetLocalCharset(kLocal[data[0] & 3]);
  bool header_only = (data[0] & 4) != 0;
  if (message.Load(source, header_only) || !message.GetChildren().empty()) {
    size_t count = 0;
    Walk(message, source, count);
    std::vector<CMIMEPart*> list;
    Require(static_cast<size_t>(message.FindParts(list, "text", std::string_view("plain"))) <= count);
    Require(list.size() <= count);
    CMIMEPart* text = message.FindTextPart();
    Require(text == nullptr || (!list.empty() && text == list.front()));
    list.clear();
    message.FindPartsByType(list, "multipart/alternative");
  }
  if ((data[0] & 8) != 0) AttachAndReadBack(bytes);
  std::string in_place(bytes);
  QuotedPrintableDecode(in_place);
  std::string appended = "x";
  QuotedPrintableDecodeAppend(bytes, appended);
  Require(appended == "x" + in_place);
  return 0;
}
