// The encodings of files that go in and out: which one an uploaded file is
// read in, and which one a download is written in.
//
// Reading: a file that begins with the UTF-8 byte order mark, or whose bytes
// are valid UTF-8 and not all ASCII, is UTF-8; else a file that decodes
// cleanly as Shift_JIS or EUC-JP is read in the one that does (where both
// do, the one that gives fewer unlikely characters, Shift_JIS on a tie),
// whatever the user's own encoding; any other file is in the user's local
// encoding (local_encoding.h). An import page may name another of the
// offered encodings instead.
//
// Writing: a download is UTF-8 after a byte order mark, unless the user
// chose another local encoding and that encoding holds every character of
// the download; a download that would lose a character in the chosen
// encoding goes out as UTF-8 instead.
#ifndef FRAMEWORK_FORMATS_FILE_ENCODING_H_
#define FRAMEWORK_FORMATS_FILE_ENCODING_H_

#include <string>
#include <string_view>

// The names an import page offers, in the order it offers them.
constexpr int kFileEncodingCount = 4;
extern const char* const kFileEncodings[kFileEncodingCount];

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The offered name that `name` stands for (ASCII case ignored; the local
// encodings' "sjis" and "iso-8859-1" count as Shift_JIS and ISO-8859-1), or
// "" for a name that is not offered.
std::string FileEncodingName(std::string_view name);

bool HasUtf8Bom(std::string_view bytes);
// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing past U+10FFFF, no sequence cut off at the end.
bool IsValidUtf8(std::string_view bytes);
// The offered name of the encoding a file of these bytes is read in when
// nobody chose one, by the rule above.
std::string DetectFileEncoding(std::string_view bytes);

// The same rule over a file given in pieces of any size, so that a large
// upload is judged without being held whole: Add each piece in order, then
// Finish. A piece is judged up to its last byte below 0x40, which is a
// character of its own in every encoding judged; the bytes after it wait
// for the next piece (at most kMaxPending of them, for a file with no
// such byte for that long).
class CFileEncodingDetector {
 public:
  static constexpr size_t kMaxPending = 1024 * 1024;

  void Add(std::string_view bytes);
  std::string Finish();

 private:
  void Judge(std::string_view bytes);

  std::string pending_;
  bool started_ = false;
  bool bom_ = false;
  bool ascii_ = true;
  bool utf8_ = true;
  // Unlikely characters in each, -1 once a piece did not decode cleanly.
  int64_t shift_jis_ = 0;
  int64_t euc_jp_ = 0;
};

// The charset a text value of a file (a field of a vCard or vCalendar) is
// read in: UTF-8 for valid UTF-8 that is not plain ASCII, else the user's
// local encoding.
const char* TextValueCharset(std::string_view bytes);
// The charset a text value is written in: the user's chosen local encoding
// when it holds the text exactly, else UTF-8.
const char* TextValueOutputCharset(std::u16string_view text);

// Whether `charset` can hold `text` exactly: it encodes and decodes back to
// the same characters.
bool EncodingHoldsText(std::u16string_view text, const char* charset);
// The bytes of a download of `text`. `used` (when not null) becomes the
// name of the encoding they are in.
std::string EncodeDownload(std::u16string_view text, std::string* used);

// A download's body: from BeginDownload on, what a page writes is kept
// (values unconverted, in the locale's encoding) instead of sent, and
// EndDownload sends it whole in the encoding EncodeDownload picks. The
// header block must have been written before. Without a download begun,
// EndDownload does nothing; DropDownload forgets what was kept (an error
// page takes its place). A CSV download (`csv`, or SetDownloadCsv while it
// is kept) gets the formula guard of csv_formula.h on every cell.
void BeginDownload(bool csv);
void SetDownloadCsv(bool csv);
void EndDownload();
void DropDownload();

#endif  // FRAMEWORK_FORMATS_FILE_ENCODING_H_
