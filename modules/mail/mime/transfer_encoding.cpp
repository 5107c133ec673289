#include "modules/mail/mime/transfer_encoding.h"

#include <array>

namespace {

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// What a byte is to the base64 decoder: its value, the padding, or a byte
// to pass over.
constexpr int8_t kSkip = -1;
constexpr int8_t kPad = -2;

constexpr std::array<int8_t, 256> MakeBase64Values() {
  std::array<int8_t, 256> values{};
  for (int8_t& v : values) v = kSkip;
  for (int i = 0; i < 64; ++i) values[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
  values['='] = kPad;
  return values;
}
constexpr std::array<int8_t, 256> kBase64Values = MakeBase64Values();

// The value of a hexadecimal digit of either case, -1 for any other byte.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

size_t Base64Decoder::Decode(const char* input, size_t length, char* output) {
  // It writes at most 3 bytes for every 4 it has read, so a fresh decoder's
  // `output` may be `input` itself. The state is kept in locals: stores
  // through `output` could otherwise alias it.
  const auto* in = reinterpret_cast<const uint8_t*>(input);
  uint8_t values[4] = {values_[0], values_[1], values_[2], values_[3]};
  bool padded[4] = {padded_[0], padded_[1], padded_[2], padded_[3]};
  int filled = filled_;
  size_t written = 0;
  size_t i = 0;
  while (i < length) {
    // Most of a body is whole groups of four letters: those go at once.
    if (filled == 0 && length - i >= 4) {
      int8_t a = kBase64Values[in[i]], b = kBase64Values[in[i + 1]];
      int8_t c = kBase64Values[in[i + 2]], d = kBase64Values[in[i + 3]];
      if ((a | b | c | d) >= 0) {
        uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        output[written] = static_cast<char>(group >> 16);
        output[written + 1] = static_cast<char>(group >> 8);
        output[written + 2] = static_cast<char>(group);
        written += 3;
        i += 4;
        continue;
      }
    }
    int8_t v = kBase64Values[in[i++]];
    if (v == kSkip) continue;
    padded[filled] = v == kPad;
    values[filled] = v == kPad ? 0 : static_cast<uint8_t>(v);
    if (++filled < 4) continue;
    filled = 0;
    output[written++] = static_cast<char>((values[0] << 2) | (values[1] >> 4));
    if (padded[2] && padded[3]) continue;
    output[written++] = static_cast<char>(((values[1] & 0x0F) << 4) | (values[2] >> 2));
    if (padded[3]) continue;
    output[written++] = static_cast<char>(((values[2] & 0x03) << 6) | values[3]);
  }
  for (int k = 0; k < 4; ++k) {
    values_[k] = values[k];
    padded_[k] = padded[k];
  }
  filled_ = filled;
  return written;
}

int Base64CharValue(char c) {
  int8_t v = kBase64Values[static_cast<uint8_t>(c)];
  return v < 0 ? 0 : v;
}

bool Base64Decode(std::string& text) {
  if (text.size() < 4) {
    text.clear();
    return true;
  }
  text.resize(Base64Decoder().Decode(text.data(), text.size(), text.data()));
  return true;
}

size_t Base64DecodeBuffer(const char* input, size_t length, char* output) {
  if (input == nullptr || output == nullptr || length <= 3) return 0;
  return Base64Decoder().Decode(input, length, output);
}

size_t Base64EncodeBuffer(const char* input, size_t length, char* output) {
  if (input == nullptr || output == nullptr) return 0;
  const auto* in = reinterpret_cast<const uint8_t*>(input);
  size_t written = 0;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    uint32_t group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
    output[written++] = kBase64Alphabet[(group >> 18) & 63];
    output[written++] = kBase64Alphabet[(group >> 12) & 63];
    output[written++] = kBase64Alphabet[(group >> 6) & 63];
    output[written++] = kBase64Alphabet[group & 63];
  }
  size_t rest = length - i;
  if (rest == 0) return written;
  uint32_t group = in[i] << 16;
  if (rest == 2) group |= in[i + 1] << 8;
  output[written++] = kBase64Alphabet[(group >> 18) & 63];
  output[written++] = kBase64Alphabet[(group >> 12) & 63];
  output[written++] = rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
  output[written++] = '=';
  return written;
}

void Base64Encode(std::string& text) {
  std::string encoded((text.size() + 2) / 3 * 4, '\0');
  encoded.resize(Base64EncodeBuffer(text.data(), text.size(), encoded.data()));
  text.swap(encoded);
}

uint8_t HexPairValue(char high, char low) {
  int h = HexDigitValue(high);
  int l = HexDigitValue(low);
  return static_cast<uint8_t>(((h < 0 ? 0 : h) << 4) | (l < 0 ? 0 : l));
}

bool QuotedPrintableDecode(std::string& text) {
  // Writing never overtakes reading: an escape of three bytes writes one or
  // three, every other byte one.
  const size_t length = text.size();
  size_t read = 0;
  size_t written = 0;
  while (read < length) {
    char c = text[read];
    if (c != '=') {
      text[written++] = c;
      ++read;
      continue;
    }
    if (length - read < 3) break;  // a cut-off escape or a soft line break
    char high = text[read + 1];
    char low = text[read + 2];
    read += 3;
    if (HexDigitValue(high) >= 0 && HexDigitValue(low) >= 0) {
      text[written++] = static_cast<char>(HexPairValue(high, low));
      continue;
    }
    // Not an escape: a zero byte here would cut the text at the next
    // charset conversion, so the bytes stay as they came.
    text[written++] = '=';
    text[written++] = high;
    text[written++] = low;
  }
  text.resize(written);
  return true;
}

void QuotedPrintableDecodeAppend(std::string_view text, std::string& out) {
  const size_t length = text.size();
  size_t read = 0;
  while (read < length) {
    // The bytes up to the next "=" go at once.
    size_t equals = text.find('=', read);
    if (equals == std::string_view::npos) equals = length;
    out.append(text.data() + read, equals - read);
    read = equals;
    if (read == length) break;
    if (length - read < 3) break;  // a cut-off escape or a soft line break
    char high = text[read + 1];
    char low = text[read + 2];
    read += 3;
    if (HexDigitValue(high) >= 0 && HexDigitValue(low) >= 0) {
      out += static_cast<char>(HexPairValue(high, low));
      continue;
    }
    out += '=';
    out += high;
    out += low;
  }
}

void QuotedPrintableEncode(std::string& text) {
  std::string encoded;
  encoded.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    bool plain = c == '\t' || c == '\n' || (byte >= 32 && byte <= 126 && c != '=' && c != '_');
    if (plain) {
      encoded += c;
      continue;
    }
    encoded += '=';
    encoded += kUpperHexDigits[byte >> 4];
    encoded += kUpperHexDigits[byte & 15];
  }
  text.swap(encoded);
}

bool IsPlainHeaderText(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<uint8_t>(c);
    if (c != '\n' && (byte < 32 || byte > 126)) return false;
  }
  return true;
}
