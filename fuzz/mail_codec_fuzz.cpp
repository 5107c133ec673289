// The mail codecs and RFC 822 readers over header values, bodies, dates and
// addresses as a peer sends them. Input: one byte choosing the local and
// the mail charset, then the text, which every reader gets.
//
// Encoding and decoding must give back every byte (base64, quoted-
// printable), and a value's encoded words must decode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/header_words.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/mail_charset.h"
#include "modules/mail/mime/rfc822_date.h"
#include "modules/mail/mime/transfer_encoding.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void RoundTripBodies(const std::string& text) {
  std::string base64 = text;
  Base64Encode(base64);
  Require(base64.size() == (text.size() + 2) / 3 * 4);
  std::string decoded = base64;
  Base64Decode(decoded);
  Require(decoded == text);

  std::string buffer(text.size(), '\0');
  size_t written = Base64DecodeBuffer(text.data(), text.size(), buffer.data());
  Require(written * 4 <= text.size() * 3);

  std::string quoted = text;
  QuotedPrintableEncode(quoted);
  QuotedPrintableDecode(quoted);
  Require(quoted == text);
  decoded = text;
  QuotedPrintableDecode(decoded);
  Require(decoded.size() <= text.size());
}

void Headers(const std::string& text, const char* local, const char* mail) {
  std::string value = text;
  if (!DecodeHeaderWords(value, local)) Require(value == text);

  value = text;
  if (EncodeHeaderWords(value, local, mail)) {
    // Unfolded, the words are one value that decodes without a failure.
    std::string unfolded = value;
    for (size_t at; (at = unfolded.find("\n ")) != std::string::npos;) unfolded.replace(at, 2, " ");
    Require(DecodeHeaderWords(unfolded, local));
  }
  value = text;
  EncodeQuotedStrings("Content-Disposition", value, local, mail);

  value = text;
  ConvertCharset(value, mail, local);
  (void)IsPlainHeaderText(text);
  (void)FindMailCharset(text);
}

void Rfc822(const std::string& text) {
  int64_t seconds = 0;
  if (ParseRfc822Date(seconds, text)) {
    // From day 0 of January 1970 to the end of 2038, moved by at most the
    // largest offset a "+hhmm" can write.
    constexpr int64_t kLargestOffset = (99 * 60 + 99) * 60;
    Require(seconds >= -86400 - kLargestOffset && seconds <= 2177452799 + kLargestOffset);
  }
  std::string name;
  std::string address;
  ParseMailAddressParts(text, name, address);
  (void)CheckAddressSpecials(text);
  std::vector<std::string> items;
  SplitAddressList(items, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* const kLocal[] = {"UTF-8", "sjis", "iso-8859-1", "euc-jp"};
  static const char* const kMail[] = {"iso-2022-jp", "UTF-8", "iso-8859-1", "x-unknown"};
  const char* local = kLocal[data[0] & 3];
  const char* mail = kMail[(data[0] >> 2) & 3];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  RoundTripBodies(text);
  Headers(text, local, mail);
  Rfc822(text);
  return 0;
}
