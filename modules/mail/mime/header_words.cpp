#include "modules/mail/mime/header_words.h"

#include <algorithm>

#include "modules/mail/mime/ascii_text.h"
#include "modules/mail/mime/charset_conversion.h"
#include "modules/mail/mime/transfer_encoding.h"

namespace {

// One encoded word as found in a value.
struct EncodedWord {
  std::string_view charset;
  char encoding;           // 'B' or 'Q', either case
  std::string_view text;   // between the encoding's "?" and the closing "?="
  size_t end;              // just past the closing "?="
};

// Reads the word whose "=?" starts at `start`; false when it does not end.
bool ReadEncodedWord(std::string_view value, size_t start, EncodedWord& word) {
  size_t charset_begin = start + 2;
  size_t question = value.find('?', charset_begin);
  if (question == std::string_view::npos) return false;
  word.charset = value.substr(charset_begin, question - charset_begin);
  if (question + 1 >= value.size()) return false;
  word.encoding = value[question + 1];
  if (word.encoding != 'B' && word.encoding != 'b' && word.encoding != 'Q' &&
      word.encoding != 'q') {
    return false;
  }
  // The encoded text starts after the letter and the one byte (normally
  // "?") that follows it; both must be there.
  size_t text_begin = question + 3;
  if (text_begin > value.size()) return false;
  size_t close = value.find("?=", text_begin);
  if (close == std::string_view::npos) return false;
  word.text = value.substr(text_begin, close - text_begin);
  word.end = close + 2;
  return true;
}

std::string DecodeWordText(const EncodedWord& word) {
  std::string bytes(word.text);
  if (word.encoding == 'B' || word.encoding == 'b') {
    Base64Decode(bytes);
    return bytes;
  }
  std::replace(bytes.begin(), bytes.end(), '_', ' ');
  QuotedPrintableDecode(bytes);
  return bytes;
}

// Adjacent words of one charset, decoded but not yet converted. Words of a
// stateful charset (ISO-2022-JP) each end in its initial state and are
// converted one by one: joined, the escape that ends one word and the one
// that starts the next would meet, which the converter takes for a forged
// sequence.
class WordRun {
 public:
  explicit WordRun(const char* local_charset) : local_charset_(local_charset) {}

  // Adds a word's bytes, ending the run first when the charset changes or
  // is stateful.
  void Add(std::string_view charset, const std::string& bytes, std::string& result) {
    if (open_ && (stateful_ || !EqualsNoCase(charset, charset_))) End(result);
    if (!open_) {
      charset_.assign(charset);
      const platform::TextEncoding* encoding = FindMailEncoding(charset_.c_str());
      stateful_ = encoding != nullptr && encoding->IsStateful();
      open_ = true;
    }
    bytes_ += bytes;
  }

  // Appends the run, converted when its charset allows, to `result`.
  void End(std::string& result) {
    if (!open_) return;
    ConvertCharset(bytes_, charset_.c_str(), local_charset_);
    result += bytes_;
    bytes_.clear();
    open_ = false;
  }

 private:
  const char* local_charset_;
  bool open_ = false;
  bool stateful_ = false;
  std::string charset_;
  std::string bytes_;
};

}  // namespace

bool DecodeHeaderWords(std::string& value, const char* local_charset) {
  std::string_view rest(value);
  std::string result;
  WordRun run(local_charset);
  size_t position = 0;
  while (true) {
    size_t start = rest.find("=?", position);
    std::string_view between =
        rest.substr(position, start == std::string_view::npos ? std::string_view::npos
                                                              : start - position);
    // One blank before a word separates it from the one before and belongs
    // to neither; any other text ends the run and stays.
    bool separator = between.empty() || (between == " " && start != std::string_view::npos);
    if (!separator) {
      run.End(result);
      result += between;
    }
    if (start == std::string_view::npos) break;
    EncodedWord word;
    if (!ReadEncodedWord(rest, start, word)) return false;
    run.Add(word.charset, DecodeWordText(word), result);
    position = word.end;
  }
  run.End(result);
  value.swap(result);
  return true;
}

bool EncodeHeaderWords(std::string& value, const char* local_charset, const char* mail_charset) {
  const platform::TextEncoding* local = FindMailEncoding(local_charset);
  const platform::TextEncoding* mail = FindMailEncoding(mail_charset);
  if (local == nullptr || mail == nullptr) return false;
  std::u16string units = local->DecodeReplacing(value);
  std::string result;
  constexpr size_t kChunkUnits = 12;
  size_t at = 0;
  while (at < units.size()) {
    size_t count = std::min(kChunkUnits, units.size() - at);
    // A chunk never ends between the two halves of a surrogate pair: each
    // word is converted on its own, and half a pair is no character.
    if (count == kChunkUnits && at + count < units.size() &&
        (units[at + count - 1] & 0xFC00) == 0xD800 && (units[at + count] & 0xFC00) == 0xDC00) {
      --count;
    }
    std::string bytes = mail->EncodeReplacing(std::u16string_view(units).substr(at, count));
    Base64Encode(bytes);
    if (at > 0) result += "\n ";
    result += "=?";
    result += mail_charset;
    result += "?B?";
    result += bytes;
    result += "?=";
    at += count;
  }
  value.swap(result);
  return true;
}

bool EncodeQuotedStrings(std::string_view header_name, std::string& value,
                         const char* local_charset, const char* mail_charset) {
  if (!EqualsNoCase(header_name, "Content-Type") &&
      !EqualsNoCase(header_name, "Content-Disposition")) {
    return false;
  }
  std::string_view rest(value);
  std::string result;
  size_t position = 0;
  while (true) {
    size_t open = rest.find('"', position);
    if (open == std::string_view::npos) {
      result += rest.substr(position);
      break;
    }
    size_t close = rest.find('"', open + 1);
    if (close == std::string_view::npos) return true;  // unclosed: left as it was
    result += rest.substr(position, open + 1 - position);
    std::string content(rest.substr(open + 1, close - open - 1));
    if (!IsPlainHeaderText(content)) {
      std::string encoded = content;
      if (EncodeHeaderWords(encoded, local_charset, mail_charset)) content.swap(encoded);
    }
    result += content;
    result += '"';
    position = close + 1;
  }
  value.swap(result);
  return true;
}
