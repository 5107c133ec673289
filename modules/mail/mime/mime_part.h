// CMIMEPart: one MIME entity, a whole message or one part of it, read from a
// CMailSource or written to an output stream while it is built.
//
// Reading keeps the header lines (names compared without regard to case;
// every header of a name is kept in the order added, and the first one is
// the one read and written), the fields taken from the MIME headers, the
// child parts of a multipart entity, and where each body lies in the
// source. Bodies are never copied: SeekBody hands out the raw bytes in
// place and the decoders read them from there. The parser walks the source
// once, never reads past its end whatever a header or boundary says, and
// reads multipart entities nested deeper than kMaxMultipartDepth as leaves,
// so no message can make it recurse without bound.
//
// Writing goes through the write states 0 (new), 1 (begun), 2 (headers
// written), 3 (body written, or children being added) and 4 (ended); an
// operation called in the wrong state answers false and writes nothing.
// Values a caller hands to the header operations have their control bytes
// (all but TAB) made blanks, so only the writer's own folds break a line.
// Lines end in LF alone; the SMTP client adds the CR.
//
// A part owns its children. The source and the output stream are borrowed:
// the caller keeps them alive while the part reads or writes.
#ifndef MODULES_MAIL_MIME_MIME_PART_H_
#define MODULES_MAIL_MIME_MIME_PART_H_

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modules/mail/mime/mail_source.h"

// Where a decoded body goes (defined with the decoders).
class CMIMEBodySink;

class CMIMEPart {
 public:
  // Transfer encoding codes.
  static constexpr int32_t kEncodingOther = 0;  // "8bit", "binary" and the like
  static constexpr int32_t kEncoding7Bit = 1;
  static constexpr int32_t kEncodingBase64 = 2;
  static constexpr int32_t kEncodingQuotedPrintable = 3;

  // A multipart entity deeper than this is read as a leaf.
  static constexpr int32_t kMaxMultipartDepth = 32;

  struct Header {
    std::string name;
    std::string value;
  };

  CMIMEPart();
  virtual ~CMIMEPart();
  CMIMEPart(const CMIMEPart&) = delete;
  CMIMEPart& operator=(const CMIMEPart&) = delete;

  // Back to an empty part with the defaults (children deleted).
  void Reset();
  void DeleteChildren();

  // ---- Reading ----

  // Reads the header lines and, unless `header_only`, the body (and the
  // children of a multipart entity). False when a header cannot be taken:
  // an empty name, a Content-Type without "/", a multipart one without a
  // boundary; also when a child fails (the children read before it stay).
  bool Load(const CMailSource& source, bool header_only);
  bool Load(const CMailSource&& source, bool header_only) = delete;
  // The same for a part without header lines of its own: it is text/plain,
  // charset iso-8859-1, quoted-printable.
  bool Parse(const CMailSource& source, bool header_only);
  bool Parse(const CMailSource&& source, bool header_only) = delete;

  // The value of the first header of that name (any case); false when
  // there is none.
  bool GetHeader(std::string_view name, std::string& value) const;
  // The first header of that name for change in place, added empty when
  // there is none. The reference holds until a header is added or removed
  // or the headers are listed.
  std::string& GetHeaderRef(std::string_view name);
  // Decodes the encoded words of the value, interprets it and adds the
  // header when that succeeds.
  bool InsertHeader(std::string_view name, std::string value);
  void RemoveHeader(std::string_view name);
  // Every header, ordered by name (upper-cased bytes), those of one name in
  // the order added.
  const std::vector<Header>& GetHeaders() const;

  // Interprets a header that is being added: Content-Type,
  // Content-Transfer-Encoding and Content-Disposition set the fields.
  bool InterpretHeader(std::string_view name, std::string_view value);
  bool ParseContentType(std::string_view value);
  void ParseContentDisposition(std::string_view value);
  // The code of a transfer encoding's name (the whole text, any case).
  static int32_t ParseTransferEncoding(std::string_view value);

  // The raw body as stored (still transfer-encoded): GetBodySize bytes in
  // place in the source. Empty when the body was not read.
  std::string_view SeekBody() const;
  int64_t GetBodyStart() const { return body_start_; }
  int64_t GetBodySize() const { return body_size_; }

  // The body without its transfer encoding; a text/plain body's lines are
  // also converted from its charset to the local charset (unchanged when
  // either is unknown). False when the body was not read or the stream
  // fails. Both may be called as often as wanted.
  bool WriteDecodedBody(std::ostream& out) const;
  bool GetDecodedBody(std::string& out) const;

  // The file name, else the name; false (out unchanged) when both are
  // empty.
  bool GetFileName(std::string& out) const;
  // The name a file saved from the part gets: its file name, else a name
  // made from its type ("attachment.pdf"; "attachment" for a type without a
  // usual extension), so that a download or a forward never goes nameless.
  std::string GetSaveName() const;

  // Collect this part and matching children into `list` (not owned by it)
  // and answer how many were added; see FindParts in the source for which
  // children are searched.
  int32_t FindParts(std::vector<CMIMEPart*>& list, std::string_view main_type,
                    std::optional<std::string_view> subtype);
  int32_t FindPartsByType(std::vector<CMIMEPart*>& list, std::string_view type);
  // The first text/plain part, or nullptr.
  CMIMEPart* FindTextPart();

  bool IsMultipart() const { return multipart_; }
  const std::string& GetDelimiter() const { return delimiter_; }
  const std::string& GetBoundaryLine() const { return boundary_line_; }
  const std::string& GetMainType() const { return main_type_; }
  const std::string& GetSubType() const { return subtype_; }
  const std::string& GetCharset() const { return charset_; }
  const std::string& GetName() const { return name_; }
  const std::string& GetFileNameField() const { return file_name_; }
  int32_t GetTransferEncoding() const { return transfer_encoding_; }
  int32_t GetDepth() const { return depth_; }
  const std::vector<std::unique_ptr<CMIMEPart>>& GetChildren() const { return children_; }
  // Whether the main type and subtype are these (ignoring case).
  bool IsType(std::string_view main_type, std::string_view subtype) const;

  // ---- Charsets and header words ----

  bool SetLocalCharset(std::string_view charset);
  bool SetMailCharset(std::string_view charset);
  const std::string& GetLocalCharset() const { return local_charset_; }
  const std::string& GetMailCharset() const { return mail_charset_; }
  // The header-word operations of the codecs with this part's charsets.
  bool DecodeHeaderWords(std::string& value) const;
  bool EncodeHeaderWords(std::string& value) const;
  bool EncodeQuotedStrings(std::string_view header_name, std::string& value) const;

  // ---- Writing ----

  int32_t GetWriteState() const { return write_state_; }
  // State 0 only: keeps the stream and writes the delimiter line, if any.
  bool BeginWrite(std::ostream& out);
  // Completes the value (a boundary for multipart, a charset for text),
  // sets the transfer encoding to go with it and adds the header.
  bool SetContentType(std::string_view value);
  // Sets the code and adds a Content-Transfer-Encoding header (a second
  // call adds a second header, which is not the one written).
  bool SetTransferEncoding(std::string_view name);
  // Adds the header, encoding a value that is not plain header text; false
  // for an empty name, or a value that needs encoding while a charset is
  // unknown (Content-Type and Content-Disposition then keep their text).
  bool SetHeaderEncoded(std::string_view name, std::string_view value);
  // State 1 only: Content-Type, Content-Transfer-Encoding (both required),
  // every other header but Bcc, and the empty line.
  virtual bool WriteHeaders();
  // State 2, not multipart: text/plain and text/html line by line (leading
  // dots doubled, converted to the mail charset, quoted-printable when that
  // is the encoding) unless `raw`; everything else as base64 in lines of
  // 76 characters.
  bool WriteBody(std::string_view bytes, bool raw);
  bool WriteBodyFromStream(const CMailSource& input, bool raw);
  // A new child of a multipart part in state 2 or 3, begun on the same
  // stream (its delimiter line written); nullptr otherwise.
  CMIMEPart* AddChildPart();
  // State 3 only; a multipart part needs every child ended, then writes its
  // closing boundary line.
  bool EndWrite();

 protected:
  // The message builds its children's attachment headers itself.
  friend class CMIMEMessage;

  // Adds a header as it is, after those of the same name.
  void AddHeader(std::string_view name, std::string value);
  // SetHeaderEncoded without making the value's control bytes blanks, for
  // values the writer built with its own folds.
  bool AddEncodedHeader(std::string_view name, std::string value);
  // Writes one line and its LF.
  void WriteLine(std::string_view text);
  bool StreamGood() const;

  std::ostream* out_ = nullptr;
  int32_t write_state_ = 0;

 private:
  bool LoadFrom(const CMailSource& source, size_t& at, bool header_only);
  bool ParseFrom(const CMailSource& source, size_t& at, bool header_only);
  const Header* FindHeader(std::string_view name) const;
  bool ParseHeaders(size_t& at);
  bool ReadHeaderLine(size_t& at);
  bool ParseBody(size_t& at);
  bool ParseMultipartBody(size_t& at);
  // A child of this multipart entity being read.
  std::unique_ptr<CMIMEPart> MakeChild() const;
  // Where the decoder stops: the first line that begins with the
  // delimiter, else the end of the source; `at_delimiter` tells which.
  size_t DecodedEnd(bool& at_delimiter) const;
  // Whether the body was read, so that it can be decoded.
  bool CanDecode() const;
  void DecodeBody(CMIMEBodySink& sink) const;
  void DecodeLines(std::string_view region, bool at_delimiter, CMIMEBodySink& sink) const;

  bool multipart_ = false;
  std::string delimiter_;
  std::string boundary_line_;
  std::string main_type_;
  std::string subtype_;
  std::string charset_;
  std::string name_;
  std::string file_name_;
  int32_t transfer_encoding_ = kEncoding7Bit;
  int32_t depth_ = 0;
  std::string local_charset_;
  std::string mail_charset_;
  // In the order added until GetHeaders puts them in the map's order.
  mutable std::vector<Header> headers_;
  mutable bool headers_sorted_ = true;
  std::vector<std::unique_ptr<CMIMEPart>> children_;
  int64_t body_start_ = -1;
  int64_t body_size_ = 0;
  const CMailSource* source_ = nullptr;
};

// The value of a header's parameter (`parameter` "charset", "boundary",
// ...; found anywhere in the value followed by "=", ignoring case), or,
// without a parameter name, the main value up to the first ";". A quoted
// parameter reaches to the next double quote (false when there is none),
// another to the next ";". Nothing is trimmed.
bool GetHeaderParameter(std::string_view value, std::optional<std::string_view> parameter,
                        std::string& out);

// The value of a name parameter ("name", "filename") as a mail program
// means it: the extended form "filename*=charset'language'%XX..." or its
// continuations "filename*0*=", "filename*1=" ... (RFC 2231), which win over
// the plain "filename=" when both are there, converted from their charset
// into `local_charset` (their bytes kept when either is unknown or empty);
// else the plain value, quoted or not. The attribute is matched whole,
// ignoring case, so "name" is never found inside "filename". False when the
// value has no such parameter.
bool GetNameParameter(std::string_view value, std::string_view parameter,
                      const std::string& local_charset, std::string& out);

// The transfer encoding a mail charset is written in: 7bit for us-ascii
// and iso-2022-jp, quoted-printable for iso-8859-1, 8bit for the rest.
int32_t TransferEncodingForCharset(std::string_view charset);
// "7bit", "base64", "quoted-printable", or "8bit" for any other code.
const char* TransferEncodingName(int32_t code);

// The text with every control byte but TAB (CR, LF, DEL, ...) made a
// blank: how the writer takes a caller's header values.
std::string BlankControlBytes(std::string_view text);

#endif  // MODULES_MAIL_MIME_MIME_PART_H_
