// The transfer encodings of mail bodies and header words (RFC 2045, 2047):
// base64 and quoted-printable, and the test that decides whether a header
// text may be written as it is.
//
// Texts are byte strings that may hold any byte. The decoders walk their
// input once and never write more than they have read, so they decode in
// place and no byte of the input can make them write past their output.
#ifndef MODULES_MAIL_MIME_TRANSFER_ENCODING_H_
#define MODULES_MAIL_MIME_TRANSFER_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Decodes base64 in place. Bytes outside the alphabet and "=" (line ends,
// blanks) are passed over; a trailing incomplete group of four is dropped.
// Always true.
bool Base64Decode(std::string& text);
// Decodes `length` bytes of base64 into `output`, which must hold three
// quarters of `length`. Returns the bytes written: 0 when a pointer is
// missing or the input has 3 bytes or fewer.
size_t Base64DecodeBuffer(const char* input, size_t length, char* output);
// Encodes in place, "=" padded, without line breaks.
void Base64Encode(std::string& text);
// Encodes `length` bytes into `output`, which must hold 4 characters for
// every started group of 3 bytes. Returns the characters written; 0 when a
// pointer is missing.
size_t Base64EncodeBuffer(const char* input, size_t length, char* output);
// The value 0 to 63 of a base64 character; 0 for any other byte.
int Base64CharValue(char c);

// Base64 decoding in pieces: a group of four that one piece leaves
// unfinished is completed by the next, so a body decodes line by line (or
// in any other pieces) exactly as it decodes whole, whatever length its
// lines have. Bytes outside the alphabet are passed over as above.
class Base64Decoder {
 public:
  // Decodes `length` bytes into `output`, which must hold three quarters
  // of the characters pending plus `length`. Returns the bytes written.
  size_t Decode(const char* input, size_t length, char* output);
  // Characters of an unfinished group (0 to 3).
  int pending() const { return filled_; }

 private:
  uint8_t values_[4] = {};
  bool padded_[4] = {};
  int filled_ = 0;
};

// Decodes quoted-printable in place. "=" and two hexadecimal digits (either
// case) become their byte; "=" and two other bytes stay as they are; an "="
// with fewer than two bytes after it ends the text. Always true.
bool QuotedPrintableDecode(std::string& text);
// The same decoding of `text`, appended to `out`.
void QuotedPrintableDecodeAppend(std::string_view text, std::string& out);
// Encodes in place, line by line: tab and the bytes 32 to 126 other than
// "=" and "_" stay, every other byte but the line feed becomes "=XX". No
// soft line breaks are made.
void QuotedPrintableEncode(std::string& text);
// The byte of two hexadecimal digits (either case); a digit that is not one
// counts as 0.
uint8_t HexPairValue(char high, char low);

// True when every byte is 32 to 126 or a line feed (an empty text too).
bool IsPlainHeaderText(std::string_view text);

#endif  // MODULES_MAIL_MIME_TRANSFER_ENCODING_H_
