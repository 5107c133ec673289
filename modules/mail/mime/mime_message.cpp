/*
 * Composes an outgoing message on top of the part writer. Address calls store checked and encoded
 * values as headers; WriteHeaders takes the message's own headers out, writes them in a fixed
 * order and leaves the rest to CMIMEPart::WriteHeaders. AddTextPart and AddAttachment then each
 * make a child, give it the message's two charsets and carry it through headers, body and end in
 * one call. Control bytes in callers' header values are blanked first, since a line feed kept in
 * one would start a header line of its own.
 */
#include "modules/mail/mime/mime_message.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <ostream>
#include <vector>

#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/mail_address.h"
#include "modules/mail/mime/rfc822_date.h"
#include "modules/mail/mime/transfer_encoding.h"
#include "platform/service/secret_key.h"
#include "platform/text/text_encoding.h"
#include "platform/time/time_zone.h"

namespace {

constexpr size_t kNone = std::string_view::npos;
constexpr int32_t kMaxOffsetMinutes = 720;
// The dot counts: ".pdf" measures 4.
constexpr size_t kMaxExtensionLength = 32;
// ";\n name=\"" and the closing quote around the name in the Content-Type
// text; "attachment;\n filename=\"" and its closing quote in the
// Content-Disposition text; ";\n filename*=" before an extended value.
constexpr size_t kTypeTextExtra = 10;
constexpr size_t kDispositionTextExtra = 24;
constexpr size_t kExtendedTextExtra = 14;

// The longest first part of `text` that is at most `budget` bytes and ends
// at a character boundary of `charset`.
std::string CutAtCharacter(std::string_view text, size_t budget, const char* charset) {
  if (text.size() <= budget) return std::string(text);
  const platform::TextEncoding* encoding = FindMailEncoding(charset);
  if (encoding == nullptr) return std::string(text.substr(0, budget));
  if (encoding->converter_name() == "UTF-8") {
    // text[cut] is the first byte left out. While it is a continuation byte (10xxxxxx), the cut
    // lies inside a character and moves back: three 3-byte characters with a budget of 7 give 7,
    // then 6, so two characters stay.
    size_t cut = budget;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut));
  }
  // Other charsets: the most whole characters whose bytes fit, found by
  // halving over the count of characters.
  std::u16string units = encoding->DecodeReplacing(text);
  std::vector<size_t> ends;  // unit offset after each character
  for (size_t i = 0; i < units.size(); ++i) {
    // A surrogate pair counts as one character, so no prefix tried below ends between its halves.
    bool lead = units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size();
    if (lead) ++i;
    ends.push_back(i + 1);
  }
  size_t low = 0;
  size_t high = ends.size();
  // The first `low` characters fit, and counts above `high` are ruled out. Rounding `middle` up
  // keeps it above `low`; rounded down, low 2 and high 3 would try 2 again without end. Each
  // prefix is encoded afresh because charsets such as iso-2022-jp add escape sequences to the
  // characters' own bytes.
  while (low < high) {
    size_t middle = (low + high + 1) / 2;
    if (encoding->EncodeReplacing(std::u16string_view(units).substr(0, ends[middle - 1])).size() <= budget) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  if (low == 0) return std::string();
  return encoding->EncodeReplacing(std::u16string_view(units).substr(0, ends[low - 1]));
}

}  // namespace

std::string FitAttachmentName(std::string_view name, size_t limit, const char* charset) {
  std::string clean;
  clean.reserve(name.size());
  for (char c : name) {
    if (c != '"' && c != '\\') clean += c;
  }
  if (clean.size() <= limit) return clean;
  std::string_view whole(clean);
  size_t dot = whole.rfind('.');
  std::string_view extension;
  // A dot in front, as in ".profile", starts a name and not an extension. With a limit of 20, 300
  // letters and ".pdf" become 16 letters and ".pdf".
  if (dot != kNone && dot > 0 && whole.size() - dot <= kMaxExtensionLength) extension = whole.substr(dot);
  std::string fitted = CutAtCharacter(whole.substr(0, whole.size() - extension.size()),
                                      limit - extension.size(), charset);
  fitted += extension;
  return fitted;
}

bool CMIMEMessage::SetTimeZoneOffset(int32_t minutes) {
  if (minutes < -kMaxOffsetMinutes || minutes > kMaxOffsetMinutes) return false;
  time_zone_offset_ = minutes;
  return true;
}

bool CMIMEMessage::EncodeDisplayName(std::string& address) const {
  if (!CheckAddressSpecials(address)) return false;
  size_t open = address.find('"');
  if (open == kNone) return true;
  size_t close = address.find('"', open + 1);
  if (close == kNone) return false;
  std::string name = address.substr(open + 1, close - open - 1);
  // A plain name keeps its quotes, which one with a comma needs, as in "Doe, Jo".
  if (IsPlainHeaderText(name)) return true;
  // One word whatever its length; the quotes go, since the word stands for
  // the whole quoted name.
  ConvertCharset(name, GetLocalCharset().c_str(), GetMailCharset().c_str());
  Base64Encode(name);
  address.replace(open, close - open + 1, "=?" + GetMailCharset() + "?B?" + name + "?=");
  return true;
}

bool CMIMEMessage::SetAddress(std::string_view name, std::string_view address) {
  std::string header = BlankControlBytes(name);
  std::string value = BlankControlBytes(address);
  // The header is fetched after the address has passed, so a refused address leaves it as it was.
  if (header.empty() || !EncodeDisplayName(value)) return false;
  GetHeaderRef(header) = std::move(value);
  return true;
}

bool CMIMEMessage::AddAddress(std::string_view name, std::string_view address) {
  std::string header = BlankControlBytes(name);
  std::string value = BlankControlBytes(address);
  if (header.empty() || !CheckAddressListItem(value) || !EncodeDisplayName(value)) return false;
  std::string& list = GetHeaderRef(header);
  // A line that starts with a blank continues the header, so a long list takes one line per
  // address.
  if (!list.empty()) list += ",\n ";
  list += value;
  return true;
}

bool CMIMEMessage::SetAddressList(std::string_view name, std::string_view list) {
  std::vector<std::string> addresses;
  if (!SplitAddressList(addresses, list)) return false;
  for (const std::string& address : addresses) {
    // Addresses added before the refused one stay in the header.
    if (!AddAddress(name, address)) return false;
  }
  return true;
}

void CMIMEMessage::MakeMessageId(std::string& out, std::string_view from) {
  // The counter tells apart the ids one process makes in one second, the
  // random digits those of two processes (two requests of one user).
  static std::atomic<int32_t> counter{12};
  std::string value = BlankControlBytes(from);
  std::string address;
  if (CheckAddressSpecials(value)) {
    // A value without a closed pair of angle brackets is taken whole as a bare address.
    size_t open = value.find('<');
    size_t close = open == kNone ? kNone : value.find('>', open + 1);
    address = close == kNone ? value : value.substr(open + 1, close - open - 1);
  }
  struct tm local {};
  platform::LocalFieldsIn(platform::OwnZoneRule(), std::time(nullptr), &local);
  uint32_t random = 0;
  platform::RandomBytes(&random, sizeof random);
  char head[64];
  std::snprintf(head, sizeof head, "<%04d%02d%02d%02d%02d%02d.%08X.", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, random);
  char tail[24];
  std::snprintf(tail, sizeof tail, ".%02d>", counter.fetch_add(1));
  out = head + address + tail;
}

bool CMIMEMessage::WriteHeaders() {
  if (write_state_ != 1) return false;
  std::string from;
  std::string to;
  // Both are checked before the first WriteLine, so a failure leaves the stream untouched.
  if (!GetHeader("From", from) || !GetHeader("To", to)) return false;
  std::string value;
  if (GetHeader("Date", value)) {
    // Headers written here are also removed, or CMIMEPart::WriteHeaders would write them a second
    // time.
    RemoveHeader("Date");
  } else {
    FormatRfc822Date(value, time_zone_offset_);
  }
  WriteLine("Date: " + value);
  WriteLine("From: " + from);
  RemoveHeader("From");
  WriteLine("To: " + to);
  RemoveHeader("To");
  // `value` still holds the date; without this a message lacking a Subject could send the date as
  // one.
  value.clear();
  if (GetHeader("Subject", value)) RemoveHeader("Subject");
  WriteLine("Subject: " + value);
  if (GetHeader("Cc", value)) {
    WriteLine("Cc: " + value);
    RemoveHeader("Cc");
  }
  if (GetHeader("Message-ID", value)) {
    RemoveHeader("Message-ID");
  } else {
    MakeMessageId(value, from);
  }
  WriteLine("Message-ID: " + value);
  WriteLine("MIME-Version: 1.0");
  return CMIMEPart::WriteHeaders();
}

bool CMIMEMessage::AddTextPart(std::string_view text) {
  CMIMEPart* child = AddChildPart();
  if (child == nullptr) return false;
  // The charsets come before SetContentType, which takes the charset parameter and the transfer
  // encoding from the mail charset.
  child->SetLocalCharset(GetLocalCharset());
  child->SetMailCharset(GetMailCharset());
  return child->SetContentType("text/plain") && child->WriteHeaders() &&
         child->WriteBody(text, false) && child->EndWrite();
}

bool CMIMEMessage::AddAttachment(const CMailSource& input, std::string_view content_type,
                                 std::string_view file_name) {
  // This bound also keeps the subtraction for `limit` from wrapping below zero: 64 bytes of type
  // still leave 256 - 1 - 10 - 64 = 181 for the name.
  if (content_type.size() > kMaxContentTypeLength) return false;
  CMIMEPart* child = AddChildPart();
  if (child == nullptr) return false;
  child->SetLocalCharset(GetLocalCharset());
  child->SetMailCharset(GetMailCharset());
  std::string type = BlankControlBytes(content_type);
  // The name goes into both headers: "name" of the type, which many readers
  // show, and "filename" of the disposition. A name beyond ASCII is given
  // twice in each: as encoded words in the quoted string for older readers,
  // and as an RFC 2231 parameter in UTF-8, which current readers prefer.
  const std::string clean = BlankControlBytes(file_name);
  size_t limit = std::min(kHeaderTextSize - 1 - kTypeTextExtra - type.size(),
                          kHeaderTextSize - 1 - kDispositionTextExtra);
  std::string name;
  std::string extended;
  // The percent-encoded form takes three characters for each byte beyond ASCII, so a name that
  // fits in quotes may not fit twice. The limit drops by 8 until both header texts fit, and each
  // try starts from the whole name so that the extension survives. For "text/plain" and 70
  // three-byte characters in UTF-8, the limit falls from 231 to 47, where 15 characters remain: 38
  // + 45 + 142 = 225, below 256.
  for (;;) {
    name = FitAttachmentName(clean, limit, GetLocalCharset().c_str());
    extended.clear();
    if (IsPlainHeaderText(name)) break;
    std::string utf8 = name;
    // A name that cannot be converted goes out in the quoted form alone.
    if (!GetLocalCharset().empty() && !ConvertCharset(utf8, GetLocalCharset().c_str(), "UTF-8")) break;
    extended = "UTF-8''" + platform::PercentEncodeAttrChars(utf8);
    const size_t longer = kDispositionTextExtra + kExtendedTextExtra;
    if (type.size() + kTypeTextExtra + kExtendedTextExtra + name.size() + extended.size() < kHeaderTextSize &&
        longer + name.size() + extended.size() < kHeaderTextSize) {
      break;
    }
    // Stopping here also keeps the unsigned limit from wrapping when 8 is taken off.
    if (limit <= 8) {
      extended.clear();
      break;
    }
    limit -= 8;
  }
  std::string type_text = type + ";\n name=\"" + name + "\"";
  std::string disposition = "attachment;\n filename=\"" + name + "\"";
  if (!extended.empty()) {
    type_text += ";\n name*=" + extended;
    disposition += ";\n filename*=" + extended;
  }
  if (!child->AddEncodedHeader("Content-Type", type_text)) return false;
  if (!child->ParseContentType(type_text)) return false;
  child->SetTransferEncoding("base64");
  if (!child->AddEncodedHeader("Content-Disposition", disposition)) return false;
  return child->WriteHeaders() && child->WriteBodyFromStream(input, true) && child->EndWrite();
}

bool CMIMEMessage::AddAttachmentData(std::string_view bytes, std::string_view content_type,
                                     std::string_view file_name) {
  // The bytes are not copied, so the caller must keep them unchanged during the call.
  CMailSource input = CMailSource::Borrow(bytes);
  return AddAttachment(input, content_type, file_name);
}
