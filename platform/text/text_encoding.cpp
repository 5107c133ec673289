/*
 * Converts between charset bytes and UTF-16 through ICU converters. Lookup turns a name into a
 * TextEncoding that threads share, since it holds a converter's name and not the converter;
 * ThreadConverter opens the stateful converter itself once per thread and resets it at each fetch.
 * The conversions make a roomy buffer, let ConvertToUnits or ConvertToBytes fill it, and shrink it
 * to the count returned, so a failed conversion ends as empty text. Japanese ISO-2022 goes to
 * DecodeIso2022Jp first when decoding, and to ICU only if that does not know a sequence.
 */
#include "platform/text/text_encoding.h"

#include "platform/text/iso2022jp_decoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// Names the system itself uses, mapped to the converter that behaves as the
// Windows code pages its users typed with. "sjis" in particular is CP932
// (Windows-31J), not JIS X 0208 Shift_JIS: users expect the NEC and IBM
// extensions and the Windows mappings of the wave dash and minus signs.
constexpr const char* kJapaneseIso2022 = "ISO_2022,locale=ja,version=0";

struct NameMapping {
  const char* name;
  const char* converter;
};
// Names stand in lower case because Lookup lowers the key before comparing; an entry with a
// capital would never match. Names that share a converter still get a TextEncoding each.
constexpr NameMapping kKnownNames[] = {
    {"ascii", "US-ASCII"},
    {"us-ascii", "US-ASCII"},
    {"iso-8859-1", "ISO-8859-1"},
    {"iso_8859_1", "ISO-8859-1"},
    {"latin-1", "ISO-8859-1"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso_8859_2", "ISO-8859-2"},
    {"latin-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso_8859_3", "ISO-8859-3"},
    {"latin-3", "ISO-8859-3"},
    {"euc-jp", "euc-jp-2007"},
    {"ujis", "euc-jp-2007"},
    {"sjis", "ibm-943_P15A-2003"},
    {"shift_jis", "ibm-943_P15A-2003"},
    {"shift-jis", "ibm-943_P15A-2003"},
    {"pck", "ibm-943_P15A-2003"},
    {"x-sjis", "ibm-943_P15A-2003"},
    {"ms_kanji", "ibm-943_P15A-2003"},
    {"windows-31j", "ibm-943_P15A-2003"},
    {"cp932", "ibm-943_P15A-2003"},
    {"iso-2022-jp", kJapaneseIso2022},
    {"euc-kr", "ibm-970_P110_P110-2006_U2"},
    {"euckr", "ibm-970_P110_P110-2006_U2"},
    {"iso-2022-kr", "ISO_2022,locale=ko,version=0"},
    {"big5", "windows-950-2000"},
    {"gb18030", "gb18030"},
    {"gbk", "windows-936-2000"},
    {"gb2312", "windows-936-2000"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
};

// Changes A to Z alone, so the result does not depend on the C locale and bytes from 0x80 up pass
// unchanged.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr converter(ucnv_open(name.c_str(), &status));
  // ICU's warnings, such as an ambiguous alias, are not failures and still give a converter.
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// Every invalid or unmapped byte sequence becomes one U+FFFD.
void ReplaceWithReplacementCharacter(const void*, UConverterToUnicodeArgs* args, const char*,
                                     int32_t, UConverterCallbackReason reason,
                                     UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone: nothing to write
  static const UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  // ICU hands the conversion error over in the status. Were it not cleared first, this write would
  // do nothing and the conversion would stop at the bad bytes.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

ConverterPtr OpenReplacingConverter(const std::string& name) {
  ConverterPtr converter = OpenConverter(name);
  if (converter == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(converter.get(), ReplaceWithReplacementCharacter, nullptr, nullptr,
                      nullptr, &status);
  // A converter whose units are wider than a byte (UTF-16, UTF-32) keeps
  // its own substitute; it can hold every character anyway.
  UErrorCode ignored = U_ZERO_ERROR;
  // Toward bytes, ICU's default callback already writes the converter's substitute, so changing
  // that substitute is enough and no second callback is needed.
  ucnv_setSubstChars(converter.get(), "?", 1, &ignored);
  if (U_FAILURE(status)) return nullptr;
  return converter;
}

// Converters carry state, so each thread keeps its own; they are cheap to
// reset between calls and costly to open. The replacing ones are kept apart,
// since their substitutes differ.
UConverter* ThreadConverter(const std::string& name, bool replacing) {
  // Index 0 holds the plain converters, index 1 the replacing ones. A failed open is kept as null,
  // so this thread does not try that name again.
  thread_local std::unordered_map<std::string, ConverterPtr> converters[2];
  auto& kept = converters[replacing ? 1 : 0];
  auto it = kept.find(name);
  if (it == kept.end()) {
    it = kept.emplace(name, replacing ? OpenReplacingConverter(name) : OpenConverter(name)).first;
  }
  UConverter* converter = it->second.get();
  // Drops any shift state the last conversion left. The map keeps ownership, and a second fetch of
  // the same name resets the same converter, so a caller must finish with it before fetching
  // again.
  if (converter != nullptr) ucnv_reset(converter);
  return converter;
}

}  // namespace

const TextEncoding* TextEncoding::Lookup(std::string_view charset_name) {
  // ICU reads a name up to its first 0, so "utf-8", a 0 and more text would open as plain "utf-8"
  // although the key differs.
  if (charset_name.empty() || charset_name.find('\0') != std::string_view::npos) {
    return nullptr;
  }
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<TextEncoding>> by_name;

  std::string key = AsciiLower(charset_name);
  // Held through the probe as well, so two threads asking for a new name at once get the same
  // handle.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = by_name.find(key);
  if (found != by_name.end()) return found->second.get();

  std::string converter_name;
  for (const NameMapping& m : kKnownNames) {
    if (key == m.name) {
      converter_name = m.converter;
      break;
    }
  }
  if (converter_name.empty()) {
    ConverterPtr probe = OpenConverter(key);
    if (probe == nullptr) {
      // The null entry remembers the miss: the next lookup of this name finds it and returns null
      // without asking ICU.
      by_name.emplace(key, nullptr);
      return nullptr;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Stores ICU's canonical name, not the alias asked for, because later checks compare
    // converter_name_ exactly. Thus "latin1", absent from the table, still becomes "ISO-8859-1"
    // and gets the ASCII short way.
    converter_name = ucnv_getName(probe.get(), &status);
  }
  auto encoding = std::make_unique<TextEncoding>(converter_name);
  const TextEncoding* result = encoding.get();
  by_name.emplace(key, std::move(encoding));
  return result;
}

// The comparisons read the member, not the moved-from parameter, which relies on converter_name_
// being declared before ascii_identity_.
TextEncoding::TextEncoding(std::string converter_name)
    : converter_name_(std::move(converter_name)),
      ascii_identity_(converter_name_ == "UTF-8" || converter_name_ == "US-ASCII" ||
                      converter_name_ == "ISO-8859-1") {}

bool TextEncoding::IsPlainAscii(std::string_view bytes) const {
  return ascii_identity_ && std::all_of(bytes.begin(), bytes.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80;
         });
}

size_t TextEncoding::ConvertToUnits(std::string_view bytes, char16_t* out, size_t room,
                                    bool replacing) const {
  if (converter_name_ == kJapaneseIso2022) {
    std::u16string text;
    switch (DecodeIso2022Jp(bytes, replacing, &text)) {
      case Iso2022JpResult::kDecoded:
        // Too little room gives 0, not a partial text.
        if (text.size() > room) return 0;
        std::copy(text.begin(), text.end(), out);
        return text.size();
      case Iso2022JpResult::kInvalid:
        return 0;
      case Iso2022JpResult::kUnknown:
        break;  // another set of ISO-2022: ICU knows them all
    }
  }
  UConverter* converter = ThreadConverter(converter_name_, replacing);
  if (converter == nullptr) return 0;
  UErrorCode status = U_ZERO_ERROR;
  // A result that fills the buffer exactly raises only the not-terminated warning and is accepted;
  // an overflow is an error and gives 0.
  int32_t n = ucnv_toUChars(converter, out, static_cast<int32_t>(room), bytes.data(),
                            static_cast<int32_t>(bytes.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return 0;
  return static_cast<size_t>(n);
}

std::u16string TextEncoding::Decode(std::string_view bytes) const {
  std::u16string out;
  DecodeInto(bytes, out);
  return out;
}

size_t TextEncoding::BytesRoom(size_t units) const {
  UConverter* converter = ThreadConverter(converter_name_, false);
  if (converter == nullptr) return 0;
  // ICU's macro counts ten characters more than asked, which leaves room for escape sequences.
  // With UTF-8, at most 3 bytes a unit, 5 units get (5 + 10) * 3 + 8 = 53 bytes.
  return UCNV_GET_MAX_BYTES_FOR_STRING(units, ucnv_getMaxCharSize(converter)) + 8;
}

size_t TextEncoding::ConvertToBytes(std::u16string_view text, char* out, size_t room,
                                    bool replacing) const {
  UConverter* converter = ThreadConverter(converter_name_, replacing);
  if (converter == nullptr || room == 0) return 0;
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucnv_fromUChars(converter, out, static_cast<int32_t>(room), text.data(),
                              static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) return 0;
  return static_cast<size_t>(n);
}

std::string TextEncoding::Encode(std::u16string_view text) const {
  std::string out;
  EncodeInto(text, out);
  return out;
}

std::u16string TextEncoding::DecodeReplacing(std::string_view bytes) const {
  std::u16string out;
  if (bytes.empty()) return out;
  if (IsPlainAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
  // The same room as in DecodeInto. A replaced sequence takes at least one byte and gives one
  // unit, so substitutes need no more.
  out.resize(bytes.size() * 2 + 8);
  out.resize(ConvertToUnits(bytes, out.data(), out.size(), true));
  return out;
}

std::string TextEncoding::EncodeReplacing(std::u16string_view text) const {
  std::string out;
  if (text.empty()) return out;
  // A substitute "?" is one byte, never more than the converter's widest
  // character, so the room of the plain conversion holds it.
  out.resize(BytesRoom(text.size()));
  out.resize(ConvertToBytes(text, out.data(), out.size(), true));
  return out;
}

// Opens the plain converter for the calling thread if it has none yet, so a later plain conversion
// there finds it ready.
bool TextEncoding::IsLoadable() const { return ThreadConverter(converter_name_, false) != nullptr; }

// Goes by ICU's converter type rather than by name. An encoding whose converter cannot be opened
// is reported as not stateful.
bool TextEncoding::IsStateful() const {
  UConverter* converter = ThreadConverter(converter_name_, false);
  if (converter == nullptr) return false;
  switch (ucnv_getType(converter)) {
    case UCNV_ISO_2022:
    case UCNV_HZ:
    case UCNV_UTF7:
    case UCNV_IMAP_MAILBOX:
    case UCNV_SCSU:
    case UCNV_BOCU1:
    case UCNV_EBCDIC_STATEFUL:
      return true;
    default:
      return false;
  }
}

std::string PercentEncodeAttrChars(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    // Unsigned, so that the shift below gives 0 to 15 even where char is signed: 0xE9 becomes
    // "%E9".
    const auto byte = static_cast<uint8_t>(c);
    // The view leaves out the literal's ending 0, so a 0 byte is not found in it and becomes
    // "%00".
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        std::string_view("!#$&+-.^_`|~").find(c) != std::string_view::npos) {
      out += c;
      continue;
    }
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0f];
  }
  return out;
}

}  // namespace platform
