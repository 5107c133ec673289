/*
 * Decodes text to UTF-16 with one encoding and encodes it again with another, both looked up by
 * charset name.
 */
#include "modules/mail/mime/charset_conversion.h"

#include <string_view>

const platform::TextEncoding* FindMailEncoding(const char* charset) {
  if (charset == nullptr) return nullptr;
  const platform::TextEncoding* encoding = platform::TextEncoding::Lookup(charset);
  if (encoding == nullptr || !encoding->IsLoadable()) return nullptr;
  return encoding;
}

bool ConvertCharset(std::string& text, const char* source, const char* target) {
  const platform::TextEncoding* from = FindMailEncoding(source);
  if (from == nullptr) return false;
  const platform::TextEncoding* to = FindMailEncoding(target);
  if (to == nullptr) return false;
  std::string_view bytes(text);
  bytes = bytes.substr(0, bytes.find('\0'));
  // An invalid byte travels as U+FFFD: UTF-8 output keeps it as EF BF BD, while ISO-8859-1 has no
  // such character and gets "?".
  std::string converted = to->EncodeReplacing(from->DecodeReplacing(bytes));
  size_t zero = converted.find('\0');
  if (zero != std::string::npos) converted.resize(zero);
  text.swap(converted);
  return true;
}
