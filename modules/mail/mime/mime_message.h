// CMIMEMessage: the entity of a whole message. It adds to CMIMEPart the
// time-zone offset of its Date header and the message's own writing: the
// address headers, the message headers (Date, From, To, Subject, Cc,
// Message-ID, MIME-Version before the part's own), and the text part and
// attachments of a multipart message.
//
// Calling order when composing: both charsets and BeginWrite (either
// order), SetContentType ("text/plain" or "multipart/mixed"), the address
// and other headers, WriteHeaders; then WriteBody for a single part, or
// AddTextPart and the attachments; last EndWrite.
#ifndef MODULES_MAIL_MIME_MIME_MESSAGE_H_
#define MODULES_MAIL_MIME_MIME_MESSAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "modules/mail/mime/mime_part.h"

class CMIMEMessage : public CMIMEPart {
 public:
  // An attachment's content type is at most this long.
  static constexpr size_t kMaxContentTypeLength = 64;
  // An attachment's header texts are built in a field of this size, its
  // end included; a longer file name is shortened to fit.
  static constexpr size_t kHeaderTextSize = 256;

  CMIMEMessage() = default;

  // Minutes east of UTC for the Date header, -720 to 720; any other value
  // is refused and the previous one stays.
  bool SetTimeZoneOffset(int32_t minutes);
  int32_t GetTimeZoneOffset() const { return time_zone_offset_; }

  // Replaces a quoted display name that is not plain header text by one
  // base64 encoded word of the mail charset. False for an address that
  // fails CheckAddressSpecials or a quote left open.
  bool EncodeDisplayName(std::string& address) const;
  // The first header of that name becomes the address (display name
  // encoded); false for an address refused as above.
  bool SetAddress(std::string_view name, std::string_view address);
  // Appends the address to the first header of that name, after ",", a
  // line feed and a blank when it holds one already; false for an item
  // that is not one address (CheckAddressListItem).
  bool AddAddress(std::string_view name, std::string_view address);
  // Adds every address of a comma-separated list; false for a quote left
  // open or the first address refused. An empty list adds nothing.
  bool SetAddressList(std::string_view name, std::string_view list);

  // State 1 only, and only with a From and a To header (else nothing is
  // written).
  bool WriteHeaders() override;

  // A text/plain child in the message's charsets holding the text.
  bool AddTextPart(std::string_view text);
  // A base64 child with the input's bytes, named `file_name` (without its
  // double quotes and backslashes, shortened to fit the header text at a
  // character boundary, its extension kept). A child that fails stays and
  // keeps the message from ending.
  bool AddAttachment(const CMailSource& input, std::string_view content_type,
                     std::string_view file_name);
  bool AddAttachmentData(std::string_view bytes, std::string_view content_type,
                         std::string_view file_name);

  // "<YYYYMMDDhhmmss.RRRRRRRR.address.NN>": the local time, 8 random hex
  // digits, the address of the From value (empty when it is refused) and a
  // counter of the process that starts at 12.
  static void MakeMessageId(std::string& out, std::string_view from);

 private:
  int32_t time_zone_offset_ = 0;
};

// `name` as an attachment is named: without double quotes and backslashes,
// and at most `limit` bytes, shortened at a character boundary of
// `charset` (bytes when it is unknown) before an extension of up to 32
// bytes, which stays.
std::string FitAttachmentName(std::string_view name, size_t limit, const char* charset);

#endif  // MODULES_MAIL_MIME_MIME_MESSAGE_H_
