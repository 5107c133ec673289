// Byte encodings of text, looked up by charset or MIME name, and conversion
// between them and UTF-16.
//
// The charset names the system itself uses (its locale table and what mail
// peers send) are mapped onto ICU converters explicitly; any other name is
// handed to ICU's own alias table. An encoding found once is kept for the
// life of the process, so a handle never dangles.
#ifndef PLATFORM_TEXT_TEXT_ENCODING_H_
#define PLATFORM_TEXT_TEXT_ENCODING_H_

#include <string>
#include <string_view>

namespace platform {

class TextEncoding {
 public:
  // The encoding of a charset name (case-insensitive), or nullptr when no
  // converter knows the name.
  static const TextEncoding* Lookup(std::string_view charset_name);

  // The ICU converter name behind this encoding.
  const std::string& converter_name() const { return converter_name_; }

  // Bytes that are not valid in the encoding become U+FFFD; characters the
  // encoding cannot hold become its substitution byte(s), as ICU does.
  std::u16string Decode(std::string_view bytes) const;
  std::string Encode(std::u16string_view text) const;
  // The same for text exchanged with other systems (mail): every invalid or
  // unmapped byte sequence becomes U+FFFD and every character the encoding
  // cannot hold becomes "?". Several converters' own substitute is the
  // control byte 0x1A (or U+001A), which a reader never sees as a mark.
  std::u16string DecodeReplacing(std::string_view bytes) const;
  std::string EncodeReplacing(std::u16string_view text) const;
  // Whether the converter's tables can be had.
  bool IsLoadable() const;
  // Whether the encoding shifts between character sets by escapes or shift
  // bytes (ISO-2022, HZ, UTF-7 and the like): texts of it each end in the
  // initial state and do not convert correctly when joined as bytes.
  bool IsStateful() const;
  // Encode into a string of the caller's (whatever its allocator), whose
  // room is reused.
  template <typename Bytes>
  void EncodeInto(std::u16string_view text, Bytes& out) const {
    out.clear();
    if (text.empty()) return;
    if (ascii_identity_) {
      // Copied while checked: most text is ASCII, and for the rest the
      // copy is only overwritten.
      out.resize(text.size());
      char16_t seen = 0;
      for (size_t i = 0; i < text.size(); ++i) {
        seen |= text[i];
        out[i] = static_cast<char>(text[i]);
      }
      if (seen < 0x80) return;
    }
    out.resize(BytesRoom(text.size()));
    out.resize(ConvertToBytes(text, out.data(), out.size(), false));
  }
  // Decode into a string of the caller's (whatever its allocator), so that
  // the units are made where they are kept.
  template <typename Units>
  void DecodeInto(std::string_view bytes, Units& out) const {
    out.clear();
    if (bytes.empty()) return;
    if (IsPlainAscii(bytes)) {
      // Unit for byte in place: an assign from the bytes' iterators would
      // build the units twice over, a field's whole size more at its peak.
      out.resize(bytes.size());
      for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<char16_t>(bytes[i]);
      return;
    }
    // Every byte yields at most two UTF-16 units, plus a flush of state.
    out.resize(bytes.size() * 2 + 8);
    out.resize(ConvertToUnits(bytes, out.data(), out.size(), false));
  }

  explicit TextEncoding(std::string converter_name);

 private:
  // Whether the bytes convert unit for byte (see ascii_identity_).
  bool IsPlainAscii(std::string_view bytes) const;
  // The units of `bytes` written to `out` (room for `room`): their count,
  // 0 when the converter fails. `replacing` chooses the substitutes of
  // DecodeReplacing over the converter's own.
  size_t ConvertToUnits(std::string_view bytes, char16_t* out, size_t room,
                        bool replacing) const;
  // Room for the bytes of `units` units, 0 when the converter cannot be had.
  size_t BytesRoom(size_t units) const;
  // The bytes of `text` written to `out` (room for `room`): their count, 0
  // when the converter fails. `replacing` as for ConvertToUnits.
  size_t ConvertToBytes(std::u16string_view text, char* out, size_t room, bool replacing) const;

  std::string converter_name_;
  // Whether the bytes 0-127 are the characters U+0000-U+007F and every
  // other byte or character is outside that range, so that pure ASCII text
  // converts unit for byte without the converter.
  bool ascii_identity_ = false;
};

// The value of an extended header parameter (RFC 2231, RFC 8187): the
// attr-chars stay, every other byte becomes "%XX".
std::string PercentEncodeAttrChars(std::string_view bytes);

}  // namespace platform

#endif  // PLATFORM_TEXT_TEXT_ENCODING_H_
